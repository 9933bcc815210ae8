/*
 * Exercises the reads and writes of an open DatabaseService against a fresh library for each test.
 * Rows go in through the service or, where it would not write such a row, through direct SQL on
 * the same connection; they are then read back through the service or by SQL to tell stored values
 * from shown ones. Several cases set readSlice to zero and count turns of the event loop, which
 * shows that long reads are cut up. Others walk a project page by page, break stored values, and
 * reopen the library to see what changes in the file.
 */
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

#include "support/await_task.h"
#include "models/record_read_error.h"
#include "services/library/database_error.h"
#include "services/library/database_service.h"
#include "fixtures/library_fixture.h"

using AwaitTask::run;

namespace {
// Creation time is fixed at 1000 ms, so a test can tell that an update moved updatedAt and left
// createdAt alone.
ProjectItem project(const QString &id, qint64 updated, bool pinned = false)
{
    return ProjectItem{id, QStringLiteral("Project ") + id, pinned, QDateTime::fromMSecsSinceEpoch(1000),
                       QDateTime::fromMSecsSinceEpoch(updated)};
}

// Status, seed, image and adapters stay at their defaults, and the default status reads back as
// generating. No project row has to exist for projectId, since the library does not enforce
// foreign keys.
GenerationItem generation(const QString &id, const QString &projectId, qint64 timestamp = 5000)
{
    GenerationItem item;
    item.id = id;
    item.projectId = projectId;
    item.prompt = QStringLiteral("a lighthouse at dusk");
    item.negativePrompt = QStringLiteral("blurry");
    item.aspectRatio = QStringLiteral("16:9");
    item.modelName = QStringLiteral("SDXL Base 1.0");
    item.timestamp = QDateTime::fromMSecsSinceEpoch(timestamp);
    return item;
}

// Goes around the service to bring the file into states it would not write itself. A failing
// statement ends the program, as the test's setup would then be wrong.
void exec(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery query(db);
    query.prepare(sql);
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        qFatal("statement failed: %s", qPrintable(sql));
}

// Gives the first column of the first row. A failed statement and an empty result both give an
// invalid variant, so isValid() on a count(*) query tells whether the table exists.
QVariant single(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery query(db);
    query.prepare(sql);
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec() || !query.next())
        return {};
    return query.value(0);
}
} // namespace

class TestDatabaseService : public QObject
{
    Q_OBJECT
private:
    // Holds the folder and the library of the running test; the two accessors below go through it
    // on each call, so they follow the new service object after a reopen().
    LibraryFixture m_fixture;

    DatabaseService &library() { return *m_fixture.library; }
    QSqlDatabase db() { return m_fixture.library->db(); }

private slots:
    // Qt Test calls init() before and cleanup() after each test function, and for each data row
    // too, so rows do not see one another's data.
    void init() { m_fixture.open(); }
    void cleanup() { m_fixture.close(); }

    void settings()
    {
        QCOMPARE(run(library().getSetting("never written")), std::nullopt);
        run(library().setSetting("studio_execution_mode", "cloud"));
        // The quote and the statement in this value must be stored as plain text. The checks below
        // find it unchanged and the projects table still there, which holds as long as values are
        // bound and not pasted into the SQL.
        run(library().setSetting("studio_cloud_engine_url", "https://gw.example/x'); DROP TABLE projects; --"));
        QCOMPARE(run(library().getSetting("studio_execution_mode")), std::optional<QString>("cloud"));
        // Writing a key again replaces its value. In all there are four writes to three keys,
        // hence the count of 3 below.
        run(library().setSetting("studio_execution_mode", "local"));
        QCOMPARE(run(library().getSetting("studio_execution_mode")), std::optional<QString>("local"));
        QCOMPARE(run(library().getSetting("studio_cloud_engine_url")),
                 std::optional<QString>("https://gw.example/x'); DROP TABLE projects; --"));
        run(library().setSetting("cloud_auth_token", ""));
        QCOMPARE(run(library().getSetting("cloud_auth_token")), std::optional<QString>(""));
        QCOMPARE(single(db(), "SELECT count(*) FROM app_settings").toInt(), 3);
        QVERIFY(single(db(), "SELECT count(*) FROM projects").isValid());
    }

    void projectsAreListedByLastChange()
    {
        run(library().insertProject(project("1", 3000, true)));
        run(library().insertProject(project("2", 9000)));
        run(library().insertProject(project("3", 6000)));
        const QList<ProjectItem> projects = run(library().getAllProjects());
        QStringList ids;
        for (const ProjectItem &p : projects)
            ids.append(p.id);
        // Pinned projects are not put first here.
        QCOMPARE(ids, (QStringList{"2", "3", "1"}));
        // Compares the whole record, so the title, pin and both times have to survive storage.
        QCOMPARE(projects[2], project("1", 3000, true));
    }

    void insertProjectReplaces()
    {
        run(library().insertProject(project("1", 3000)));
        // Same id with every other changeable field different: the second insert overwrites the
        // row instead of failing. A generation behaves otherwise, see duplicateGenerationIdFails.
        ProjectItem renamed = project("1", 4000, true);
        renamed.title = QStringLiteral("Renamed");
        run(library().insertProject(renamed));
        const auto projects = run(library().getAllProjects());
        QCOMPARE(projects.size(), 1);
        QCOMPARE(projects[0], renamed);
    }

    void projectUpdatesMoveUpdatedAt()
    {
        run(library().insertProject(project("1", 3000, true)));
        const qint64 before = QDateTime::currentMSecsSinceEpoch();

        // The flag is the wanted state, not the current one: true on a pinned project keeps it
        // pinned, and false below unpins it.
        run(library().toggleProjectPinned("1", true)); // already pinned: stays pinned
        auto p = run(library().getAllProjects()).first();
        QVERIFY(p.isPinned);
        QVERIFY(p.updatedAt.toMSecsSinceEpoch() >= before);
        QCOMPARE(single(db(), "SELECT is_pinned FROM projects").toInt(), 1);

        run(library().toggleProjectPinned("1", false));
        QCOMPARE(single(db(), "SELECT is_pinned FROM projects").toInt(), 0);

        // Puts the time back to 1, so the next check cannot pass on the time left by the update
        // before. The same is done again ahead of touchProject.
        exec(db(), "UPDATE projects SET updated_at = 1");
        run(library().updateProjectTitle("1", "Sunset series"));
        p = run(library().getAllProjects()).first();
        QCOMPARE(p.title, QStringLiteral("Sunset series"));
        QVERIFY(p.updatedAt.toMSecsSinceEpoch() >= before);
        // A change of title moves updatedAt only.
        QCOMPARE(p.createdAt.toMSecsSinceEpoch(), 1000);

        exec(db(), "UPDATE projects SET updated_at = 1");
        run(library().touchProject("1"));
        QVERIFY(single(db(), "SELECT updated_at FROM projects").toLongLong() >= before);
    }

    void generationRoundTrip()
    {
        run(library().insertProject(project("10", 1)));
        GenerationItem item = generation("1700000000001", "10");
        // This is 2^32 - 1, too large for a signed 32-bit integer, so the seed must stay 64 bits
        // wide on its way in and out.
        item.seed = 4294967295LL;
        item.inferenceTimeMs = 8123;
        item.errorMessage = QStringLiteral("none");
        item.activeLoras = {{"style", LoraInfo{"/loras/style.safetensors", 0.65}}};
        // In-memory fields that are not stored.
        item.isMock = true;
        item.isCloud = true;
        item.savedToCloud = true;
        item.cloudId = QStringLiteral("c1");
        item.language = QStringLiteral("en");
        item.inputImageBytes = QByteArray("input");
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        run(library().insertGeneration(item));
        // Inserting touches the owning project.
        QVERIFY(single(db(), "SELECT updated_at FROM projects WHERE id = '10'").toLongLong() >= before);

        const QList<GenerationItem> items = run(library().getGenerationsForProject("10"));
        QCOMPARE(items.size(), 1);
        const GenerationItem &read = items[0];
        QCOMPARE(read.id, item.id);
        QCOMPARE(read.projectId, QStringLiteral("10"));
        QCOMPARE(read.prompt, item.prompt);
        QCOMPARE(read.negativePrompt, item.negativePrompt);
        QCOMPARE(read.aspectRatio, item.aspectRatio);
        QCOMPARE(read.modelName, item.modelName);
        QCOMPARE(read.timestamp, item.timestamp);
        QCOMPARE(read.status, GenerationStatus::generating);
        QCOMPARE(read.seed, item.seed);
        QCOMPARE(read.inferenceTimeMs, item.inferenceTimeMs);
        QCOMPARE(read.activeLoras, item.activeLoras);
        QCOMPARE(read.errorMessage, item.errorMessage);
        // The fields set above but not stored come back unset: the reader must not invent values
        // for them.
        QVERIFY(!read.imagePath && !read.imageBytes);
        QVERIFY(!read.isMock && !read.isCloud && !read.savedToCloud && !read.isPublic);
        QVERIFY(!read.cloudId && !read.language && !read.inputImageBytes);
        // Fixes the stored form of adapters: compact JSON keyed by adapter name, with path and
        // weight. Changing it would affect how existing libraries read.
        QCOMPARE(single(db(), "SELECT active_loras FROM generations").toString(),
                 QStringLiteral(R"({"style":{"path":"/loras/style.safetensors","weight":0.65}})"));
    }

    void emptyTextsAreStoredAsText()
    {
        GenerationItem item = generation("1", "p");
        // Qt binds a null QString as SQL NULL. The prompt column is NOT NULL and would refuse
        // that, and negative_prompt would quietly store it, so the service has to turn null
        // strings into empty text first.
        item.prompt = QString();
        item.negativePrompt = QString();
        run(library().insertGeneration(item));
        const auto items = run(library().getGenerationsForProject("p"));
        QCOMPARE(items.size(), 1);
        QCOMPARE(items[0].prompt, QString(""));
        // typeof() is needed here because a NULL and an empty text both read back as an empty
        // string.
        QCOMPARE(single(db(), "SELECT typeof(negative_prompt) FROM generations").toString(), QStringLiteral("text"));
    }

    void generationsAreOldestFirstAndPerProject()
    {
        // Written newest first, so the result cannot come from write order. The row of project b
        // lies between the others in time and must not appear.
        run(library().insertGeneration(generation("3", "a", 3000)));
        run(library().insertGeneration(generation("1", "a", 1000)));
        run(library().insertGeneration(generation("2", "b", 2000)));
        QStringList ids;
        for (const GenerationItem &item : run(library().getGenerationsForProject("a")))
            ids.append(item.id);
        QCOMPARE(ids, (QStringList{"1", "3"}));
        // An unknown project is an empty list, not an error.
        QVERIFY(run(library().getGenerationsForProject("none")).isEmpty());
    }

    // A project is read in slices with turns of the loop between them; what runs in
    // those turns (another write) changes neither the order nor the rows read.
    void slicedReadKeepsOrderAndGivesTheLoopTurns()
    {
        // Ids run from 40 down to 1 while times rise with the id, so write order is the reverse of
        // time order. Odd ids go to project a, which makes 20 rows to read.
        for (int i = 40; i >= 1; --i)
            run(library().insertGeneration(generation(QString::number(i), i % 2 ? "a" : "b", 1000 + i)));
        // With no time allowed for a slice, the read gives way as often as it can, so the number
        // of turns does not depend on the machine's speed.
        library().readSlice = std::chrono::nanoseconds(0);
        int turns = 0;
        QTimer ticker;
        ticker.setInterval(0);
        connect(&ticker, &QTimer::timeout, this, [&] {
            // run() turns the loop inside this callback, so the ticker may fire again before the
            // insert is done. Testing for exactly 3 keeps the insert from happening twice.
            if (++turns == 3)
                run(library().insertGeneration(generation("99", "b", 500)));
        });
        ticker.start();
        QStringList ids;
        for (const GenerationItem &item : run(library().getGenerationsForProject("a")))
            ids.append(item.id);
        ticker.stop();
        QStringList expected;
        for (int i = 1; i <= 40; i += 2)
            expected << QString::number(i);
        QCOMPARE(ids, expected);
        // At least one turn for every two of the 20 rows; a read in one piece would let the ticker
        // fire hardly at all.
        QVERIFY2(turns >= 10, qPrintable(QString::number(turns)));
    }

    // Rows written in this order with these times come back oldest first, rows of one
    // time in the order they were written; the prompt carries each row's write position.
    void readOrdersByTimeThenWriteOrder_data()
    {
        QTest::addColumn<QList<int>>("times");
        QTest::newRow("in order") << QList<int>{1, 2, 3, 4, 5};
        QTest::newRow("reversed") << QList<int>{5, 4, 3, 2, 1};
        QTest::newRow("one long cycle") << QList<int>{2, 3, 4, 5, 1};
        // The names describe how rows must move to be sorted. Here the first two trade places, the
        // third stays, and the last three rotate: 6, 4, 5 becomes 4, 5, 6.
        QTest::newRow("two cycles and a fixed row") << QList<int>{2, 1, 3, 6, 4, 5};
        // Positions 1 and 3 share time 1, position 4 has time 2, and positions 0, 2 and 5 share
        // time 3, so the expected order of positions is 1, 3, 4, 0, 2, 5.
        QTest::newRow("ties keep write order") << QList<int>{3, 1, 3, 1, 2, 3};
        QTest::newRow("all one time") << QList<int>{7, 7, 7, 7};
        QTest::newRow("one row") << QList<int>{1};
    }

    void readOrdersByTimeThenWriteOrder()
    {
        QFETCH(QList<int>, times);
        for (int i = 0; i < times.size(); ++i) {
            GenerationItem item = generation(QString::number(100 + i), "a", 1000 + times[i]);
            item.prompt = QString::number(i);
            run(library().insertGeneration(item));
        }
        QList<std::pair<int, int>> expected; // (time, write position)
        for (int i = 0; i < times.size(); ++i)
            expected.append({times[i], i});
        // The comparison looks at the time alone and the sort is stable, so equal times keep their
        // write order, which is the rule being tested.
        std::stable_sort(expected.begin(), expected.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        QList<std::pair<int, int>> read;
        for (const GenerationItem &item : run(library().getGenerationsForProject("a")))
            read.append({int(item.timestamp.toMSecsSinceEpoch() - 1000), item.prompt.toInt()});
        QCOMPARE(read, expected);
    }

    // A project read a page at a time from its newest row gives the rows of a whole read,
    // each once: pages of at most the limit, older rows said to be left exactly while some
    // are, another project's rows never; the stretch read again from a page's start is
    // every row from there on.
    void pagesWalkTheWholeOrder_data()
    {
        QTest::addColumn<QList<int>>("times");
        QTest::addColumn<int>("limit");
        QTest::newRow("no rows") << QList<int>{} << 3;
        QTest::newRow("one row") << QList<int>{1} << 3;
        // A full page with nothing behind it: olderLeft has to be false although the page reached
        // its limit.
        QTest::newRow("exactly one page") << QList<int>{1, 2, 3} << 3;
        // Four rows with a limit of 3 give a page of three and then a page of one.
        QTest::newRow("one page and one") << QList<int>{1, 2, 3, 4} << 3;
        QTest::newRow("many pages") << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11} << 3;
        // Five rows share time 3, so a page ends in the middle of them. In read order the ids are
        // 101, 103, 104, 100, 102, 105, 106, 107; the pages are 105 to 107, then 104, 100, 102,
        // then 101, 103. A place that held the time alone would repeat or skip rows here.
        QTest::newRow("ties across page ends") << QList<int>{3, 1, 3, 1, 2, 3, 3, 3} << 3;
        QTest::newRow("times out of write order") << QList<int>{2, 3, 4, 5, 1, 9, 6} << 2;
        QTest::newRow("pages of one") << QList<int>{5, 4, 4, 2, 1} << 1;
    }

    void pagesWalkTheWholeOrder()
    {
        QFETCH(QList<int>, times);
        QFETCH(int, limit);
        for (int i = 0; i < times.size(); ++i) {
            run(library().insertGeneration(generation(QString::number(100 + i), "a", 1000 + times[i])));
            // Project b gets a row with the same time right after each row of a, so a page that
            // forgets to filter by project would show it.
            run(library().insertGeneration(generation(QString::number(200 + i), "b", 1000 + times[i])));
        }
        QStringList whole;
        for (const GenerationItem &item : run(library().getGenerationsForProject("a")))
            whole << item.id;
        QStringList paged;
        // No place means starting from the newest row; afterwards it is the start of the page just
        // read.
        std::optional<FeedPlace> before;
        for (int pages = 1;; ++pages) {
            // Bounds the open-ended loop: if a page did not move further back, the test would fail
            // here instead of running forever.
            QVERIFY(pages <= times.size() + 1);
            const GenerationPage page = run(library().getGenerationPage("a", before, limit));
            QVERIFY(page.items.size() <= limit);
            QStringList ids;
            for (const GenerationItem &item : page.items)
                ids << item.id;
            // Pages come newest first while the rows within a page are oldest first, so each page
            // goes in front of what was gathered so far.
            paged = ids + paged;
            QCOMPARE(page.olderLeft, paged.size() < times.size());
            // Only a project without rows gives a page with no start; it also has nothing older,
            // so the loop ends after that one page.
            QCOMPARE(page.start.has_value(), !paged.isEmpty());
            if (page.start) {
                QStringList onward;
                // Starting from this page's start, the stretch includes that row itself and runs
                // to the newest one, which is everything gathered so far.
                for (const GenerationItem &item : run(library().getGenerationsFrom("a", page.start, {})).items)
                    onward << item.id;
                QCOMPARE(onward, paged);
            }
            if (!page.olderLeft)
                break;
            before = page.start;
        }
        QCOMPARE(paged, whole);
    }

    void libraryGoneDuringASlicedRead()
    {
        for (int i = 1; i <= 10; ++i)
            run(library().insertGeneration(generation(QString::number(i), "a", 1000 + i)));
        library().readSlice = std::chrono::nanoseconds(0);
        // The read is begun before the library is taken away. With a zero slice it has to give the
        // loop a turn while rows remain, and in such a turn the timer destroys the service. The
        // resumed read must notice that and throw instead of using the destroyed object.
        auto reading = library().getGenerationsForProject("a");
        QTimer::singleShot(0, this, [this] { m_fixture.library.reset(); });
        // The task can only be moved, so it is handed over to run().
        QVERIFY_THROWS_EXCEPTION(DatabaseStateError, run(std::move(reading)));
    }

    // Opening reads every row of the library (the sweep of leftovers) in slices: the loop
    // turns all through it, so the window answers while a large library opens.
    void openingGivesTheLoopTurns()
    {
        constexpr int rows = 200;
        for (int i = 1; i <= rows; ++i)
            run(library().insertGeneration(generation(QString::number(i), "a", 1000 + i)));
        // Closes the fixture's library first, so that the second service is the only one on this
        // folder.
        m_fixture.library.reset();
        DatabaseService reopened(m_fixture.dir->path());
        // Has to be set before init(), since the reading under test takes place inside it; that is
        // why the library is opened here by hand and not through the fixture's reopen().
        reopened.readSlice = std::chrono::nanoseconds(0);
        int turns = 0;
        QTimer ticker;
        ticker.setInterval(0);
        connect(&ticker, &QTimer::timeout, this, [&] { ++turns; });
        ticker.start();
        run(reopened.init());
        ticker.stop();
        // One turn for every four rows at the least, 50 for 200 rows. The exact number is left
        // open.
        QVERIFY2(turns >= rows / 4, qPrintable(QString::number(turns)));
        QCOMPARE(run(reopened.getGenerationsForProject("a")).size(), rows);
    }

    // A long history is listed in slices: the loop turns all through the read, and the
    // projects come most recently updated first.
    void longHistoryIsListedWithTheLoopTurning()
    {
        constexpr int projects = 200;
        // 7 and 200 have no common factor, so (i * 7) % 200 takes each value from 0 to 199 once:
        // distinct times in mixed order, starting with 1007, 1014, 1021.
        for (int i = 1; i <= projects; ++i)
            run(library().insertProject(project(QString::number(i), 1000 + (i * 7) % projects)));
        library().readSlice = std::chrono::nanoseconds(0);
        int turns = 0;
        QTimer ticker;
        ticker.setInterval(0);
        connect(&ticker, &QTimer::timeout, this, [&] { ++turns; });
        ticker.start();
        const QList<ProjectItem> listed = run(library().getAllProjects());
        ticker.stop();
        QVERIFY2(turns >= projects / 4, qPrintable(QString::number(turns)));
        QCOMPARE(listed.size(), projects);
        // Compares neighbours, so the order is checked without building a list of expected ids.
        for (qsizetype i = 1; i < listed.size(); ++i)
            QVERIFY(listed[i - 1].updatedAt >= listed[i].updatedAt);
    }

    // A project row of the wrong shape fails the listing, as the record's reader says.
    void projectRowOfTheWrongShapeFailsTheListing_data()
    {
        // SQLite's column types only suggest a conversion: in an INTEGER column 'yes' stays text
        // and 1.5 stays a fraction, and a TEXT column keeps a blob. The schema lets such values
        // in, so the reader has to refuse them.
        QTest::addColumn<QString>("change");
        QTest::newRow("id a blob") << "UPDATE projects SET id = X'0102'";
        QTest::newRow("pinned as text") << "UPDATE projects SET is_pinned = 'yes'";
        QTest::newRow("time as text") << "UPDATE projects SET updated_at = 'soon'";
        QTest::newRow("time as a fraction") << "UPDATE projects SET created_at = 1.5";
    }
    void projectRowOfTheWrongShapeFailsTheListing()
    {
        QFETCH(QString, change);
        run(library().insertProject(project("1", 2000)));
        // The same row reads well before the change, so the exception below is due to the changed
        // value.
        QCOMPARE(run(library().getAllProjects()).size(), 1);
        exec(db(), change);
        QVERIFY_THROWS_EXCEPTION(RecordReadError, run(library().getAllProjects()));
    }

    // The columns that most rows repeat (adapters, model, aspect ratio, status, negative
    // prompt) are read for each row: a row that changes one, to another value, type or
    // none, reads as its own.
    void repeatedColumnsReadRowByRow()
    {
        const QString adapters = QStringLiteral(R"({"a":{"path":"p","weight":1}})");
        // Neighbouring rows differ in some of the repeated columns and agree in others, and the
        // last two agree in all, so a value carried over from the row before would show. The
        // numbers 16 and 12 go into TEXT columns, where SQLite stores them as text.
        const QVariantList rows[] = {
            {"1", "blurry", "16:9", "SDXL Base 1.0", "completed", "{}"},
            {"2", "blurry", "16:9", "SDXL Base 1.0", "completed", adapters},
            {"3", QVariant(), 16, "Stable Diffusion XL", "failed", QVariant()},
            {"4", 12, "1:1", "Stable Diffusion XL", "done", adapters},
            {"5", "12", "1:1", "M", "generating", ""},
            {"6", "12", "1:1", "M", "generating", ""},
        };
        for (int i = 0; i < 6; ++i) {
            const QVariantList &row = rows[i];
            // Written by SQL because the service takes typed items and could not store an unknown
            // status or a NULL negative prompt. The loop index serves as the time, so rows are
            // read back in this order.
            exec(db(),
                 "INSERT INTO generations (id, project_id, prompt, negative_prompt, aspect_ratio, model_name, "
                 "timestamp, status, active_loras) VALUES (?, 'p', 'x', ?, ?, ?, ?, ?, ?)",
                 {row[0], row[1], row[2], row[3], i, row[4], row[5]});
        }
        struct Read
        {
            QString negative, aspect, model;
            GenerationStatus status;
            // The number of adapters is enough to tell an empty set from a carried-over one.
            qsizetype adapters;
            bool operator==(const Read &) const = default;
        };
        // These are the values as shown: "Stable Diffusion XL" reads as "SDXL Base 1.0", the
        // unknown status "done" reads as failed, and a NULL negative prompt reads as an empty
        // string.
        const QList<Read> expected{
            {"blurry", "16:9", "SDXL Base 1.0", GenerationStatus::completed, 0},
            {"blurry", "16:9", "SDXL Base 1.0", GenerationStatus::completed, 1},
            {"", "16", "SDXL Base 1.0", GenerationStatus::failed, 0},
            {"12", "1:1", "SDXL Base 1.0", GenerationStatus::failed, 1},
            {"12", "1:1", "M", GenerationStatus::generating, 0},
            {"12", "1:1", "M", GenerationStatus::generating, 0},
        };
        QList<Read> read;
        for (const GenerationItem &item : run(library().getGenerationsForProject("p")))
            read.append({item.negativePrompt, item.aspectRatio, item.modelName, item.status, item.activeLoras.size()});
        QVERIFY(read == expected);
    }

    void duplicateGenerationIdFails()
    {
        run(library().insertGeneration(generation("7", "a")));
        try {
            // Unlike insertProject, this is a plain insert: a repeated id is an error carrying
            // SQLite's own message, and the first row stays.
            run(library().insertGeneration(generation("7", "a")));
            QFAIL("second insert should fail");
        } catch (const DatabaseError &error) {
            QVERIFY2(error.message().contains("UNIQUE constraint failed"), qPrintable(error.message()));
        }
        QCOMPARE(single(db(), "SELECT count(*) FROM generations").toInt(), 1);
    }

    void storedTextsThatNameNothingReadSafely_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QVariant>("loras");
        // The status travels as an int, so the enum itself need not be known to Qt's type system.
        QTest::addColumn<int>("expectedStatus");
        QTest::addColumn<int>("loraCount");
        QTest::newRow("completed, adapters")
            << "completed" << QVariant(R"({"a":{"path":"p","weight":1}})") << int(GenerationStatus::completed) << 1;
        // A status outside the known names reads as failed, so the item does not look like one
        // still running. Names are matched by case, as the next row shows.
        QTest::newRow("unknown status") << "done" << QVariant() << int(GenerationStatus::failed) << 0;
        QTest::newRow("status other case") << "Completed" << QVariant("{}") << int(GenerationStatus::failed) << 0;
        // Adapter text that cannot be used gives no adapters and leaves the rest of the row
        // readable: text that is not JSON, a list in place of an object, or an entry of the wrong
        // shape.
        QTest::newRow("adapters not JSON")
            << "generating" << QVariant("not json") << int(GenerationStatus::generating) << 0;
        QTest::newRow("adapters a list") << "failed" << QVariant("[1,2]") << int(GenerationStatus::failed) << 0;
        QTest::newRow("adapter not an object")
            << "completed" << QVariant(R"({"a":1})") << int(GenerationStatus::completed) << 0;
        QTest::newRow("adapter weight as text")
            << "completed" << QVariant(R"({"a":{"weight":"1"}})") << int(GenerationStatus::completed) << 0;
        QTest::newRow("empty adapters text") << "completed" << QVariant("") << int(GenerationStatus::completed) << 0;
    }
    void storedTextsThatNameNothingReadSafely()
    {
        QFETCH(QString, status);
        QFETCH(QVariant, loras);
        QFETCH(int, expectedStatus);
        QFETCH(int, loraCount);
        run(library().insertGeneration(generation("1", "p")));
        // The row is first written properly and then changed by SQL, so just these two columns are
        // out of the ordinary.
        exec(db(), "UPDATE generations SET status = ?, active_loras = ?", {status, loras});
        const auto items = run(library().getGenerationsForProject("p"));
        QCOMPARE(int(items[0].status), expectedStatus);
        QCOMPARE(items[0].activeLoras.size(), loraCount);
    }

    void rowWithoutTextIdFailsTheRead()
    {
        run(library().insertGeneration(generation("1", "p")));
        // A TEXT column keeps a blob as it is. The project id is untouched, so the row is still
        // selected and its id makes the whole read throw. Bad status or adapters are tolerated,
        // but an item cannot do without its id.
        exec(db(), "UPDATE generations SET id = X'0102'");
        QVERIFY_THROWS_EXCEPTION(RecordReadError, run(library().getGenerationsForProject("p")));
    }

    void absentColumnsReadAsDefaults()
    {
        exec(db(), "INSERT INTO generations (id, project_id, prompt, aspect_ratio, model_name, timestamp, status) "
                   "VALUES ('1', 'p', 'x', '1:1', 'M', 0, 'completed')");
        // The optional columns are NULL here: the number, error and path fields come back unset
        // and the negative prompt as an empty string. Time 0 is a real time, the start of the
        // epoch, and not an absent one.
        const GenerationItem item = run(library().getGenerationsForProject("p")).first();
        QCOMPARE(item.negativePrompt, QString());
        QVERIFY(!item.seed && !item.inferenceTimeMs && !item.errorMessage && !item.imagePath);
        QVERIFY(item.activeLoras.isEmpty());
        QCOMPARE(item.timestamp.toMSecsSinceEpoch(), 0);
    }

    void modelNameRule_data()
    {
        // Two rules meet in these columns. Certain old names are rewritten in the file when a
        // library is opened; names that merely contain a marker are replaced when read and stay as
        // they are in the file.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("inFileAfterReopen");
        QTest::newRow("legacy research") << "SDXL 0.9 (Research)"
                                         << "SDXL Base 1.0"
                                         << "SDXL Base 1.0";
        QTest::newRow("legacy live") << "SDXL 1.0 (Live RTX 3090)"
                                     << "RealVisXL V4.0"
                                     << "RealVisXL V4.0";
        QTest::newRow("legacy xl") << "Stable Diffusion XL"
                                   << "SDXL Base 1.0"
                                   << "SDXL Base 1.0";
        // The read shows "RealVisXL V4.0", while the stored name keeps its own text even after a
        // reopening, because only exact legacy names are rewritten.
        QTest::newRow("contains RTX 3090") << "Turbo (RTX 3090 pool)"
                                           << "RealVisXL V4.0"
                                           << "Turbo (RTX 3090 pool)";
        QTest::newRow("contains Vast") << "Vast SDXL"
                                       << "RealVisXL V4.0"
                                       << "Vast SDXL";
        // The marker is matched by case, so "vast" is not "Vast" and the name passes through
        // unchanged.
        QTest::newRow("lower-case vast stays") << "vast sdxl"
                                               << "vast sdxl"
                                               << "vast sdxl";
        QTest::newRow("current name") << "FLUX.1 Kontext [dev]"
                                      << "FLUX.1 Kontext [dev]"
                                      << "FLUX.1 Kontext [dev]";
    }
    void modelNameRule()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        QFETCH(QString, inFileAfterReopen);
        GenerationItem item = generation("1", "p");
        item.modelName = stored;
        run(library().insertGeneration(item));
        QCOMPARE(run(library().getGenerationsForProject("p")).first().modelName, shown);
        // Inserting stores the name as given; the replacement seen one line above happens in the
        // read.
        QCOMPARE(single(db(), "SELECT model_name FROM generations").toString(), stored);

        // Opening again runs init() on the existing file, which is when legacy names are
        // rewritten. What the read shows must be the same before and after.
        m_fixture.reopen();
        QCOMPARE(single(db(), "SELECT model_name FROM generations").toString(), inFileAfterReopen);
        QCOMPARE(run(library().getGenerationsForProject("p")).first().modelName, shown);
    }

    void initTwiceDoesNothing()
    {
        run(library().setSetting("k", "v"));
        const QSqlDatabase before = db();
        run(library().init());
        // The same connection name and the setting still there show that the second init() neither
        // opened another connection nor started the library anew.
        QCOMPARE(db().connectionName(), before.connectionName());
        QCOMPARE(run(library().getSetting("k")), std::optional<QString>("v"));
    }
};

// Uses a QCoreApplication, whose event loop drives the timers and tasks above without a display.
QTEST_GUILESS_MAIN(TestDatabaseService)
#include "tst_database_service.moc"
