// The desktop host: the main window's set-up order, its frame, the delegate's answers
// and the end of the process when the last window closes.
#include <QFileDialog>
#include <QtTest>

#include "host/app_delegate.h"
#include "host/app_view_controller.h"
#include "host/main_interface.h"
#include "host/main_window.h"
#include "host/ns_application_main.h"
#include "platform/method_channel.h"
#include "screens/root/auth_gate.h"
#include "screens/root/velmora_app.h"
#include "services/engine/engine_process_manager.h"
#include "services/library/database_service.h"
#include "services/studio_services.h"
#include "widgets/common/app_toast.h"

#include "support/temp_home.h"

// Notes the first paint of any widget of one window.
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(QWidget *window) : m_window(window) { qApp->installEventFilter(this); }
    ~PaintWatch() override { qApp->removeEventFilter(this); }
    bool painted = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()
            && static_cast<QWidget *>(watched)->window() == m_window)
            painted = true;
        return false;
    }

private:
    QWidget *m_window;
};

class TestMainWindow : public QObject
{
    Q_OBJECT

    // The studio's services keep their files in this home: a home another test shares may
    // hold its library open meanwhile.
    TempHome m_home;

private slots:
    void awakeFromNibRegistersPluginsBeforeTheBaseStep()
    {
        MainInterface interface = MainInterface::make();
        MainWindow &window = *interface.window;
        QStringList atBaseStep;
        bool channelsBound = false;
        connect(&window, &InterfaceWindow::awokeFromNib, this, [&] {
            atBaseStep = window.viewController()->registeredPlugins();
            channelsBound = MethodChannel::hasHandler(PlatformChannels::filePicker)
                            && MethodChannel::hasHandler(PlatformChannels::secureStorage);
        });
        QVERIFY(!window.viewController());
        QVERIFY(!window.isAwake());
        interface.wake();
        QVERIFY(window.isAwake());
        QCOMPARE(atBaseStep, (QStringList{"FilePickerPlugin", "SecureStoragePlugin"}));
        QVERIFY(channelsBound);
        QCOMPARE(window.centralWidget(), window.viewController());
    }

    // The window is mapped before the entry point's steps run (the icon font, the
    // library database, the root view): they begin on the loop's next turn, and the
    // session gate follows. The engine probe still starts, after the first frame.
    // Before the other tests that show the window: the library is not open yet.
    void theWindowShowsBeforeTheStartUpSteps()
    {
        QVERIFY(!StudioServices::current().databaseService()->isOpen());
        EngineProcessManager *engine = StudioServices::current().engineManager();
        QCOMPARE(engine->status().phase, EngineRunPhase::idle);
        MainInterface interface = MainInterface::load();
        MainWindow &window = *interface.window;
        PaintWatch paints(&window);
        QObject context;
        bool probed = false;
        bool paintedBeforeTheProbe = false;
        connect(engine, &EngineProcessManager::statusChanged, &context, [&] {
            if (!probed)
                paintedBeforeTheProbe = paints.painted;
            probed = true;
        });

        window.show();
        QVERIFY(window.viewController()->engineStarted());
        QVERIFY(window.windowHandle() && window.windowHandle()->isVisible());
        QVERIFY(!window.viewController()->findChild<VelmoraApp *>());
        QVERIFY(!StudioServices::current().databaseService()->isOpen());

        QTRY_VERIFY(window.viewController()->findChild<VelmoraApp *>());
        QVERIFY(StudioServices::current().databaseService()->isOpen());
        auto *app = window.viewController()->findChild<VelmoraApp *>();
        QVERIFY(qobject_cast<AuthGate *>(app->home()));
        QTRY_VERIFY_WITH_TIMEOUT(probed, 30000);
        QVERIFY(paintedBeforeTheProbe);
    }

    void windowKeepsTheInterfaceFrame()
    {
        MainInterface interface = MainInterface::load();
        MainWindow &window = *interface.window;
        QCOMPARE(window.geometry(), MainInterface::windowFrame);
        QCOMPARE(window.minimumSize(), MainInterface::minimumSize);
        QCOMPARE(window.windowTitle(), QStringLiteral("Halvex AI — Creative Studio"));

        // The engine runs when the view first shows and puts the root view in; the
        // window keeps its size all the same.
        QVERIFY(!window.viewController()->engineStarted());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(window.viewController()->engineStarted());
        QTRY_VERIFY(window.viewController()->findChild<VelmoraApp *>());
        QCOMPARE(window.geometry().size(), MainInterface::windowFrame.size());
    }

    // The window on a screen smaller than its frame lies whole on the screen's free area.
    void windowFitsTheScreen_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("expected");
        const QRect frame = MainInterface::windowFrame;
        QTest::newRow("a large screen keeps the frame") << QRect(0, 0, 2560, 1440) << frame;
        QTest::newRow("a screen just large enough keeps it") << QRect(0, 0, 1520, 960) << frame;
        QTest::newRow("1440 x 900 moves it to the corner") << QRect(0, 0, 1440, 900) << QRect(0, 0, 1440, 900);
        QTest::newRow("a panel on top") << QRect(0, 32, 1600, 900) << QRect(80, 32, 1440, 900);
        QTest::newRow("1024 x 680 shrinks it to the minimum") << QRect(0, 0, 1024, 680) << QRect(0, 0, 1024, 680);
        QTest::newRow("1280 x 720 shrinks it") << QRect(0, 0, 1280, 720) << QRect(0, 0, 1280, 720);
        QTest::newRow("a smaller screen still gets the minimum") << QRect(0, 0, 800, 600) << QRect(0, 0, 1024, 680);
        QTest::newRow("a second screen to the right") << QRect(1920, 0, 1366, 768) << QRect(1920, 0, 1366, 768);
        QTest::newRow("no screen keeps the frame") << QRect() << frame;
    }
    void windowFitsTheScreen()
    {
        QFETCH(QRect, available);
        QFETCH(QRect, expected);
        QCOMPARE(MainInterface::fittedFrame(MainInterface::windowFrame, available, MainInterface::minimumSize),
                 expected);
    }

    // Halvex's own order: the window is made and shown with Qt alone, paints its first
    // (empty) frame, and only then is woken with the studio's view, which starts the app
    // at once because the window already shows. The frame stays the interface file's.
    void aWindowAlreadyShownWakesWithTheStudio()
    {
        MainInterface interface = MainInterface::make();
        MainWindow &window = *interface.window;
        PaintWatch paints(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(paints.painted);
        QVERIFY(!window.viewController());
        QVERIFY(!window.centralWidget());

        interface.wake();
        QVERIFY(window.isAwake());
        QCOMPARE(window.centralWidget(), window.viewController());
        // The layout shows the new content on the loop's next pass.
        QTRY_VERIFY(window.viewController()->isVisible());
        QVERIFY(window.viewController()->engineStarted());
        QCOMPARE(window.viewController()->registeredPlugins(),
                 (QStringList{"FilePickerPlugin", "SecureStoragePlugin"}));
        QTRY_VERIFY(window.viewController()->findChild<VelmoraApp *>());
        QCOMPARE(window.geometry().size(), MainInterface::windowFrame.size());
        QCOMPARE(window.windowTitle(), MainInterface::windowTitle);
    }

    void delegateAnswers()
    {
        AppDelegate delegate;
        QVERIFY(delegate.applicationShouldTerminateAfterLastWindowClosed());
        QVERIFY(delegate.applicationSupportsSecureRestorableState());
        qApp->setQuitOnLastWindowClosed(false);
        delegate.attach(*qApp);
        QVERIFY(qApp->quitOnLastWindowClosed());
    }

    // The start that Halvex and the screenshot tool share: the application named, the
    // interface loaded and awake, the delegate attached, the window not shown yet; its
    // first showing runs the entry point.
    void applicationLoadPreparesTheInterfaceWithoutShowingIt()
    {
        qApp->setQuitOnLastWindowClosed(false);
        MainInterface interface = NSApplicationLoad(*qApp);
        QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Halvex"));
        QVERIFY(qApp->quitOnLastWindowClosed());
        QVERIFY(interface.window->isAwake());
        QVERIFY(!interface.window->isVisible());
        QVERIFY(!interface.window->viewController()->engineStarted());
        interface.window->show();
        QVERIFY(interface.window->viewController()->engineStarted());
        QTRY_VERIFY(interface.window->viewController()->findChild<VelmoraApp *>());
    }

    // Last: it runs the application's own event loop to its end.
    void closingTheLastWindowEndsTheApplication()
    {
        MainInterface interface = MainInterface::load();
        interface.delegate->attach(*qApp);
        interface.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(interface.window.get()));
        // Neither a toast over the window nor work still under way keeps the process.
        AppToast::showInfo(interface.window.get(), QStringLiteral("Downloading…"));
        QTimer work;
        work.start(10);

        QTimer::singleShot(50, interface.window.get(), [&] { interface.window->close(); });
        bool stuck = false;
        QTimer::singleShot(10000, qApp, [&] {
            stuck = true;
            QCoreApplication::exit(99);
        });
        const int code = QCoreApplication::exec();
        QVERIFY(!stuck);
        QCOMPARE(code, 0);
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
