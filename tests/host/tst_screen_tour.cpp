// The screen tour: its private home, and each screen it reaches through the real studio
// in both themes, with what the visit leaves behind (routing variable, application look);
// on each screen every visible text must stand out from the pixels behind it with a
// contrast ratio (WCAG, relative luminance) of at least 3:1.
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QFileInfo>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPalette>
#include <QToolButton>
#include <QtTest>

#include <memory>
#include <optional>
#include <tuple>

#include <QCoro/QCoroTask>

#include "host/screenshot/private_home.h"
#include "host/screen_contrast_reading.h"
#include "host/screenshot/screen_tour.h"
#include "host/main_interface.h"
#include "screens/auth/login_screen.h"
#include "screens/root/auth_gate.h"
#include "screens/root/velmora_app.h"
#include "services/library/database_service.h"
#include "services/studio_services.h"
#include "theme/taverin_theme.h"
#include "theme/theme_transition.h"
#include "theme/color_roles.h"
#include "widgets/common/app_toast.h"
#include "widgets/common/window_backdrop.h"

#include "fixtures/screen_reader_roles.h"
#include "support/await_task.h"
#include "support/test_shard.h"

Q_DECLARE_METATYPE(ScreenTour::Theme)

using namespace ScreenContrast;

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

// The widgets of the visit that Tab stops at and that have no name for a screen reader:
// a container that takes the focus says nothing and shows nothing where it stops.
QStringList namelessTabStops(const ScreenTour::Visit &visit)
{
    QStringList out;
    for (QWidget *window : visit.windows()) {
        for (QWidget *widget : window->findChildren<QWidget *>()) {
            if (!(widget->focusPolicy() & Qt::TabFocus) || !widget->isVisibleTo(window) || !widget->isEnabled())
                continue;
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
            if (accessible && !accessible->text(QAccessible::Name).trimmed().isEmpty())
                continue;
            QString path = QString::fromLatin1(widget->metaObject()->className());
            for (QWidget *w = widget; w && w != window; w = w->parentWidget())
                if (!w->objectName().isEmpty()) {
                    path += QLatin1Char(' ') + w->objectName();
                    break;
                }
            out << path;
        }
    }
    return out;
}

// What shows of `widget` and of the few pixels around it in its parent (where a parent
// draws a ring around a child).
QList<QImage> lookOf(QWidget *widget)
{
    QList<QImage> look{widget->grab().toImage()};
    if (QWidget *parent = widget->parentWidget())
        look << parent->grab(widget->geometry().adjusted(-3, -3, 3, 3) & parent->rect()).toImage();
    return look;
}

// The stops of the Tab order in the windows a user can reach (a modal dialog and what is
// over it) that look the same focused and unfocused: a keyboard user cannot see where
// the focus is.
QStringList unmarkedTabStops(const ScreenTour::Visit &visit)
{
    QStringList out;
    QList<QWidget *> windows = visit.windows();
    for (qsizetype index = windows.size() - 1; index > 0; --index) {
        if (windows.at(index)->isModal()) {
            windows = windows.mid(index);
            break;
        }
    }
    for (QWidget *window : windows) {
        for (QWidget *widget : window->findChildren<QWidget *>()) {
            if (widget->window() != window || !(widget->focusPolicy() & Qt::TabFocus) || !widget->isVisibleTo(window)
                || !widget->isEnabled() || widget->focusProxy())
                continue;
            window->activateWindow();
            QApplication::setActiveWindow(window);
            if (QWidget *focused = QApplication::focusWidget())
                focused->clearFocus();
            const QList<QImage> unfocused = lookOf(widget);
            widget->setFocus(Qt::TabFocusReason);
            const bool focusTaken = widget->hasFocus();
            const QList<QImage> focused = lookOf(widget);
            widget->clearFocus();
            if (focusTaken && focused != unfocused)
                continue;
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
            const QString name = accessible ? accessible->text(QAccessible::Name) : QString();
            out << QStringLiteral("\"%1\" (%2 %3%4)")
                       .arg(name, QString::fromLatin1(widget->metaObject()->className()), widget->objectName(),
                            focusTaken ? QString() : QStringLiteral(", takes no focus"));
        }
    }
    return out;
}

// The one-line labels of the visit whose text is cut without a sign: wider than the room
// the label has, or than what its parents leave of it (a scroll area's view excepted); or
// cut with "…" but without the whole text in the tooltip and the accessible name.
QStringList cutTexts(const ScreenTour::Visit &visit)
{
    QStringList out;
    const QChar ellipsis(0x2026);
    for (QWidget *window : visit.windows()) {
        for (QLabel *label : window->findChildren<QLabel *>()) {
            const QString text = label->text();
            if (text.isEmpty() || label->wordWrap() || !label->isVisibleTo(window)
                || label->textFormat() == Qt::RichText
                || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text)))
                continue;
            if (label->font().family().contains(QLatin1String("Material")))
                continue; // a glyph
            int need = 0;
            for (const QString &line : text.split(QLatin1Char('\n')))
                need = std::max(need, label->fontMetrics().horizontalAdvance(line));
            const int room = label->contentsRect().width() - 2 * label->margin() - std::max(0, label->indent());
            // What the parents leave of it, across: a view that scrolls across may hide it on purpose.
            QRect seen(label->mapTo(window, QPoint(0, 0)), label->size());
            for (QWidget *up = label->parentWidget(); up && up != window; up = up->parentWidget()) {
                const auto *scroll = qobject_cast<QAbstractScrollArea *>(up->parentWidget());
                if (scroll && scroll->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
                    break;
                const QRect area(up->mapTo(window, QPoint(0, 0)), up->size());
                seen.setLeft(std::max(seen.left(), area.left()));
                seen.setRight(std::min(seen.right(), area.right()));
            }
            seen.setLeft(std::max(seen.left(), 0));
            seen.setRight(std::min(seen.right(), window->width() - 1));
            const int shown = std::min(room, seen.width() - (label->width() - room));
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(label);
            const QString name = accessible ? accessible->text(QAccessible::Name) : QString();
            if (need > shown + 1)
                out << QStringLiteral("\"%1\" (%2 of %3 px)").arg(text).arg(shown).arg(need);
            // A text cut to its room fills it to within a letter and the "…"; one that ends in
            // "…" well short of its room ("checking…") is whole as it stands, and so is a
            // text of something under way ("Connecting…"), whose label may fit it exactly.
            else if (text.endsWith(ellipsis) && !text.endsWith(QStringLiteral("ing") + ellipsis)
                     && need >= shown - label->fontMetrics().horizontalAdvance(QStringLiteral("W") + ellipsis)
                     && (label->toolTip().isEmpty() || name.endsWith(ellipsis)))
                out << QStringLiteral("\"%1\" (cut, the whole text in neither tooltip nor name)").arg(text);
        }
    }
    return out;
}

// The surfaces that are dark whatever the theme, by screen: their object name and colour.
const QHash<QString, std::pair<QString, ColorRole>> &alwaysDark()
{
    static const QHash<QString, std::pair<QString, ColorRole>> surfaces{
        {QStringLiteral("login"), {QStringLiteral("authCard"), ColorRole::authCard}},
        {QStringLiteral("register"), {QStringLiteral("authCard"), ColorRole::authCard}},
        {QStringLiteral("forgot-password"), {QStringLiteral("authCard"), ColorRole::authCard}},
        {QStringLiteral("webcam"), {QStringLiteral("CameraCard"), ColorRole::cameraSurface}},
    };
    return surfaces;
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
        const QString failure = AwaitTask::run(visit.open(QStringLiteral("home"), ScreenTour::Theme::dark));
        QVERIFY(failure.contains(QStringLiteral("home")));
        QVERIFY(!visit.window());
        QVERIFY(ScreenTour::knows(QStringLiteral("downloads")));
        QVERIFY(!ScreenTour::knows(QStringLiteral("home")));
    }

    // The contrast reader (screen_contrast_reading.h).
    void contrastRatioFollowsRelativeLuminance_data()
    {
        QTest::addColumn<QColor>("a");
        QTest::addColumn<QColor>("b");
        QTest::addColumn<double>("ratio");
        QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
        QTest::newRow("same colour") << QColor(0x336699) << QColor(0x336699) << 1.0;
        QTest::newRow("mid grey on white") << QColor(0x767676) << QColor(Qt::white) << 4.54;
        QTest::newRow("near-white on white") << QColor(0xEEF2F4) << QColor(Qt::white) << 1.12;
    }

    void contrastRatioFollowsRelativeLuminance()
    {
        QFETCH(QColor, a);
        QFETCH(QColor, b);
        QFETCH(double, ratio);
        QVERIFY2(std::abs(contrastRatio(a, b) - ratio) < 0.01, qPrintable(QString::number(contrastRatio(a, b))));
        QVERIFY(std::abs(contrastRatio(b, a) - ratio) < 0.01);
    }

    // The reader on drawn pictures: a block of text colour (the glyphs) over a
    // background that is flat or a gradient, where the text is the most frequent colour.
    void readerFindsTextAndBackground_data()
    {
        QTest::addColumn<QColor>("palette");
        QTest::addColumn<QColor>("drawn");
        QTest::addColumn<QColor>("left");
        QTest::addColumn<QColor>("right");
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<bool>("fromPalette");
        const QColor dark(0x14181F);
        const QColor white(Qt::white);
        const QColor translucent = QColor::fromRgbF(1, 1, 1, 0.7f);
        QTest::newRow("dark on light") << QColor(0x1A202C) << QColor(0x1A202C) << QColor(0xF5F5F5) << QColor(0xF5F5F5)
                                       << QColor(0x1A202C) << QColor(0xF5F5F5) << true;
        QTest::newRow("near-white on white")
            << QColor(0xE8E0E8) << QColor(0xE8E0E8) << white << white << QColor(0xE8E0E8) << white << true;
        QTest::newRow("text on its own colour") << white << white << white << white << white << white << true;
        QTest::newRow("translucent white on dark")
            << translucent << translucent << dark << dark << over(translucent, dark) << dark << true;
        QTest::newRow("white on a red gradient")
            << white << white << QColor(0xD32F2F) << QColor(0xDA3636) << white << QColor(0xD63232) << true;
        QTest::newRow("drawn white, palette lilac")
            << QColor(0xDABAF9) << white << QColor(0xD32F2F) << QColor(0xDA3636) << white << QColor(0xD63232) << false;
    }

    void readerFindsTextAndBackground()
    {
        QFETCH(QColor, palette);
        QFETCH(QColor, drawn);
        QFETCH(QColor, left);
        QFETCH(QColor, right);
        QFETCH(QColor, text);
        QFETCH(QColor, background);
        QFETCH(bool, fromPalette);
        QImage picture(80, 24, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&picture);
        QLinearGradient gradient(0, 0, picture.width(), 0);
        gradient.setColorAt(0, left);
        gradient.setColorAt(1, right);
        painter.fillRect(picture.rect(), gradient);
        painter.fillRect(QRect(10, 6, 60, 12), drawn);
        painter.end();

        const Reading reading = readText(picture, picture.rect(), palette);
        QVERIFY2(near(reading.text.rgb(), text, 2), qPrintable(reading.text.name()));
        QVERIFY2(near(reading.background.rgb(), background, 4), qPrintable(reading.background.name()));
        QCOMPARE(reading.fromPalette, fromPalette);
    }

    void visitReachesTheScreen_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<ScreenTour::Theme>("theme");
        QTest::addColumn<QString>("shows"); // a visible widget's object name
        QTest::addColumn<bool>("downloadsOnly");
        // The light theme switched before the screen is made, where translucent windows do
        // not show (X11 without a compositor, where a dialog lies over a picture of its
        // window): the always-dark surfaces are visited so as well.
        QTest::addColumn<bool>("madeAfterTheSwitch");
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
            {"video-narrow", "VideoTemplateGallery", false},
            {"history-rename", "sidebarRenameField", false},
            {"account-menu", "sidebarAccountMenu", false},
            {"settings-account", "SettingsDialog", false},
            {"settings-models", "SettingsDialog", false},
            {"settings-preferences", "SettingsDialog", false},
            {"webcam", "CameraCaptureDialog", false},
            {"adapters", "LoraManagerDialog", false},
            {"top-up", "CreditTopUpDialog", false},
            {"library", "MyLibraryScreen", false},
            {"cloud", "cloudManagementScreen", false},
            {"cloud-narrow", "cloudManagementScreen", false},
            {"cloud-confirm", "launchConfirmation", false},
            {"provisioning", "instanceProvisioningScreen", false},
            {"provisioning-models", "modelPipeline", false},
            {"provisioning-ready", "openStudioNow", false},
            {"provisioning-stopped", "backToMarketplace", false},
            {"feed-speech", "feedSpeechCard", false},
            {"feed-video", "feedOutput", false},
            {"library-cards", "LibraryCard", false},
            {"library-narrow", "LibraryCard", false},
            {"profile-setup", "PublicProfileSetupDialog", false},
            {"profile-setup-error", "errorMessage", false},
            {"profile-private", "ConfirmDialog", false},
            {"publishing", "ModerationOutcomeDialog", false},
            {"publish-approved", "ModerationOutcomeDialog", false},
            {"publish-review", "ModerationOutcomeDialog", false},
            {"publish-rejected", "ModerationOutcomeDialog", false},
            {"feed", "feedRetryButton", false},
            {"generating", "generatingCard", false},
        };
        QCOMPARE(screens.size(), ScreenTour::screens().size());
        // HALVEX_TOUR_THEMES=dark (the sanitizer pass of CI): each screen once, in the dark
        // theme; the light theme changes how things look, not what runs.
        QList<ScreenTour::Theme> themes{ScreenTour::Theme::dark, ScreenTour::Theme::light};
        if (qEnvironmentVariable("HALVEX_TOUR_THEMES") == QLatin1String("dark"))
            themes = {ScreenTour::Theme::dark};
        // CTest runs the tour in shares side by side: this process visits its share of the
        // screens (the splash, which shows only before the first restore of a process, is
        // the first of its share's visits).
        for (qsizetype index = 0; index < screens.size(); ++index) {
            if (!TestShard::runs(index))
                continue;
            const auto &[screen, shows, downloadsOnly] = screens.at(index);
            for (ScreenTour::Theme theme : themes) {
                const QString row = screen + QLatin1Char('/') + ScreenTour::themeName(theme);
                QTest::newRow(qPrintable(row)) << screen << theme << shows << downloadsOnly << false;
                if (theme == ScreenTour::Theme::light && alwaysDark().contains(screen)) {
                    QTest::newRow(qPrintable(row + QStringLiteral(", made after the switch, no compositor")))
                        << screen << theme << shows << downloadsOnly << true;
                }
            }
        }
    }

    void visitReachesTheScreen()
    {
        QFETCH(QString, screen);
        QFETCH(ScreenTour::Theme, theme);
        QFETCH(QString, shows);
        QFETCH(bool, downloadsOnly);
        QFETCH(bool, madeAfterTheSwitch);
        const QString row = QString::fromLatin1(QTest::currentDataTag());
        qputenv("DIRECT_SCREEN", "left-alone");
        if (madeAfterTheSwitch)
            WindowBackdrop::setTranslucentTopLevelsForTests(false);
        const auto restoreWindows = qScopeGuard([] { WindowBackdrop::setTranslucentTopLevelsForTests(std::nullopt); });
        {
            ScreenTour::Visit visit;
            visit.switchThemeFirst = madeAfterTheSwitch;
            const QString failure = AwaitTask::run(visit.open(screen, theme));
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
                QCOMPARE(toggle->toolTip(),
                         light ? QStringLiteral("Switch to dark") : QStringLiteral("Switch to light"));
            }

            // The screens' own details.
            if (screen == QLatin1String("login")) {
                auto *gate = qobject_cast<AuthGate *>(app->home());
                auto *login = qobject_cast<LoginScreen *>(gate->child());
                QVERIFY(login);
                QVERIFY(login->successMessage()
                        == std::optional<QString>(QStringLiteral("Password reset successfully.")));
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
            // A toast the drive brought up (a rental's) is in the picture too, over everything.
            const bool toastShown = AppToast::current() && AppToast::current()->isVisible();
            // A dialog or an open menu is a window of its own over the main one.
            const QWidget *shownWidget = shown(visit, shows);
            const bool overWindow = !toast && shownWidget->window() != visit.window();
            QCOMPARE(visit.windows().size(), 1 + int(toastShown) + int(overWindow));
            if (overWindow)
                QVERIFY(visit.windows().contains(shownWidget->window()));
            if (toastShown)
                QCOMPARE(visit.windows().last(), AppToast::current());
            if (toast) {
                QWidget *card = AppToast::current();
                QCOMPARE(visit.windows().last(), card);
                QVERIFY(picture.rect().contains(QRect(visit.placeInPicture(card), card->size())));
            }

            // A surface that is dark whatever the theme shows its own ground inside its top
            // edge, above its content.
            if (alwaysDark().contains(screen)) {
                const auto &[surface, role] = alwaysDark().value(screen);
                QWidget *dark = shown(visit, surface);
                QVERIFY(dark);
                const QPoint inside = visit.placeInPicture(dark->window())
                                      + dark->mapTo(dark->window(), QPoint(dark->width() / 2, 6));
                const QColor ground = picture.pixelColor((QPointF(inside) * picture.devicePixelRatio()).toPoint());
                QVERIFY2(near(ground.rgb(), themeColor(role), 4),
                         qPrintable(QStringLiteral("%1: %2 shows %3, not %4")
                                        .arg(row, surface, ground.name(), themeColor(role).name())));
            }

            // Every visible text reads against what is behind it.
            int checked = 0;
            const QStringList failures = ScreenContrast::contrastFailures(visit, picture, row, checked);
            QVERIFY2(checked > 0, qPrintable(row + QStringLiteral(": no visible text to check")));
            for (const QString &line : failures)
                qInfo().noquote() << line;
            QVERIFY2(failures.isEmpty(), qPrintable(QStringLiteral("%1: %2 of %3 texts under %4:1 (listed above)")
                                                        .arg(row)
                                                        .arg(failures.size())
                                                        .arg(checked)
                                                        .arg(ScreenContrast::minimumContrast)));

            // What a screen reader reads of every window of the screen.
            for (QWidget *shownWindow : visit.windows()) {
                const QStringList faults = screenReaderFaults(shownWindow);
                QVERIFY2(faults.isEmpty(), qPrintable(row + QStringLiteral(": ") + faults.join(QStringLiteral("; "))));
            }

            // Every stop of the Tab order has a name: containers take no focus.
            const QStringList nameless = namelessTabStops(visit);
            QVERIFY2(nameless.isEmpty(), qPrintable(row + QStringLiteral(": Tab stops without a name: ")
                                                    + nameless.join(QStringLiteral(", "))));

            // Every one-line text fits, or ends in "…" with the whole of it at hand.
            const QStringList cut = cutTexts(visit);
            QVERIFY2(cut.isEmpty(),
                     qPrintable(row + QStringLiteral(": texts cut without a sign: ") + cut.join(QStringLiteral(", "))));

            // Every stop of the Tab order shows the focus when it has it.
            const QStringList unmarked = unmarkedTabStops(visit);
            QVERIFY2(unmarked.isEmpty(), qPrintable(row + QStringLiteral(": Tab stops that look the same focused: ")
                                                    + unmarked.join(QStringLiteral(", "))));

            // Nothing of the user's: the library lives in the private home.
            QVERIFY(StudioServices::current().databaseService()->databasePath().startsWith(m_home->path()));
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
