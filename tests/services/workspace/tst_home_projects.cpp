// The workspace controller's project operations against a real library: new projects of
// each kind and from templates, select, rename, pin, delete, the tab changes around them
// and database failures that end an operation.
#include <QtTest>

#include <QSqlQuery>

#include "fixtures/library_fixture.h"
#include "fixtures/library_holders.h"
#include "fixtures/workspace_fixture.h"

using Kind = HomeController::ProjectKind;
using namespace std::chrono_literals;
Q_DECLARE_METATYPE(HomeController::ProjectKind)
Q_DECLARE_METATYPE(SidebarTab)

namespace {
// Stores projects updated one minute apart, the first one the most recent.
QList<ProjectItem> storeProjects(WorkspaceFixture &f, const QStringList &titles)
{
    QList<ProjectItem> projects;
    const QDateTime base = QDateTime::currentDateTime().addSecs(-3600);
    for (int i = 0; i < titles.size(); ++i) {
        ProjectItem project;
        project.id = QString::number(1700000000000 + i);
        project.title = titles.at(i);
        project.createdAt = project.updatedAt = base.addSecs(-60 * i);
        AwaitTask::run(f.database->insertProject(project));
        projects.append(project);
    }
    return projects;
}

void storeGeneration(WorkspaceFixture &f, const QString &projectId, const QString &id)
{
    storeFailedGeneration(*f.database, projectId, id);
    // Storing touches the project: put its order back, so that ties cannot decide it.
    QSqlQuery query(f.database->db());
    query.prepare(QStringLiteral("UPDATE projects SET updated_at = created_at WHERE id = ?"));
    query.addBindValue(projectId);
    QVERIFY(query.exec());
}

QStringList titles(const QList<ProjectItem> &projects)
{
    QStringList out;
    for (const ProjectItem &project : projects)
        out.append(project.title);
    return out;
}
} // namespace

class TestHomeProjects : public QObject
{
    Q_OBJECT

private slots:
    void newProjectOfEachKind_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<SidebarTab>("tab");
        QTest::addColumn<bool>("dismissed");
        QTest::newRow("creation") << Kind::creation << "New Creation 4" << SidebarTab::image << false;
        QTest::newRow("image") << Kind::image << "Image Project 4" << SidebarTab::image << false;
        QTest::newRow("video") << Kind::video << "Video Project 4" << SidebarTab::video << false;
        QTest::newRow("voice") << Kind::voice << "Voice Project 4" << SidebarTab::voice << false;
        QTest::newRow("enhancement") << Kind::enhancement << "Enhancement 4" << SidebarTab::enhancer << true;
    }

    // With three projects the new one is number four; it is stored, listed first, current,
    // with an empty feed, and the tab and templatesDismissed follow its kind.
    void newProjectOfEachKind()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, title);
        QFETCH(SidebarTab, tab);
        QFETCH(bool, dismissed);
        WorkspaceFixture f;
        const QList<ProjectItem> old = storeProjects(f, {"Alpha", "Beta", "Gamma"});
        storeGeneration(f, old.first().id, QStringLiteral("1700000000500"));
        HomeController &c = f.loaded();
        QCOMPARE(c.generationItems().size(), 1);
        c.setTemplatesDismissed(!dismissed);
        const std::optional<ProjectItem> made = AwaitTask::run(c._handleCreateNewProject(kind));
        QVERIFY(made);
        QCOMPARE(made->title, title);
        QVERIFY(!made->isPinned);
        QCOMPARE(c.projectItems().size(), 4);
        QCOMPARE(c.projectItems().first().id, made->id);
        QCOMPARE(c.currentProject()->id, made->id);
        QVERIFY(c.generationItems().isEmpty());
        QCOMPARE(c.selectedTab(), tab);
        QCOMPARE(c.templatesDismissed(), dismissed);
        QCOMPARE(titles(AwaitTask::run(f.database->getAllProjects())).first(), title);
        for (const ProjectItem &project : old)
            QVERIFY(made->id != project.id);
    }

    // The create step alone leaves the tab to the caller (the screen drives the composer
    // in between); then the kind's state.
    void createStepLeavesTabToTheCaller()
    {
        WorkspaceFixture f;
        HomeController &c = f.loaded();
        QSignalSpy tabs(&c, &HomeController::selectedTabChanged);
        const auto made = AwaitTask::run(c._createProject(Kind::video));
        QVERIFY(made);
        QCOMPARE(made->title, QStringLiteral("Video Project 2")); // after the first project
        QCOMPARE(c.selectedTab(), SidebarTab::history);
        QCOMPARE(tabs.count(), 0);
        c._enterNewProject(Kind::video);
        QCOMPARE(c.selectedTab(), SidebarTab::video);
    }

    // Titles are not made unique; ids are never reused, also within one millisecond.
    void titlesRepeatIdsDoNot()
    {
        WorkspaceFixture f;
        storeProjects(f, {"Alpha", "Beta", "Gamma"});
        HomeController &c = f.loaded();
        const auto fourth = AwaitTask::run(c._handleCreateNewProject(Kind::image));
        QCOMPARE(fourth->title, QStringLiteral("Image Project 4"));
        const ProjectItem alpha = c.projectItems().at(1);
        QCOMPARE(alpha.title, QStringLiteral("Alpha"));
        QVERIFY(AwaitTask::run(c._handleDelete(alpha)));
        const auto again = AwaitTask::run(c._handleCreateNewProject(Kind::image));
        const auto third = AwaitTask::run(c._handleCreateNewProject(Kind::image));
        QCOMPARE(again->title, QStringLiteral("Image Project 4"));
        QCOMPARE(third->title, QStringLiteral("Image Project 5"));
        QSet<QString> ids;
        for (const ProjectItem &project : AwaitTask::run(f.database->getAllProjects()))
            ids.insert(project.id);
        QCOMPARE(ids.size(), 5);
        QVERIFY(!ids.contains(alpha.id));
    }

    void projectFromTemplate_data()
    {
        QTest::addColumn<SidebarTab>("tab");
        QTest::newRow("image template") << SidebarTab::image;
        QTest::newRow("video template") << SidebarTab::video;
    }

    // Titled after the template; its tab shows with templates dismissed.
    void projectFromTemplate()
    {
        QFETCH(SidebarTab, tab);
        WorkspaceFixture f;
        storeProjects(f, {"Alpha"});
        HomeController &c = f.loaded();
        const QString title = QStringLiteral("Neon <b>Portrait</b>");
        const auto made = AwaitTask::run(c._createTemplateProject(title));
        QVERIFY(made);
        c._enterTemplateProject(tab);
        QCOMPARE(c.currentProject()->title, title);
        QCOMPARE(c.projectItems().first().title, title);
        QCOMPARE(c.selectedTab(), tab);
        QVERIFY(c.templatesDismissed());
        QVERIFY(!c._shouldShowImageTemplates() && !c._shouldShowVideoTemplates());
    }

    // Selecting loads that project's feed, keeps the tab and clears templatesDismissed.
    void selectLoadsTheFeed()
    {
        WorkspaceFixture f;
        const QList<ProjectItem> projects = storeProjects(f, {"Alpha", "Beta"});
        storeGeneration(f, projects.at(1).id, QStringLiteral("1700000000900"));
        HomeController &c = f.loaded();
        QCOMPARE(c.currentProject()->id, projects.at(0).id);
        QVERIFY(c.generationItems().isEmpty());
        c.setSelectedTab(SidebarTab::video);
        c.setTemplatesDismissed(true);
        AwaitTask::run(c._handleSelectProject(projects.at(1).id));
        QCOMPARE(c.currentProject()->id, projects.at(1).id);
        QCOMPARE(c.generationItems().size(), 1);
        QCOMPARE(c.generationItems().first()->id, QStringLiteral("1700000000900"));
        QCOMPARE(c.selectedTab(), SidebarTab::video);
        QVERIFY(!c.templatesDismissed());
    }

    void renameAndPinMoveToTheTop_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("rename") << "rename";
        QTest::newRow("pin") << "pin";
        QTest::newRow("unpin") << "unpin";
    }

    // The changed project (not the current one) moves to the top; the current project
    // stays selected, matched by id after the reload.
    void renameAndPinMoveToTheTop()
    {
        QFETCH(QString, operation);
        WorkspaceFixture f;
        QList<ProjectItem> projects = storeProjects(f, {"Alpha", "Beta", "Gamma"});
        HomeController &c = f.loaded();
        if (operation == QLatin1String("unpin")) {
            // Pinned once, long ago.
            QSqlQuery query(f.database->db());
            QVERIFY(
                query.exec(QStringLiteral("UPDATE projects SET is_pinned = 1 WHERE id = '%1'").arg(projects.at(2).id)));
            AwaitTask::run(c._refreshProjects());
            QVERIFY(c.projectItems().at(2).isPinned);
        }
        const ProjectItem current = c.projectItems().at(0);
        const ProjectItem target = c.projectItems().at(2);
        QSignalSpy changed(&c, &HomeController::projectsChanged);
        if (operation == QLatin1String("rename"))
            AwaitTask::run(c._handleRename(target.id, QStringLiteral("Renamed")));
        else
            AwaitTask::run(c._handleTogglePin(target));
        QVERIFY(changed.count() >= 1);
        QCOMPARE(c.projectItems().first().id, target.id);
        QCOMPARE(c.currentProject()->id, current.id);
        const ProjectItem moved = c.projectItems().first();
        if (operation == QLatin1String("rename")) {
            QCOMPARE(moved.title, QStringLiteral("Renamed"));
            QCOMPARE(moved.isPinned, false);
        } else {
            QCOMPARE(moved.isPinned, operation == QLatin1String("pin"));
            QCOMPARE(moved.title, target.title);
        }
        QVERIFY(moved.updatedAt > target.updatedAt);
    }

    void generationMovesItsProjectToTheTop_data()
    {
        QTest::addColumn<bool>("holdsPictures");
        QTest::addColumn<QString>("title");
        QTest::newRow("a project of pictures keeps its title") << true << "Gamma";
        QTest::newRow("an empty project takes the prompt's") << false << "A red fox";
    }

    // A generation in an older project moves it to the top of the list, as the library
    // then lists the projects (the project's row alone is read again), at the press and
    // again when the answer is stored; it stays current.
    void generationMovesItsProjectToTheTop()
    {
        QFETCH(bool, holdsPictures);
        QFETCH(QString, title);
        WorkspaceFixture f;
        const QList<ProjectItem> projects = storeProjects(f, {"Alpha", "Beta", "Gamma", "Delta"});
        if (holdsPictures)
            storeGeneration(f, projects.at(2).id, QStringLiteral("1690000000000"));
        HomeController &c = f.loaded();
        AwaitTask::run(c._checkHealth());
        QVERIFY(WorkspaceFixture::waitUntil([&] { return !c.availableModels().isEmpty(); }));
        AwaitTask::run(c._handleSelectProject(projects.at(2).id));

        QSignalSpy finished(&c, &HomeController::generationFinished);
        auto press = c._handlePromptSubmit(WorkspaceFixture::submission("SDXL Base 1.0"));
        QCOMPARE(titles(c.projectItems()), titles(AwaitTask::run(f.database->getAllProjects())));
        QCOMPARE(titles(c.projectItems()), (QStringList{title, "Alpha", "Beta", "Delta"}));
        AwaitTask::run(std::move(press));
        QCOMPARE(finished.count(), 1);
        const QList<ProjectItem> listed = AwaitTask::run(f.database->getAllProjects());
        QCOMPARE(titles(c.projectItems()), titles(listed));
        QCOMPARE(c.projectItems().first().updatedAt, listed.first().updatedAt);
        QCOMPARE(c.currentProject()->id, projects.at(2).id);
        QCOMPARE(c.currentProject()->title, title);
        QCOMPARE(c.currentProject()->updatedAt, listed.first().updatedAt);
    }

    // Renaming the current project keeps it current with its new title.
    void renameCurrentKeepsItSelected()
    {
        WorkspaceFixture f;
        const QList<ProjectItem> projects = storeProjects(f, {"Alpha", "Beta"});
        storeGeneration(f, projects.at(0).id, QStringLiteral("1700000000700"));
        HomeController &c = f.loaded();
        AwaitTask::run(c._handleRename(projects.at(0).id, QStringLiteral("Harbour")));
        QCOMPARE(c.currentProject()->id, projects.at(0).id);
        QCOMPARE(c.currentProject()->title, QStringLiteral("Harbour"));
        QCOMPARE(c.generationItems().size(), 1);
    }

    void deleteProject_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<int>("deleteIndex");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<QString>("currentAfter");
        QTest::addColumn<int>("feedAfter");
        // Alpha is current and has one generation; Beta has two.
        QTest::newRow("not current keeps current and feed")
            << QStringList{"Alpha", "Beta", "Gamma"} << 2 << QStringList{"Alpha", "Beta"} << "Alpha" << 1;
        QTest::newRow("current moves to the most recent")
            << QStringList{"Alpha", "Beta", "Gamma"} << 0 << QStringList{"Beta", "Gamma"} << "Beta" << 2;
        QTest::newRow("last leaves Untitled Project 1")
            << QStringList{"Alpha"} << 0 << QStringList{"Untitled Project 1"} << "Untitled Project 1" << 0;
    }

    void deleteProject()
    {
        QFETCH(QStringList, stored);
        QFETCH(int, deleteIndex);
        QFETCH(QStringList, left);
        QFETCH(QString, currentAfter);
        QFETCH(int, feedAfter);
        WorkspaceFixture f;
        const QList<ProjectItem> projects = storeProjects(f, stored);
        storeGeneration(f, projects.at(0).id, QStringLiteral("1700000001000"));
        if (projects.size() > 1) {
            storeGeneration(f, projects.at(1).id, QStringLiteral("1700000001001"));
            storeGeneration(f, projects.at(1).id, QStringLiteral("1700000001002"));
        }
        HomeController &c = f.loaded();
        QCOMPARE(c.currentProject()->title, QStringLiteral("Alpha"));
        QVERIFY(AwaitTask::run(c._handleDelete(projects.at(deleteIndex))));
        QCOMPARE(titles(c.projectItems()), left);
        QCOMPARE(titles(AwaitTask::run(f.database->getAllProjects())), left);
        QCOMPARE(c.currentProject()->title, currentAfter);
        QCOMPARE(c.generationItems().size(), feedAfter);
        QVERIFY(f.stored(projects.at(deleteIndex).id).isEmpty());
        if (left == QStringList{HomeController::untitledProjectTitle})
            QVERIFY(c.currentProject()->id != projects.at(0).id);
    }

    // The project leaves the list at the press, while its delete waits for a library
    // another program holds; a second press meanwhile does nothing. Once the library is
    // free the delete runs once; past the library's bound, or when a file of the project
    // cannot be removed, it fails and the project is listed again, with its generations.
    void deleteThatWaitsOrFails_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("held, let go in time") << "released";
        QTest::newRow("held past the bound") << "held";
        QTest::newRow("a file that cannot be removed") << "file";
    }

    void deleteThatWaitsOrFails()
    {
        QFETCH(QString, how);
        WorkspaceFixture f;
        const QList<ProjectItem> projects = storeProjects(f, {"Alpha", "Beta"});
        storeGeneration(f, projects.at(1).id, QStringLiteral("1700000001001"));
        HomeController &c = f.loaded();
        SqliteHolder holder;
        if (how == "file") {
            // A folder of files where the generation's picture would be.
            const QDir folder(f.database->mediaFolder());
            QVERIFY(folder.mkpath(QStringLiteral("1700000001001.png/kept")));
            QSqlQuery query(f.database->db());
            query.prepare(QStringLiteral("UPDATE generations SET image_path = ? WHERE id = '1700000001001'"));
            query.addBindValue(folder.filePath(QStringLiteral("1700000001001.png")));
            QVERIFY(query.exec());
        } else {
            if (!holder.hold(f.database->databasePath()))
                QSKIP("the sqlite3 program is not installed");
            f.database->setOptions({.busyBound = how == "released" ? 10s : 300ms, .busyRetry = 20ms});
        }
        // What the list shows at the press: a delete that fails at once (its worker done
        // before the loop awaits it, on a loaded machine) lists the project again before
        // the press returns.
        QList<QStringList> listed;
        const auto watching = connect(&c, &HomeController::projectsChanged, &c,
                                      [&] { listed << titles(c.projectItems()); });
        auto first = c._handleDelete(projects.at(1));
        disconnect(watching);
        QVERIFY(!listed.isEmpty());
        QCOMPARE(listed.first(), (QStringList{"Alpha"}));
        if (how != "file")
            QVERIFY(!first.isReady());
        if (!first.isReady())
            QVERIFY(!AwaitTask::run(c._handleDelete(projects.at(1))));
        if (how == "released") {
            holder.release();
            QVERIFY(AwaitTask::run(std::move(first)));
            QCOMPARE(titles(c.projectItems()), (QStringList{"Alpha"}));
            QVERIFY(f.stored(projects.at(1).id).isEmpty());
        } else {
            if (how == "held")
                QVERIFY_THROWS_EXCEPTION(DatabaseBusyError, AwaitTask::run(std::move(first)));
            else
                QVERIFY_THROWS_EXCEPTION(DatabaseError, AwaitTask::run(std::move(first)));
            holder.release();
            QCOMPARE(titles(c.projectItems()), (QStringList{"Alpha", "Beta"}));
            QCOMPARE(f.stored(projects.at(1).id).size(), 1);
        }
        QCOMPARE(titles(AwaitTask::run(f.database->getAllProjects())), titles(c.projectItems()));
        QCOMPARE(c.currentProject()->title, QStringLiteral("Alpha"));
    }

    void tabChanges_data()
    {
        QTest::addColumn<SidebarTab>("tab");
        QTest::addColumn<bool>("cloud");
        QTest::newRow("history") << SidebarTab::history << false;
        QTest::newRow("voice") << SidebarTab::voice << false;
        QTest::newRow("video") << SidebarTab::video << false;
        QTest::newRow("image") << SidebarTab::image << false;
        QTest::newRow("enhancer") << SidebarTab::enhancer << false;
        QTest::newRow("library") << SidebarTab::library << false;
        QTest::newRow("cloud") << SidebarTab::cloud << true;
    }

    // Another tab than cloud clears templatesDismissed; cloud keeps it and makes the
    // mode cloud without moving the engine address or storing anything.
    void tabChanges()
    {
        QFETCH(SidebarTab, tab);
        QFETCH(bool, cloud);
        WorkspaceFixture f;
        HomeController &c = f.loaded();
        c.setTemplatesDismissed(true);
        const QString address = f.address->baseUrl();
        c._handleTabChanged(tab);
        QCOMPARE(c.selectedTab(), tab);
        QCOMPARE(c.templatesDismissed(), cloud);
        QCOMPARE(c.executionMode(), cloud ? StudioExecutionMode::cloud : StudioExecutionMode::local);
        QCOMPARE(f.address->baseUrl(), address);
        QVERIFY(!AwaitTask::run(f.database->getSetting(HomeController::executionModeSetting)));
    }

    // The side panel's cloud entry is the same as its cloud tab.
    void openCloudKeepsTemplatesDismissed()
    {
        WorkspaceFixture f;
        HomeController &c = f.loaded();
        c.setTemplatesDismissed(true);
        c._handleOpenCloud();
        QCOMPARE(c.selectedTab(), SidebarTab::cloud);
        QCOMPARE(c.executionMode(), StudioExecutionMode::cloud);
        QVERIFY(c.templatesDismissed());
    }

    // Ready (or "Return to Studio" without a rented instance): cloud forced and stored,
    // the image tab; without a gateway the address stays the local one.
    void cloudReadyForcesCloudAndShowsImage()
    {
        WorkspaceFixture f;
        HomeController &c = f.loaded();
        c._handleOpenCloud();
        c.setTemplatesDismissed(true);
        QSignalSpy refresh(&c, &HomeController::composerModelsRefreshRequested);
        c._handleCloudReady();
        QCOMPARE(c.selectedTab(), SidebarTab::image);
        QCOMPARE(c.executionMode(), StudioExecutionMode::cloud);
        QVERIFY(c.templatesDismissed());
        QCOMPARE(refresh.count(), 1); // forced although the mode was cloud already
        QCOMPARE(f.address->baseUrl(), f.engineUrl());
        QVERIFY(WorkspaceFixture::waitUntil([&] {
            return AwaitTask::run(f.database->getSetting(HomeController::executionModeSetting))
                   == std::optional<QString>(QStringLiteral("cloud"));
        }));
    }

    void galleriesDue_data()
    {
        QTest::addColumn<SidebarTab>("tab");
        QTest::addColumn<bool>("feed");
        QTest::addColumn<bool>("dismissed");
        QTest::addColumn<bool>("image");
        QTest::addColumn<bool>("video");
        QTest::newRow("image, empty") << SidebarTab::image << false << false << true << false;
        QTest::newRow("video, empty") << SidebarTab::video << false << false << false << true;
        QTest::newRow("image, dismissed") << SidebarTab::image << false << true << false << false;
        QTest::newRow("video, dismissed") << SidebarTab::video << false << true << false << false;
        QTest::newRow("image, feed") << SidebarTab::image << true << false << false << false;
        QTest::newRow("video, feed") << SidebarTab::video << true << false << false << false;
        QTest::newRow("history, empty") << SidebarTab::history << false << false << false << false;
        QTest::newRow("enhancer, empty") << SidebarTab::enhancer << false << false << false << false;
    }

    void galleriesDue()
    {
        QFETCH(SidebarTab, tab);
        QFETCH(bool, feed);
        QFETCH(bool, dismissed);
        QFETCH(bool, image);
        QFETCH(bool, video);
        WorkspaceFixture f;
        const QList<ProjectItem> projects = storeProjects(f, {"Alpha"});
        if (feed)
            storeGeneration(f, projects.first().id, QStringLiteral("1700000002000"));
        HomeController &c = f.loaded();
        c.setSelectedTab(tab);
        c.setTemplatesDismissed(dismissed);
        QCOMPARE(c._shouldShowImageTemplates(), image);
        QCOMPARE(c._shouldShowVideoTemplates(), video);
    }

    void databaseErrorEndsTheOperation_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("new project") << "new";
        QTest::newRow("template project") << "template";
        QTest::newRow("rename") << "rename";
        QTest::newRow("pin") << "pin";
        QTest::newRow("delete") << "delete";
    }

    // The error reaches the caller; the controller keeps what the last refresh loaded
    // and no tab changes.
    void databaseErrorEndsTheOperation()
    {
        QFETCH(QString, operation);
        WorkspaceFixture f;
        storeProjects(f, {"Alpha", "Beta"});
        HomeController &c = f.loaded();
        QSqlQuery query(f.database->db());
        for (const char *event : {"INSERT", "UPDATE", "DELETE"}) {
            QVERIFY(query.exec(QStringLiteral("CREATE TRIGGER refuse_%1 BEFORE %1 ON projects "
                                              "BEGIN SELECT RAISE(ABORT, 'disk is full'); END")
                                   .arg(QLatin1String(event))));
        }
        QVERIFY(query.exec(QStringLiteral("CREATE TRIGGER refuse_generations BEFORE DELETE ON generations "
                                          "BEGIN SELECT RAISE(ABORT, 'disk is full'); END")));
        const QList<ProjectItem> before = c.projectItems();
        const ProjectItem current = *c.currentProject();
        const ProjectItem other = before.at(1);
        bool threw = false;
        try {
            if (operation == QLatin1String("new"))
                AwaitTask::run(c._handleCreateNewProject(Kind::video));
            else if (operation == QLatin1String("template"))
                AwaitTask::run(c._createTemplateProject(QStringLiteral("Noir")));
            else if (operation == QLatin1String("rename"))
                AwaitTask::run(c._handleRename(other.id, QStringLiteral("Renamed")));
            else if (operation == QLatin1String("pin"))
                AwaitTask::run(c._handleTogglePin(other));
            else
                AwaitTask::run(c._handleDelete(current));
        } catch (const std::exception &) {
            threw = true;
        }
        QVERIFY(threw);
        QCOMPARE(c.projectItems(), before);
        QCOMPARE(c.currentProject()->id, current.id);
        QCOMPARE(c.selectedTab(), SidebarTab::history);
    }

    // The workspace goes (signed out, the window closed) while a new project waits for the
    // library's list of projects, which a long history gives a slice at a time: nothing of
    // the gone workspace is read when the list comes, no project is made, and the next
    // opening lists the projects as they were.
    void closedWhileANewProjectWaitsForTheLibrary_data()
    {
        QTest::addColumn<bool>("byPress");
        QTest::newRow("new project") << false;
        QTest::newRow("press of Generate before the projects are read") << true;
    }
    void closedWhileANewProjectWaitsForTheLibrary()
    {
        QFETCH(bool, byPress);
        WorkspaceFixture f;
        storeProjects(f, {"Alpha", "Beta"});
        const QStringList before = titles(AwaitTask::run(f.database->getAllProjects()));
        // Not opened yet: no project is current, so the press makes one.
        QVERIFY(!f.controller->currentProject());
        // A turn of the loop after every row read.
        f.database->readSlice = std::chrono::nanoseconds(0);
        auto making = byPress ? f.controller->_handlePromptSubmit(WorkspaceFixture::submission("Offline Mock Mode"))
                              : [](QCoro::Task<std::optional<ProjectItem>> task) -> QCoro::Task<void> {
            co_await std::move(task);
        }(f.controller->_createProject(Kind::image));
        QVERIFY(!making.isReady());
        f.controller.reset();
        AwaitTask::run(std::move(making));

        f.newController();
        f.loaded();
        QCOMPARE(titles(f.controller->projectItems()), before);
        QCOMPARE(titles(AwaitTask::run(f.database->getAllProjects())), before);
    }

    // An operation whose controller went away ends without touching it.
    void goneControllerEndsQuietly()
    {
        WorkspaceFixture f;
        HomeController &c = f.loaded();
        c.dispose();
        const auto made = AwaitTask::run(c._handleCreateNewProject(Kind::image));
        QVERIFY(!made);
        QVERIFY(!AwaitTask::run(c._handleDelete(c.projectItems().first())));
        QCOMPARE(AwaitTask::run(f.database->getAllProjects()).size(), 1);
        QCOMPARE(c.selectedTab(), SidebarTab::history);
    }
};

QTEST_MAIN(TestHomeProjects)
#include "tst_home_projects.moc"
