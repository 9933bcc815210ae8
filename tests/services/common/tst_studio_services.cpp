// The services record: a member that is set is that service, an empty or gone one the
// process-wide service; a scoped record is installed for its lifetime, nested ones too.
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "models/epoch_id_source.h"
#include "services/common/studio_services.h"
#include "services/library/database_service.h"

class TestStudioServices : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;

private slots:
    void setOrProcessWide()
    {
        const StudioServices empty;
        QCOMPARE(empty.databaseService(), DatabaseService::instance());
        QCOMPARE(&empty.idSource(), &EpochIdSource::shared());

        DatabaseService library(m_dir.filePath("library"));
        EpochIdSource ids;
        StudioServices record{.database = &library, .ids = &ids};
        QCOMPARE(record.databaseService(), &library);
        QCOMPARE(&record.idSource(), &ids);

        // A service that went away is not called through: the process-wide one answers.
        auto gone = std::make_unique<DatabaseService>(m_dir.filePath("gone"));
        record.database = gone.get();
        gone.reset();
        QCOMPARE(record.databaseService(), DatabaseService::instance());
    }

    void scopedRecordsNest()
    {
        QVERIFY(StudioServices::current().database.isNull());
        DatabaseService outerLibrary(m_dir.filePath("outer"));
        DatabaseService innerLibrary(m_dir.filePath("inner"));
        {
            ScopedStudioServices outer({.database = &outerLibrary});
            QCOMPARE(StudioServices::current().databaseService(), &outerLibrary);
            {
                ScopedStudioServices inner({.database = &innerLibrary});
                QCOMPARE(StudioServices::current().databaseService(), &innerLibrary);
            }
            QCOMPARE(StudioServices::current().databaseService(), &outerLibrary);
        }
        QVERIFY(StudioServices::current().database.isNull());
        QCOMPARE(StudioServices::current().databaseService(), DatabaseService::instance());
    }
};

QTEST_GUILESS_MAIN(TestStudioServices)
#include "tst_studio_services.moc"
