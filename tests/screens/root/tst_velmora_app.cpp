// The root view: "DIRECT_SCREEN" routing, the theme mode and its toggle.
#include <QScrollArea>
#include <QScroller>
#include <QTextEdit>
#include <QToolButton>
#include <QtTest>

#include "screens/root/auth_gate.h"
#include "screens/root/downloads_only_window.h"
#include "screens/home/top_bar.h"
#include "screens/root/velmora_app.h"
#include "theme/taverin_theme.h"
#include "theme/theme_transition.h"

using TopBarType = TopBar;

// Checks how the root view picks its home widget from an environment variable, and how a theme
// toggle travels from it to the window or gate it holds. The variable must be set before
// VelmoraApp is constructed, since the tests look at the home right afterwards. The variable, the
// current theme and the application palette belong to the whole process, so one test's changes
// would reach the next unless they are reset.
class TestVelmoraApp : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this after every test function and every data row, failed ones too. Without it,
    // gateGetsTheThemeFlag would inherit "downloads" and find no AuthGate.
    void cleanup() { qunsetenv("DIRECT_SCREEN"); }

    // Only the exact bytes "downloads" open the downloads window; another case, a blank at either
    // end or an empty value falls back to the gate.
    void directScreen_data()
    {
        QTest::addColumn<bool>("set");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("downloadsOnly");
        QTest::newRow("not set") << false << QByteArray() << false;
        QTest::newRow("downloads") << true << QByteArray("downloads") << true;
        QTest::newRow("Downloads") << true << QByteArray("Downloads") << false;
        QTest::newRow("trailing blank") << true << QByteArray("downloads ") << false;
        QTest::newRow("leading blank") << true << QByteArray(" downloads") << false;
        QTest::newRow("empty") << true << QByteArray("") << false;
        QTest::newRow("other screen") << true << QByteArray("home") << false;
    }

    void directScreen()
    {
        QFETCH(bool, set);
        QFETCH(QByteArray, value);
        QFETCH(bool, downloadsOnly);
        if (set)
            qputenv("DIRECT_SCREEN", value);
        VelmoraApp app;
        QCOMPARE(app.showsDownloadsOnly(), downloadsOnly);
        if (downloadsOnly)
            QVERIFY(qobject_cast<DownloadsOnlyWindow *>(app.home()));
        else
            QVERIFY(qobject_cast<AuthGate *>(app.home()));
    }

    void downloadsOnlyWindowTopBarValues()
    {
        qputenv("DIRECT_SCREEN", "downloads");
        VelmoraApp app;
        auto *window = qobject_cast<DownloadsOnlyWindow *>(app.home());
        auto *bar = qobject_cast<TopBarType *>(window->topBar());
        QVERIFY(bar);
        const TopBarType::Inputs &in = bar->inputs();
        QCOMPARE(in.title, QStringLiteral("HALVEX AI"));
        QCOMPARE(in.subtitle, QStringLiteral("Neural Inference Hub"));
        QCOMPARE(in.credits, qint64(2450));
        QVERIFY(in.engineOnline);
        QVERIFY(!in.cloudConnected);
        QVERIFY(in.isDark);
        QVERIFY(!in.isSidebarCollapsed);
        QVERIFY(in.executionMode == StudioExecutionMode::local);
        const TopBarType::Callbacks &callbacks = bar->callbacks();
        // An unset callback tests false. The theme toggle is not among these three: it works in
        // this window, as the toggle test shows.
        QVERIFY(!callbacks.onBuyCredits && !callbacks.onToggleSidebar && !callbacks.onSetExecutionMode);
        // Stricter than isEmpty(): a string that is empty but not null would fail.
        QVERIFY(in.deviceName.isNull());
        QVERIFY(window->downloadsScreen());
    }

    void startsDarkWithTitleAndLocale()
    {
        // Starting from light proves that the constructor itself applies the dark theme.
        TaverinTheme::apply(TaverinTheme::light()); // whatever came before
        VelmoraApp app;
        QVERIFY(app.themeMode() == ThemeMode::dark);
        QVERIFY(TaverinTheme::current().isDark());
        QCOMPARE(qApp->palette().color(QPalette::Window), TaverinTheme::dark().scaffoldBackground);
        QCOMPARE(app.windowTitle(), QStringLiteral("Halvex AI — Creative Studio"));
        QCOMPARE(app.locale(), QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(app.themeTransition()->duration(), 200);
    }

    void toggleInTheDownloadsWindowFlipsTheWholeFrame()
    {
        qputenv("DIRECT_SCREEN", "downloads");
        VelmoraApp app;
        // Shorter than the default 200 to save waiting, but not zero, so that the transition can
        // still be seen running after the click.
        app.themeTransition()->setDuration(40);
        app.resize(1280, 800);
        auto *window = qobject_cast<DownloadsOnlyWindow *>(app.home());
        qobject_cast<TopBarType *>(window->topBar())->themeToggle()->click();
        QVERIFY(app.themeMode() == ThemeMode::light);
        // The mode flips at once while the colours are still on their way, so the palette is
        // compared only after the transition has ended.
        QVERIFY(app.themeTransition()->isRunning());
        QTRY_VERIFY(!app.themeTransition()->isRunning());
        QCOMPARE(qApp->palette().color(QPalette::Window), TaverinTheme::light().scaffoldBackground);
        auto *bar = qobject_cast<TopBarType *>(window->topBar());
        QVERIFY(!bar->inputs().isDark);
        // The tooltip names the theme the next click leads to, not the present one.
        QCOMPARE(bar->themeToggle()->toolTip(), QStringLiteral("Switch to dark"));

        // The window's own background stays the same in the light theme (drawn without
        // its children, since the downloads page over it follows the theme).
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        QImage image(window->size(), QImage::Format_ARGB32);
        window->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        // Samples the middle column, 5 pixels above the bottom edge. The expected value reads as
        // opaque alpha FF, red 14, green 18, blue 1F.
        QCOMPARE(QColor(image.pixel(window->width() / 2, window->height() - 5)).rgba(), 0xFF14181Fu);

        bar->themeToggle()->click();
        QVERIFY(app.themeMode() == ThemeMode::dark);
    }

    // The first view is destroyed while the process's theme is still light, so the second can be
    // dark only by setting it anew, with nothing carried over.
    void everyLaunchStartsDark()
    {
        {
            VelmoraApp first;
            // With no duration the new theme can be checked right after the toggle, without
            // turning the loop.
            first.themeTransition()->setDuration(0);
            first._toggleTheme();
            QVERIFY(first.themeMode() == ThemeMode::light);
            QVERIFY(!TaverinTheme::current().isDark());
        }
        VelmoraApp second;
        QVERIFY(second.themeMode() == ThemeMode::dark);
        QVERIFY(TaverinTheme::current().isDark());
    }

    void gateGetsTheThemeFlag()
    {
        VelmoraApp app;
        app.themeTransition()->setDuration(0);
        auto *gate = qobject_cast<AuthGate *>(app.home());
        QVERIFY(gate->isDark());
        app._toggleTheme();
        // The same pointer: a toggle passes the flag to the existing gate and does not replace it.
        QCOMPARE(app.home(), gate); // the same gate, rebuilt
        QVERIFY(!gate->isDark());
    }

    // Both widgets are added after the view is built, so the scroller must reach late children
    // too. The text editor is left out, as a drag there selects text. hasScroller() only looks,
    // whereas QScroller::scroller() would create one and spoil the check.
    void listsDragWithTheMouse()
    {
        VelmoraApp app;
        auto *list = new QScrollArea(&app);
        auto *editor = new QTextEdit(&app);
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        QVERIFY(QScroller::hasScroller(list->viewport()));
        QVERIFY(!QScroller::hasScroller(editor->viewport()));
    }
};

QTEST_MAIN(TestVelmoraApp)
#include "tst_velmora_app.moc"
