// The memo of models on disk: one check per model, forgotten when a download record
// changes the model's status, checked again on refresh().
#include <QtTest>

#include <memory>

#include "services/downloads/model_download_service.h"
#include "services/workspace/composer_test_support.h"
#include "services/workspace/model_presence.h"
#include "support/temp_home.h"

// The statuses column is a QList of this type, and QTest can carry it only when the element type
// is known to the meta-type system.
Q_DECLARE_METATYPE(ModelDownloadStatus)

class TestComposerModelPresence : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;
    // The members are declared in order of dependence: the store works on paths in the home, and
    // the presence holds a pointer to the store. Destruction in reverse order therefore ends the
    // user before what it uses.
    std::unique_ptr<ModelDownloadService> m_store;
    std::unique_ptr<ModelPresence> m_presence;
    // Probe calls since init(). It moves only in tests that call countChecks(); the others use the
    // store's check uncounted.
    int m_checks = 0;

    // The store's own check, counted.
    void countChecks()
    {
        // The probe keeps this raw pointer. It stays valid because cleanup() destroys the
        // presence, and the probe with it, before the store.
        ModelDownloadService *store = m_store.get();
        m_presence->setProbe([this, store](const QString &id) {
            ++m_checks;
            return store->isModelDownloadedSync(id);
        });
    }

    // Sends a progress record through the store as a download would, without transferring a file.
    // The presence receives it later, so a caller must let the event loop run before it expects an
    // effect.
    void publish(const QString &id, ModelDownloadStatus status, qint64 downloaded = 0)
    {
        ModelDownloadProgress record;
        record.modelId = id;
        record.status = status;
        record.downloaded = downloaded;
        m_store->_emitProgress(record);
    }

private slots:
    // Runs before each test function and each data row, so no remembered answer or file carries
    // over from one to the next.
    void init()
    {
        m_home = std::make_unique<TempHome>();
        QVERIFY(m_home->isValid());
        m_store = std::make_unique<ModelDownloadService>();
        ModelDownloadService::Options options = m_store->options();
        // Both directories are moved into the temporary home, so a model kept in the usual places
        // for these two cannot turn an expected false into true.
        options.workspaceModelsDir = m_home->filePath(QStringLiteral("workspace-models"));
        options.rootModelsDir = m_home->filePath(QStringLiteral("root-models"));
        m_store->setOptions(options);
        m_presence = std::make_unique<ModelPresence>(m_store.get());
        m_checks = 0;
    }

    void cleanup()
    {
        // The presence refers to the store, so it goes first; the home goes last because the
        // store's directories lie in it.
        m_presence.reset();
        m_store.reset();
        m_home.reset();
    }

    void theDefaultCheckIsTheStores()
    {
        // No probe is set here, so the answer comes from the store. The file is written under the
        // canonical id and asked for by display name, which also exercises the translation between
        // them.
        QVERIFY(ComposerTestSupport::writeDownloadedModel(m_home->modelsDir(), QStringLiteral("sdxl-base-1.0")));
        QVERIFY(m_presence->isDownloaded(QStringLiteral("SDXL Base 1.0")));
        QVERIFY(!m_presence->isDownloaded(QStringLiteral("Qwen-Image 2.1")));
    }

    void oneCheckPerModelWhateverItsName()
    {
        countChecks();
        QVERIFY(ComposerTestSupport::writeDownloadedModel(m_home->modelsDir(), QStringLiteral("wan-2.1-i2v-14b")));
        // Fifty rounds of four questions make 200 calls, but they concern only two models.
        for (int round = 0; round < 50; ++round) {
            QVERIFY(m_presence->isDownloaded(QStringLiteral("Wan 2.1 I2V 14B")));
            // The display name, the repository id and the canonical id all lead to the same
            // remembered answer.
            QVERIFY(m_presence->isDownloaded(QStringLiteral("Wan-AI/Wan2.1-I2V-14B-480P-Diffusers")));
            QVERIFY(m_presence->isDownloaded(QStringLiteral("wan-2.1-i2v-14b")));
            // A negative answer must be remembered too. If it were not, this line alone would add
            // fifty checks and the count would be 51 instead of 2.
            QVERIFY(!m_presence->isDownloaded(QStringLiteral("Wan 2.1 T2V 1.3B")));
        }
        QCOMPARE(m_checks, 2);
    }

    void repeatedCallsDoNotTouchTheDisk()
    {
        const QString id = QStringLiteral("breeze-tts-2");
        QVERIFY(ComposerTestSupport::writeDownloadedModel(m_home->modelsDir(), id));
        QVERIFY(m_presence->isDownloaded(QStringLiteral("Breeze TTS 2")));
        // The folder disappears without a download record, so the presence has no cause to forget
        // and still answers true until refresh().
        QVERIFY(QDir(m_home->modelsDir() + "/" + id).removeRecursively());
        QVERIFY(m_presence->isDownloaded(QStringLiteral("Breeze TTS 2"))); // the remembered answer
        m_presence->refresh();
        QVERIFY(!m_presence->isDownloaded(QStringLiteral("Breeze TTS 2")));
    }

    void recordsForgetTheAnswer_data()
    {
        QTest::addColumn<QList<ModelDownloadStatus>>("statuses");
        // The expected number counts changes of status, not records, and the first record is a
        // change. A whole download has five records but two in a row are downloading, which leaves
        // 4.
        QTest::addColumn<int>("forgotten");
        using S = ModelDownloadStatus;
        QTest::newRow("one record") << QList<S>{S::downloaded} << 1;
        QTest::newRow("byte counts of one download") << QList<S>{S::downloading, S::downloading, S::downloading} << 1;
        QTest::newRow("a whole download")
            << QList<S>{S::checking, S::downloading, S::downloading, S::verifying, S::downloaded} << 4;
        QTest::newRow("pause and resume") << QList<S>{S::downloading, S::paused, S::downloading} << 3;
        QTest::newRow("deleted") << QList<S>{S::downloaded, S::notDownloaded} << 2;
    }

    void recordsForgetTheAnswer()
    {
        QFETCH(QList<ModelDownloadStatus>, statuses);
        QFETCH(int, forgotten);
        countChecks();
        const QString name = QStringLiteral("MiniMax-H3 Video+Audio");
        QSignalSpy statusChanged(m_presence.get(), &ModelPresence::statusChanged);
        // This first question fills the memo, so there is an answer to forget. It is the 1 in the
        // final count of checks.
        QVERIFY(!m_presence->isDownloaded(name));
        qint64 bytes = 0;
        for (ModelDownloadStatus status : statuses) {
            // The byte count grows with each record (100, 200, 300), so repeated downloading
            // records differ in progress but not in status.
            publish(QStringLiteral("minimax-h3"), status, bytes += 100);
            QCoreApplication::processEvents(); // records arrive queued
            // Asking after each record turns each forgotten answer into one check. Asked only at
            // the end, several changes would collapse into a single check.
            m_presence->isDownloaded(name);
        }
        QCOMPARE(statusChanged.count(), forgotten);
        // The signal carries the canonical id, although the question used the display name.
        QCOMPARE(statusChanged.at(0).at(0).toString(), QStringLiteral("minimax-h3"));
        QCOMPARE(m_checks, 1 + forgotten);
    }

    void aFinishedDownloadShowsWithoutRefresh()
    {
        const QString id = QStringLiteral("fashn-vton-1.5");
        QVERIFY(!m_presence->isDownloaded(QStringLiteral("FASHN VTON 1.5")));
        QVERIFY(ComposerTestSupport::writeDownloadedModel(m_home->modelsDir(), id));
        publish(id, ModelDownloadStatus::downloaded);
        // The false answer from the start is still in the memo until the queued record arrives, so
        // the check is retried while the event loop runs.
        QTRY_VERIFY(m_presence->isDownloaded(QStringLiteral("FASHN VTON 1.5")));
    }

    void anotherModelsRecordKeepsTheAnswer()
    {
        countChecks();
        QVERIFY(!m_presence->isDownloaded(QStringLiteral("Z-Image Turbo")));
        publish(QStringLiteral("qwen-image-2.1"), ModelDownloadStatus::downloaded);
        // The record must be delivered before the next question; otherwise an unchanged count
        // would prove nothing.
        QCoreApplication::processEvents();
        QVERIFY(!m_presence->isDownloaded(QStringLiteral("Z-Image Turbo")));
        QCOMPARE(m_checks, 1);
    }

    void aFileCopiedByHandShowsAfterRefresh()
    {
        countChecks();
        QSignalSpy changed(m_presence.get(), &ModelPresence::changed);
        QVERIFY(!m_presence->isDownloaded(QStringLiteral("Real-ESRGAN x4plus")));
        QVERIFY(!m_presence->isDownloaded(QStringLiteral("SDXL Base 1.0")));
        QVERIFY(ComposerTestSupport::writeDownloadedModel(m_home->modelsDir(), QStringLiteral("realesrgan-x4plus")));
        QVERIFY(!m_presence->isDownloaded(QStringLiteral("Real-ESRGAN x4plus")));
        // refresh() checks the two remembered models at once, 2 + 2 = 4, and signals once because
        // one answer differs.
        m_presence->refresh();
        QCOMPARE(changed.count(), 1);
        QCOMPARE(m_checks, 4); // two first checks, each once more
        QVERIFY(m_presence->isDownloaded(QStringLiteral("Real-ESRGAN x4plus")));
        QVERIFY(!m_presence->isDownloaded(QStringLiteral("SDXL Base 1.0")));
        m_presence->refresh(); // nothing new
        QCOMPARE(changed.count(), 1);
        // The two questions since then came from the memo. The second refresh adds two checks, 4 +
        // 2, and sends no signal because both answers stayed the same.
        QCOMPARE(m_checks, 6);
    }

    void anotherCheckCanTakeOver()
    {
        QVERIFY(!m_presence->isDownloaded(QStringLiteral("Breeze TTS 2")));
        // The false answer above is already remembered, so setting a probe has to drop it for the
        // next line to hold. The lambda accepts only the canonical id, so both names must be
        // translated before it is called.
        m_presence->setProbe([](const QString &id) { return id == QLatin1String("breeze-tts-2"); });
        QVERIFY(m_presence->isDownloaded(QStringLiteral("Breeze TTS 2")));
        QVERIFY(m_presence->isDownloaded(QStringLiteral("BreezeBlue/Breeze-TTS-2")));
    }
};

// The application object provides the event loop that delivers the queued records.
QTEST_GUILESS_MAIN(TestComposerModelPresence)
#include "tst_composer_model_presence.moc"
