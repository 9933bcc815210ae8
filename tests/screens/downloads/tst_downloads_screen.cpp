/*
 * Checks the downloads page from the outside: a test puts model files on disk or emits progress
 * records through the service, then reads back the page's sections, cards and labels. Disk state
 * is normally prepared before the page opens, because the page scans the disk on opening, and
 * tests that depend on the result wait for that scan. Later changes arrive through the event loop,
 * so they are polled with the QTRY macros instead of compared at once. The remaining tests cover
 * byte formatting, commands given through a trigger file, and leaving the page with its back
 * button.
 */
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QtTest>

#include <unistd.h>

#include "fixtures/download_view_fixture.h"
#include "features/cloud_mode/data/models/cloud_model_catalog.h"
#include "screens/downloads/downloads_screen.h"
#include "widgets/downloads/delete_weights_dialog.h"
#include "widgets/downloads/model_download_button.h"

#include "support/await_task.h"

using Section = DownloadsScreen::Section;
using Status = ModelDownloadStatus;

namespace {
// Derives the fraction from the two byte counts, so a record cannot contradict itself. With the
// default counts of 0 the page is expected to show 0.0%.
ModelDownloadProgress record(const QString &id, Status status, qint64 done = 0, qint64 total = 0)
{
    return {id, status, done, total, ModelDownloadProgress::fractionOf(done, total), {}, {}};
}

// A failed QVERIFY here leaves only this helper; the calling test is marked as failed but carries
// on. The file is closed, and so flushed, when the function returns.
void writeText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}
} // namespace

class TestDownloadsScreen : public QObject
{
    Q_OBJECT
private:
    // Owns the window that openScreen() uses as parent, so the pages go away with the fixture and
    // tests never delete them.
    std::unique_ptr<DownloadViewFixture> f;

    // Call it after the files and earlier records are in place. The trigger path points into the
    // fixture's home, which keeps the tests away from the user's own files.
    DownloadsScreen *openScreen()
    {
        auto *screen = new DownloadsScreen(f->window.get());
        screen->setTriggerFile(f->home.filePath("trigger_download.txt"));
        // The fixed waits of 60 ms further down are three of these intervals; change them
        // together.
        screen->setHookInterval(std::chrono::milliseconds(20));
        screen->resize(900, 700);
        screen->show();
        return screen;
    }

    // The card must exist and contain a QLabel with this object name, as neither lookup is
    // checked.
    static QString labelIn(QWidget *card, const char *name) { return card->findChild<QLabel *>(name)->text(); }

private slots:
    void init() { f = std::make_unique<DownloadViewFixture>(); }

    // Runs after every test function and data row, even a failed one. Without it the old fixture
    // would still be alive while init() builds the next, since the assignment there destroys it
    // only afterwards.
    void cleanup() { f.reset(); }

    void nothingOnDisk()
    {
        auto *screen = openScreen();
        QTRY_VERIFY(!screen->isScanning());
        QCOMPARE(screen->sectionCount(Section::downloading), 0);
        QCOMPARE(screen->sectionCount(Section::downloaded), 0);
        // With nothing on disk the whole catalogue is available. A model added to or taken from
        // the catalogue changes this 13 and the 12 in the next test.
        QCOMPARE(screen->sectionCount(Section::available), 13);
        QVERIFY(screen->findChild<QWidget *>("downloadedEmpty")->isVisible());
        QVERIFY(!screen->findChild<QWidget *>("availableEmpty")->isVisible());
        QCOMPARE(screen->findChild<QWidget *>("downloadedEmpty")->findChild<QLabel *>("heading")->text(),
                 QStringLiteral("No models downloaded yet"));
        // Catalogue order.
        QStringList expected;
        for (const CloudModel &model : builtInCloudModels())
            expected.append(model.modelId);
        // Comparing the full lists checks the order as well as completeness.
        QCOMPARE(screen->sectionIds(Section::available), expected);
        QCOMPARE(screen->storagePillText(), QStringLiteral("Total Local Storage: 0 B  \u2022  100.00 GB Free"));
    }

    void downloadedModelsAreListedWithTheirSize()
    {
        f->completeOnDisk("flux-kontext-dev", 3 * 1024 * 1024);
        auto *screen = openScreen();
        QTRY_VERIFY(!screen->isScanning());
        QCOMPARE(screen->sectionIds(Section::downloaded), QStringList{"flux-kontext-dev"});
        QWidget *card = screen->card(Section::downloaded, "flux-kontext-dev");
        QVERIFY(card->isVisible());
        // 3 * 1024 * 1024 bytes divided by 1048576 gives 3.0. The catalogue size next to it is a
        // separate figure and stays at 24.0 GB however little is on disk.
        QCOMPARE(labelIn(card, "sizeOnDisk"), QStringLiteral("Size on disk: 3.0 MB"));
        QCOMPARE(labelIn(card, "catalogSize"), QStringLiteral("\u2022  Catalog: 24.0 GB"));
        QCOMPARE(labelIn(card, "modeBadge"), QStringLiteral("IMAGE"));
        // Compares only the start, leaving the free space out.
        QVERIFY(screen->storagePillText().startsWith("Total Local Storage: 3.0 MB"));
        QCOMPARE(screen->sectionCount(Section::available), 12);
    }

    // Does not wait for the scan: the available cards and their catalogue texts must be there as
    // soon as the page has opened.
    void catalogueTexts()
    {
        auto *screen = openScreen();
        QWidget *esrgan = screen->card(Section::available, "realesrgan-x4plus");
        QCOMPARE(labelIn(esrgan, "downloadSize"), QStringLiteral("Download Size: ~0.1 GB"));
        QCOMPARE(labelIn(esrgan, "vram"), QStringLiteral("\u2022  VRAM: 4.0 GB"));
        QCOMPARE(labelIn(esrgan, "modeBadge"), QStringLiteral("ENHANCER"));
        QCOMPARE(labelIn(screen->card(Section::available, "flux-kontext-dev"), "vram"),
                 QStringLiteral("\u2022  VRAM: 24.0 GB"));
        QCOMPARE(labelIn(screen->card(Section::available, "fashn-vton-1.5"), "modeBadge"), QStringLiteral("VTON"));
        QVERIFY(screen->downloadButton("realesrgan-x4plus"));
    }

    void formatBytes_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        // QTest requires the streamed type to match the column exactly, hence the qint64 casts; a
        // plain int would stop the run.
        QTest::newRow("512") << qint64(512) << "512 B";
        QTest::newRow("1023") << qint64(1023) << "1023 B";
        QTest::newRow("1024") << qint64(1024) << "1.0 KB";
        QTest::newRow("1 MiB") << qint64(1048576) << "1.0 MB";
        // The unit is chosen before rounding: 1073741823 / 1048576 is just below 1024, so the
        // value stays in MB yet prints as 1024.0. One byte more switches to GB, which has two
        // decimals.
        QTest::newRow("just under 1 GiB") << qint64(1073741823) << "1024.0 MB";
        QTest::newRow("1 GiB") << qint64(1073741824) << "1.00 GB";
    }
    void formatBytes()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(DownloadsScreen::_formatBytes(bytes), text);
    }

    // A model paused before the page opened is "Downloading now"; a failed one is
    // available again.
    void recordsFromBeforeThePageOpened()
    {
        f->service->_emitProgress(record("minimax-h3", Status::paused, 40, 100));
        f->service->_emitProgress(record("breeze-tts-2", Status::failed, 10, 100));
        // Delivers whatever the two records left queued while no page exists, so the page has to
        // pick up their state on opening.
        QCoreApplication::processEvents();
        auto *screen = openScreen();
        QTRY_VERIFY(!screen->isScanning());
        // An exact list, so it also proves that the failed model is not shown as downloading.
        QCOMPARE(screen->sectionIds(Section::downloading), QStringList{"minimax-h3"});
        QVERIFY(screen->sectionIds(Section::available).contains("breeze-tts-2"));
        QWidget *card = screen->card(Section::downloading, "minimax-h3");
        QCOMPARE(labelIn(card, "status"), QStringLiteral("Download paused"));
        QCOMPARE(labelIn(card, "percent"), QStringLiteral("40.0%"));
        QVERIFY(card->findChild<QPushButton *>("resume")->isVisible());
        QVERIFY(card->findChild<QPushButton *>("cancel")->isVisible());
        QVERIFY(!card->findChild<QPushButton *>("pause")->isVisible());
        QVERIFY(screen->findChild<QLabel *>("count")->isVisible());
    }

    void liveRecordsMoveTheCards()
    {
        auto *screen = openScreen();
        QTRY_VERIFY(!screen->isScanning());
        f->service->_emitProgress(record("sdxl-base-1.0", Status::checking));
        QTRY_COMPARE(screen->sectionIds(Section::downloading), QStringList{"sdxl-base-1.0"});
        // This pointer is used until the download has been verified, so the page must update the
        // card in place; rebuilding it for each record would leave the pointer dangling.
        QWidget *card = screen->card(Section::downloading, "sdxl-base-1.0");
        QCOMPARE(labelIn(card, "status"), QStringLiteral("Checking server & disk space..."));
        QCOMPARE(labelIn(card, "percent"), QStringLiteral("0.0%"));
        // A QProgressBar with minimum and maximum both 0 shows a busy indicator, which suits a
        // step whose total is not known yet.
        QCOMPARE(card->findChild<QProgressBar *>("bar")->maximum(), 0); // moving
        QVERIFY(!card->findChild<QPushButton *>("pause")->isVisible());

        f->service->_emitProgress(record("sdxl-base-1.0", Status::downloading, 250, 1000));
        QTRY_COMPARE(labelIn(card, "status"), QStringLiteral("Downloading weights..."));
        QCOMPARE(labelIn(card, "percent"), QStringLiteral("25.0%"));
        QCOMPARE(card->findChild<QProgressBar *>("bar")->value(), 250);
        // 250 and 1000 bytes are both far below 0.05 MB and round to 0.0, while the percentage
        // still comes from the exact counts.
        QCOMPARE(labelIn(card, "formatted"), QStringLiteral("0.0 MB / 0.0 MB (25.0%)"));
        QVERIFY(card->findChild<QPushButton *>("pause")->isVisible());

        f->service->_emitProgress(record("sdxl-base-1.0", Status::waitingForNetwork, 250, 1000));
        QTRY_COMPARE(labelIn(card, "status"), QStringLiteral("Reconnecting to network..."));
        f->service->_emitProgress(record("sdxl-base-1.0", Status::verifying, 1000, 1000));
        QTRY_COMPARE(labelIn(card, "status"), QStringLiteral("Verifying SHA-256 integrity..."));

        // Downloaded: at once in its section, its size read afterwards.
        f->completeOnDisk("sdxl-base-1.0", 5 * 1024 * 1024);
        f->service->_emitProgress(record("sdxl-base-1.0", Status::downloaded, 1000, 1000));
        QTRY_COMPARE(screen->sectionIds(Section::downloaded), QStringList{"sdxl-base-1.0"});
        QTRY_COMPARE(labelIn(screen->card(Section::downloaded, "sdxl-base-1.0"), "sizeOnDisk"),
                     QStringLiteral("Size on disk: 5.0 MB"));
        QCOMPARE(screen->sectionCount(Section::downloading), 0);

        // The files are not removed first, so the move back to the available section follows from
        // the record alone.
        f->service->_emitProgress(record("sdxl-base-1.0", Status::notDownloaded));
        QTRY_VERIFY(screen->sectionIds(Section::available).contains("sdxl-base-1.0"));
        QCOMPARE(screen->sectionCount(Section::downloaded), 0);
    }

    void deleteFromTheCard()
    {
        f->completeOnDisk("chatterbox-tts");
        auto *screen = openScreen();
        // Waits for the card itself, since the next line uses it without a check.
        QTRY_COMPARE(screen->sectionIds(Section::downloaded), QStringList{"chatterbox-tts"});
        screen->card(Section::downloaded, "chatterbox-tts")->findChild<QPushButton *>("delete")->click();
        // The click has to return while the dialog is open; a dialog that blocked in its own event
        // loop would keep the test from ever getting here.
        auto *dialog = f->openDialog<DeleteWeightsDialog>();
        QVERIFY(dialog);
        dialog->deleteButton()->click();
        QTRY_VERIFY(screen->sectionIds(Section::available).contains("chatterbox-tts"));
        QCOMPARE(screen->sectionCount(Section::downloaded), 0);
        // Checked without polling: once the model is listed as available again, its folder must
        // already be gone.
        QVERIFY(!QFileInfo::exists(f->folder("chatterbox-tts")));
    }

    // After a restart an unfinished download is "available", with its resume offer.
    void unfinishedDownloadOfAnEarlierRun()
    {
        QDir().mkpath(f->folder("z-image-turbo"));
        writeText(f->folder("z-image-turbo") + "/w.bin.part", "partial");
        // A partial file together with the pending mark makes up an unfinished download. The task
        // is awaited so that the mark is set before the page opens, and no progress record is
        // emitted, as after a restart.
        AwaitTask::run(f->service->_setPending("z-image-turbo", true));
        auto *screen = openScreen();
        QTRY_VERIFY(!screen->isScanning());
        QVERIFY(screen->sectionIds(Section::available).contains("z-image-turbo"));
        // Polled because the button may settle on its resume view only after the scan has ended.
        QTRY_COMPARE(screen->downloadButton("z-image-turbo")->currentView(), ModelDownloadButton::View::resume);
    }

    void triggerFile_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("starts");
        QTest::newRow("start") << QByteArray("start") << true;
        // Surrounding whitespace is ignored, so this reads as "start", while the next row shows
        // that case matters.
        QTest::newRow("start with blanks and a line break") << QByteArray("  start \n") << true;
        QTest::newRow("capital S") << QByteArray("Start") << false;
        QTest::newRow("other text") << QByteArray("download everything") << false;
    }
    void triggerFile()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, starts);
        // The model has to be on offer before the trigger is written, or the start command would
        // have nothing to fetch.
        f->files->addModel("realesrgan-x4plus", {{"RealESRGAN_x4plus.pth", QByteArray(2 * 1024 * 1024, 'w')}});
        auto *screen = openScreen();
        QTRY_VERIFY(!screen->isScanning());
        writeText(screen->triggerFile(), text);
        // The file is removed whatever it says. Its disappearance shows that the page has taken
        // it, so the wait for the negative rows can begin.
        QTRY_VERIFY(!QFileInfo::exists(screen->triggerFile()));
        if (starts) {
            QTRY_COMPARE(screen->sectionIds(Section::downloaded), QStringList{"realesrgan-x4plus"});
        } else {
            QTest::qWait(60); // deliberate: three hook intervals, no download
            // Counting link requests proves that no download was begun; an empty downloaded
            // section could also mean one that is still running.
            QCOMPARE(f->files->linkRequests("realesrgan-x4plus"), 0);
        }
    }

    // The trigger text names no model; here it acts on realesrgan-x4plus. Unlike the button on the
    // card, it deletes without any dialog being answered.
    void triggerDelete()
    {
        f->completeOnDisk("realesrgan-x4plus");
        auto *screen = openScreen();
        QTRY_COMPARE(screen->sectionIds(Section::downloaded), QStringList{"realesrgan-x4plus"});
        writeText(screen->triggerFile(), "delete");
        QTRY_COMPARE(screen->sectionCount(Section::downloaded), 0);
        QVERIFY(!QFileInfo::exists(f->folder("realesrgan-x4plus")));
        QVERIFY(!QFileInfo::exists(screen->triggerFile()));
    }

    // Only a regular file of this user is read: a link or another user's file is left alone.
    void triggerFileMustBeOurs()
    {
        // With the model on disk, an obeyed "delete" would show up as an empty downloaded section.
        f->completeOnDisk("realesrgan-x4plus");
        auto *screen = openScreen();
        QTRY_COMPARE(screen->sectionIds(Section::downloaded), QStringList{"realesrgan-x4plus"});
        const QString real = f->home.filePath("elsewhere.txt");
        writeText(real, "delete");
        QVERIFY(QFile::link(real, screen->triggerFile()));
        QTest::qWait(60); // deliberate: three hook intervals, the link is left alone
        // The link must survive as well, unlike a regular file with unknown text, which is
        // consumed.
        QVERIFY(QFileInfo(screen->triggerFile()).isSymLink());
        QCOMPARE(screen->sectionCount(Section::downloaded), 1);
        // Removes the link, not its target. It has to go before the next write, which would
        // otherwise follow it and overwrite elsewhere.txt.
        QFile::remove(screen->triggerFile());

        // Only root can give a file to another user, so ordinary runs skip this half of the rule.
        if (::getuid() == 0) {
            writeText(screen->triggerFile(), "delete");
            QVERIFY(::chown(QFile::encodeName(screen->triggerFile()).constData(), 65534, 65534) == 0);
            QTest::qWait(60); // deliberate: three hook intervals, the file is left alone
            QVERIFY(QFileInfo::exists(screen->triggerFile()));
            QCOMPARE(screen->sectionCount(Section::downloaded), 1);
        }
    }

    void backLeavesThePageStack()
    {
        auto *stack = new QStackedWidget(f->window.get());
        stack->addWidget(new QWidget);
        auto *screen = new DownloadsScreen(nullptr);
        stack->addWidget(screen);
        stack->setCurrentWidget(screen);
        // Turns null when the page is destroyed, which lets the test observe the deletion without
        // touching a dead pointer.
        QPointer<DownloadsScreen> guard(screen);
        screen->findChild<QToolButton *>("back")->click();
        // Leaving the stack must happen during the click itself, whereas the deletion may follow
        // later from the event loop, so only that is polled.
        QCOMPARE(stack->count(), 1);
        QTRY_VERIFY(!guard);

        auto *first = new DownloadsScreen(nullptr);
        // Index 0 puts this page beneath the plain widget, so there is no page to go back to and
        // the click must leave it in place.
        stack->insertWidget(0, first);
        first->findChild<QToolButton *>("back")->click(); // nothing below it
        QCOMPARE(stack->indexOf(first), 0);
    }
};

QTEST_MAIN(TestDownloadsScreen)
#include "tst_downloads_screen.moc"
