/*
 * Drives a model download control through its views (busy, download, progress, resume, downloaded)
 * against a download service with a fake file source. A test first prepares the disk, the free
 * space or the server's answers, then makes the button and waits for its asynchronous disk check
 * to settle. From there it clicks the real child widgets, calls _start() to skip the dialog, or
 * emits progress records straight from the service. Results are read from the current view, the
 * dialogs under the window, the notices, the files on disk and the requests the fake recorded.
 * Waiting for the first settled view matters, because until then the control is busy and its
 * buttons are not the ones under test.
 */
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include "fixtures/barrier_look.h"
#include "fixtures/download_view_fixture.h"
#include "theme/taverin_theme.h"
#include "widgets/common/bottom_notice.h"
#include "widgets/downloads/delete_weights_dialog.h"
#include "widgets/downloads/model_download_button.h"
#include "widgets/downloads/model_download_dialog.h"

#include "support/await_task.h"

using namespace std::chrono_literals;
using View = ModelDownloadButton::View;
using Answer = FakeModelFiles::Answer;

namespace {
// Fills the buffer with i * 11 cut to one byte, so the content is the same on each run and depends
// on the position: byte 2 is 22, and byte 24 is 264 - 256 = 8. The array starts uninitialized,
// which is fine because the loop writes each byte.
QByteArray pattern(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(i * 11);
    return bytes;
}

// Builds a record for the model that makeButton() shows; the fixed id is what ties the two
// together. The fraction is computed from the two sizes, so a row cannot contradict itself: 426 of
// 1000 gives 0.426. A total of 0, the default, stands for a size that is not known.
ModelDownloadProgress record(ModelDownloadStatus status, qint64 done = 0, qint64 total = 0,
                             std::optional<QString> file = {}, std::optional<QString> message = {})
{
    return {QStringLiteral("qwen-image-2.1"),
            status,
            done,
            total,
            ModelDownloadProgress::fractionOf(done, total),
            std::move(file),
            std::move(message)};
}
} // namespace

// The fixture is rebuilt for every test, so files, queued answers and free space never carry over.
// Buttons belong to the fixture's window and go away with it.
class TestModelDownloadButton : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<DownloadViewFixture> f;

    // Returns while the button is still busy with its disk check. Callers wait for a settled view
    // before they press anything, and whatever the check should find has to be on disk before this
    // call.
    ModelDownloadButton *makeButton(std::optional<bool> seed = std::nullopt)
    {
        auto *button = new ModelDownloadButton(QStringLiteral("Qwen-Image 2.1"), QStringLiteral("Qwen-Image 2.1"), seed,
                                               f->window.get());
        button->show();
        return button;
    }

    // The colour a label's text is drawn in, once the application's style sheet styled it.
    QString textColour(QLabel *label)
    {
        // Forces the style sheet to be applied now; a label that has not been polished yet could
        // still report the colours of the default palette. The result has the form "#rrggbb".
        label->ensurePolished();
        return label->palette().color(label->foregroundRole()).name();
    }

private slots:
    void initTestCase() { TaverinTheme::apply(TaverinTheme::dark()); }

    void init() { f = std::make_unique<DownloadViewFixture>(); }

    void cleanup() { f.reset(); }

    // The check runs before the first display: the seed never shows.
    void opensBusyThenFollowsTheDisk_data()
    {
        // An int column, because a bool could not express the third case of no seed at all.
        QTest::addColumn<int>("seed"); // -1: none
        QTest::addColumn<bool>("onDisk");
        QTest::addColumn<int>("view");
        QTest::newRow("nothing on disk") << -1 << false << int(View::download);
        // In this row and the next the seed contradicts the disk on purpose, and the disk wins
        // both times.
        QTest::newRow("seed true, nothing on disk") << 1 << false << int(View::download);
        QTest::newRow("seed false, on disk") << 0 << true << int(View::downloaded);
    }
    void opensBusyThenFollowsTheDisk()
    {
        QFETCH(int, seed);
        QFETCH(bool, onDisk);
        QFETCH(int, view);
        if (onDisk)
            f->completeOnDisk("qwen-image-2.1");
        auto *button = makeButton(seed < 0 ? std::nullopt : std::optional<bool>(seed == 1));
        // A plain comparison without waiting: the busy view has to be there as soon as the button
        // is shown, before the event loop runs and the check can finish.
        QCOMPARE(button->currentView(), View::loading);
        QVERIFY(button->findChild<QWidget *>("model_download_busy")->isVisible());
        QTRY_COMPARE(int(button->currentView()), view);
    }

    void spaceDialog_data()
    {
        // Free space and listing are the inputs; the two texts and the state of the start button
        // are what the dialog must make of them.
        QTest::addColumn<qint64>("free"); // -1: unknown
        QTest::addColumn<bool>("withTotal");
        QTest::addColumn<QString>("required");
        QTest::addColumn<QString>("available");
        QTest::addColumn<bool>("enabled");
        // Rounds down to whole blocks of 1024 bytes. 2000000000 is already 1953125 blocks, so
        // nothing is taken off, but another figure put here would stay aligned. The same
        // expression is repeated in spaceDialog() and the two have to agree.
        const qint64 total = 2000000000 - (2000000000 % 1024);
        // Having exactly the model's size plus the reserve is enough: the limit is inclusive. The
        // expected text is computed from the reserve, so these rows follow a change of that
        // constant.
        QTest::newRow("exactly enough") << total + ModelDownloadService::diskReserve << true << "2.00 GB"
                                        << QString::number(double(total + ModelDownloadService::diskReserve) / 1e9, 'f',
                                                           1)
                                               + " GB"
                                        << true;
        // One block less disables the button. The decision is made on bytes and not on the
        // displayed figures, where 1024 bytes is about 0.000001 GB and disappears in the rounding
        // to one decimal.
        QTest::newRow("one block short")
            << total + ModelDownloadService::diskReserve - 1024 << true << "2.00 GB"
            << QString::number(double(total + ModelDownloadService::diskReserve - 1024) / 1e9, 'f', 1) + " GB" << false;
        // Space that cannot be determined does not block the download.
        QTest::newRow("unknown space") << qint64(-1) << true << "2.00 GB"
                                       << "unknown" << true;
        // Without a total the required size reads 0.00 GB although the file itself is listed with
        // its size, and the start button stays enabled.
        QTest::newRow("no totalBytes") << qint64(10000000000) << false << "0.00 GB"
                                       << "10.0 GB" << true;
    }
    void spaceDialog()
    {
        QFETCH(qint64, free);
        QFETCH(bool, withTotal);
        QFETCH(QString, required);
        QFETCH(QString, available);
        QFETCH(bool, enabled);
        // The file holds 10 bytes but is listed as 2 GB. The dialog works from the listing, so no
        // large data is needed.
        FakeModelFiles::File weights(QStringLiteral("w.bin"), pattern(10));
        weights.listedSize = 2000000000 - (2000000000 % 1024);
        f->files->addModel("qwen-image-2.1", {weights}, withTotal);
        f->setFreeSpace(free);
        auto *button = makeButton();
        QTRY_COMPARE(button->currentView(), View::download);
        button->findChild<QPushButton *>("model_download_start")->click();
        auto *dialog = f->openDialog<ModelDownloadDialog>();
        QVERIFY(dialog);
        QCOMPARE(dialog->findChild<QLabel *>("title")->text(), QStringLiteral("Download Qwen-Image 2.1"));
        QCOMPARE(dialog->findChild<QLabel *>("requiredSize")->text(), required);
        QCOMPARE(dialog->findChild<QLabel *>("availableDisk")->text(), available);
        QCOMPARE(dialog->startButton()->isEnabled(), enabled);
        // The warning label exists exactly when the start button is disabled; it is not created
        // and hidden.
        QCOMPARE(dialog->findChild<QLabel *>("spaceWarning") != nullptr, !enabled);
        QCOMPARE(textColour(dialog->findChild<QLabel *>("availableDisk")), enabled ? "#34d17b" : "#ff5252");
        dialog->cancelButton()->click();
        // The dialog goes away asynchronously, so the checks after it wait until the window no
        // longer has one.
        QTRY_VERIFY(!f->window->findChild<ModelDownloadDialog *>());
        // Asking for the sizes must not have fetched the file, and cancelling must not leave a job
        // behind.
        QCOMPARE(f->files->fileRequests("qwen-image-2.1", "w.bin").size(), 0);
        QVERIFY(!f->service->isActive("qwen-image-2.1"));
    }

    // The "Download …" question is a card over the dimmed window like the other dimmed
    // dialogs (with and without translucent windows), with their padding.
    void dialogDimsTheWindow_data()
    {
        QTest::addColumn<bool>("translucent");
        QTest::addColumn<bool>("enoughSpace");
        QTest::newRow("without a compositor") << false << true;
        QTest::newRow("translucent windows show") << true << true;
        QTest::newRow("too little space") << false << false;
    }
    void dialogDimsTheWindow()
    {
        QFETCH(bool, translucent);
        QFETCH(bool, enoughSpace);
        WindowBackdrop::setTranslucentTopLevelsForTests(translucent);
        // The override is static and would leak into later tests. The guard clears it also when a
        // failed check returns early from this function.
        const auto restore = qScopeGuard([] { WindowBackdrop::setTranslucentTopLevelsForTests(std::nullopt); });
        FakeModelFiles::File weights(QStringLiteral("w.bin"), pattern(10));
        weights.listedSize = 2000000000;
        f->files->addModel("qwen-image-2.1", {weights});
        // The fixture's own free space is enough for the 2 GB listed here; 1000000000 bytes is
        // less than the file alone, so the warning has to appear.
        if (!enoughSpace)
            f->setFreeSpace(1000000000);
        // A plain known colour behind the dialog gives the check something to measure the dimming
        // against; the same 200, 40, 40 is passed to it below.
        f->window->setStyleSheet(QStringLiteral("background: rgb(200, 40, 40);"));
        auto *button = makeButton();
        QTRY_COMPARE(button->currentView(), View::download);
        QVERIFY(QTest::qWaitForWindowExposed(f->window.get()));
        button->findChild<QPushButton *>("model_download_start")->click();
        auto *dialog = f->openDialog<ModelDownloadDialog>();
        QVERIFY(dialog);
        // Both windows have to be on screen before their look is checked.
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        BarrierLook::check(dialog, f->window.get(), QColor(200, 40, 40), translucent);
        QCOMPARE(dialog->findChild<QLabel *>("spaceWarning") != nullptr, !enoughSpace);
        dialog->cancelButton()->click();
        QTRY_VERIFY(!f->window->findChild<ModelDownloadDialog *>());
    }

    // Pressing "Download" again while the sizes are asked for, or while the dialog is
    // open, opens no second dialog.
    void secondPressOpensNoSecondDialog()
    {
        FakeModelFiles::File weights(QStringLiteral("w.bin"), pattern(10));
        f->files->addModel("qwen-image-2.1", {weights});
        auto *button = makeButton();
        QTRY_COMPARE(button->currentView(), View::download);
        auto *start = button->findChild<QPushButton *>("model_download_start");
        start->click();
        // The event loop does not run between the two clicks, so the second one arrives while the
        // sizes of the first are still being asked for.
        start->click();
        auto *dialog = f->openDialog<ModelDownloadDialog>();
        QVERIFY(dialog);
        // The third press covers the other case, with the dialog already open.
        start->click();
        QTest::qWait(50); // deliberate: no second dialog opens
        QCOMPARE(f->window->findChildren<ModelDownloadDialog *>().size(), 1);
        dialog->cancelButton()->click();
        // The dialog has to be gone before the next press; otherwise the check below could find
        // the old one.
        QTRY_VERIFY(!f->window->findChild<ModelDownloadDialog *>());
        // After the prompt, a press opens the dialog again.
        start->click();
        QVERIFY(f->openDialog<ModelDownloadDialog>());
        f->window->findChild<ModelDownloadDialog *>()->cancelButton()->click();
    }
    void dismissedDialogStartsNothing()
    {
        f->files->addModel("qwen-image-2.1", {{"w.bin", pattern(5000)}});
        auto *button = makeButton();
        QTRY_COMPARE(button->currentView(), View::download);
        button->findChild<QPushButton *>("model_download_start")->click();
        auto *dialog = f->openDialog<ModelDownloadDialog>();
        QVERIFY(dialog);
        dialog->reject(); // Escape, or a click beside it
        QTRY_VERIFY(!f->window->findChild<ModelDownloadDialog *>());
        QTest::qWait(50); // deliberate: no file is fetched
        // The model has a real file that could be fetched, so an empty request list shows that
        // dismissing stopped the run, and not that nothing was on offer.
        QCOMPARE(f->files->fileRequests("qwen-image-2.1", "w.bin").size(), 0);
    }

    void fullRunToDownloaded()
    {
        f->files->addModel("qwen-image-2.1", {{"w.bin", pattern(2 * 1024 * 1024)}});
        // Slows the fake down. At full speed the 2 MB could be finished between two polls of the
        // wait below, and the progress view would never be seen.
        f->files->setThrottle(256 * 1024, 20);
        auto *button = makeButton();
        QTRY_COMPARE(button->currentView(), View::download);
        button->findChild<QPushButton *>("model_download_start")->click();
        auto *dialog = f->openDialog<ModelDownloadDialog>();
        QVERIFY(dialog);
        dialog->startButton()->click();
        QTRY_COMPARE(button->currentView(), View::progress);
        auto *label = button->findChild<QLabel *>("model_download_label");
        QVERIFY(label->isVisible());
        QVERIFY(button->findChild<QToolButton *>("model_download_pause")->isVisible());
        QCOMPARE(button->findChild<QToolButton *>("model_download_cancel")->toolTip(),
                 QStringLiteral("Cancel and delete partial files"));
        // The throttled run gets 10 seconds, twice the default of the waiting macros.
        QTRY_COMPARE_WITH_TIMEOUT(button->currentView(), View::downloaded, 10000);
        QVERIFY(button->isDownloaded());
        QVERIFY(button->findChild<QWidget *>("model_download_badge")->isVisible());
    }

    void pauseGivesResumeWithThePercentage()
    {
        f->files->addModel("qwen-image-2.1", {{"w.bin", pattern(1000000)}});
        // The first answer stops after 426000 of 1000000 bytes. That makes the point of the pause
        // exact: 42.6 %, shown rounded as 43 %.
        f->files->queue("qwen-image-2.1", "w.bin", Answer{Answer::stallAfter, 200, {}, 426000});
        auto *button = makeButton();
        QTRY_COMPARE(button->currentView(), View::download);
        // Starts directly, without the size query and the dialog, which have tests of their own.
        button->_start();
        // The pause must not come before all 426000 bytes are written, or the percentage and the
        // range checked further down would vary from run to run.
        QTRY_VERIFY(QFileInfo(f->folder("qwen-image-2.1") + "/w.bin.part").size() == 426000);
        QTRY_COMPARE(button->currentView(), View::progress);
        button->findChild<QToolButton *>("model_download_pause")->click();
        QTRY_COMPARE(button->currentView(), View::resume);
        QCOMPARE(button->findChild<QPushButton *>("model_download_resume")->text(), QStringLiteral("Resume (43%)"));
        QCOMPARE(button->findChild<QToolButton *>("model_download_discard")->toolTip(),
                 QStringLiteral("Discard the partial download"));

        // Resuming shows no dialog and goes on where it stopped.
        button->findChild<QPushButton *>("model_download_resume")->click();
        QTRY_COMPARE_WITH_TIMEOUT(button->currentView(), View::downloaded, 10000);
        QVERIFY(!f->window->findChild<ModelDownloadDialog *>());
        // The open-ended range begins at the size of the partial file, which shows that the bytes
        // already there were kept and not fetched again.
        QCOMPARE(f->files->fileRequests("qwen-image-2.1", "w.bin").last().header("range"), QByteArray("bytes=426000-"));
    }

    void labels_data()
    {
        QTest::addColumn<ModelDownloadProgress>("progress");
        QTest::addColumn<int>("view");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("amber");
        QTest::newRow("checking") << record(ModelDownloadStatus::checking) << int(View::progress)
                                  << QStringLiteral("Preparing\u2026") << false;
        // These megabytes are units of 1048576 bytes: 12897484 is 12.3 and 478882611 is 456.7. The
        // ratio 0.0269 gives 2.7 %. The dialog's gigabytes, in contrast, are units of 1000000000
        // bytes.
        QTest::newRow("downloading") << record(ModelDownloadStatus::downloading, 12897484, 478882611)
                                     << int(View::progress) << "12.3 MB / 456.7 MB (2.7%)" << false;
        // The service's message replaces the whole text, sizes included, even though this record
        // has 1 of 10 bytes. Waiting is the one state drawn in amber.
        QTest::newRow("waiting with message")
            << record(ModelDownloadStatus::waitingForNetwork, 1, 10, {},
                      QStringLiteral("Waiting for network\u2026 retrying in 4 s"))
            << int(View::progress) << QStringLiteral("Waiting for network\u2026 retrying in 4 s") << true;
        QTest::newRow("waiting without message")
            << record(ModelDownloadStatus::waitingForNetwork) << int(View::progress)
            << QStringLiteral("Waiting for network\u2026") << true;
        // Without a file name the place for it stays empty, which leaves the space before the
        // ellipsis.
        QTest::newRow("verifying without file") << record(ModelDownloadStatus::verifying) << int(View::progress)
                                                << QStringLiteral("Verifying \u2026") << false;
        QTest::newRow("verifying a file") << record(ModelDownloadStatus::verifying, 5, 10, QStringLiteral("unet.bin"))
                                          << int(View::progress) << QStringLiteral("Verifying unet.bin\u2026") << false;
        // With a total of 0 there is no percentage to show, so the label falls back to the plain
        // wording.
        QTest::newRow("paused without total")
            << record(ModelDownloadStatus::paused) << int(View::resume) << "Resume download" << false;
        QTest::newRow("paused at 42.6 %")
            << record(ModelDownloadStatus::paused, 426, 1000) << int(View::resume) << "Resume (43%)" << false;
        // A failure started by another control also offers resuming.
        QTest::newRow("failed elsewhere") << record(ModelDownloadStatus::failed, 0, 0, {}, QStringLiteral("boom"))
                                          << int(View::resume) << "Resume download" << false;
        // The text is empty here and in the next row because labels() compares it for the progress
        // and resume views only.
        QTest::newRow("downloaded") << record(ModelDownloadStatus::downloaded, 10, 10) << int(View::downloaded) << ""
                                    << false;
        QTest::newRow("not downloaded") << record(ModelDownloadStatus::notDownloaded) << int(View::download) << ""
                                        << false;
    }
    void labels()
    {
        QFETCH(ModelDownloadProgress, progress);
        QFETCH(int, view);
        QFETCH(QString, text);
        QFETCH(bool, amber);
        auto *button = makeButton();
        // Nothing is on disk, so the button settles on the download view first; any later change
        // of view comes from the record.
        QTRY_COMPARE(button->currentView(), View::download);
        // Sends the record through the service as a job would, without a job running. This reaches
        // states that are hard to bring about on purpose, such as waiting for the network.
        f->service->_emitProgress(progress);
        QTRY_COMPARE(int(button->currentView()), view);
        if (view == int(View::progress)) {
            QCOMPARE(button->progressLabelText(), text);
            auto *label = button->findChild<QLabel *>("model_download_label");
            QCOMPARE(textColour(label), amber ? "#f5b942" : "#ff5252");
            // The bar counts in thousandths: the downloading row has the fraction 0.0269, which
            // gives 27.
            QCOMPARE(button->findChild<QProgressBar *>("model_download_bar")->value(),
                     int(std::lround(progress.fraction * 1000)));
        } else if (view == int(View::resume)) {
            // The other two views have no text to compare, so they are covered by the check of the
            // view alone.
            QCOMPARE(button->findChild<QPushButton *>("model_download_resume")->text(), text);
        }
    }

    void discardDeletesThePartialDownload()
    {
        // Builds by hand what an interrupted download leaves behind: a .part file and the pending
        // mark. No job has run, so the button has to learn of it from its own check.
        QDir().mkpath(f->folder("qwen-image-2.1"));
        QFile partial(f->folder("qwen-image-2.1") + "/w.bin.part");
        QVERIFY(partial.open(QIODevice::WriteOnly));
        partial.write("abc");
        partial.close();
        // Awaited before the button exists, so that its check already finds the mark.
        AwaitTask::run(f->service->_setPending("qwen-image-2.1", true));
        auto *button = makeButton();
        QTRY_COMPARE(button->currentView(), View::resume);
        // The button has seen no progress record and does not know the total, hence no percentage.
        QCOMPARE(button->resumeLabelText(), QStringLiteral("Resume download"));
        button->findChild<QToolButton *>("model_download_discard")->click();
        QTRY_COMPARE(button->currentView(), View::download);
        QVERIFY(!QFileInfo::exists(f->folder("qwen-image-2.1") + "/w.bin.part"));
        // The mark has to go together with the file. If it stayed behind, the model would still be
        // listed among the pending downloads.
        QVERIFY(AwaitTask::run(f->service->pendingDownloads()).isEmpty());
    }

    void deleteAfterConfirmation()
    {
        f->completeOnDisk("qwen-image-2.1");
        auto *button = makeButton();
        QTRY_COMPARE(button->currentView(), View::downloaded);

        button->findChild<QToolButton *>("model_download_delete")->click();
        auto *refused = f->openDialog<DeleteWeightsDialog>();
        QVERIFY(refused);
        QCOMPARE(refused->windowTitle(), QStringLiteral("Delete Model Weights?"));
        QCOMPARE(refused->findChild<QLabel *>("text")->text(),
                 QStringLiteral("This will delete all local weight files for Qwen-Image 2.1 to free up disk space."));
        // The first round declines, and the weights must survive it; the second round confirms.
        refused->cancelButton()->click();
        // The refused dialog has to be gone before the second press, so that the next lookup finds
        // the new one.
        QTRY_VERIFY(!f->window->findChild<DeleteWeightsDialog *>());
        QVERIFY(QFileInfo::exists(f->folder("qwen-image-2.1")));

        button->findChild<QToolButton *>("model_download_delete")->click();
        auto *dialog = f->openDialog<DeleteWeightsDialog>();
        QVERIFY(dialog);
        dialog->deleteButton()->click();
        QTRY_COMPARE(button->currentView(), View::download);
        // The whole folder is removed, not just the files in it.
        QVERIFY(!QFileInfo::exists(f->folder("qwen-image-2.1")));
    }

    // A refused file list is a notice with the service's own message, or a plain
    // sentence, never the raw answer.
    void storageQueryFailureIsANotice_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("notice");
        // A "message" field in the body wins whatever the status is, and other fields such as the
        // code in the next row are not shown.
        QTest::newRow("500 with a message")
            << 500 << QByteArray("{\"message\":\"down\"}") << "Failed to query model storage: down";
        QTest::newRow("404 with a message") << 404 << QByteArray("{\"message\":\"Model not found\",\"code\":\"E404\"}")
                                            << "Failed to query model storage: Model not found";
        // Without a usable message the sentence depends on the status: a 404 says that the model
        // is unknown, while the 502 below gets the general wording.
        QTest::newRow("404, not JSON")
            << 404 << QByteArray("<html>Not Found</html>")
            << "Failed to query model storage: The download service does not know this model.";
        QTest::newRow("502, no message")
            << 502 << QByteArray("{\"detail\":\"upstream\"}")
            << "Failed to query model storage: The download service could not list the model's files. Try again later.";
    }
    void storageQueryFailureIsANotice()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, notice);
        // Set before the press, because the list of files is requested when the button is clicked.
        f->files->failLinkRequests(status, body);
        auto *button = makeButton();
        QTRY_COMPARE(button->currentView(), View::download);
        button->findChild<QPushButton *>("model_download_start")->click();
        // Waits for any notice first and compares it afterwards, so a wrong text is reported with
        // both strings and not as a timeout.
        QTRY_VERIFY(!BottomNotice::currentText(button).isEmpty());
        QCOMPARE(BottomNotice::currentText(button), notice);
        QVERIFY(!f->window->findChild<ModelDownloadDialog *>());
        // Nothing was started, so there is nothing to resume, and the button stays ready for
        // another try.
        QCOMPARE(button->currentView(), View::download);
    }

    void downloadFailureIsANoticeAndOffersResume()
    {
        f->files->addModel("qwen-image-2.1", {{"w.bin", pattern(5000)}});
        auto *button = makeButton();
        QTRY_COMPARE(button->currentView(), View::download);
        f->setFreeSpace(1024 * 1024); // the job's own check refuses
        // Goes past the dialog, whose start button would be disabled with so little space. The
        // 5000 bytes alone would fit into 1048576; the job refuses because it also counts the
        // reserve.
        button->_start();
        // Only the beginning is compared, since the rest of the message is not fixed by this test.
        QTRY_VERIFY(BottomNotice::currentText(button).startsWith("Download stopped: Insufficient disk space: "));
        QTRY_COMPARE(button->currentView(), View::resume);
    }

    // A control made while the model downloads follows the job from its next record.
    void controlMadeDuringAJob()
    {
        f->files->addModel("qwen-image-2.1", {{"w.bin", pattern(400000)}});
        // Stalling after 1000 of 400000 bytes keeps the job running for as long as the test needs.
        f->files->queue("qwen-image-2.1", "w.bin", Answer{Answer::stallAfter, 200, {}, 1000});
        auto job = f->service->downloadModel("qwen-image-2.1");
        // The partial file shows that the job is really under way before the button is made.
        QTRY_VERIFY(QFileInfo::exists(f->folder("qwen-image-2.1") + "/w.bin.part"));
        auto *button = makeButton();
        QTRY_COMPARE(button->currentView(), View::download); // pending, but a job runs: no resume
        button->_start();                                    // starting again leaves the running job alone
        // The pause comes from the service and not from the button, yet the button has to follow
        // the record it produces.
        f->service->pause("qwen-image-2.1");
        QTRY_COMPARE(button->currentView(), View::resume);
        // A single request proves that the second start did not begin a transfer of its own.
        QCOMPARE(f->files->fileRequests("qwen-image-2.1", "w.bin").size(), 1);
        // Lets the paused job run to its end before the fixture it uses is destroyed.
        AwaitTask::run(std::move(job));
    }

    void anotherModelStartsOver()
    {
        f->completeOnDisk("z-image-turbo");
        auto *button = makeButton();
        QTRY_COMPARE(button->currentView(), View::download);
        // Puts the button into a state that belongs to the first model, so that the switch has
        // something to clear.
        f->service->_emitProgress(record(ModelDownloadStatus::paused, 1, 2));
        QTRY_COMPARE(button->currentView(), View::resume);
        // The seed says false while the files are on disk; as with a new button, the check
        // decides.
        button->setModel(QStringLiteral("Z-Image Turbo"), QStringLiteral("Z-Image Turbo"), false);
        // The old progress is dropped within setModel() itself, before the new check has finished.
        QVERIFY(!button->progress());
        QTRY_COMPARE(button->currentView(), View::downloaded);
        f->service->_emitProgress(record(ModelDownloadStatus::paused, 1, 2)); // the old model's
        QTest::qWait(20); // deliberate: the old model's record changes nothing
        // The record carries the id of the first model, so it must not pull the button back to the
        // resume view.
        QCOMPARE(button->currentView(), View::downloaded);
    }
};

QTEST_MAIN(TestModelDownloadButton)
#include "tst_model_download_button.moc"
