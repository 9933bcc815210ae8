// The workspace's feed reads its project a page at a time: the newest page when it opens,
// the older ones when asked, each row once and in the feed's order, also when a generation
// is added or the feed is read again while older pages are unread, and when the press of
// Generate comes while the newest page is still on its way.
#include <QtTest>

#include "fixtures/held_route.h"
#include "fixtures/workspace_fixture.h"
#include "services/library/database_service.h"
#include "support/turn_by_turn.h"

namespace {
constexpr int kPage = 4;

// A project of `count` failed generations a second apart, oldest first; their ids.
QStringList storeProject(WorkspaceFixture &f, const QString &projectId, int count)
{
    ProjectItem project;
    project.id = projectId;
    project.title = QStringLiteral("Pages");
    project.createdAt = project.updatedAt = QDateTime::currentDateTime();
    AwaitTask::run(f.database->insertProject(project));
    QStringList ids;
    const QDateTime start = QDateTime::currentDateTime().addSecs(-10000);
    for (int i = 0; i < count; ++i) {
        GenerationItem item;
        item.id = QString::number(1700000000000LL + projectId.toLongLong() * 1000 + i);
        item.projectId = projectId;
        item.prompt = QStringLiteral("row %1").arg(i);
        item.modelName = QStringLiteral("SDXL Base 1.0");
        item.status = GenerationStatus::failed;
        item.timestamp = start.addSecs(i);
        AwaitTask::run(f.database->insertGeneration(item));
        ids << item.id;
    }
    return ids;
}

QStringList feedIds(const HomeController &controller)
{
    QStringList ids;
    for (const auto &item : controller.generationItems())
        ids << item->id;
    return ids;
}

void usePages(HomeController &controller)
{
    HomeController::Options options = controller.options();
    options.feedPageRows = kPage;
    controller.setOptions(options);
}

void open(HomeController &controller, const QString &projectId)
{
    AwaitTask::run(controller._refreshProjects(projectId));
    AwaitTask::run(controller._loadGenerations());
}

// Reads older pages until none is left; how many reads it took.
int readAllOlder(HomeController &controller)
{
    int reads = 0;
    while (controller.canLoadOlderGenerations() && reads < 100) {
        const qsizetype before = controller.generationItems().size();
        AwaitTask::run(controller._loadOlderGenerations());
        const qsizetype added = controller.generationItems().size() - before;
        if (added < 1 || added > kPage)
            return -1;
        ++reads;
    }
    return reads;
}
} // namespace

class TestHomeFeedPages : public QObject
{
    Q_OBJECT
private slots:
    // Opening holds the newest page; each older read puts the page before it in front,
    // until the feed holds every row in order.
    void newestFirstThenOlderPages_data()
    {
        QTest::addColumn<int>("rows");
        QTest::newRow("no rows") << 0;
        QTest::newRow("one row") << 1;
        QTest::newRow("exactly one page") << kPage;
        QTest::newRow("one page and one") << kPage + 1;
        QTest::newRow("many pages") << 3 * kPage + 2;
    }

    void newestFirstThenOlderPages()
    {
        QFETCH(int, rows);
        WorkspaceFixture f;
        const QStringList all = storeProject(f, QStringLiteral("41"), rows);
        usePages(*f.controller);
        open(*f.controller, QStringLiteral("41"));
        QCOMPARE(feedIds(*f.controller), all.mid(std::max(0, rows - kPage)));
        QCOMPARE(f.controller->hasOlderGenerations(), rows > kPage);
        QCOMPARE(f.controller->canLoadOlderGenerations(), rows > kPage);

        QSignalSpy changed(f.controller.get(), &HomeController::generationsChanged);
        QSignalSpy toBottom(f.controller.get(), &HomeController::scrollToBottomRequested);
        const int reads = readAllOlder(*f.controller);
        QCOMPARE(reads, rows > kPage ? (rows - 1) / kPage : 0);
        QCOMPARE(changed.count(), reads);
        QCOMPARE(toBottom.count(), 0); // the feed keeps its place
        QCOMPARE(feedIds(*f.controller), all);
        QVERIFY(!f.controller->hasOlderGenerations());
        // Nothing left: a further read changes nothing.
        AwaitTask::run(f.controller->_loadOlderGenerations());
        QCOMPARE(feedIds(*f.controller), all);
        QCOMPARE(changed.count(), reads);
    }

    // A generation made while older pages are unread joins the end of the feed; reading
    // it again keeps the older page read before, and the pages still unread come as ever.
    void generationAddedWhileOlderPagesAreUnread()
    {
        WorkspaceFixture f;
        const QStringList all = storeProject(f, QStringLiteral("42"), 3 * kPage);
        usePages(*f.controller);
        f.loaded();
        QCOMPARE(f.controller->currentProject()->id, QStringLiteral("42"));
        QVERIFY(f.knowModels());
        AwaitTask::run(f.controller->_loadOlderGenerations());
        QCOMPARE(feedIds(*f.controller), all.mid(kPage));

        AwaitTask::run(f.controller->_handlePromptSubmit(WorkspaceFixture::submission("SDXL Base 1.0")));
        const QStringList shown = feedIds(*f.controller);
        QCOMPARE(shown.size(), 2 * kPage + 1);
        QCOMPARE(shown.mid(0, 2 * kPage), all.mid(kPage));
        const QString added = shown.last();
        QVERIFY(!all.contains(added));
        QCOMPARE(f.controller->generationItems().last()->status, GenerationStatus::completed);
        QVERIFY(f.controller->hasOlderGenerations());

        QCOMPARE(readAllOlder(*f.controller), 1);
        QCOMPARE(feedIds(*f.controller), all + QStringList{added});
    }

    // An older page that lands after another read of the feed began is dropped: the feed
    // is that read's, and older pages can be asked for again from it.
    void aReadOfTheFeedBegunMeanwhileWins()
    {
        WorkspaceFixture f;
        const QStringList first = storeProject(f, QStringLiteral("43"), 3 * kPage);
        const QStringList second = storeProject(f, QStringLiteral("44"), 2 * kPage);
        usePages(*f.controller);
        open(*f.controller, QStringLiteral("43"));
        // Each read gives the loop a turn after every row, so the page is still on its way.
        f.database->readSlice = std::chrono::nanoseconds(0);
        auto older = f.controller->_loadOlderGenerations();
        QVERIFY(!f.controller->canLoadOlderGenerations()); // one at a time
        open(*f.controller, QStringLiteral("44"));
        AwaitTask::run(std::move(older));
        QCOMPARE(feedIds(*f.controller), second.mid(kPage));
        QCOMPARE(readAllOlder(*f.controller), 1);
        QCOMPARE(feedIds(*f.controller), second);
    }

    // A press of Generate while the project's newest page is still being read (at start-up,
    // or just chosen from an empty project): the project, which holds pictures the feed has
    // not read yet, keeps its title, and the generating record stays at the end of the feed
    // when the page lands, while its answer is still awaited.
    void pressWhileTheNewestPageIsRead_data()
    {
        QTest::addColumn<bool>("atStart");
        QTest::newRow("the first project, read at start-up") << true;
        QTest::newRow("chosen from an empty project") << false;
    }

    void pressWhileTheNewestPageIsRead()
    {
        QFETCH(bool, atStart);
        WorkspaceFixture f;
        usePages(*f.controller);
        if (!atStart)
            f.loaded(); // its first, empty project
        const QStringList rows = storeProject(f, QStringLiteral("45"), 3 * kPage);
        QVERIFY(f.knowModels());
        HeldRoute held;
        held.install(f.engine, "/generate");

        // Each read gives the loop a turn after every row, so the page is still on its way.
        f.database->readSlice = std::chrono::nanoseconds(0);
        auto opening = atStart ? f.controller->_loadInitialData()
                               : f.controller->_handleSelectProject(QStringLiteral("45"));
        // The projects are read in slices too: a turn at a time until the project is chosen,
        // long before the page's hundred rows are in.
        const auto chosen = [&] {
            return f.controller->currentProject() && f.controller->currentProject()->id == QLatin1String("45");
        };
        QVERIFY(TurnByTurn::until(chosen));
        QCOMPARE(f.controller->currentProject()->id, QStringLiteral("45"));
        QVERIFY(!feedIds(*f.controller).contains(rows.last())); // not read yet
        auto press = f.controller->_handlePromptSubmit(WorkspaceFixture::submission("SDXL Base 1.0"));
        AwaitTask::run(std::move(opening));

        QCOMPARE(f.controller->currentProject()->title, QStringLiteral("Pages"));
        QCOMPARE(f.controller->projectItems().first().title, QStringLiteral("Pages"));
        const QStringList shown = feedIds(*f.controller);
        QCOMPARE(shown.size(), kPage + 1);
        QCOMPARE(shown.mid(0, kPage), rows.mid(2 * kPage));
        QVERIFY(!rows.contains(shown.last()));
        QCOMPARE(f.controller->generationItems().last()->status, GenerationStatus::generating);

        // Its answer then completes the one record; the press made one request.
        QVERIFY(held.waitFor(1));
        held.answer(QJsonObject{
            {"image_base64", QString::fromLatin1(QByteArray("\xff\xd8\xff\xe0 picture").toBase64())}, {"seed", 7}});
        AwaitTask::run(std::move(press));
        QCOMPARE(feedIds(*f.controller), rows.mid(2 * kPage) + QStringList{shown.last()});
        QCOMPARE(f.controller->generationItems().last()->status, GenerationStatus::completed);
        QCOMPARE(f.stored(QStringLiteral("45")).size(), 3 * kPage + 1);
    }
};

QTEST_MAIN(TestHomeFeedPages)
#include "tst_home_feed_pages.moc"
