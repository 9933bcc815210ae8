// The entry point: start-up steps in order, from the loop's next turn, the root view
// last, a clear message with exit code 1 when the library database cannot be opened, and
// work kept for after the first frame.
#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

#include <QCoro/QCoroSignal>

#include "app_entry.h"
#include "screens/root/velmora_app.h"
#include "services/common/app_support_directory.h"
#include "services/library/database_service.h"
#include "services/studio_services.h"
#include "theme/taverin_theme.h"
#include "support/await_task.h"
#include "support/temp_home.h"

class Gate : public QObject
{
    Q_OBJECT
signals:
    void opened();
};

// Notes the first paint of a window's widgets, and whether the root view was in it.
class FirstPaintWatch : public QObject
{
public:
    explicit FirstPaintWatch(QWidget *window) : m_window(window) { qApp->installEventFilter(this); }
    ~FirstPaintWatch() override { qApp->removeEventFilter(this); }
    bool painted = false;
    bool rootViewInIt = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!painted && event->type() == QEvent::Paint && watched->isWidgetType()
            && static_cast<QWidget *>(watched)->window() == m_window) {
            painted = true;
            rootViewInIt = m_window->findChild<VelmoraApp *>() != nullptr;
        }
        return false;
    }

private:
    QWidget *m_window;
};

class TestAppEntry : public QObject
{
    Q_OBJECT

private:
    static QMessageBox *failureBox()
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *box = qobject_cast<QMessageBox *>(w);
                box && box->objectName() == "StartupFailure" && box->isVisible())
                return box;
        }
        return nullptr;
    }

    // The process's own services (the default steps, the root views made here) keep their
    // files in this home: a home another test shares may hold its library open meanwhile.
    TempHome m_home;

private slots:
    void cleanup()
    {
        qApp->setQuitOnLastWindowClosed(true);
        // A row that failed before closing its message leaves it: the next row finds its own.
        while (QMessageBox *box = failureBox())
            delete box;
    }

    // The theme's colours take some 50 ms to work out: they are made on turns of the loop
    // of their own while the library opens, and the root view, built after, only applies
    // them. This case runs first: nothing in this process has made a theme before it.
    void theThemeIsMadeOnTurnsWhileTheLibraryOpens()
    {
        QVERIFY(!TaverinTheme::isMade(true));
        QWidget host;
        Gate gate;
        bool rootWhenMade = true;
        connect(TaverinTheme::notifier(), &ThemeNotifier::made, this, [&] {
            if (TaverinTheme::isMade(true) && !TaverinTheme::isMade(false))
                rootWhenMade = host.findChild<VelmoraApp *>() != nullptr;
        });
        AppEntry::StartupSteps steps;
        steps.openDatabase = [&]() -> QCoro::Task<void> { co_await qCoro(&gate, &Gate::opened); };
        steps.startEngine = [] {};
        auto running = AppEntry::run(&host, steps);
        QTRY_VERIFY(TaverinTheme::isMade(true));
        QVERIFY(!rootWhenMade);
        QVERIFY(!host.findChild<VelmoraApp *>()); // the library still opens
        emit gate.opened();
        AwaitTask::run(std::move(running));
        QVERIFY(host.findChild<VelmoraApp *>());
        QCOMPARE(TaverinTheme::current().colorScheme.primary, TaverinTheme::dark().colorScheme.primary);
    }

    void stepsRunInOrderThenTheRootView()
    {
        QStringList order;
        QWidget host;
        AppEntry::StartupSteps steps;
        steps.selectDatabaseLayer = [&] { order << "select"; };
        steps.openDatabase = [&]() -> QCoro::Task<void> {
            order << "database";
            co_return;
        };
        steps.startEngine = [&] {
            order << "engine";
            QVERIFY(!host.findChild<VelmoraApp *>()); // before the root view
        };
        AwaitTask::run(AppEntry::run(&host, steps));
        QCOMPARE(order, (QStringList{"select", "database", "engine"}));
        QVERIFY(host.findChild<VelmoraApp *>());
    }

    // The steps wait for the loop's next turn: the host runs the entry point from the
    // first showing of its view, before the window is mapped, and the window goes on
    // the screen first. A host gone by then starts nothing.
    void stepsBeginOnTheLoopsNextTurn_data()
    {
        QTest::addColumn<bool>("hostStays");
        QTest::newRow("the steps in order, then the root view") << true;
        QTest::newRow("host gone before the turn: nothing starts") << false;
    }

    void stepsBeginOnTheLoopsNextTurn()
    {
        QFETCH(bool, hostStays);
        QStringList order;
        QPointer<QWidget> host = new QWidget;
        AppEntry::StartupSteps steps;
        steps.selectDatabaseLayer = [&] { order << "select"; };
        steps.openDatabase = [&]() -> QCoro::Task<void> {
            order << "database";
            co_return;
        };
        steps.startEngine = [&] { order << "engine"; };
        auto running = AppEntry::run(host, steps);
        QVERIFY(order.isEmpty());
        if (!hostStays)
            delete host.data();
        AwaitTask::run(std::move(running));
        if (hostStays) {
            QCOMPARE(order, (QStringList{"select", "database", "engine"}));
            QVERIFY(host->findChild<VelmoraApp *>());
            delete host.data();
        } else {
            QVERIFY(order.isEmpty());
        }
    }

    // The window is drawn as soon as it is shown, while the start-up still runs: a mapped
    // window left undrawn shows whatever lay beneath it where no compositor runs.
    void theWindowIsDrawnWhileTheStartUpRuns()
    {
        QWidget window;
        window.resize(640, 480);
        auto *host = new QWidget(&window);
        FirstPaintWatch paints(&window);
        Gate gate;
        AppEntry::StartupSteps steps;
        steps.openDatabase = [&]() -> QCoro::Task<void> { co_await qCoro(&gate, &Gate::opened); };
        steps.startEngine = [] {};
        window.show();
        auto running = AppEntry::run(host, steps);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(paints.painted);
        QVERIFY(!paints.rootViewInIt);
        emit gate.opened();
        AwaitTask::run(std::move(running));
        QVERIFY(window.findChild<VelmoraApp *>());
    }

    void rootViewWaitsForTheDatabase()
    {
        QWidget host;
        Gate gate;
        bool engineStarted = false;
        AppEntry::StartupSteps steps;
        steps.openDatabase = [&]() -> QCoro::Task<void> { co_await qCoro(&gate, &Gate::opened); };
        steps.startEngine = [&] { engineStarted = true; };
        auto running = AppEntry::run(&host, steps);
        QCoreApplication::processEvents();
        QVERIFY(!engineStarted);
        QVERIFY(!host.findChild<VelmoraApp *>());
        emit gate.opened();
        AwaitTask::run(std::move(running));
        QVERIFY(engineStarted);
        QVERIFY(host.findChild<VelmoraApp *>());
    }

    // Work kept for after the first frame runs once, after the first paint of a window
    // (the studio's root view, in the start-up's own run) or after the fallback when
    // nothing paints. The fallback is long enough that a slow (sanitizer) build finishes
    // its start-up well before it.
    void workAfterTheFirstFrame_data()
    {
        QTest::addColumn<bool>("paints");
        QTest::newRow("after the first paint") << true;
        QTest::newRow("after the fallback, nothing painting") << false;
    }

    void workAfterTheFirstFrame()
    {
        QFETCH(bool, paints);
        QWidget host;
        int runs = 0;
        bool hostPainted = false;
        AppEntry::StartupSteps steps;
        steps.openDatabase = []() -> QCoro::Task<void> { co_return; };
        steps.startEngine = [&] {
            AppEntry::afterFirstFrame(
                [&] {
                    ++runs;
                    hostPainted = host.isVisible();
                },
                std::chrono::milliseconds(paints ? 60000 : 1500));
        };
        AwaitTask::run(AppEntry::run(&host, steps));
        QCOMPARE(runs, 0); // not during the start-up itself
        QCoreApplication::processEvents();
        QCOMPARE(runs, 0); // nor before anything painted
        if (paints) {
            host.resize(640, 480);
            host.show();
            QVERIFY(QTest::qWaitFor([&] { return runs > 0; }, 5000));
            QVERIFY(hostPainted);
        } else {
            QVERIFY(QTest::qWaitFor([&] { return runs > 0; }, 5000));
        }
        host.update();
        QTest::qWait(100); // deliberate: a later paint starts no second run
        QCOMPARE(runs, 1);
    }

    void defaultStepsOpenTheStudio()
    {
        QWidget host;
        AwaitTask::run(AppEntry::run(&host));
        QVERIFY(host.findChild<VelmoraApp *>());
    }

    void failedStartUpShowsAMessageAndExitsWithOne_data()
    {
        QTest::addColumn<int>("failingStep");
        QTest::addColumn<QString>("detail");
        QTest::newRow("database error") << 1 << "unable to open database file";
        QTest::newRow("database layer missing") << 0 << "no SQLite driver";
        QTest::newRow("not a std::exception") << 2 << "Unknown error.";
    }

    void failedStartUpShowsAMessageAndExitsWithOne()
    {
        QFETCH(int, failingStep);
        QFETCH(QString, detail);
        QWidget window;
        auto *host = new QWidget(&window);
        window.show();
        QList<int> exits;
        bool engineStarted = false;
        AppEntry::StartupSteps steps;
        steps.selectDatabaseLayer = [&] {
            if (failingStep == 0)
                throw std::runtime_error(detail.toStdString());
        };
        steps.openDatabase = [&]() -> QCoro::Task<void> {
            if (failingStep == 1)
                throw std::runtime_error(detail.toStdString());
            if (failingStep == 2)
                throw 42;
            co_return;
        };
        steps.startEngine = [&] { engineStarted = true; };
        steps.exit = [&](int code) { exits << code; };

        AwaitTask::run(AppEntry::run(host, steps));
        QVERIFY(!engineStarted);
        QVERIFY(!host->findChild<VelmoraApp *>());
        QVERIFY(!window.isVisible());
        QVERIFY(!qApp->quitOnLastWindowClosed());
        QMessageBox *box = failureBox();
        QVERIFY(box);
        QVERIFY(box->text().contains("library database"));
        QVERIFY(box->informativeText().contains(detail));
        QVERIFY(exits.isEmpty()); // the process ends only when the message is closed
        box->button(QMessageBox::Close)->click();
        QCOMPARE(exits, QList<int>{1});
    }

    void hostGoneBeforeTheDatabaseOpened()
    {
        auto *host = new QWidget;
        Gate gate;
        AppEntry::StartupSteps steps;
        steps.openDatabase = [&]() -> QCoro::Task<void> { co_await qCoro(&gate, &Gate::opened); };
        auto running = AppEntry::run(host, steps);
        delete host;
        emit gate.opened();
        AwaitTask::run(std::move(running)); // ends quietly
    }

    // A second studio on the same home says a studio is already open and exits; the
    // library stays the first one's.
    void secondStudioSaysOneIsOpenAndExits()
    {
        TempHome home;
        DatabaseService first(AppSupportDirectory::path());
        AwaitTask::run(first.init());
        ScopedStudioServices studio({}); // its own library, in the same home
        QWidget window;
        auto *host = new QWidget(&window);
        window.show();
        QList<int> exits;
        AppEntry::StartupSteps steps;
        steps.startEngine = [] {};
        steps.exit = [&](int code) { exits << code; };
        AwaitTask::run(AppEntry::run(host, steps));
        QVERIFY(!host->findChild<VelmoraApp *>());
        QMessageBox *box = failureBox();
        QVERIFY(box);
        QVERIFY2(box->text().contains("A studio is already open"), qPrintable(box->text()));
        QVERIFY2(box->informativeText().contains(QString::number(QCoreApplication::applicationPid())),
                 qPrintable(box->informativeText()));
        box->button(QMessageBox::Close)->click();
        QCOMPARE(exits, QList<int>{1});
        QVERIFY(first.isOpen());
        QVERIFY(QFile::exists(QDir(AppSupportDirectory::path()).filePath("studio.lock")));
    }

    void libraryOfANewerVersionIsRefusedAtStart()
    {
        TempHome home;
        ScopedStudioServices studio({}); // its library opens in this home
        QVERIFY(QDir().mkpath(AppSupportDirectory::path()));
        const QString path = QDir(AppSupportDirectory::path()).filePath("velmora.db");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "newer-library");
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery query(db);
            QVERIFY(query.exec("CREATE TABLE projects (id TEXT PRIMARY KEY)"));
            QVERIFY(query.exec("PRAGMA user_version = 3"));
            db.close();
        }
        QSqlDatabase::removeDatabase("newer-library");
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();

        QWidget window;
        auto *host = new QWidget(&window);
        window.show();
        QList<int> exits;
        bool engineStarted = false;
        AppEntry::StartupSteps steps;
        steps.startEngine = [&] { engineStarted = true; };
        steps.exit = [&](int code) { exits << code; };
        AwaitTask::run(AppEntry::run(host, steps));
        QVERIFY(!engineStarted);
        QVERIFY(!host->findChild<VelmoraApp *>());
        QMessageBox *box = failureBox();
        QVERIFY(box);
        QVERIFY(box->text().contains("library database"));
        QVERIFY2(box->informativeText().contains("newer version of the studio"), qPrintable(box->informativeText()));
        box->button(QMessageBox::Close)->click();
        QCOMPARE(exits, QList<int>{1});
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
    }
};

QTEST_MAIN(TestAppEntry)
#include "tst_app_entry.moc"
