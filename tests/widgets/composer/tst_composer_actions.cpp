// The composer's actions: the pickers through a fake file-picker channel (extensions,
// caps with a clear message, failures, cancel), the webcam through a fake dialog, the
// submit reaching the state's submitted() and the reset, the checks' messages and the
// picker they open, and results that arrive after the composer went away.
#include <QtTest>

#include <QCoro/QCoroSignal>

#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include <memory>
#include <stdexcept>

#include "fixtures/composer_model.h"
#include "platform/file_picker.h"
#include "platform/method_channel.h"
#include "services/workspace/composer_state.h"
#include "services/workspace/model_presence.h"
#include "support/await_task.h"
#include "support/generated_media.h"
#include "support/temp_home.h"
#include "theme/taverin_theme.h"
#include "widgets/common/app_toast.h"
#include "widgets/common/bottom_notice.h"
#include "widgets/common/clamped_text.h"
#include "widgets/composer/composer_actions.h"

namespace {

// The expected attachments carry the Base64 text beside the bytes, so it has to be built the way
// the state stores it. Base64 is plain ASCII, which fromLatin1 turns into a QString without loss:
// the bytes "old" give "b2xk".
QString base64(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

// Looks for an exact match of the whole text, first in the card's ClampedText children, then in
// its QLabels. With no toast on screen the answer is false, and checksShowAndOpenThePicker()
// relies on that for its rows with an empty toast text.
bool toastShows(const QString &message)
{
    // The current toast is global, not tied to the window of the test, which is why cleanup()
    // dismisses it before the next test asks for it.
    QWidget *card = AppToast::current();
    if (!card)
        return false;
    for (const ClampedText *text : card->findChildren<ClampedText *>())
        if (text->text() == message)
            return true;
    for (const QLabel *label : card->findChildren<QLabel *>())
        if (label->text() == message)
            return true;
    return false;
}

// Writes the first frame as "JPEG" and exits.
const char kFakeFfmpeg[] = "#!/bin/sh\nfor a in \"$@\"; do out=\"$a\"; done\nprintf JPEG > \"$out\"\n";

} // namespace

// Each test gets a fresh home folder, state, window and actions from init(). A test queues answers
// in m_replies, runs an action to its end, then reads the outcome from three places: the slots of
// m_state, the notice at the bottom of m_composer, and m_asked for the pickers opened. The test
// object itself lives through the whole run, so what init() does not reset carries over.
class TestComposerActions : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;
    // The state is given a plain pointer to this object, so it is made before m_state and released
    // after it.
    std::unique_ptr<ModelPresence> m_presence;
    // Owns m_composer, which in turn owns the actions; releasing the window deletes all three.
    std::unique_ptr<QWidget> m_window;
    QPointer<QWidget> m_composer; // the context: a child of the window
    // Kept apart from the widgets, so it can still be read after a test has deleted the composer,
    // as the two tests with late results do.
    std::unique_ptr<ComposerState> m_state;
    // Turns null by itself when the composer, its parent, is deleted.
    // pickAfterTheComposerWentAway() uses this to prove that the actions are gone.
    QPointer<ComposerActions> m_actions;

    // The fake picker: the answers it gives in turn, and the extensions it was asked for.
    QList<ChannelReply> m_replies;
    // One entry for each pickFiles call, added before the answer is given. A picker that is still
    // held open therefore already counts.
    QList<QStringList> m_asked;
    // While true, the fake picker takes its reply and then waits for releasePicker() before it
    // hands the reply back.
    bool m_hold = false;

    // Returns the full path under the temporary home, or an empty string if the file can't be
    // opened or takes fewer bytes than given. The QFile closes on return, so the bytes are flushed
    // before an action reads the path.
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_home->filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return {};
        return path;
    }

    // Builds the answer of a picker with one chosen file: a list holding one map with "path" and
    // "name". The two may differ, since the name shown comes from the map and not from the path.
    static ChannelReply picked(const QString &path, const QString &name)
    {
        QVariantMap entry{{QStringLiteral("path"), path}, {QStringLiteral("name"), name}};
        return ChannelReply::success(QVariantList{entry});
    }

    // The composer is the parent of the actions, so they live exactly as long as it does. The
    // options are read, changed and set back, which keeps the defaults of the fields not named
    // here.
    void makeActions()
    {
        m_actions = new ComposerActions(m_state.get(), nullptr, m_composer);
        ComposerActions::Options options = m_actions->options();
        // Points the first-frame step at the script init() writes, so no installed ffmpeg is
        // needed, and at a temp folder that pickers() can later check for leftovers.
        options.firstFrame.program = m_home->filePath(QStringLiteral("bin/ffmpeg"));
        options.firstFrame.tempRoot = m_home->filePath(QStringLiteral("tmp"));
        m_actions->setOptions(options);
    }

    // Runs a task of the actions to its end, as the composer's buttons start them.
    void run(QCoro::Task<void> task) { AwaitTask::run(std::move(task)); }

    // The picker of the tables' `picker` column: reference image, end image, garment,
    // reference audio, template video.
    QCoro::Task<void> pick(int picker)
    {
        // The numbers are those of the `picker` columns. 0 to 3 have their own case; 4 falls to
        // the default, which also gives the compiler a return on every path.
        switch (picker) {
        case 0:
            return m_actions->_pickReferenceImage();
        case 1:
            return m_actions->_pickEndImage();
        case 2:
            return m_actions->_pickGarmentImage();
        case 3:
            return m_actions->_pickReferenceAudio();
        default:
            return m_actions->_pickTemplateVideo();
        }
    }

signals:
    void releasePicker();

private slots:
    // Applied once for the whole run, before the first widget is made.
    void initTestCase() { TaverinTheme::apply(TaverinTheme::dark()); }

    // Builds from the bottom up: the home folder, the script in it, the presence, the state that
    // uses the presence, the widgets, and last the actions that use the state, the composer and
    // the script's path.
    void init()
    {
        m_home = std::make_unique<TempHome>();
        // TempHome's folder needs both subfolders before use: opening a QFile for writing does not
        // create a missing parent folder.
        QVERIFY(QDir(m_home->path()).mkpath(QStringLiteral("bin")));
        QVERIFY(QDir(m_home->path()).mkpath(QStringLiteral("tmp")));
        QFile script(m_home->filePath(QStringLiteral("bin/ffmpeg")));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(kFakeFfmpeg);
        script.close();
        // A newly written file has no execute permission by default, and without it the script
        // could not be started as a program.
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        m_presence = std::make_unique<ModelPresence>(nullptr);
        // Counts every model as present on disk, so that _submit() is not stopped by the download
        // check. checksShowAndOpenThePicker() swaps in a probe of its own.
        m_presence->setProbe([](const QString &) { return true; });
        m_state = std::make_unique<ComposerState>(nullptr, std::nullopt, StudioServices{.presence = m_presence.get()});
        m_window = std::make_unique<QWidget>();
        m_window->resize(800, 600);
        m_composer = new QWidget(m_window.get());
        m_window->show();
        makeActions();

        // These fields belong to the test object, which is shared by all tests, so replies a test
        // left unused or a hold it set would otherwise leak into the next one.
        m_replies.clear();
        m_asked.clear();
        m_hold = false;
        // The fake end of the channel. It records the extensions asked for, takes the next queued
        // reply, waits if a test asked for a hold, and answers.
        MethodChannel::setHandler(
            PlatformChannels::filePicker, [this](QString method, QVariantMap arguments) -> QCoro::Task<ChannelReply> {
                if (method != PlatformChannels::pickFiles)
                    co_return ChannelReply::failure(QStringLiteral("NotImplemented"), {});
                m_asked.append(arguments.value(QStringLiteral("allowedExtensions")).toStringList());
                // With nothing queued the answer is a success without a value, which the actions
                // treat as a cancelled picker. The reply is copied out before the wait below, so
                // later changes to m_replies can't alter it.
                const ChannelReply reply = m_replies.isEmpty() ? ChannelReply::success() : m_replies.takeFirst();
                // Suspends until the signal is emitted. The signal is not remembered, so a test
                // has to emit it after this point has been reached, or the wait would not end.
                if (m_hold)
                    co_await qCoro(this, &TestComposerActions::releasePicker);
                co_return reply;
            });
    }

    // Takes things down in the reverse order of init(). The handler goes first because it captures
    // this object; the window goes before the state because the actions in it point to the state;
    // the state goes before the presence it points to.
    void cleanup()
    {
        MethodChannel::setHandler(PlatformChannels::filePicker, {});
        AppToast::dismiss();
        m_window.reset();
        m_state.reset();
        m_presence.reset();
        m_home.reset();
    }

    // The extension lists are compared in order as well as in content, so reordering them in the
    // actions fails this test.
    void pickers_data()
    {
        QTest::addColumn<int>("picker"); // 0 photo, 1 end frame, 2 garment, 3 voice clip, 4 video
        QTest::addColumn<QStringList>("extensions");
        QTest::newRow("reference image") << 0 << QStringList{"jpg", "jpeg", "png", "webp"};
        QTest::newRow("end frame") << 1 << QStringList{"jpg", "jpeg", "png", "webp"};
        QTest::newRow("garment") << 2 << QStringList{"jpg", "jpeg", "png", "webp"};
        QTest::newRow("voice clip") << 3 << QStringList{"wav", "mp3", "m4a", "ogg", "flac"};
        QTest::newRow("driving video") << 4 << QStringList{"mp4", "mov", "webm"};
    }

    // The first picked file fills the slot whole: bytes, name and Base64 text.
    void pickers()
    {
        QFETCH(int, picker);
        QFETCH(QStringList, extensions);
        // Each slot takes what its content says it is.
        const QByteArray bytes = picker == 3   ? GeneratedMedia::wav(50)
                                 : picker == 4 ? GeneratedMedia::mp4()
                                               : GeneratedMedia::png(4, 3);
        const QString path = writeFile(QStringLiteral("picked.bin"), bytes);
        // The second entry points to a file that is not created. An action that took it, or tried
        // to load both, would end in a failure notice and be caught by the last check.
        QVariantList two{QVariantMap{{"path", path}, {"name", "first.png"}},
                         QVariantMap{{"path", m_home->filePath("other")}, {"name", "second.png"}}};
        m_replies = {ChannelReply::success(two)};
        const ComposerAttachment expected{bytes, QStringLiteral("first.png"), base64(bytes)};
        // Spelled out here and not sent through pick(), because each picker fills a different slot
        // and some have side effects to check.
        switch (picker) {
        case 0:
            run(m_actions->_pickReferenceImage());
            QCOMPARE(m_state->referenceImage(), expected);
            break;
        case 1:
            run(m_actions->_pickEndImage());
            QCOMPARE(m_state->endImage(), expected);
            break;
        case 2:
            run(m_actions->_pickGarmentImage());
            QCOMPARE(m_state->garment(), expected);
            break;
        case 3:
            run(m_actions->_pickReferenceAudio());
            QCOMPARE(m_state->referenceAudio(), expected);
            // A voice clip does more than fill its slot: picking one also moves the composer to
            // the voice mode.
            QCOMPARE(m_state->selectedMode(), QStringLiteral("Voice Studio"));
            break;
        case 4:
            run(m_actions->_pickTemplateVideo());
            QCOMPARE(m_state->referenceVideo(), expected);
            // These are the bytes the fake script prints. It takes its last argument as the output
            // path, so this also shows that the output path comes last on the command line and
            // that the file is read back.
            QCOMPARE(m_state->videoFirstFrameBytes(), QByteArray("JPEG"));
            QCOMPARE(m_state->selectedModel(), QStringLiteral("Wan 2.2 Animate 14B"));
            // The first frame's private folder is gone again.
            QVERIFY(QDir(m_home->filePath(QStringLiteral("tmp"))).isEmpty());
            break;
        }
        // Compares the whole list, so a picker that opened twice would fail as well.
        QCOMPARE(m_asked, QList<QStringList>{extensions});
        QVERIFY(BottomNotice::currentText(m_composer).isEmpty());
    }

    // The program path leads to a file that init() does not create, so the first-frame step can't
    // start. The video is attached all the same, just without frame bytes.
    void videoWithoutFrameStillAttaches()
    {
        ComposerActions::Options options = m_actions->options();
        options.firstFrame.program = m_home->filePath(QStringLiteral("bin/missing-ffmpeg"));
        m_actions->setOptions(options);
        m_replies = {picked(writeFile(QStringLiteral("v.mp4"), GeneratedMedia::mp4()), QStringLiteral("v.mp4"))};
        run(m_actions->_pickTemplateVideo());
        QCOMPARE(m_state->referenceVideo().name, QStringLiteral("v.mp4"));
        QVERIFY(m_state->videoFirstFrameBytes().isEmpty());
        QVERIFY(BottomNotice::currentText(m_composer).isEmpty()); // silent
    }

    void cancelChangesNothing()
    {
        m_state->setReferenceImage(ComposerAttachment{"old", "old.png", base64("old")});
        // Created after the old photo is set, so that the setup's own change is not counted and
        // zero means the cancelled pick touched nothing.
        QSignalSpy changed(m_state.get(), &ComposerState::changed);
        m_replies = {ChannelReply::success(QVariant())};
        run(m_actions->_pickReferenceImage());
        QCOMPARE(changed.count(), 0);
        QCOMPARE(m_state->referenceImage().name, QStringLiteral("old.png"));
        QVERIFY(BottomNotice::currentText(m_composer).isEmpty());
    }

    void failures_data()
    {
        QTest::addColumn<int>("picker");  // as above
        QTest::addColumn<qint64>("size"); // of the picked file; -1: the picker fails
        QTest::addColumn<QString>("message");
        // The sizes are one byte over the limit: 50 × 1,048,576 + 1 = 52,428,801 bytes for
        // pictures and sound, 500 × 1,048,576 + 1 = 524,288,001 for video.
        constexpr qint64 MB = 1024 * 1024;
        QTest::newRow("photo over 50 MB")
            << 0 << 50 * MB + 1 << "Failed to load reference image: big.bin is larger than 50 MB.";
        QTest::newRow("end frame over 50 MB")
            << 1 << 50 * MB + 1 << "Failed to load end frame image: big.bin is larger than 50 MB.";
        QTest::newRow("garment over 50 MB")
            << 2 << 50 * MB + 1 << "Failed to load garment image: big.bin is larger than 50 MB.";
        QTest::newRow("voice clip over 50 MB")
            << 3 << 50 * MB + 1 << "Failed to load reference voice clip: big.bin is larger than 50 MB.";
        QTest::newRow("video over 500 MB")
            << 4 << 500 * MB + 1 << "Failed to load template video: big.bin is larger than 500 MB.";
        // The text after the colon is the message of the failure reply, passed on as it came; the
        // text before it names the slot.
        QTest::newRow("picker fails") << 2 << qint64(-1) << "Failed to load garment image: panel crashed";
    }

    // A failure says so at the bottom and keeps what the slot held.
    void failures()
    {
        QFETCH(int, picker);
        QFETCH(qint64, size);
        QFETCH(QString, message);
        if (size < 0) {
            m_replies = {ChannelReply::failure(QStringLiteral("Error"), QStringLiteral("panel crashed"))};
        } else {
            const QString path = m_home->filePath(QStringLiteral("big.bin"));
            QFile big(path);
            // The file gets its size without any content being written, so it reads as zeros. The
            // expected message speaks of the size, which means the size is checked before the
            // content; otherwise the zeros would be refused as not a picture.
            QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(size)); // sparse
            big.close();
            m_replies = {picked(path, QStringLiteral("big.bin"))};
        }
        // Fills all the slots with a known value, so that a failure that cleared or replaced one
        // would show.
        const ComposerAttachment old{"old", "old.bin", base64("old")};
        m_state->setReferenceImage(old);
        m_state->setEndImage(old);
        m_state->setGarment(old);
        m_state->setReferenceAudio(old);
        m_state->setReferenceVideo(old, "frame");
        // Read after the slots are filled, since filling them may itself change the mode; only a
        // change made by the failed pick should count.
        const QString modeBefore = m_state->selectedMode();
        QSignalSpy changed(m_state.get(), &ComposerState::changed);
        run(pick(picker));
        QCOMPARE(BottomNotice::currentText(m_composer), message);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(m_state->referenceImage(), old);
        QCOMPARE(m_state->referenceVideo(), old);
        QCOMPARE(m_state->selectedMode(), modeBefore);
    }

    // A picked file is judged by its bytes, not its name: an empty picture, text named
    // .png, a picture too large to decode, a sound or a video that is none are refused
    // with the reason, and the slot keeps what it held.
    void contentIsChecked_data()
    {
        QTest::addColumn<int>("picker"); // as above
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        // A PNG header that declares 30000 × 30000 pixels (nothing else: the size is read
        // from the header without decoding).
        QByteArray huge = GeneratedMedia::png(1, 1);
        // Writes a 32-bit number with the highest byte first, the order PNG uses. 30000 is 0x7530,
        // so the four bytes become 00 00 75 30.
        const auto put32 = [&huge](int at, quint32 value) {
            for (int i = 0; i < 4; ++i)
                huge[at + i] = char((value >> (24 - 8 * i)) & 0xff);
        };
        // In a PNG the 8-byte signature, the 4-byte length and the 4-byte type of the header chunk
        // come first, which puts the width at byte 16 and the height at byte 20.
        put32(16, 30000);
        put32(20, 30000);
        // The header chunk's checksum (CRC-32 of its type and data) after the change.
        quint32 crc = 0xffffffffu;
        // Covers bytes 12 to 28: the 4 bytes of the chunk type and its 13 bytes of data. The
        // length field before them is not part of the checksum, which itself sits at byte 29.
        for (int i = 12; i < 29; ++i) {
            crc ^= uchar(huge[i]);
            // Shifts out one bit at a time. 0u - (crc & 1u) is all ones when the lowest bit is set
            // and zero when not, so the polynomial is mixed in only for a set bit, without a
            // branch.
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
        put32(29, crc ^ 0xffffffffu);
        QTest::newRow("empty picture") << 0 << QByteArray() << "Failed to load reference image: the file is empty";
        QTest::newRow("text named .png")
            << 1 << QByteArray("just some text, not a picture")
            << "Failed to load end frame image: the file is not a picture (JPEG, PNG or WebP)";
        // 30000 × 30000 is 900 megapixels, over both limits in the message. Without the corrected
        // checksum a reader could refuse the header as damaged and the size would not be reported.
        QTest::newRow("30000 x 30000") << 2 << huge
                                       << "Failed to load garment image: the picture is too large (30000 × 30000 "
                                          "pixels; at most 16384 on a side and 100 megapixels)";
        // A valid picture is still refused in the sound slot: the content has to fit the slot, not
        // just be a known kind of file.
        QTest::newRow("voice clip that is a picture")
            << 3 << GeneratedMedia::png(2, 2)
            << "Failed to load reference voice clip: the file is not a sound file (WAV, MP3, M4A, OGG or FLAC)";
        QTest::newRow("video of 18 bytes")
            << 4 << QByteArray("not really a video")
            << "Failed to load template video: the file is not a video (MP4, MOV or WebM)";
    }
    void contentIsChecked()
    {
        QFETCH(int, picker);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        // One name for every row, so the reasons in the messages can only come from the bytes.
        m_replies = {picked(writeFile(QStringLiteral("picked.png"), bytes), QStringLiteral("picked.png"))};
        const ComposerAttachment old{"old", "old.bin", base64("old")};
        m_state->setReferenceImage(old);
        m_state->setEndImage(old);
        m_state->setGarment(old);
        m_state->setReferenceAudio(old);
        m_state->setReferenceVideo(old, "frame");
        QSignalSpy changed(m_state.get(), &ComposerState::changed);
        run(pick(picker));
        QCOMPARE(BottomNotice::currentText(m_composer), message);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(m_state->referenceImage(), old);
        QCOMPARE(m_state->endImage(), old);
        QCOMPARE(m_state->garment(), old);
    }

    // The attach notice is a plain one (not the failure red), and the webcam dialog's
    // green notice is seen before it.
    void webcamNoticeIsPlainAndComesAfterTheDialogs()
    {
        ComposerActions::Options options = m_actions->options();
        // A short wait keeps the test quick, yet is long enough for the dialog's own notice to be
        // seen first. The attach notice comes after the action has already ended, so the first
        // check below runs before it and the second one polls for it.
        options.captureNoticeMs = 50;
        options.openCamera = [this](QWidget *, ApiService *) -> QCoro::Task<std::optional<CameraCaptureResult>> {
            BottomNotice::show(m_composer, QStringLiteral("Face captured and saved to capture_8.jpg"),
                               ColorRole::accountNoticeSuccess, 2000);
            CameraCaptureResult capture;
            capture.success = true;
            capture.fileName = QStringLiteral("capture_8.jpg");
            capture.imageBytes = QByteArray("jpeg");
            co_return capture;
        };
        m_actions->setOptions(options);
        run(m_actions->_openCameraCapture());
        QCOMPARE(BottomNotice::currentText(m_composer), QStringLiteral("Face captured and saved to capture_8.jpg"));
        QTRY_COMPARE(BottomNotice::currentText(m_composer), QStringLiteral("Webcam photo attached: capture_8.jpg"));
        // The text alone would not tell a plain notice from a failure, so the colour role is
        // compared too.
        QCOMPARE(BottomNotice::currentBackground(m_composer), ColorRole::workspaceNotice);
    }

    void missingPickerSaysSo()
    {
        // Removes the handler set by init(), as on a platform where nothing answers the channel.
        // The expected text ends with the channel's own message after the slot's prefix.
        MethodChannel::setHandler(PlatformChannels::filePicker, {});
        run(m_actions->_pickReferenceImage());
        QCOMPARE(BottomNotice::currentText(m_composer),
                 QStringLiteral("Failed to load reference image: No file picker is available."));
    }

    // A picker answer after the composer went away is dropped, without a notice.
    void pickAfterTheComposerWentAway()
    {
        m_hold = true;
        m_replies = {picked(writeFile(QStringLiteral("late.png"), "late"), QStringLiteral("late.png"))};
        QCoro::Task<void> pending = m_actions->_pickReferenceImage();
        // The request is recorded just before the fake picker starts to wait, with no turn of the
        // event loop between. Once one entry is seen, the wait is in place and the signal emitted
        // below will reach it.
        QTRY_COMPARE(m_asked.size(), 1);
        // Deleting a child removes it from its parent, and the QPointer turns null, so cleanup()
        // can still release the window as usual.
        delete m_composer; // takes the actions with it
        QVERIFY(!m_actions);
        QSignalSpy changed(m_state.get(), &ComposerState::changed);
        emit releasePicker();
        // Runs the held task to its end, so that whatever it would do with the late answer has
        // happened before the checks.
        AwaitTask::run(std::move(pending));
        QCOMPARE(changed.count(), 0);
        QVERIFY(m_state->referenceImage().isEmpty());
    }

    // Only the photo row changes the slot, and its name gets the "Webcam: " prefix there but not
    // in the notice. Closing the dialog and a failed capture both end without a word; only a
    // thrown error is reported.
    void webcam_data()
    {
        QTest::addColumn<int>("outcome"); // 0 photo, 1 closed without one, 2 failed capture, 3 throws
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("notice");
        QTest::newRow("photo") << 0 << "Webcam: capture_7.jpg"
                               << "Webcam photo attached: capture_7.jpg";
        QTest::newRow("closed") << 1 << "old.png"
                                << "";
        QTest::newRow("failed capture") << 2 << "old.png"
                                        << "";
        QTest::newRow("dialog fails") << 3 << "old.png"
                                      << "Failed to open camera: no camera found";
    }

    void webcam()
    {
        QFETCH(int, outcome);
        QFETCH(QString, name);
        QFETCH(QString, notice);
        m_state->setReferenceImage(ComposerAttachment{"old", "old.png", base64("old")});
        ComposerActions::Options options = m_actions->options();
        options.openCamera = [outcome](QWidget *, ApiService *) -> QCoro::Task<std::optional<CameraCaptureResult>> {
            // The exception is kept in the task and comes out where the action awaits it; its text
            // ends up behind "Failed to open camera: ".
            if (outcome == 3)
                throw std::runtime_error("no camera found");
            if (outcome == 1)
                co_return std::nullopt;
            CameraCaptureResult capture;
            // Outcome 2 still carries a file name and bytes. It must leave the old photo alone, so
            // the success flag has to be checked and not just whether there is data.
            capture.success = outcome == 0;
            capture.fileName = QStringLiteral("capture_7.jpg");
            capture.imageBytes = QByteArray("jpeg");
            co_return capture;
        };
        m_actions->setOptions(options);
        run(m_actions->_openCameraCapture());
        QCOMPARE(m_state->referenceImage().name, name);
        QCOMPARE(BottomNotice::currentText(m_composer), notice);
    }

    void webcamAfterTheComposerWentAway()
    {
        ComposerActions::Options options = m_actions->options();
        options.openCamera = [this](QWidget *, ApiService *) -> QCoro::Task<std::optional<CameraCaptureResult>> {
            // Nothing after this wait uses the captured object. By then the composer is deleted,
            // and with it the actions whose options hold this function.
            co_await qCoro(this, &TestComposerActions::releasePicker);
            CameraCaptureResult capture;
            capture.success = true;
            capture.fileName = QStringLiteral("late.jpg");
            capture.imageBytes = QByteArray("jpeg");
            co_return capture;
        };
        m_actions->setOptions(options);
        QCoro::Task<void> pending = m_actions->_openCameraCapture();
        // No wait is needed before this, unlike in the picker test: a QCoro task runs at once up
        // to its first real wait, so the fake dialog is already listening for the signal.
        delete m_composer;
        emit releasePicker();
        AwaitTask::run(std::move(pending));
        QVERIFY(m_state->referenceImage().isEmpty());
    }

    void submitReachesSubmittedAndResets()
    {
        m_state->setImageModel(QStringLiteral("Qwen-Image 2.1"));
        // The spaces around the prompt are there to be trimmed; the submission is expected to hold
        // "a lighthouse" alone.
        m_state->setPromptText(QStringLiteral("  a lighthouse  "));
        m_state->setNegativePromptText(QStringLiteral("fog"));
        m_state->setReferenceImage(ComposerAttachment{"photo", "p.png", base64("photo")});
        m_state->setTemplateNotice(QStringLiteral("keep me"));
        QList<PromptSubmission> sent;
        // The slot refers to a local list. The connection ends with the sender, and cleanup()
        // replaces the state after each test.
        connect(m_state.get(), &ComposerState::submitted, this,
                [&sent](const PromptSubmission &submission) { sent.append(submission); });
        run(m_actions->_submit());
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().prompt, QStringLiteral("a lighthouse"));
        QCOMPARE(sent.first().negativePrompt, QStringLiteral("fog"));
        QCOMPARE(sent.first().modelName, QStringLiteral("Qwen-Image 2.1"));
        QCOMPARE(sent.first().imageBytes, std::optional<QByteArray>("photo"));
        QCOMPARE(sent.first().imageBase64, std::optional<QString>(base64("photo")));
        // Reset at once for the next request; the template notice stays.
        QVERIFY(m_state->promptText().isEmpty() && m_state->negativePromptText().isEmpty());
        QVERIFY(m_state->referenceImage().isEmpty());
        QCOMPARE(m_state->templateNotice(), std::optional<QString>("keep me"));
        QVERIFY(m_asked.isEmpty() && !AppToast::current());

        // The silent no-op: nothing is sent, nothing is said.
        run(m_actions->_submit());
        // Still one submission: the first submit emptied the prompt and the photo, so the second
        // has nothing to send.
        QCOMPARE(sent.size(), 1);
        QVERIFY(BottomNotice::currentText(m_composer).isEmpty() && !AppToast::current());
    }

    void enhancerSubmitKeepsThePhoto()
    {
        m_state->setEnhancerModel(QStringLiteral("Real-ESRGAN x4plus"));
        m_state->setReferenceImage(ComposerAttachment{"photo", "p.png", base64("photo")});
        QList<PromptSubmission> sent;
        connect(m_state.get(), &ComposerState::submitted, this,
                [&sent](const PromptSubmission &submission) { sent.append(submission); });
        // Goes through both entry points. The direct call sends the photo and keeps it, which is
        // what lets the second submit send again; the slot is not emptied as it is after a normal
        // submit.
        run(m_actions->_submitEnhancer());
        run(m_actions->_submit()); // the enhancer applies
        QCOMPARE(sent.size(), 2);
        // No prompt was typed: the text is made up from the scale and the model's name.
        QCOMPARE(sent.at(1).prompt, QStringLiteral("AI Upscale 4× (Real-ESRGAN x4plus)"));
        QCOMPARE(sent.at(1).upscaleScale, std::optional<int>(4));
        QCOMPARE(m_state->referenceImage().name, QStringLiteral("p.png"));
    }

    // In each row the message is either a notice or a toast, and the other column is empty. The
    // three missing photos also open a picker; a model that is not downloaded can't be solved by
    // one, so none is expected.
    void checksShowAndOpenThePicker_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("onDisk");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<QStringList>("picker"); // the extensions of the opened picker, or none
        const QStringList images{"jpg", "jpeg", "png", "webp"};
        QTest::newRow("try-on without photos")
            << "FASHN VTON 1.5" << true
            << "Virtual Try-On requires both a Person photo (Slot 1) and a Garment photo (Slot 2)."
            << "" << images;
        QTest::newRow("first and last frame without start")
            << "Wan 2.1 FLF2V 14B" << true << "Wan 2.1 FLF2V requires a starting frame image. Please attach one."
            << "" << images;
        QTest::newRow("enhancer without photo")
            << "Real-ESRGAN x4plus" << true << "Please upload or attach an image to upscale."
            << "" << images;
        QTest::newRow("model not downloaded")
            << "SDXL Base 1.0" << false << ""
            << "Cannot generate: Model \"SDXL Base 1.0\" is not downloaded. Please download it or launch a Cloud "
               "GPU instance with it."
            << QStringList();
    }

    void checksShowAndOpenThePicker()
    {
        QFETCH(QString, model);
        QFETCH(bool, onDisk);
        QFETCH(QString, notice);
        QFETCH(QString, toast);
        QFETCH(QStringList, picker);
        // Replaces the probe of init() after the state was made; the state asks through the same
        // presence object and so sees the new answer.
        m_presence->setProbe([onDisk](const QString &) { return onDisk; });
        ComposerModel::select(*m_state, model);
        // Without a prompt the submit could end as the silent no-op before reaching the check
        // under test.
        m_state->setPromptText(QStringLiteral("go"));
        bool called = false;
        connect(m_state.get(), &ComposerState::submitted, this, [&called] { called = true; });
        run(m_actions->_submit());
        QVERIFY(!called);
        QCOMPARE(BottomNotice::currentText(m_composer), notice);
        QCOMPARE(toastShows(toast), !toast.isEmpty());
        // The picker is opened, not awaited: it asks once the loop turns.
        if (picker.isEmpty()) {
            QTest::qWait(0); // deliberate: one turn of the loop, no picker
            QVERIFY(m_asked.isEmpty());
        } else {
            QTRY_COMPARE(m_asked, QList<QStringList>{picker});
        }
        // A refused submit must not reset the composer, so the typed prompt can be sent once the
        // problem is solved.
        QCOMPARE(m_state->promptText(), QStringLiteral("go"));
    }

    void garmentCheckOpensTheGarmentPicker()
    {
        m_state->setImageModel(QStringLiteral("FASHN VTON 1.5"));
        // With the person photo in place only the garment is missing, so the message asks for slot
        // 2 alone and the picker that opens is the garment's.
        m_state->setReferenceImage(ComposerAttachment{"photo", "p.png", base64("photo")});
        const QString path = writeFile(QStringLiteral("shirt.png"), GeneratedMedia::png(3, 3));
        m_replies = {picked(path, QStringLiteral("shirt.png"))};
        run(m_actions->_submit());
        QCOMPARE(BottomNotice::currentText(m_composer),
                 QStringLiteral("Please attach a Garment photo (Slot 2) for the outfit."));
        // Polled because _submit() ends without waiting for the picker it opened; the file arrives
        // in a later turn of the event loop.
        QTRY_COMPARE(m_state->garment().name, QStringLiteral("shirt.png"));
        QVERIFY(m_state->referenceImage().name == QLatin1String("p.png"));
    }
};

QTEST_MAIN(TestComposerActions)
#include "tst_composer_actions.moc"
