// The screen tour: its private home, and each screen it reaches through the real studio
// in both themes, with what the visit leaves behind (routing variable, application look).
#include <QFileInfo>
#include <QPalette>
#include <QToolButton>
#include <QtTest>

#include <memory>
#include <optional>
#include <tuple>

#include <QCoro/QCoroTask>

#include "host/screenshot/private_home.h"
#include "host/screenshot/screen_tour.h"
#include "host/main_interface.h"
#include "screens/auth/login_screen.h"
#include "screens/root/auth_gate.h"
#include "screens/root/velmora_app.h"
#include "services/library/database_service.h"
#include "theme/taverin_theme.h"
#include "theme/theme_transition.h"
#include "widgets/common/app_toast.h"

Q_DECLARE_METATYPE(ScreenTour::Theme)

namespace {

const char *const homeVariables[] = {"HOME",           "XDG_CONFIG_HOME",    "XDG_DATA_HOME",
                                     "XDG_CACHE_HOME", "VELMORA_MODELS_DIR", "DBUS_SESSION_BUS_ADDRESS"};

// A visible widget of that object name in the windows of the visit.
QWidget *shown(const ScreenTour::Visit &visit, const QString &objectName)
{
    for (QWidget *window : visit.windows()) {
        if (window->objectName() == objectName && window->isVisible())
            return window;
        for (QWidget *widget : window->findChildren<QWidget *>(objectName)) {
            if (widget->isVisible())
                return widget;
        }
    }
    return nullptr;
}

} // namespace

class TestScreenTour : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<PrivateHome> m_home;
    QPalette m_freshPalette;

private slots:
    void initTestCase()
    {
        m_freshPalette = QApplication::palette();
        m_home = std::make_unique<PrivateHome>();
        QVERIFY(m_home->isValid());
    }

    void cleanupTestCase() { m_home.reset(); }

    // A second home inside the test's own: it moves everything again and puts back
    // what it found, set or not.
    void privateHomePointsTheUsersFoldersAwayAndRestoresThem()
    {
        const QByteArray outerState = qgetenv("XDG_STATE_HOME");
        qunsetenv("XDG_STATE_HOME");
        QHash<QByteArray, QByteArray> before;
        for (const char *name : homeVariables)
            before.insert(name, qgetenv(name));
        const QByteArray origin = qgetenv("VELMORA_VENDOR_ORIGIN");
        QString path;
        {
            PrivateHome home;
            QVERIFY(home.isValid());
            path = home.path();
            QVERIFY(path != m_home->path());
            for (const char *name : homeVariables)
                QVERIFY2(qEnvironmentVariable(name).contains(path), name);
            QVERIFY(qEnvironmentVariable("XDG_STATE_HOME").startsWith(path));
            QCOMPARE(qgetenv("VELMORA_VENDOR_ORIGIN"), origin);
            QVERIFY(QFileInfo(path + QStringLiteral("/.config")).isDir());
            QVERIFY(QFileInfo(path + QStringLiteral("/models")).isDir());
        }
        for (const char *name : homeVariables)
            QCOMPARE(qgetenv(name), before.value(name));
        QVERIFY(!qEnvironmentVariableIsSet("XDG_STATE_HOME"));
        QVERIFY(!QFileInfo::exists(path));
        qputenv("XDG_STATE_HOME", outerState);
    }

    void unknownScreenIsRefused()
    {
        ScreenTour::Visit visit;
        const QString failure = QCoro::waitFor(visit.open(QStringLiteral("home"), ScreenTour::Theme::dark));
        QVERIFY(failure.contains(QStringLiteral("home")));
        QVERIFY(!visit.window());
        QVERIFY(ScreenTour::knows(QStringLiteral("downloads")));
        QVERIFY(!ScreenTour::knows(QStringLiteral("home")));
    }

    void visitReachesTheScreen_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<ScreenTour::Theme>("theme");
        QTest::addColumn<QString>("shows");   // a visible widget's object name
        QTest::addColumn<bool>("downloadsOnly");
        // The splash first: the session is unknown only until the first restore ends.
        const QList<std::tuple<QString, QString, bool>> screens{
            {"splash", "AuthSplash", false},
            {"signed-out", "LoginScreen", false},
            {"login", "LoginScreen", false},
            {"register", "RegisterScreen", false},
            {"forgot-password", "ForgotPasswordScreen", false},
            {"downloads", "DownloadsOnlyWindow", true},
            {"toast", "AppToast", false},
            {"workspace", "HomeScreen", false},
            {"rail", "sidebarRail", false},
            {"image", "ImageTemplateGallery", false},
            {"video", "VideoTemplateGallery", false},
            {"voice", "VoiceModePanel", false},
            {"enhancer", "EnhancerPanel", false},
            {"try-on", "composerTryOnSlots", false},
            {"model-menu", "SelectorMenuPopup", false},
            {"gallery-filtered", "TemplateChipStrip", false},
            {"gallery-narrow", "ImageTemplateGallery", false},
            {"account-menu", "sidebarAccountMenu", false},
            {"settings-account", "SettingsDialog", false},
            {"settings-models", "SettingsDialog", false},
            {"settings-preferences", "SettingsDialog", false},
            {"webcam", "CameraCaptureDialog", false},
            {"adapters", "LoraManagerDialog", false},
            {"top-up", "CreditTopUpDialog", false},
            {"library", "MyLibraryScreen", false},
            {"cloud", "cloudManagementScreen", false},
            {"cloud-confirm", "launchConfirmation", false},
            {"provisioning", "instanceProvisioningScreen", false},
            {"provisioning-models", "modelPipeline", false},
            {"provisioning-ready", "openStudioNow", false},
            {"provisioning-stopped", "backToMarketplace", false},
            {"library-cards", "LibraryCard", false},
            {"library-narrow", "LibraryCard", false},
            {"profile-setup", "PublicProfileSetupDialog", false},
            {"profile-private", "ConfirmDialog", false},
            {"publish-approved", "ModerationOutcomeDialog", false},
            {"publish-review", "ModerationOutcomeDialog", false},
            {"publish-rejected", "ModerationOutcomeDialog", false},
            {"feed", "feedRetryButton", false},
            {"generating", "generatingCard", false},
        };
        QCOMPARE(screens.size(), ScreenTour::screens().size());
        for (const auto &[screen, shows, downloadsOnly] : screens) {
            for (ScreenTour::Theme theme : {ScreenTour::Theme::dark, ScreenTour::Theme::light}) {
                const QString row = screen + QLatin1Char('/') + ScreenTour::themeName(theme);
                QTest::newRow(qPrintable(row)) << screen << theme << shows << downloadsOnly;
            }
        }
    }

    void visitReachesTheScreen()
    {
        QFETCH(QString, screen);
        QFETCH(ScreenTour::Theme, theme);
        QFETCH(QString, shows);
        QFETCH(bool, downloadsOnly);
        qputenv("DIRECT_SCREEN", "left-alone");
        {
            ScreenTour::Visit visit;
            const QString failure = QCoro::waitFor(visit.open(screen, theme));
            QVERIFY2(failure.isEmpty(), qPrintable(failure));

            // The real program: the main window of the host, with the root view in it.
            QVERIFY(visit.window());
            QCOMPARE(visit.window()->windowTitle(), MainInterface::windowTitle);
            QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Halvex"));
            VelmoraApp *app = visit.app();
            QVERIFY(app);
            QCOMPARE(app->showsDownloadsOnly(), downloadsOnly);
            QVERIFY(shown(visit, shows));

            // The theme: toggled like a user, and the transition over.
            const bool light = theme == ScreenTour::Theme::light;
            QCOMPARE(app->themeMode() == ThemeMode::light, light);
            QVERIFY(!app->themeTransition()->isRunning());
            QCOMPARE(TaverinTheme::current().isDark(), !light);
            if (downloadsOnly) {
                // The bar shows one form of its toggle for its width; both carry the name.
                QToolButton *toggle = nullptr;
                for (QToolButton *button : app->findChildren<QToolButton *>(QStringLiteral("themeToggle"))) {
                    if (button->isVisible())
                        toggle = button;
                }
                QVERIFY(toggle);
                QCOMPARE(toggle->toolTip(), light ? QStringLiteral("Switch to dark") : QStringLiteral("Switch to light"));
            }

            // The screens' own details.
            if (screen == QLatin1String("login")) {
                auto *gate = qobject_cast<AuthGate *>(app->home());
                auto *login = qobject_cast<LoginScreen *>(gate->child());
                QVERIFY(login);
                QVERIFY(login->successMessage() == std::optional<QString>(QStringLiteral("Password reset successfully.")));
            }
            if (screen == QLatin1String("signed-out") || screen == QLatin1String("toast")) {
                auto *gate = qobject_cast<AuthGate *>(app->home());
                QVERIFY(gate->currentChild() == AuthGate::Child::login);
                QCOMPARE(gate->loginMessage(), QString());
            }

            // The picture: the window, with the toast over it where there is one.
            const QImage picture = visit.capture();
            QCOMPARE(picture.size() / picture.devicePixelRatio(), visit.window()->size());
            const bool toast = screen == QLatin1String("toast");
            // A dialog or an open menu is a window of its own over the main one.
            const QWidget *shownWidget = shown(visit, shows);
            const bool overWindow = !toast && shownWidget->window() != visit.window();
            QCOMPARE(visit.windows().size(), toast || overWindow ? 2 : 1);
            if (overWindow)
                QCOMPARE(visit.windows().last(), shownWidget->window());
            if (toast) {
                QWidget *card = AppToast::current();
                QCOMPARE(visit.windows().last(), card);
                QVERIFY(picture.rect().contains(QRect(visit.placeInPicture(card), card->size())));
            }

            // Nothing of the user's: the library lives in the private home.
            QVERIFY(DatabaseService::instance()->databasePath().startsWith(m_home->path()));
        }
        // Gone with the visit: its window, the toast, its routing and its theme.
        QCOMPARE(qgetenv("DIRECT_SCREEN"), QByteArray("left-alone"));
        QVERIFY(!AppToast::current());
        QVERIFY(QApplication::palette() == m_freshPalette);
        qunsetenv("DIRECT_SCREEN");
    }
};

QTEST_MAIN(TestScreenTour)
#include "tst_screen_tour.moc"
