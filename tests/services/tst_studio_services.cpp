// The services record: the builder makes what a test leaves out over the fakes it gives,
// a handed record's empty member is the installed one's, scoped records nest.
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "features/cloud_mode/data/services/cloud_api_service.h"
#include "features/cloud_mode/data/services/instance_status_client.h"
#include "models/epoch_id_source.h"
#include "services/downloads/model_download_service.h"
#include "services/engine/engine_process_manager.h"
#include "services/library/database_service.h"
#include "services/session/auth_service.h"
#include "services/studio_services.h"
#include "services/workspace/model_presence.h"
#include "services/workspace/model_switch_queue.h"
#include "services/workspace/video_recovery_gate.h"
#include "support/temp_home.h"

namespace {
// A progress record that moves a model to another status.
ModelDownloadProgress checking(const QString &model)
{
    ModelDownloadProgress record;
    record.modelId = model;
    record.status = ModelDownloadStatus::checking;
    return record;
}
} // namespace

class TestStudioServices : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TempHome> m_home;
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        m_home = std::make_unique<TempHome>();
        // The models folder comes from each download service's own options here.
        m_home->unsetEnv("VELMORA_MODELS_DIR");
    }

    void derivedServicesFollowTheGiven_data()
    {
        QTest::addColumn<bool>("session");
        QTest::addColumn<bool>("downloads");
        QTest::addColumn<bool>("cloud");
        QTest::newRow("nothing given") << false << false << false;
        QTest::newRow("a session") << true << false << false;
        QTest::newRow("downloads") << false << true << false;
        QTest::newRow("a session and downloads") << true << true << false;
        QTest::newRow("a cloud client") << false << false << true;
        QTest::newRow("a session and its cloud client") << true << false << true;
    }

    void derivedServicesFollowTheGiven()
    {
        QFETCH(bool, session);
        QFETCH(bool, downloads);
        QFETCH(bool, cloud);
        AuthService fakeSession(QUrl(QStringLiteral("http://127.0.0.1:1/auth")));
        ModelDownloadService fakeDownloads;
        ModelDownloadService::Options folders = fakeDownloads.options();
        folders.workspaceModelsDir = m_dir.filePath("fake-models");
        QVERIFY(QDir().mkpath(folders.workspaceModelsDir));
        fakeDownloads.setOptions(folders);
        AuthService cloudSession(QUrl(QStringLiteral("http://127.0.0.1:1/auth")));
        CloudApiService fakeCloud(QUrl(QStringLiteral("http://127.0.0.1:1/cloud")),
                                  {.auth = session ? &fakeSession : &cloudSession});

        StudioServices given;
        if (session)
            given.auth = &fakeSession;
        if (downloads)
            given.downloads = &fakeDownloads;
        if (cloud)
            given.cloud = &fakeCloud;
        const StudioServicesBuilder built(given);
        const StudioServices &record = built.services();
        QVERIFY(record.complete());

        // What was given is kept; a cloud client given alone brings its session.
        if (session)
            QCOMPARE(record.auth.data(), &fakeSession);
        else if (cloud)
            QCOMPARE(record.auth.data(), &cloudSession);
        if (downloads)
            QCOMPARE(record.downloads.data(), &fakeDownloads);
        if (cloud)
            QCOMPARE(record.cloud.data(), &fakeCloud);

        // The cloud client is over the record's session and library.
        QCOMPARE(record.cloud->session(), record.auth.data());
        if (!cloud)
            QCOMPARE(record.cloud->database(), record.database.data());

        // The engine finds the models in the record's downloads folder.
        QCOMPARE(record.engine->options().modelsDirectory(), record.downloads->getModelsBaseDirectory());
        if (downloads)
            QCOMPARE(record.engine->options().modelsDirectory(), folders.workspaceModelsDir);

        // The presence hears the record's downloads, not another download service.
        QSignalSpy moved(record.presence.data(), &ModelPresence::statusChanged);
        emit StudioServices::processWide().downloads->globalProgress(checking(QStringLiteral("sdxl-base")));
        if (record.downloads != StudioServices::processWide().downloads)
            QCOMPARE(moved.count(), 0);
        emit record.downloads->globalProgress(checking(QStringLiteral("z-image-turbo")));
        QVERIFY(!moved.isEmpty());
        QCOMPARE(moved.last().at(0).toString(), QStringLiteral("z-image-turbo"));

        // The status stream goes to the record's cloud client.
        QCOMPARE(record.status->wsBaseUri(), InstanceStatusClient::wsUriFor(record.cloud->baseUrl()));

        // Nothing is shared with the process-wide record.
        const StudioServices &processWide = StudioServices::processWide();
        QVERIFY(record.database != processWide.database);
        QVERIFY(record.engine != processWide.engine);
        QVERIFY(record.presence != processWide.presence);
        QVERIFY(record.status != processWide.status);
        QVERIFY(record.ids != processWide.ids);
        QVERIFY(record.switches != processWide.switches);
        QVERIFY(record.recoveries != processWide.recoveries);
    }

    // The builder keeps what it made for its lifetime; the given services are the test's.
    void builderOwnsWhatItMade()
    {
        DatabaseService library(m_dir.filePath("library"));
        QPointer<AuthService> madeSession;
        QPointer<ModelPresence> madePresence;
        {
            const StudioServicesBuilder built({.database = &library});
            QCOMPARE(built.services().database.data(), &library);
            madeSession = built.services().auth;
            madePresence = built.services().presence;
            QVERIFY(madeSession && madePresence);
        }
        QVERIFY(!madeSession);
        QVERIFY(!madePresence);
    }

    // Until a record is installed the process-wide one answers: the builder's, made once.
    void processWideIsTheBuildersOwn()
    {
        const StudioServices &first = StudioServices::processWide();
        QVERIFY(first.complete());
        QCOMPARE(&StudioServices::processWide(), &first);
        QCOMPARE(&StudioServices::current(), &first);
        QCOMPARE(first.authService(), first.auth.data());
        QCOMPARE(first.cloud->session(), first.auth.data());
    }

    // A record handed to one object names a few services; the rest are the installed ones.
    void handedRecordFallsToTheInstalled()
    {
        DatabaseService library(m_dir.filePath("library"));
        EpochIdSource ids;
        ScopedStudioServices installed({});
        StudioServices handed{.database = &library, .ids = &ids};
        QCOMPARE(handed.databaseService(), &library);
        QCOMPARE(&handed.idSource(), &ids);
        QCOMPARE(handed.authService(), installed.services().auth.data());
        QCOMPARE(handed.modelPresence(), installed.services().presence.data());
        QCOMPARE(&handed.switchQueue(), installed.services().switches.data());
        QCOMPARE(&handed.recoveryGate(), installed.services().recoveries.data());

        // A service that went away is not called through: the installed one answers.
        auto gone = std::make_unique<DatabaseService>(m_dir.filePath("gone"));
        handed.database = gone.get();
        gone.reset();
        QCOMPARE(handed.databaseService(), installed.services().database.data());
    }

    void scopedRecordsNest()
    {
        const StudioServices &processWide = StudioServices::processWide();
        DatabaseService outerLibrary(m_dir.filePath("outer"));
        DatabaseService innerLibrary(m_dir.filePath("inner"));
        {
            ScopedStudioServices outer({.database = &outerLibrary});
            QCOMPARE(StudioServices::current().databaseService(), &outerLibrary);
            {
                ScopedStudioServices inner({.database = &innerLibrary});
                QCOMPARE(StudioServices::current().databaseService(), &innerLibrary);
                QVERIFY(StudioServices::current().presence != outer.services().presence);
            }
            QCOMPARE(StudioServices::current().databaseService(), &outerLibrary);
            QCOMPARE(StudioServices::current().presence, outer.services().presence);
        }
        QCOMPARE(&StudioServices::current(), &processWide);
    }
};

QTEST_GUILESS_MAIN(TestStudioServices)
#include "tst_studio_services.moc"
