// Rounded controls with the keyboard focus show a ring that follows their shape, in
// place of the style's square focus rectangle: the red (destructive) buttons and
// menu entries, the sign-in card's links and its main button, the cloud screens'
// outlined buttons, the composer's submit, and every other control reached by Tab that has
// no focus look of its own.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include <memory>

#include "features/cloud_mode/presentation/widgets/cloud_view_kit.h"
#include "theme/taverin_theme.h"
#include "widgets/auth/taverin_auth_button.h"
#include "widgets/auth/taverin_auth_link.h"
#include "widgets/common/focus_ring.h"
#include "widgets/sidebar/sidebar_menu.h"

namespace {

// How far a pixel's centre lies inside the rectangle of `size` rounded by `radius`.
qreal depth(const QSize &size, qreal radius, int x, int y)
{
    const QPointF half(size.width() / 2.0, size.height() / 2.0);
    const QPointF p(std::abs(x + 0.5 - half.x()), std::abs(y + 0.5 - half.y()));
    const QPointF q(p.x() - (half.x() - radius), p.y() - (half.y() - radius));
    const qreal outside = std::hypot(std::max<qreal>(q.x(), 0), std::max<qreal>(q.y(), 0));
    return radius - outside - std::min<qreal>(std::max(q.x(), q.y()), 0);
}

// The largest difference of two colours in one channel (premultiplied).
int difference(QRgb a, QRgb b)
{
    const QRgb pa = qPremultiply(a), pb = qPremultiply(b);
    return std::max({std::abs(qAlpha(pa) - qAlpha(pb)), std::abs(qRed(pa) - qRed(pb)),
                     std::abs(qGreen(pa) - qGreen(pb)), std::abs(qBlue(pa) - qBlue(pb))});
}

// Whether `image` shows, deeper inside than the ring, a line across half its width or more
// that stands out from the rows above and below it: the top or bottom edge of a square
// focus rectangle (a label's letters leave gaps).
bool hasSquareFocusLine(const QImage &image)
{
    for (int y = 5; y < image.height() - 5; ++y) {
        int run = 0;
        for (int x = 0; x < image.width(); ++x) {
            const QRgb here = image.pixel(x, y);
            const bool line = difference(here, image.pixel(x, y - 1)) > 6
                              && difference(here, image.pixel(x, y + 1)) > 6;
            run = line ? run + 1 : 0;
            if (run >= image.width() / 2)
                return true;
        }
    }
    return false;
}

struct Pictures
{
    QImage plain;
    QImage focused;
};

// The control's picture without and with the keyboard focus, given with Tab (which marks
// the window's focus as moved by the keyboard, the style's cue for its focus rectangle).
Pictures pictures(QWidget *control, QWidget *other)
{
    control->window()->setAttribute(Qt::WA_KeyboardFocusChange);
    other->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    Pictures out;
    out.plain = control->grab().toImage();
    control->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    out.focused = control->grab().toImage();
    if (!qEnvironmentVariableIsEmpty("HALVEX_SHOT_DIR")) {
        const QString stem = qEnvironmentVariable("HALVEX_SHOT_DIR") + QLatin1Char('/') + control->objectName();
        out.plain.save(stem + QStringLiteral("_plain.png"));
        out.focused.save(stem + QStringLiteral("_focused.png"));
    }
    return out;
}

// The ring changes the band along the edge (at the top edge's middle, within 3 px); the corner
// outside the rounded ring stays about as it was (a square ring would cover a quarter of
// it); no square focus rectangle is drawn.
void showsARingAlongItsShape(QWidget *control, const Pictures &p)
{
    QVERIFY(control->hasFocus());
    QCOMPARE(p.focused.size(), p.plain.size());
    QVERIFY(std::abs(p.focused.devicePixelRatio() - 1.0) < 0.01);
    const QImage &f = p.focused;
    const int w = f.width(), h = f.height();
    int ring = 0;
    for (int y = 1; y <= 3; ++y)
        ring = std::max(ring, difference(f.pixel(w / 2, y), p.plain.pixel(w / 2, y)));
    QVERIFY2(ring > 40, qPrintable(control->objectName()));
    for (const QPoint &corner : {QPoint(1, 1), QPoint(w - 2, 1), QPoint(1, h - 2), QPoint(w - 2, h - 2)})
        QVERIFY2(difference(f.pixel(corner), p.plain.pixel(corner)) <= 16,
                 qPrintable(QStringLiteral("%1 at %2,%3").arg(control->objectName()).arg(corner.x()).arg(corner.y())));
    QVERIFY2(!hasSquareFocusLine(f), qPrintable(control->objectName()));
}

// Nothing deeper inside than the ring changed.
void nothingChangedInside(QWidget *control, const Pictures &p, qreal radius)
{
    for (int y = 0; y < p.focused.height(); ++y) {
        for (int x = 0; x < p.focused.width(); ++x) {
            if (depth(p.focused.size(), radius, x, y) >= 5)
                QVERIFY2(p.focused.pixel(x, y) == p.plain.pixel(x, y),
                         qPrintable(QStringLiteral("%1 changed at %2,%3").arg(control->objectName()).arg(x).arg(y)));
        }
    }
}

} // namespace

class TestFocusRing : public QObject
{
    Q_OBJECT
    std::unique_ptr<QWidget> window;
    QLineEdit *other = nullptr;

private slots:
    void initTestCase() { TaverinTheme::apply(TaverinTheme::dark()); }

    void init()
    {
        window = std::make_unique<QWidget>();
        window->resize(500, 300);
        other = new QLineEdit(window.get());
        other->setGeometry(0, 0, 100, 24);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    void cleanup() { window.reset(); }

    void signInButton()
    {
        auto *button = new TaverinAuthButton(QStringLiteral("Sign In"), false, {}, window.get());
        button->setObjectName(QStringLiteral("signInButton"));
        button->setGeometry(0, 40, 300, 46);
        button->show();
        const Pictures p = pictures(button, other);
        showsARingAlongItsShape(button, p);
        nothingChangedInside(button, p, 12);
    }

    void authLinks()
    {
        for (const QString &text : {QStringLiteral("Forgot password?"), QStringLiteral("Create one")}) {
            auto *link = new TaverinAuthLink(text, {}, window.get());
            link->setObjectName(text);
            link->move(20, 60);
            link->resize(link->sizeHint());
            link->show();
            const Pictures p = pictures(link, other);
            showsARingAlongItsShape(link, p);
            nothingChangedInside(link, p, ThemeShape::buttonRadius);
            delete link;
        }
    }

    // The cloud screens' red outlined and text buttons ("Stop instance").
    void dangerButtons()
    {
        for (const QString &role : {QStringLiteral("outlined"), QStringLiteral("text-button")}) {
            QPushButton *button = CloudViewKit::button(QStringLiteral("Stop instance"), role,
                                                       QStringLiteral("stop_") + role, QStringLiteral("stop_circle"),
                                                       QStringLiteral("danger"));
            button->setParent(window.get());
            button->move(20, 60);
            button->resize(button->sizeHint().width() * 4, 32);
            button->show();
            const Pictures p = pictures(button, other);
            showsARingAlongItsShape(button, p);
            nothingChangedInside(button, p, ThemeShape::buttonRadius);
            delete button;
        }
    }

    // Buttons whose ring is their own outline ("Return to Studio", an outlined button of no
    // tone; the composer's "Generate", whose focus border is its ring) draw no box of the
    // style's around their label inside it.
    void noBoxInsideTheRing_data()
    {
        QTest::addColumn<QString>("which");
        QTest::newRow("Return to Studio") << "return";
        QTest::newRow("the composer's submit") << "submit";
    }
    void noBoxInsideTheRing()
    {
        QFETCH(QString, which);
        QPushButton *button = nullptr;
        qreal radius = ThemeShape::buttonRadius;
        if (which == QLatin1String("return")) {
            button = CloudViewKit::button(QStringLiteral("Return to Studio"), QStringLiteral("outlined"),
                                          QStringLiteral("cloudReturn"), QStringLiteral("arrow_back"));
        } else {
            button = new QPushButton(QStringLiteral("Generate"));
            button->setObjectName(QStringLiteral("ComposerSubmit"));
            button->setProperty("role", "filled");
            radius = 12; // the sheet's primaryButton radius
        }
        button->setParent(window.get());
        button->move(20, 60);
        button->resize(button->sizeHint().width() + 40, 36);
        button->show();
        const Pictures p = pictures(button, other);
        QVERIFY(button->hasFocus());
        QVERIFY2(!hasSquareFocusLine(p.focused), qPrintable(which));
        nothingChangedInside(button, p, radius);
        delete button;
    }

    // Without the ring a rounded control shows the style's square focus rectangle (what
    // the checks above find absent).
    void withoutTheRingTheStyleDrawsASquareRectangle()
    {
        auto *button = new QPushButton(QStringLiteral("Delete"), window.get());
        button->setObjectName(QStringLiteral("noRing"));
        button->setProperty("role", "outlined");
        button->setGeometry(20, 60, 160, 32);
        button->show();
        const Pictures p = pictures(button, other);
        QVERIFY(button->hasFocus());
        QVERIFY(hasSquareFocusLine(p.focused));
        QVERIFY(!hasSquareFocusLine(p.plain));
    }

    // The account menu's red "Sign Out", and a plain entry beside it.
    void menuEntries()
    {
        auto *menu = new SidebarMenu(
            QStringLiteral("sidebarAccountMenu"),
            {{"account", "Account Settings", "person"}, {"", "", ""}, {"logout", "Sign Out", "logout", true}},
            window.get());
        menu->popupAt(window->mapToGlobal(QPoint(40, 40)));
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        // The focused entry is also filled (its rounded fill is the focus look of the menus).
        for (const QString &value : {QStringLiteral("logout"), QStringLiteral("account")}) {
            QPushButton *entry = menu->entry(value);
            const Pictures p = pictures(
                entry,
                menu->entry(value == QLatin1String("logout") ? QStringLiteral("account") : QStringLiteral("logout")));
            showsARingAlongItsShape(entry, p);
        }
        menu->close();
    }
    // With the ring given to every control (for the rest of the process: the last cases),
    // a control the sheet gives no focus look shows the ring along its corners, in place of
    // the style's square rectangle; one whose focus the sheet styles, one that takes text
    // and one that draws its focus itself are left as they are.
    void everyControlWithoutAFocusLook_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("objectName");
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("ringed");
        QTest::addColumn<int>("radius"); // -1: no shape to check (square corners)
        QTest::newRow("plain button (\"Cancel\")") << "push"
                                                   << "plainCancel"
                                                   << "plain" << true << ThemeShape::buttonRadius;
        QTest::newRow("text link (\"Copy prompt\")") << "push"
                                                     << "TemplateCopyLink"
                                                     << "" << true << -1;
        QTest::newRow("check box") << "check"
                                   << "cloudModel"
                                   << "" << true << -1;
        QTest::newRow("icon button: the sheet styles its focus") << "tool"
                                                                 << "iconButton"
                                                                 << "icon-button" << false << -1;
        QTest::newRow("text field: its caret") << "line"
                                               << "field"
                                               << "" << false << -1;
        QTest::newRow("drawn by hand") << "hand"
                                       << "handDrawn"
                                       << "" << false << -1;
    }

    void everyControlWithoutAFocusLook()
    {
        QFETCH(QString, kind);
        QFETCH(QString, objectName);
        QFETCH(QString, role);
        QFETCH(bool, ringed);
        QFETCH(int, radius);
        FocusRing::everywhere();
        QWidget *control = nullptr;
        if (kind == QLatin1String("push"))
            control = new QPushButton(QStringLiteral("Cancel"), window.get());
        else if (kind == QLatin1String("check"))
            control = new QCheckBox(QStringLiteral("SDXL Base 1.0"), window.get());
        else if (kind == QLatin1String("tool"))
            control = new QToolButton(window.get());
        else if (kind == QLatin1String("line"))
            control = new QLineEdit(window.get());
        else {
            control = new QWidget(window.get());
            control->setFocusPolicy(Qt::StrongFocus);
            FocusRing::drawnByHand(control);
        }
        control->setObjectName(objectName);
        if (!role.isEmpty())
            control->setProperty("role", role);
        control->setGeometry(20, 60, 160, 32);
        control->show();
        const Pictures p = pictures(control, other);
        QVERIFY(control->hasFocus());
        if (kind == QLatin1String("hand")) {
            QCOMPARE(p.focused, p.plain); // nothing added over its own painting
            return;
        }
        QCOMPARE(control->property("focusRing").toBool(), ringed);
        if (!ringed)
            return;
        QVERIFY(p.focused != p.plain);
        QVERIFY2(!hasSquareFocusLine(p.focused), qPrintable(objectName));
        if (radius >= 0) {
            showsARingAlongItsShape(control, p);
            nothingChangedInside(control, p, radius);
        }
    }
};

QTEST_MAIN(TestFocusRing)
#include "tst_focus_ring.moc"
