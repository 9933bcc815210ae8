// A result bubble's actions against the fake vendor and fake player programs: clipboard,
// Downloads files, players, the cloud save's steps, publishing and the chip row.
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <csignal>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fixtures/account_view_fixture.h"
#include "fixtures/cloud_fixture.h"
#include "fixtures/held_route.h"
#include "services/studio_services.h"
#include "services/library/generation_media.h"
#include "services/net/start_detached.h"
#include "services/workspace/home_controller.h"
#include "widgets/account/moderation_outcome_dialog.h"
#include "widgets/account/public_profile_setup_dialog.h"
#include "widgets/common/bottom_notice.h"
#include "widgets/feed/bubble_action_row.h"
#include "widgets/feed/bubble_actions.h"
#include "widgets/feed/storage_full_dialog.h"
#include "theme/taverin_theme.h"
#include <QVBoxLayout>

namespace {
// Shared by the items cloudImage() builds. It turns up again in the expected download file names
// and as the key of HomeController::cloudState().
const QString kId = QStringLiteral("1700000000123");

// Builds the starting point of most tests: a finished cloud picture whose bytes are in memory,
// with no file path, cloud id or moderation status set here. Tests change single fields before
// handing it to actionsFor(), and keep their own shared pointer so they can read what the actions
// wrote back into it.
std::shared_ptr<GenerationItem> cloudImage()
{
    auto item = std::make_shared<GenerationItem>();
    item->id = kId;
    item->prompt = QStringLiteral("a fox in the snow");
    item->negativePrompt = QStringLiteral("blurry");
    item->aspectRatio = QStringLiteral("16:9");
    item->modelName = QStringLiteral("FLUX Dev");
    // A fixed time, not the clock: publishFlow() expects this same value as the createdAt of the
    // entry it hands to the dialog.
    item->timestamp = QDateTime(QDate(2025, 3, 7), QTime(10, 30));
    item->status = GenerationStatus::completed;
    item->imageBytes = QByteArray("PNG-BYTES");
    // The seed and the inference time come back in saveSendsMedia() as members of the uploaded
    // settings, while the entry built for publishing carries the seed but not the inference time.
    item->seed = 42;
    item->inferenceTimeMs = 1234;
    item->isCloud = true;
    return item;
}

// Signal 0 delivers nothing; kill() only reports whether the process exists and may be signalled.
// A child that has ended but was not yet reaped still counts as alive, so a false answer also
// means that its parent has collected it.
bool alive(qint64 pid)
{
    // The test for a positive pid matters: pidOf() gives 0 when nothing was recorded, and kill(0,
    // 0) addresses the caller's own process group, which would succeed and look like a living
    // player.
    return pid > 0 && ::kill(pid_t(pid), 0) == 0;
}
} // namespace

// Runs against a world that init() builds anew for each test and each data row, so requests, files
// and recorded program runs start from nothing. Tests call the actions directly or click their
// chips, then read the results from four places: the item, the host's notice, the fake server's
// request list and the files the fake programs leave behind.
class TestBubbleActions : public QObject
{
    Q_OBJECT
private:
    // Owns the fake server, the fake vendor, the temporary home folder and the services made from
    // them. The other members lean on it, so it is created first and destroyed last.
    std::unique_ptr<CloudFixture> fx;
    // Held in an optional so that the installation can be ended at a chosen moment in cleanup(),
    // before the services in fx are gone.
    std::optional<ScopedStudioServices> installed;
    std::unique_ptr<HostWindow> host;
    // A QPointer because some tests delete the bubble themselves; it then turns null, and the
    // delete in cleanup() does nothing.
    QPointer<QWidget> bubble;
    QString bin;
    QString records;
    // setUp() puts this back to the defaults. actionsFor() hands it over at creation, so a test
    // that wants another limit has to change it before that call.
    BubbleActions::Options m_options; // the ones actionsFor() makes

    // Builds the whole world in order of dependence. init() calls it signed in; saveRefusals()
    // tears that down and calls it again for the signed-out rows.
    void setUp(bool signedIn)
    {
        fx = std::make_unique<CloudFixture>(signedIn);
        installed.emplace(fx->services());
        m_options = {};
        m_options.playerStart = 3s;
        // Taken by reference, since the inserts have to change the vendor's own library and not a
        // copy. With a profile that is already public and named, the publishing tests can expect
        // the moderation dialog as the first one to open.
        auto &profile = fx->vendor->library()->profile;
        profile.insert("isPublicProfile", true);
        profile.insert("displayName", "Ada L.");
        host = std::make_unique<HostWindow>();
        // A child of the host window, because notices are looked up on the host. The actions are
        // in turn children of the bubble.
        bubble = new QWidget(host->get());
        bubble->resize(600, 400);
        bubble->show();
        bin = fx->home.filePath("bin");
        records = fx->home.filePath("records");
        QDir().mkpath(bin);
        QDir().mkpath(records);
        // Only the fake programs can be found.
        fx->home.setEnv("PATH", bin.toUtf8());
        // The save actions do not make this folder themselves, which downloadFailures() relies on,
        // so it has to exist before the ordinary download tests.
        QDir().mkpath(downloadsDir());
    }

    QString downloadsDir() const { return fx->home.filePath("Downloads"); }
    // The text is empty when no notice shows. A null and an empty QString compare equal, so tests
    // may write QString() or "" for "nothing was said".
    QString notice() const { return BottomNotice::currentText(host->get()); }
    // Counts upload attempts as they reached the server, whatever the answer was. The path must
    // match exactly, so reads of /generations/me and publish requests do not add to it.
    int saves() const
    {
        int n = 0;
        for (const auto &request : fx->server.requests())
            n += request.method == "POST" && request.path == fx->path("/generations") ? 1 : 0;
        return n;
    }
    // Matches by the end of the path because the entry id stands in the middle of it and differs
    // between tests.
    int publishes() const
    {
        int n = 0;
        for (const auto &request : fx->server.requests())
            n += request.path.endsWith("/publish") ? 1 : 0;
        return n;
    }

    // The actions belong to the bubble, so the returned pointer dangles once a test deletes the
    // bubble. Without a controller nothing is kept for the workspace, and only the item shows the
    // result.
    BubbleActions *actionsFor(std::shared_ptr<GenerationItem> item, HomeController *controller = nullptr)
    {
        auto *actions = new BubbleActions(std::move(item), controller, bubble);
        actions->setOptions(m_options);
        return actions;
    }

    // Writes a file below the test's home and returns its full path. WriteOnly truncates, so an
    // existing file is replaced, and `out` is flushed and closed when the method returns. The name
    // may contain a folder, as in "Downloads/x.png", but that folder must already exist.
    QString file(const QString &name, const QByteArray &bytes)
    {
        const QString path = fx->home.filePath(name);
        QFile out(path);
        // A short write counts as a failure too. qFatal() ends the whole run, since a test without
        // its input could only report misleading results.
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            qFatal("cannot write a test file");
        return path;
    }

    // A fake program that records its arguments and its pid; `hold` makes it wait until
    // release() (or a kill).
    void program(const QString &name, bool hold = false, int exitCode = 0)
    {
        // All held programs wait on the same fifo, so it is made by the first one and reused by
        // later calls.
        const QString fifo = records + "/hold";
        if (hold && !QFileInfo::exists(fifo) && ::mkfifo(QFile::encodeName(fifo).constData(), 0600) != 0)
            qFatal("no fifo");
        // Arguments are appended one to a line and closed by a "--" line, so the .args file
        // collects the runs, while the .pid file is overwritten and names the latest one. The pid
        // is written last: once it can be read, the arguments are there too. The script needs only
        // shell builtins, because PATH leads to nothing but the fake programs. Both placeholders
        // are filled by one arg() call, so a percent sign in the path is not expanded again.
        QString script =
            QStringLiteral("#!/bin/sh\n"
                           "{ for a in \"$@\"; do printf '%s\\n' \"$a\"; done; printf '%s\\n' '--'; } >> '%1/%2.args'\n"
                           "echo $$ > '%1/%2.pid'\n")
                .arg(records, name);
        // Opening a fifo for reading blocks until a writer opens it, and `read` then waits for a
        // line. As `read` runs inside the shell, the recorded pid is the waiting process itself,
        // and killing it leaves nothing behind.
        if (hold)
            script += QStringLiteral("read line < '%1'\n").arg(fifo);
        // Added last, so a held program would first wait and then exit with the code. Without this
        // line the script ends with the status of its last command.
        if (exitCode != 0)
            script += QStringLiteral("exit %1\n").arg(exitCode);
        const QString path = bin + "/" + name;
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(script.toUtf8()) < 0)
            qFatal("cannot write a fake program");
        // Closed before anyone can start it: the text must have left the buffer, and Linux refuses
        // to execute a file that is still open for writing.
        out.close();
        // Without the execute permission the file would not count as a program when PATH is
        // searched.
        out.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Every run of a fake program, its arguments each.
    QList<QStringList> runs(const QString &name) const
    {
        QFile in(records + "/" + name + ".args");
        // No record file means the program was never started, which tests check with isEmpty().
        if (!in.open(QIODevice::ReadOnly))
            return {};
        QList<QStringList> all;
        QStringList current;
        // Splits the record back into runs: "a", "b", "--", "c", "--" on five lines gives {{a, b},
        // {c}}. Skipping empty parts removes the piece after the last newline, and would also drop
        // an empty argument.
        for (const QString &line : QString::fromUtf8(in.readAll()).split('\n', Qt::SkipEmptyParts)) {
            if (line == "--") {
                all.push_back(current);
                current.clear();
            } else {
                current.push_back(line);
            }
        }
        // Arguments after the last "--" are left out, so a run that is still being written does
        // not appear half finished.
        return all;
    }
    // Gives 0 when the program has not started, and also when the file exists but is still empty,
    // because the shell creates it before it writes the number. Tests therefore wait for a value
    // above 0.
    qint64 pidOf(const QString &name) const
    {
        QFile in(records + "/" + name + ".pid");
        return in.open(QIODevice::ReadOnly) ? in.readAll().trimmed().toLongLong() : 0;
    }
    // Lets one held player end by itself.
    bool release()
    {
        // The fifo exists only after program() was called with `hold`.
        const QByteArray fifo = QFile::encodeName(records + "/hold");
        // The player records its pid before it opens the fifo, so a known pid does not mean that
        // it is reading yet. A non-blocking open for writing fails until there is a reader;
        // qWaitFor() then tries again and handles events in between. A blocking open would stop
        // the test's event loop.
        return QTest::qWaitFor([&] {
            const int fd = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
            if (fd < 0)
                return false;
            // One full line is what the script's `read` waits for. After it the script runs on to
            // its end and exits with status 0.
            const bool written = ::write(fd, "x\n", 2) == 2;
            ::close(fd);
            return written;
        });
    }

private slots:
    // Qt Test calls this before each test function and each data row, and cleanup() after it, also
    // when the test failed.
    void init() { setUp(true); }
    // Destroys in the reverse order of setUp(): the bubble with its actions, then the window, then
    // the installed services, and last the fixture they came from. Another order would leave
    // actions alive without the services they use. saveRefusals() also calls it in the middle of a
    // test, so it must leave a state that setUp() can start from.
    void cleanup()
    {
        delete bubble;
        host.reset();
        installed.reset();
        fx.reset();
    }

    // Clipboard.

    void copy_data()
    {
        QTest::addColumn<bool>("negative");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("prompt") << false << "a fox in the snow"
                                << "Prompt copied";
        QTest::newRow("negative prompt") << true << "blurry"
                                         << "Negative prompt copied";
    }
    void copy()
    {
        // The flag selects the action; the row also names the exact text and notice that belong to
        // it.
        QFETCH(bool, negative);
        QFETCH(QString, text);
        QFETCH(QString, message);
        auto *actions = actionsFor(cloudImage());
        // A known other text, so an action that copies nothing fails instead of passing on what an
        // earlier row left in the clipboard.
        QGuiApplication::clipboard()->setText("before");
        negative ? actions->_copyNegative() : actions->_copyPrompt();
        QCOMPARE(QGuiApplication::clipboard()->text(), text);
        QCOMPARE(notice(), message);
    }

    // Files in the Downloads folder.

    void downloads_data()
    {
        // The model name decides the prefix of the file name, and the kind of media decides the
        // extension and the wording of the notice.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("message");
        const QString id = kId;
        QTest::newRow("picture") << "image"
                                 << "FLUX Dev"
                                 << "taverin_" + id + ".png"
                                 << "Saved to Downloads: taverin_" + id + ".png";
        QTest::newRow("picture from its library file") << "library image"
                                                       << "FLUX Dev"
                                                       << "taverin_" + id + ".png"
                                                       << "Saved to Downloads: taverin_" + id + ".png";
        QTest::newRow("MiniMax video") << "video"
                                       << "MiniMax Hailuo"
                                       << "minimax_h3_" + id + ".mp4"
                                       << "Saved video to Downloads: minimax_h3_" + id + ".mp4 🎬";
        QTest::newRow("Wan video") << "video"
                                   << "Wan 2.2 Animate"
                                   << "wan_animate_" + id + ".mp4"
                                   << "Saved video to Downloads: wan_animate_" + id + ".mp4 🎬";
        // A video model that is neither MiniMax nor Wan gets the Wan prefix: there is no neutral
        // name, so "LTX Video" is saved as wan_animate_<id>.mp4.
        QTest::newRow("other video model") << "video"
                                           << "LTX Video"
                                           << "wan_animate_" + id + ".mp4"
                                           << "Saved video to Downloads: wan_animate_" + id + ".mp4 🎬";
        QTest::newRow("Breeze voice") << "audio"
                                      << "Breeze TTS 2"
                                      << "breeze_voice_" + id + ".wav"
                                      << "Saved speech audio to Downloads: breeze_voice_" + id + ".wav 🎙️";
        QTest::newRow("chatterbox voice") << "audio"
                                          << "Chatterbox"
                                          << "chatterbox_voice_" + id + ".wav"
                                          << "Saved speech audio to Downloads: chatterbox_voice_" + id + ".wav 🎙️";
        // Speech has a fallback of the same sort: a voice model that is not Breeze is saved under
        // the chatterbox prefix.
        QTest::newRow("other voice model")
            << "audio"
            << "Kokoro"
            << "chatterbox_voice_" + id + ".wav"
            << "Saved speech audio to Downloads: chatterbox_voice_" + id + ".wav 🎙️";
    }
    void downloads()
    {
        QFETCH(QString, kind);
        QFETCH(QString, model);
        QFETCH(QString, fileName);
        QFETCH(QString, message);
        auto item = cloudImage();
        item->modelName = model;
        // 3 MiB plus 17 is 3,145,745 bytes, an odd number, so copying in chunks of 2, 4, 8 and so
        // on always ends with a partial chunk. A copy that lost that tail would fail the
        // comparison below.
        const QByteArray media = QByteArray(3 * 1024 * 1024 + 17, 'm'); // more than one copy chunk
        if (kind == "video")
            item->videoPath = file("result.mp4", media);
        else if (kind == "audio")
            item->audioPath = file("result.wav", media);
        else if (kind == "library image") {
            // A record read from the library holds no bytes: the action reads its file.
            item->imageBytes.reset();
            // The source is a .jpg, yet the row expects a .png name: the saved name comes from the
            // id and not from the source file.
            item->imagePath = file("1700000000123.jpg", media);
            // The located file is what the picture download reads once the bytes are gone. A path
            // alone is not enough, as the last row of downloadSources() shows.
            item->imageFile = GenerationMedia::locate(*item->imagePath);
        } else
            item->imageBytes = media;
        // An earlier file of the same name is replaced.
        file("Downloads/" + fileName, "older and longer content of an earlier save");
        auto *actions = actionsFor(item);
        // Both picture kinds use the same action; only the item's fields tell it where the bytes
        // are.
        auto task = kind == "video"   ? actions->_saveVideo()
                    : kind == "audio" ? actions->_saveAudio()
                                      : actions->_downloadImage();
        AwaitTask::run(std::move(task));
        QFile saved(downloadsDir() + "/" + fileName);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // Compares the whole content, so a cut-off copy and a leftover of the earlier file are
        // both caught.
        QCOMPARE(saved.readAll(), media);
        // Written whole under its name: no temporary file is left beside it.
        QCOMPARE(QDir(downloadsDir()).entryList(QDir::Files | QDir::Hidden), QStringList{fileName});
        QCOMPARE(notice(), message);
    }

    void downloadSources_data()
    {
        // Tells which source a save may use. Video and speech fall back to the picture path only
        // when their own path is unset. A path that is set but leads nowhere ends the save without
        // a fallback, as "speech file deleted" shows although its picture path is good.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("mainPath"); // "file", "missing" or "" (unset)
        QTest::addColumn<QString>("imagePath");
        QTest::addColumn<bool>("written");
        QTest::newRow("video from the picture path") << "video"
                                                     << ""
                                                     << "file" << true;
        QTest::newRow("video file deleted") << "video"
                                            << "missing"
                                            << "" << false;
        QTest::newRow("video without a path") << "video"
                                              << ""
                                              << "" << false;
        QTest::newRow("speech from the picture path") << "audio"
                                                      << ""
                                                      << "file" << true;
        QTest::newRow("speech file deleted") << "audio"
                                             << "missing"
                                             << "file" << false;
        // Here imagePath names a real file, but imageFile stays unset, in contrast to the "library
        // image" row of downloads(). Nothing is written.
        QTest::newRow("picture without bytes") << "image"
                                               << ""
                                               << "file" << false;
    }
    void downloadSources()
    {
        QFETCH(QString, kind);
        QFETCH(QString, mainPath);
        QFETCH(QString, imagePath);
        QFETCH(bool, written);
        auto item = cloudImage();
        // Removed in all rows, so the paths are the only possible sources.
        item->imageBytes.reset();
        // Turns a word of the data table into a path: "file" makes the file, "missing" names one
        // that was never made, and anything else leaves the path unset. The name is a parameter so
        // that main file and picture stay apart.
        auto pathFor = [this](const QString &how, const QString &name) -> std::optional<QString> {
            if (how == "file")
                return file(name, "media");
            if (how == "missing")
                return fx->home.filePath("gone-" + name);
            return std::nullopt;
        };
        (kind == "audio" ? item->audioPath : item->videoPath) = pathFor(mainPath, "main.bin");
        item->imagePath = pathFor(imagePath, "picture.bin");
        auto *actions = actionsFor(item);
        AwaitTask::run(kind == "video"   ? actions->_saveVideo()
                       : kind == "audio" ? actions->_saveAudio()
                                         : actions->_downloadImage());
        // Hidden files are counted too, so a temporary file left by a save that gave up would show
        // as 1 instead of 0.
        QCOMPARE(QDir(downloadsDir()).entryList(QDir::Files | QDir::Hidden).size(), written ? 1 : 0);
        // A missing source is passed over in silence; only a failure while saving is reported, as
        // in downloadFailures().
        if (!written)
            QCOMPARE(notice(), QString());
    }

    void downloadFailures_data()
    {
        // Covers saves that have their media but cannot write it. The text before the colon
        // depends on the kind of media, the text after it gives the reason.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<QString>("message");
        QTest::newRow("picture, no Downloads folder")
            << "image" << kId << false << "Failed to save file: No such file or directory";
        QTest::newRow("video, no Downloads folder")
            << "video" << kId << false << "Failed to save video: No such file or directory";
        QTest::newRow("speech, no Downloads folder")
            << "audio" << kId << false << "Failed to save audio: No such file or directory";
        // The id becomes part of the file name, so one that contains path separators is refused
        // instead of being resolved. The folder exists in this row, which leaves the id as the
        // only reason for the failure.
        QTest::newRow("id that is a path") << "image"
                                           << "../../evil" << true << "Failed to save file: not a usable generation id";
    }
    void downloadFailures()
    {
        QFETCH(QString, kind);
        QFETCH(QString, id);
        QFETCH(bool, folder);
        QFETCH(QString, message);
        if (!folder)
            QVERIFY(QDir(downloadsDir()).removeRecursively());
        auto item = cloudImage();
        item->id = id;
        // Both source files are made in every row, whatever its kind, so the listing of the home
        // folder at the end is the same for all of them.
        item->videoPath = file("v.mp4", "video");
        item->audioPath = file("a.wav", "audio");
        auto *actions = actionsFor(item);
        AwaitTask::run(kind == "video"   ? actions->_saveVideo()
                       : kind == "audio" ? actions->_saveAudio()
                                         : actions->_downloadImage());
        // The sources are all present, so this notice can come only from the destination or the
        // id.
        QCOMPARE(notice(), message);
        // The folder is not made, and nothing lands outside it.
        QCOMPARE(QDir(downloadsDir()).exists(), folder);
        // entryList() sorts by name, hence a.wav before v.mp4. These two are the test's own
        // sources; a third name would be a save that ended up in the home folder.
        QCOMPARE(QDir(fx->home.path()).entryList({"*.png", "*.mp4", "*.wav"}, QDir::Files),
                 (QStringList{"a.wav", "v.mp4"}));
    }

    // Players.

    void playVideo_data()
    {
        // mpv is preferred and xdg-open is the substitute. When both are absent the message names
        // xdg-open, the last one tried.
        QTest::addColumn<QStringList>("programs");
        QTest::addColumn<bool>("fileExists");
        QTest::addColumn<QString>("started"); // the program that runs, or ""
        QTest::addColumn<QString>("message");
        QTest::newRow("mpv") << QStringList{"mpv", "xdg-open"} << true << "mpv"
                             << "";
        QTest::newRow("no mpv: xdg-open") << QStringList{"xdg-open"} << true << "xdg-open"
                                          << "";
        QTest::newRow("neither") << QStringList{} << true << ""
                                 << "Failed to play video: xdg-open was not found on the PATH";
        // Both programs are present and neither may run: the file is checked before a player is
        // started.
        QTest::newRow("file missing") << QStringList{"mpv", "xdg-open"} << false << ""
                                      << "Video file not found on disk.";
    }
    void playVideo()
    {
        QFETCH(QStringList, programs);
        QFETCH(bool, fileExists);
        QFETCH(QString, started);
        QFETCH(QString, message);
        for (const QString &name : programs)
            program(name);
        const QString video = fileExists ? file("clip.mp4", "video") : fx->home.filePath("none.mp4");
        auto *actions = actionsFor(cloudImage());
        AwaitTask::run(actions->_playVideo(video));
        QCOMPARE(notice(), message);
        // The action is done once the player is launched, and the script records its arguments
        // some time later, so the record is polled. mpv gets its loop and title options before the
        // file, while xdg-open gets the file alone.
        if (started == "mpv")
            QTRY_COMPARE(runs("mpv"), (QList<QStringList>{{"--loop", "--title=AI Video Preview", video}}));
        else if (started == "xdg-open")
            QTRY_COMPARE(runs("xdg-open"), (QList<QStringList>{{video}}));
        // The two checks overlap on purpose: when no program should have started, both conditions
        // hold and both records must be empty.
        if (started != "xdg-open")
            QVERIFY(runs("xdg-open").isEmpty());
        if (started != "mpv")
            QVERIFY(runs("mpv").isEmpty());
        // Nobody keeps or stops the video player.
        QVERIFY(!actions->audioProcess());
    }

    void speechPlayer_data()
    {
        // Fixes the order of preference: afplay, then paplay, then aplay. As the programs are
        // fakes, the order can be tested on any system that runs shell scripts.
        QTest::addColumn<QStringList>("programs");
        QTest::addColumn<QString>("started");
        QTest::newRow("afplay first") << QStringList{"afplay", "paplay", "aplay"} << "afplay";
        QTest::newRow("no afplay: paplay") << QStringList{"paplay", "aplay"} << "paplay";
        QTest::newRow("only aplay") << QStringList{"aplay"} << "aplay";
    }
    void speechPlayer()
    {
        QFETCH(QStringList, programs);
        QFETCH(QString, started);
        for (const QString &name : programs)
            program(name);
        const QString audio = file("voice.wav", "RIFF");
        auto *actions = actionsFor(cloudImage());
        // Counts the state changes that the bubble's play button would follow.
        QSignalSpy changes(actions, &BubbleActions::changed);
        AwaitTask::run(actions->_togglePlayAudio(audio));
        // The file is the only argument a speech player receives.
        QTRY_COMPARE(runs(started), (QList<QStringList>{{audio}}));
        // A player further down the list must stay untouched when an earlier one was found,
        // otherwise the speech would be heard twice.
        for (const QString &other : programs) {
            if (other != started)
                QVERIFY(runs(other).isEmpty());
        }
        // The player ends by itself: the flags clear, once.
        QTRY_VERIFY(!actions->isPlayingAudio());
        QVERIFY(!actions->audioProcess());
        // One signal for the start and one for the end. A third would mean that the end was
        // handled twice.
        QCOMPARE(changes.count(), 2);
        QCOMPARE(notice(), QString());
    }

    void speechPlayerRefusals_data()
    {
        // An unset path is ignored without a word, whereas a path to a deleted file and a missing
        // player are both reported. fileExists has no effect in the row without a path.
        QTest::addColumn<bool>("withPath");
        QTest::addColumn<bool>("fileExists");
        QTest::addColumn<QString>("message");
        QTest::newRow("no path") << false << false << "";
        QTest::newRow("file missing") << true << false << "Audio file not found on disk.";
        QTest::newRow("no player on the PATH")
            << true << true << "Failed to play audio: no speech player (afplay, paplay, aplay) was found";
    }
    void speechPlayerRefusals()
    {
        QFETCH(bool, withPath);
        QFETCH(bool, fileExists);
        QFETCH(QString, message);
        std::optional<QString> path;
        if (withPath)
            path = fileExists ? file("voice.wav", "RIFF") : fx->home.filePath("none.wav");
        auto *actions = actionsFor(cloudImage());
        AwaitTask::run(actions->_togglePlayAudio(path));
        QCOMPARE(notice(), message);
        // A refusal leaves no trace in the state, so the next press starts from the beginning.
        QVERIFY(!actions->isPlayingAudio());
        QVERIFY(!actions->audioProcess());
    }

    // The same call starts and stops the speech. The test walks through start, stop, start again
    // and destruction, and uses pids to tell the first player from the second.
    void stopKillsPlayer()
    {
        // Held, so the player cannot end by itself and each end seen here comes from the actions.
        program("afplay", true);
        const QString audio = file("voice.wav", "RIFF");
        auto *actions = actionsFor(cloudImage());
        QSignalSpy changes(actions, &BubbleActions::changed);
        AwaitTask::run(actions->_togglePlayAudio(audio));
        QVERIFY(actions->isPlayingAudio());
        // The flag is set when the player is launched, but the pid appears only after the script
        // has run its first lines.
        QTRY_VERIFY(pidOf("afplay") > 0);
        const qint64 first = pidOf("afplay");
        QVERIFY(alive(first));

        // Pressed while playing, so this stops the player. The flag and the process pointer are
        // checked without waiting: they must be cleared by the time the call returns, even if the
        // process takes longer to die.
        AwaitTask::run(actions->_togglePlayAudio(audio));
        QVERIFY(!actions->isPlayingAudio());
        QVERIFY(!actions->audioProcess());
        QCOMPARE(changes.count(), 2);
        // Played again at once: the first player's end must not clear the second one.
        AwaitTask::run(actions->_togglePlayAudio(audio));
        QVERIFY(actions->isPlayingAudio());
        // Polled, because the killed process counts as alive until it has been reaped.
        QTRY_VERIFY(!alive(first));
        // The pid file changes only when the second script has started; until then it still holds
        // the first pid.
        QTRY_VERIFY(pidOf("afplay") != first);
        QTest::qWait(50); // deliberate: the first player's end clears nothing
        QVERIFY(actions->isPlayingAudio());
        QVERIFY(actions->audioProcess());
        // Start, stop, start makes 3. If the late end of the first player were taken for the
        // second one's, a fourth signal would follow and the flag would drop.
        QCOMPARE(changes.count(), 3);

        // The bubble goes away: its player is killed with it.
        const qint64 second = pidOf("afplay");
        QVERIFY(alive(second));
        // Deletes the actions as its children. The next check does not wait, so the player has to
        // be killed and reaped before the destructor returns. `actions` must not be used after
        // this.
        delete bubble;
        QVERIFY(!alive(second));
    }

    void playerEndsOrTimesOut_data()
    {
        // Two ways to the same final state: the player reads its line and exits, or nobody
        // releases it and the time limit ends it.
        QTest::addColumn<bool>("timeOut");
        QTest::newRow("played to the end") << false;
        QTest::newRow("killed after the limit") << true;
    }
    void playerEndsOrTimesOut()
    {
        QFETCH(bool, timeOut);
        // Set before actionsFor(), which passes the options on. 150 ms keeps the row short while
        // leaving the script some time to record its pid.
        if (timeOut)
            m_options.speechPlayerLimit = 150ms;
        program("paplay", true);
        auto *actions = actionsFor(cloudImage());
        QSignalSpy changes(actions, &BubbleActions::changed);
        AwaitTask::run(actions->_togglePlayAudio(file("voice.wav", "RIFF")));
        QTRY_VERIFY(pidOf("paplay") > 0);
        // Only the first row lets the player go; in the other one the limit is the only thing that
        // can end it.
        if (!timeOut)
            QVERIFY(release());
        QTRY_VERIFY(!actions->isPlayingAudio());
        QVERIFY(!alive(pidOf("paplay")));
        // Both endings count the same: one change for the start and one for the end, with no extra
        // signal for the kill.
        QCOMPARE(changes.count(), 2);
    }

    // A player that gives up at once (no sound server) says so in the bubble's notice;
    // one that played to the end says nothing.
    void playerThatEndsAtOnce_data()
    {
        // The exit code decides: anything that plays to its end exits with 0 and stays silent,
        // while code 1 is shown together with the name of the player.
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("no sound server") << 1
                                         << "Failed to play audio: paplay stopped with exit code 1 (no sound device "
                                            "or sound server?)";
        QTest::newRow("played") << 0 << "";
    }
    void playerThatEndsAtOnce()
    {
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        // Not held, so the script records its arguments and exits straight away with the row's
        // code.
        program("paplay", false, exitCode);
        auto *actions = actionsFor(cloudImage());
        AwaitTask::run(actions->_togglePlayAudio(file("voice.wav", "RIFF")));
        QTRY_VERIFY(!actions->isPlayingAudio());
        // Polled separately from the flag, so the test does not depend on which of the two is
        // updated first.
        QTRY_COMPARE(notice(), message);
    }

    void systemPlayer_data()
    {
        // In contrast to playVideo(), a missing xdg-open is not reported here.
        QTest::addColumn<bool>("withOpen");
        QTest::addColumn<bool>("withPath");
        QTest::newRow("opens the file") << true << true;
        QTest::newRow("no path") << true << false;
        QTest::newRow("no xdg-open: nothing reported") << false << true;
    }
    void systemPlayer()
    {
        QFETCH(bool, withOpen);
        QFETCH(bool, withPath);
        if (withOpen)
            program("xdg-open");
        const QString audio = file("voice.wav", "RIFF");
        auto *actions = actionsFor(cloudImage());
        // This action returns no task to await, so the success row polls the record of the program
        // instead.
        actions->openWithSystemPlayer(withPath ? std::optional<QString>(audio) : std::nullopt);
        if (withOpen && withPath)
            QTRY_COMPARE(runs("xdg-open"), (QList<QStringList>{{audio}}));
        else
            QVERIFY(runs("xdg-open").isEmpty());
        QCOMPARE(notice(), QString());
        // The player belongs to the desktop; the bubble does not keep it and cannot stop it.
        QVERIFY(!actions->audioProcess());
    }

    // The gallery page.

    void galleryPostUrl_data()
    {
        // The id is encoded as exactly one path segment. In "gen 1/a" the space becomes %20 and
        // the slash %2F, so the id cannot add a level to the path.
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("path"); // empty: no address
        QTest::newRow("plain id") << "gen-1"
                                  << "/gallery/gen-1";
        QTest::newRow("slash and space are one segment") << "gen 1/a"
                                                         << "/gallery/gen%201%2Fa";
        // Unencoded, the question mark would begin a query and the hash a fragment, and the server
        // would see only /gallery/a.
        QTest::newRow("query and fragment stay in the path") << "a?b#c"
                                                             << "/gallery/a%3Fb%23c";
        // Dots are not changed by percent-encoding, and a ".." segment means one level up, so such
        // an id gets no address at all.
        QTest::newRow("dot-dot") << ".."
                                 << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void galleryPostUrl()
    {
        QFETCH(QString, id);
        QFETCH(QString, path);
        const auto url = BubbleActions::galleryPostUrl(id);
        QCOMPARE(url.has_value(), !path.isEmpty());
        // FullyEncoded is needed for the comparison, because the default form of toString() turns
        // %20 back into a space.
        if (url)
            QCOMPARE(url->toString(QUrl::FullyEncoded), fx->server.origin().toString() + path);
    }

    // Saving to the personal cloud library.

    void saveRefusals_data()
    {
        // `silent` hides the explanations for local, saved and signed-out items, but not the one
        // for missing media, which the silent video row still expects. An item that is already
        // saved returns true, since what the caller wants is already the case.
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("message");
        const QString local =
            "Save is only available for Cloud Mode generations. Switch to Cloud Mode to save and share.";
        const QString missing = "Cannot save: Media file data not found on disk.";
        QTest::newRow("local item") << "local" << false << false << local;
        QTest::newRow("local item, silent") << "local" << true << false << "";
        QTest::newRow("already saved") << "saved" << false << true
                                       << "This creation is already saved in your library ✓";
        QTest::newRow("already saved, silent") << "saved" << true << true << "";
        QTest::newRow("signed out") << "signedOut" << false << false
                                    << "Please sign in to Cloud Mode to save generations.";
        QTest::newRow("signed out, silent") << "signedOut" << true << false << "";
        QTest::newRow("picture without bytes or file") << "noPicture" << false << false << missing;
        QTest::newRow("video file deleted, silent") << "videoGone" << true << false << missing;
        // The file exists but has no bytes, which counts the same as a missing file.
        QTest::newRow("empty speech file") << "audioEmpty" << false << false << missing;
    }
    void saveRefusals()
    {
        QFETCH(QString, state);
        QFETCH(bool, silent);
        QFETCH(bool, result);
        QFETCH(QString, message);
        if (state == "signedOut") {
            // init() has already built a signed-in world, so it is taken down completely first.
            // The regular cleanup() after the test then handles the second one.
            cleanup();
            setUp(false);
        }
        auto item = cloudImage();
        item->isCloud = state != "local";
        item->savedToCloud = state == "saved";
        if (state == "noPicture") {
            // Neither bytes nor a readable file are left: the path names a file that was never
            // made.
            item->imageBytes.reset();
            item->imagePath = fx->home.filePath("gone.png");
        } else if (state == "videoGone") {
            item->isVideo = true;
            item->videoPath = fx->home.filePath("gone.mp4");
            item->imagePath = file("poster.png", "poster"); // not the video
            item->videoPath = fx->home.filePath("gone.mp4");
        } else if (state == "audioEmpty") {
            item->isAudio = true;
            item->audioPath = file("empty.wav", "");
        }
        auto *actions = actionsFor(item);
        QCOMPARE(AwaitTask::run(actions->_handleSaveToCloud(silent)), result);
        QCOMPARE(notice(), message);
        // Each of these cases is decided before a request is sent, so the server sees nothing.
        QCOMPARE(saves(), 0);
        QVERIFY(!actions->isSavingToCloud());
        // A refusal leaves the record as it was, and the saved item stays saved.
        QCOMPARE(item->savedToCloud, state == "saved");
        QVERIFY(!item->cloudId);
    }

    void saveSendsMedia_data()
    {
        // Media type and extension follow the item's isVideo and isAudio flags, not the field that
        // holds the path: a video found on the picture path is still sent as video and mp4.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("mediaType");
        QTest::addColumn<QString>("extension");
        QTest::newRow("picture bytes") << "bytes"
                                       << "image"
                                       << "png";
        QTest::newRow("picture file") << "imageFile"
                                      << "image"
                                      << "png";
        QTest::newRow("video file") << "video"
                                    << "video"
                                    << "mp4";
        QTest::newRow("video on the picture path") << "videoOnImagePath"
                                                   << "video"
                                                   << "mp4";
        QTest::newRow("speech file") << "audio"
                                     << "audio"
                                     << "wav";
    }
    void saveSendsMedia()
    {
        QFETCH(QString, kind);
        QFETCH(QString, mediaType);
        QFETCH(QString, extension);
        auto item = cloudImage();
        // The content names its kind, so the decoded upload proves which source was read.
        const QByteArray media = kind == "bytes" ? QByteArray("PNG-BYTES") : QByteArray("media of ") + kind.toUtf8();
        if (kind != "bytes")
            item->imageBytes.reset();
        // A plain imagePath is enough for uploading, while the download action also wants the
        // located imageFile.
        if (kind == "imageFile")
            item->imagePath = file("picture.png", media);
        if (kind == "video" || kind == "videoOnImagePath") {
            item->isVideo = true;
            (kind == "video" ? item->videoPath : item->imagePath) = file("clip.mp4", media);
        }
        if (kind == "audio") {
            item->isAudio = true;
            item->audioPath = file("voice.wav", media);
            item->language = "en";
        }
        // Passed to the actions so that the end of the test can check what the workspace remembers
        // after the save.
        HomeController controller;
        auto *actions = actionsFor(item, &controller);
        QSignalSpy changes(actions, &BubbleActions::changed);
        QVERIFY(AwaitTask::run(actions->_handleSaveToCloud(false)));
        QCOMPARE(saves(), 1);
        const QJsonObject body = fx->last("/generations").json();
        QCOMPARE(QByteArray::fromBase64(body.value("mediaBase64").toString().toLatin1()), media);
        QCOMPARE(body.value("mediaType").toString(), mediaType);
        QCOMPARE(body.value("extension").toString(), extension);
        QCOMPARE(body.value("prompt").toString(), item->prompt);
        QCOMPARE(body.value("negativePrompt").toString(), item->negativePrompt);
        // The field is called modelId, but it carries the item's model name.
        QCOMPARE(body.value("modelId").toString(), item->modelName);
        // The complete object is compared, so a key that is absent would fail too: unknown values
        // are sent as null and not left out. The sample rate is null in each row, and the language
        // is set only for speech.
        const QJsonObject settings{{"aspectRatio", "16:9"},
                                   {"seed", 42},
                                   {"inferenceTimeMs", 1234},
                                   {"sampleRate", QJsonValue::Null},
                                   {"language", kind == "audio" ? QJsonValue("en") : QJsonValue(QJsonValue::Null)}};
        QCOMPARE(body.value("settings").toObject(), settings);

        QVERIFY(item->savedToCloud);
        QCOMPARE(item->cloudId, std::optional<QString>("gen-1"));
        QCOMPARE(notice(), QStringLiteral("Saved to your library"));
        QCOMPARE(BottomNotice::currentIcon(host->get()), QStringLiteral("check_circle"));
        QCOMPARE(BottomNotice::currentBackground(host->get()), ColorRole::actionNoticeSlate);
        QVERIFY(!actions->isSavingToCloud());
        // At least one change when the save begins and one when it ends. More are allowed here, in
        // contrast to the exact counts in the player tests.
        QVERIFY(changes.count() >= 2);
        // The workspace keeps the state, so a reload of the feed keeps it.
        const auto kept = controller.cloudState(kId);
        QVERIFY(kept);
        QVERIFY(kept->savedToCloud);
        QCOMPARE(kept->cloudId, std::optional<QString>("gen-1"));
    }

    void saveAnswers_data()
    {
        // Each row scripts the server's answer and says how it is split between the notice, the
        // storage dialog and the item. Status 403 goes to the dialog, other refusals go to the
        // notice, and `silent` mutes both.
        QTest::addColumn<ScriptedResponse>("response");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("storageFull"); // the dialog's text, or "" for no dialog
        QTest::addColumn<QString>("imageUrl");
        // From the entry in the answer, _id becomes the item's cloudId and url its imageUrl.
        const QJsonObject withUrl{{"_id", "gen-9"}, {"url", "https://cdn.example/gen-9.png"}};
        const QJsonObject emptyUrl{{"_id", "gen-9"}, {"url", ""}};
        QTest::newRow("entry with its address")
            << FakeVendorCloud::data(201, withUrl) << false << true << "Saved to your library"
            << ""
            << "https://cdn.example/gen-9.png";
        QTest::newRow("entry with an empty address, silent")
            << FakeVendorCloud::data(201, emptyUrl) << true << true << ""
            << ""
            << "";
        QTest::newRow("storage full") << FakeVendorCloud::message(403, "Your library is full") << false << false << ""
                                      << "Your library is full"
                                      << "";
        // A 403 without a message still opens the dialog, with a text of the client's own. In the
        // same way a 400 with an empty message falls back to "Failed to save generation."
        QTest::newRow("storage full without a message") << scripted(403, "{}") << false << false << ""
                                                        << "Storage full — free up space or delete old saves"
                                                        << "";
        QTest::newRow("storage full, silent")
            << FakeVendorCloud::message(403, "Your library is full") << true << false << ""
            << ""
            << "";
        QTest::newRow("refused with a message")
            << FakeVendorCloud::message(500, "Library is resting") << false << false << "Library is resting"
            << ""
            << "";
        QTest::newRow("refused with an empty message")
            << FakeVendorCloud::message(400, "") << false << false << "Failed to save generation."
            << ""
            << "";
        QTest::newRow("refused, silent") << FakeVendorCloud::message(500, "Library is resting") << true << false << ""
                                         << ""
                                         << "";
        // The service reports success but sends no entry, so there is no id to publish or find it
        // by. The save counts as failed, and the service's message is shown.
        QTest::newRow("success without an entry")
            << scripted(201, R"({"success":true,"message":"Stored"})") << false << false << "Stored"
            << ""
            << "";
    }
    void saveAnswers()
    {
        QFETCH(ScriptedResponse, response);
        QFETCH(bool, silent);
        QFETCH(bool, result);
        QFETCH(QString, message);
        QFETCH(QString, storageFull);
        QFETCH(QString, imageUrl);
        fx->reply("POST", "/generations", response);
        auto item = cloudImage();
        auto *actions = actionsFor(item);
        QCOMPARE(AwaitTask::run(actions->_handleSaveToCloud(silent)), result);
        QCOMPARE(notice(), message);
        QCOMPARE(item->savedToCloud, result);
        QCOMPARE(item->cloudId.has_value(), result);
        // An unset address and an empty one read the same here, so rows without a usable address
        // simply expect "".
        QCOMPARE(item->imageUrl.value_or(QString()), imageUrl);
        auto *dialog = visibleDialog<StorageFullDialog>();
        QCOMPARE(dialog != nullptr, !storageFull.isEmpty());
        if (dialog) {
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Storage Full"));
            QCOMPARE(dialog->detailText(), storageFull);
            QCOMPARE(dialog->dismissButton()->text(), QStringLiteral("Dismiss"));
            // Closing the dialog is part of the test. The wait after it lets the click take effect
            // before the row ends.
            QTest::mouseClick(dialog->dismissButton(), Qt::LeftButton);
            QTRY_VERIFY(!visibleDialog<StorageFullDialog>());
        }
    }

    // Follows the chip through its three texts and checks that pressing again during a save does
    // not upload a second copy.
    void saveChipSendsOneRequest()
    {
        // The answer is held back for 300 ms, which leaves time to look at the chip and press it
        // again while the save is running.
        fx->reply("POST", "/generations", [] {
            auto answer = FakeVendorCloud::data(201, QJsonObject{{"_id", "gen-7"}});
            answer.delayMs = 300;
            return answer;
        }());
        auto item = cloudImage();
        auto *actions = actionsFor(item);
        // The builder returns a plain QWidget. static_cast does not check the type, so this holds
        // only as long as the builder really makes a BubbleActionRow.
        auto *row = static_cast<BubbleActionRow *>(actions->_buildActionRow(bubble));
        row->show();
        ActionChip *chip = row->saveChip();
        QCOMPARE(chip->chipText(), QStringLiteral("Save to Library"));
        QTest::mouseClick(chip, Qt::LeftButton);
        // Read directly after the click with no event loop in between: the busy state has to be
        // set before the request goes out, or a quick second click would get through.
        QVERIFY(actions->isSavingToCloud());
        QCOMPARE(chip->chipText(), QStringLiteral("Saving..."));
        QVERIFY(chip->isBusy());
        QVERIFY(!chip->isEnabled());
        QVERIFY(chip->findChild<QWidget *>("chipProgress")->isVisible());
        // A second click, and a click on a bubble button during the save, end at once.
        QTest::mouseClick(chip, Qt::LeftButton);
        // A save that is already running makes the second call return false at once. It does not
        // wait for the first one's result.
        QCOMPARE(AwaitTask::run(actions->_handleSaveToCloud(false)), false);
        QTRY_VERIFY(!actions->isSavingToCloud());
        // Three attempts, one request.
        QCOMPARE(saves(), 1);
        QCOMPARE(item->cloudId, std::optional<QString>("gen-7"));
        QCOMPARE(chip->chipText(), QStringLiteral("Saved ✓"));
        QVERIFY(!chip->isActionable());
    }

    // A save whose answer is lost, late or unreadable has an unknown outcome: the library
    // is read before Save is offered again, so Save then Publish makes one copy, never
    // three. A library that cannot be read keeps the save unconfirmed: the next press
    // looks there first.
    void saveWithALostAnswer_data()
    {
        // `loss` holds a FakeHttpServer::Loss as an int, so the column needs no type registered
        // with Qt's meta-object system.
        QTest::addColumn<int>("loss");
        QTest::addColumn<bool>("applied");   // the service made the entry
        QTest::addColumn<bool>("listFails"); // and the library cannot be read afterwards
        QTest::addColumn<QString>("message");
        using L = FakeHttpServer::Loss;
        const QString saved = QStringLiteral("Saved to your library");
        QTest::newRow("dropped, saved") << int(L::dropped) << true << false << saved;
        QTest::newRow("late, saved") << int(L::late) << true << false << saved;
        QTest::newRow("unreadable, saved") << int(L::unreadable) << true << false << saved;
        QTest::newRow("502 page, saved") << int(L::gateway) << true << false << saved;
        // The library can be read and the entry is not in it, so the failure is certain and saving
        // again cannot make a duplicate.
        QTest::newRow("502 page, not saved")
            << int(L::gateway) << false << false << "The save did not reach your library. You can save it again.";
        QTest::newRow("dropped, library unreadable")
            << int(L::dropped) << true << true
            << "The answer to the save was lost and your library could not be read: it may be saved already. Check "
               "your library; Save looks there first.";
    }
    void saveWithALostAnswer()
    {
        QFETCH(int, loss);
        QFETCH(bool, applied);
        QFETCH(bool, listFails);
        QFETCH(QString, message);
        // Options are read, changed and set back as a whole, so the other limits keep their
        // values. The short limit for a save lets a late answer miss it quickly.
        CloudApiService::Options options = fx->cloud->options();
        options.save = 300ms;
        fx->cloud->setOptions(options);
        // With `applied` the vendor makes the entry and only its answer is lost. Otherwise a
        // scripted 502 takes the place of the route, and no entry is made.
        if (applied)
            fx->server.loseAnswers("POST", fx->path("/generations"), FakeHttpServer::Loss(loss), 900);
        else
            fx->reply("POST", "/generations", scripted(502, "<html>502 Bad Gateway</html>", "text/html"));
        if (listFails)
            fx->server.loseAnswers("GET", fx->path("/generations/me"), FakeHttpServer::Loss::dropped);
        auto item = cloudImage();
        HomeController controller;
        auto *actions = actionsFor(item, &controller);
        // The save is known to have worked only if the entry exists and the library could be read.
        // With applied and listFails both true the entry is there, but the item must not claim it.
        const bool known = applied && !listFails;
        QCOMPARE(AwaitTask::run(actions->_handleSaveToCloud(false)), known);
        QCOMPARE(notice(), message);
        QCOMPARE(item->savedToCloud, known);
        QCOMPARE(item->cloudId, known ? std::optional<QString>("gen-1") : std::nullopt);
        // Stays false in the 502 row without an entry: reading the library has settled the
        // question, though with a no.
        QCOMPARE(item->cloudSaveUnconfirmed, listFails);
        // Finding out what happened is done by reading; the upload is not repeated by itself.
        QCOMPARE(saves(), 1);
        QCOMPARE(fx->vendor->library()->entries.size(), applied ? 1 : 0);
        // Publish after it: the library is looked at, not written again.
        fx->server.clearLosses();
        // Brings the vendor's own handling back in place of the scripted 502, so that the save at
        // the start of publishing can succeed.
        if (!applied)
            fx->vendor->library()->install();
        // Started and not awaited, because the flow stays open until its dialog is closed, and
        // this test has to do that.
        Started<void> publish(actions->_handlePublishToGallery());
        auto *dialog = waitForDialog<ModerationOutcomeDialog>();
        QVERIFY(dialog);
        // The dialog's closing button is pressed only after the publish request has been answered.
        QVERIFY(QTest::qWaitFor([&] { return !dialog->isPublishing(); }));
        QVERIFY(clickNamed(dialog, "done"));
        QVERIFY(publish.waitDone());
        // If the entry was made, publishing finds it and uploads nothing, so the count stays at 1.
        // If it was not, the failed upload and the new one make 2.
        QCOMPARE(saves(), applied ? 1 : 2);
        // The point of the whole test: one copy, whichever way the first answer was lost.
        QCOMPARE(fx->vendor->library()->entries.size(), 1);
        QCOMPARE(publishes(), 1);
        QVERIFY(item->isPublic);
        QVERIFY(!item->cloudSaveUnconfirmed);
    }

    // The bubble is deleted while its save waits for the server. The task must still finish, and
    // must not touch the destroyed actions or show anything.
    void answerAfterBubbleWentAway()
    {
        // Keeps the request open until answer() is called, so the order of events is fixed and
        // does not depend on timing.
        HeldRoute held;
        held.install(fx->server, fx->path("/generations"));
        auto item = cloudImage();
        HomeController controller;
        Started<bool> save(actionsFor(item, &controller)->_handleSaveToCloud(false));
        // Waits until the request has reached the server; deleting the bubble earlier would test a
        // save that was never sent.
        QTRY_COMPARE(held.waiting.size(), 1);
        delete bubble;
        held.answer(FakeVendorCloud::data(201, QJsonObject{{"_id", "gen-late"}}));
        QVERIFY(save.waitDone());
        QCOMPARE(save.value(), false);
        // The entry is in the library, but the record stays unsaved and nothing shows.
        QVERIFY(!item->savedToCloud);
        QVERIFY(!item->cloudId);
        // The workspace was not told either, so a later reload of the feed cannot show the item as
        // saved.
        QVERIFY(!controller.cloudState(kId));
        QCOMPARE(notice(), QString());
    }

    // Publishing.

    void publishRefusals_data()
    {
        // An unsaved item is saved before it is published, and a failed save ends the flow there.
        // expectedSaves tells a save that the server refused (1) from one that never left (0).
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("expectedSaves");
        QTest::newRow("local item") << "local"
                                    << "Publishing to Community Gallery is only available for Cloud Mode generations."
                                    << 0;
        QTest::newRow("storage full while saving first") << "full"
                                                         << "" << 1;
        QTest::newRow("media missing while saving first") << "noMedia"
                                                          << "Cannot save: Media file data not found on disk." << 0;
    }
    void publishRefusals()
    {
        QFETCH(QString, state);
        QFETCH(QString, message);
        QFETCH(int, expectedSaves);
        auto item = cloudImage();
        item->isCloud = state != "local";
        if (state == "noMedia")
            item->imageBytes.reset();
        if (state == "full")
            fx->reply("POST", "/generations", FakeVendorCloud::message(403, "Your library is full"));
        auto *actions = actionsFor(item);
        AwaitTask::run(actions->_handlePublishToGallery());
        // For a full library the explanation is in the dialog, so the notice stays empty.
        QCOMPARE(notice(), message);
        QCOMPARE(saves(), expectedSaves);
        // Shows that the save inside publishing is not a silent one, since a silent save would not
        // open this dialog.
        QCOMPARE(visibleDialog<StorageFullDialog>() != nullptr, state == "full");
        QVERIFY(!visibleDialog<ModerationOutcomeDialog>());
        QCOMPARE(publishes(), 0);
        QVERIFY(!item->isPublic);
        // The flag must also be cleared on these early ways out, or the publish button would stay
        // blocked.
        QVERIFY(!actions->isPublishing());
    }

    // For an item that is already public the same action opens its gallery page and sends no
    // publish request.
    void publishPublicOpensGallery()
    {
        program("xdg-open");
        auto item = cloudImage();
        item->savedToCloud = true;
        // Chosen because it needs encoding, so the address handed to the browser must come out as
        // gen%201%2Fa.
        item->cloudId = "gen 1/a";
        item->isPublic = true;
        auto *actions = actionsFor(item);
        AwaitTask::run(actions->_handlePublishToGallery());
        const QString page = fx->server.origin().toString() + "/gallery/gen%201%2Fa";
        QTRY_COMPARE(runs("xdg-open"), (QList<QStringList>{{page}}));
        QCOMPARE(publishes(), 0);
        QVERIFY(!visibleDialog<ModerationOutcomeDialog>());
        // The chip of a published item opens the same page.
        auto *row = static_cast<BubbleActionRow *>(actions->_buildActionRow(bubble));
        row->show();
        QCOMPARE(row->publishChip()->chipText(), QStringLiteral("Published 🎉 View on Web"));
        QTest::mouseClick(row->publishChip(), Qt::LeftButton);
        // The record of runs grows, so the click on the chip is the second entry after the direct
        // call.
        QTRY_COMPARE(runs("xdg-open").size(), 2);
        QCOMPARE(runs("xdg-open").last(), QStringList{page});
    }

    void publishFlow_data()
    {
        // Words in the prompt steer the fake vendor: "[review]" leads to a review, "[reject]" to a
        // refusal, and other text is approved. Each result shows its own closing button, whose
        // name is in the `button` column.
        QTest::addColumn<bool>("saved");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("isPublic");
        QTest::addColumn<QString>("status"); // the record's moderation status afterwards, "" for none
        QTest::newRow("unsaved: saved first, approved") << false << "a fox"
                                                        << "done" << true << "approved";
        // A post under review counts as public on the record already; the moderation status is
        // what tells it from an approved one.
        QTest::newRow("saved, under review") << true << "a fox [review]"
                                             << "understood" << true << "pending_review";
        // A refusal leaves isPublic false and writes no status to the record.
        QTest::newRow("saved, rejected: unchanged") << true << "a fox [reject]"
                                                    << "close" << false << "";
    }
    void publishFlow()
    {
        QFETCH(bool, saved);
        QFETCH(QString, prompt);
        QFETCH(QString, button);
        QFETCH(bool, isPublic);
        QFETCH(QString, status);
        auto item = cloudImage();
        item->prompt = prompt;
        // The vendor has to know the entry as well: setting only the item's fields would make the
        // publish request name an id that is not in the library.
        if (saved) {
            // Already in the library under an id that needs encoding.
            fx->vendor->library()->entries.push_back(QJsonObject{{"_id", "gen 1/a"},
                                                                 {"prompt", prompt},
                                                                 {"mediaType", "image"},
                                                                 {"isPublic", false},
                                                                 {"moderationStatus", "approved"},
                                                                 {"createdAt", "2025-03-07T10:00:00Z"}});
            item->savedToCloud = true;
            item->cloudId = "gen 1/a";
        }
        HomeController controller;
        auto *actions = actionsFor(item, &controller);
        // Runs on while the test works with the dialog; it is done only after the dialog has been
        // closed.
        Started<void> publish(actions->_handlePublishToGallery());
        auto *dialog = waitForDialog<ModerationOutcomeDialog>();
        QVERIFY(dialog);
        // Checked as soon as the dialog is open, which shows that the upload comes before it and
        // that a saved item is not uploaded again.
        QCOMPARE(saves(), saved ? 0 : 1);
        // The entry handed to the flow, field by field.
        const SavedGeneration &entry = dialog->generation;
        QCOMPARE(entry.id, saved ? QStringLiteral("gen 1/a") : QStringLiteral("gen-1"));
        // The item knows neither the user nor the storage key, so both are left empty instead of
        // being made up.
        QCOMPARE(entry.userId, QString());
        QCOMPARE(entry.storageKey, QString());
        QCOMPARE(entry.mediaType, QStringLiteral("image"));
        QCOMPARE(entry.prompt, prompt);
        QCOMPARE(entry.negativePrompt, QStringLiteral("blurry"));
        QCOMPARE(entry.modelId, QStringLiteral("FLUX Dev"));
        // Smaller than the settings sent with an upload: only the aspect ratio and the seed,
        // without null members.
        QCOMPARE(entry.settings, (QJsonObject{{"aspectRatio", "16:9"}, {"seed", 42}}));
        // Taken from the item, which has no status yet, even though the vendor's entry says
        // "approved" in the saved rows.
        QCOMPARE(entry.moderationStatus, QStringLiteral("none"));
        QCOMPARE(entry.createdAt, item->timestamp);
        QVERIFY(!entry.publishedAt);
        // The address is present but empty, which is not the same as an unset optional.
        QCOMPARE(entry.url, std::optional<QString>(QString()));
        QVERIFY(actions->isPublishing());
        // A second click while the flow runs opens nothing more.
        AwaitTask::run(actions->_handlePublishToGallery());
        QVERIFY(QTest::qWaitFor([&] { return !dialog->isPublishing(); }));
        QVERIFY(clickNamed(dialog, button));
        QVERIFY(publish.waitDone());
        // Still one request, although the action was called twice.
        QCOMPARE(publishes(), 1);
        QCOMPARE(item->isPublic, isPublic);
        QCOMPARE(item->moderationStatus.value_or(QString()), status);
        QVERIFY(!actions->isPublishing());
        // The refused row has no status, and so no new state that the workspace would have to
        // keep.
        if (!status.isEmpty()) {
            const auto kept = controller.cloudState(kId);
            QVERIFY(kept);
            QCOMPARE(kept->isPublic, isPublic);
            QCOMPARE(kept->moderationStatus, std::optional<QString>(status));
        }
    }

    // The chip row.

    void chipRow_data()
    {
        // Each row is a combination of record fields with the text, tip and clickability of both
        // chips. The fields have a rank: isCloud comes first, then the moderation status and
        // isPublic decide the publish chip.
        QTest::addColumn<bool>("isCloud");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<bool>("isPublic");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("saveText");
        QTest::addColumn<QString>("saveTip");
        QTest::addColumn<bool>("saveActs");
        QTest::addColumn<QString>("publishText");
        QTest::addColumn<QString>("publishTip");
        QTest::addColumn<bool>("publishActs");
        const QString localSave = "Save & Publish is only available for Cloud Mode generations.\n"
                                  "Switch to Cloud Mode to save creations.";
        const QString localPublish = "Community Gallery publishing is only available for Cloud Mode generations.";
        // Saved, public and approved are all set here on purpose, to show that a local item
        // ignores them and both chips stay inactive.
        QTest::newRow("local") << false << true << true << "approved"
                               << "Save (Cloud Only)" << localSave << false << "Publish (Cloud Only)" << localPublish
                               << false;
        QTest::newRow("cloud, unsaved") << true << false << false << ""
                                        << "Save to Library"
                                        << "" << true << "Publish to Gallery"
                                        << "" << true;
        // A saved item still offers publishing, while its save chip has nothing left to do.
        QTest::newRow("cloud, saved") << true << true << false << "approved"
                                      << "Saved ✓"
                                      << "" << false << "Publish to Gallery"
                                      << "" << true;
        QTest::newRow("public") << true << true << true << "approved"
                                << "Saved ✓"
                                << "" << false << "Published 🎉 View on Web"
                                << "" << true;
        // Review and rejection both switch the publish chip off, so the tip is the only place
        // where the user learns why.
        QTest::newRow("under review")
            << true << true << false << "pending_review"
            << "Saved ✓"
            << "" << false << "Under Review ⏳"
            << "Your post is under review by moderation and will appear in the gallery once approved." << false;
        QTest::newRow("rejected") << true << true << false << "rejected"
                                  << "Saved ✓"
                                  << "" << false << "Rejected ❌"
                                  << "This generation could not be published due to community guidelines." << false;
    }
    void chipRow()
    {
        QFETCH(bool, isCloud);
        QFETCH(bool, saved);
        QFETCH(bool, isPublic);
        QFETCH(QString, status);
        QFETCH(QString, saveText);
        QFETCH(QString, saveTip);
        QFETCH(bool, saveActs);
        QFETCH(QString, publishText);
        QFETCH(QString, publishTip);
        QFETCH(bool, publishActs);
        auto item = cloudImage();
        item->isCloud = isCloud;
        item->savedToCloud = saved;
        item->cloudId = saved ? std::optional<QString>("gen-1") : std::nullopt;
        item->isPublic = isPublic;
        // "" in the table means that the status stays unset, not that it is an empty string.
        if (!status.isEmpty())
            item->moderationStatus = status;
        auto *actions = actionsFor(item);
        auto *row = static_cast<BubbleActionRow *>(actions->_buildActionRow(bubble));
        row->show();
        // A small local table, so that both chips pass through the same checks.
        const struct
        {
            ActionChip *chip;
            QString text, tip;
            bool acts;
        } expected[] = {{row->saveChip(), saveText, saveTip, saveActs},
                        {row->publishChip(), publishText, publishTip, publishActs}};
        for (const auto &chip : expected) {
            QCOMPARE(chip.chip->chipText(), chip.text);
            QCOMPARE(chip.chip->toolTip(), chip.tip);
            // The tip is not part of the accessible name; a screen reader gets the same words as
            // the eye.
            QCOMPARE(chip.chip->accessibleName(), chip.text);
            QCOMPARE(chip.chip->isActionable(), chip.acts);
            // Only a chip that does something can be reached with the keyboard, so Tab skips the
            // inactive ones.
            QCOMPARE(chip.chip->focusPolicy() == Qt::StrongFocus, chip.acts);
        }
        // A chip without an action sends nothing when clicked.
        if (!saveActs)
            QTest::mouseClick(row->saveChip(), Qt::LeftButton);
        // Active chips are not clicked in this test, because that would start a real save or
        // publish.
        if (!publishActs)
            QTest::mouseClick(row->publishChip(), Qt::LeftButton);
        QTest::qWait(20); // deliberate: nothing is sent
        QCOMPARE(saves(), 0);
        QCOMPARE(notice(), QString());
    }

    void actionButton()
    {
        int clicks = 0;
        // The handler refers to a local variable, while the button belongs to the bubble and
        // outlives this function. That works because the button is clicked only while `clicks`
        // exists.
        QWidget *button = BubbleActions::_actionButton(
            "content_copy", [&clicks] { ++clicks; }, "Copy Prompt", bubble);
        button->show();
        // The button shows just an icon, so its one text serves both as the tip and as the
        // accessible name.
        QCOMPARE(button->toolTip(), QStringLiteral("Copy Prompt"));
        QCOMPARE(button->accessibleName(), QStringLiteral("Copy Prompt"));
        QCOMPARE(button->focusPolicy(), Qt::StrongFocus);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(clicks, 1);
    }
    // Returns the second chip row on the page (index 1), or null if there are fewer than two. In
    // pictures() that is the cloud item that is not saved yet.
    static QWidget *row0(QWidget *page) { return page->findChildren<BubbleActionRow *>().value(1); }
    // Checks nothing by itself: it writes pictures of the chip row and the storage dialog in both
    // themes for a person to look at, and is skipped unless the environment variable names a
    // folder.
    void pictures()
    {
        const QString folder = qEnvironmentVariable("HALVEX_VIEW_SHOTS");
        if (folder.isEmpty())
            QSKIP("set HALVEX_VIEW_SHOTS to a folder to save the pictures");
        // The upload is never answered, so the row that is saving stays in its busy state until
        // the picture is taken.
        fx->reply("POST", "/generations", ScriptedResponse::stall());
        for (const bool dark : {true, false}) {
            // Applied before the widgets are made, so they are built and painted in the theme that
            // the file name will state.
            TaverinTheme::apply(dark ? TaverinTheme::dark() : TaverinTheme::light());
            QWidget page;
            page.setProperty("role", "page");
            // A plain QWidget does not paint a style sheet background unless this attribute is
            // set, and the picture would lack the page colour.
            page.setAttribute(Qt::WA_StyledBackground);
            auto *column = new QVBoxLayout(&page);
            struct State
            {
                bool cloud, saved, isPublic;
                const char *status;
                bool saving;
            };
            // The third state has the same record as the second and differs only in the running
            // save. The others show saved, public, under review and rejected.
            const State states[] = {{false, false, false, "", false},      {true, false, false, "", false},
                                    {true, false, false, "", true},        {true, true, false, "", false},
                                    {true, true, true, "approved", false}, {true, true, false, "pending_review", false},
                                    {true, true, false, "rejected", false}};
            for (const State &state : states) {
                auto item = cloudImage();
                item->isCloud = state.cloud;
                item->savedToCloud = state.saved;
                item->isPublic = state.isPublic;
                // Tests the first character, so "" leaves the status unset.
                if (*state.status)
                    item->moderationStatus = QString::fromLatin1(state.status);
                // Made directly and not by actionsFor(), since these actions belong to the page
                // and go away with it at the end of each round.
                auto *actions = new BubbleActions(item, nullptr, &page);
                column->addWidget(actions->_buildActionRow(&page));
                // Detached, because a stalled save would never return to a caller that awaits it.
                if (state.saving)
                    startDetached(actions->_handleSaveToCloud(false), "TestBubbleActions", "Saving to the cloud");
            }
            auto *buttons = new QHBoxLayout;
            buttons->addStretch(1);
            for (const char *icon : {"fullscreen", "content_copy", "download", "bookmark_add", "public"})
                buttons->addWidget(BubbleActions::_actionButton(QString::fromLatin1(icon), {}, "Action", &page));
            buttons->addStretch(1);
            column->addLayout(buttons);
            page.resize(520, 420);
            page.show();
            // Gives the layout and the first paint time to finish before the page is grabbed.
            QTest::qWait(100);
            page.grab().save(folder + QStringLiteral("/bubble_actions_%1.png").arg(dark ? "dark" : "light"));
            // No message is passed, so the picture shows the dialog with the text it has by
            // itself.
            auto *dialog = StorageFullDialog::open(host->get(), std::nullopt);
            QTest::qWait(50);
            dialog->grab().save(folder + QStringLiteral("/storage_full_%1.png").arg(dark ? "dark" : "light"));
            row0(&page)
                ->grab()
                .scaled(QSize(1200, 200), Qt::KeepAspectRatio)
                .save(folder + QStringLiteral("/chip_zoom_%1.png").arg(dark ? "dark" : "light"));
            // Closed here, so the dialog of the dark round is not still open when the light theme
            // is applied.
            dialog->reject();
        }
        // The theme applies to the whole program, and the loop ends with the light one.
        TaverinTheme::apply(TaverinTheme::dark());
    }
};

// Supplies main(), which creates the application object and runs the private slots as tests. The
// .moc include after it is needed because a class with Q_OBJECT is defined in this .cpp file, and
// its generated code has to be compiled together with it.
QTEST_MAIN(TestBubbleActions)
#include "tst_bubble_actions.moc"
