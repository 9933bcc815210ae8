// The light and dark themes: Material 3 roles generated from the seed colour, the
// fixed overrides, the palette the widgets see, and the blended transition.
#include <QApplication>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <QtCore/private/qobject_p.h>
#include <QtTest>

#include <memory>

#include "theme/color_roles.h"
#include "theme/app_style_sheet.h"
#include "theme/hct.h"
#include "theme/material_color_scheme.h"
#include "theme/taverin_theme.h"
#include "theme/theme_transition.h"
#include "widgets/common/idle_work.h"

namespace {
QString hex(const QColor &color)
{
    return color.name(QColor::HexArgb);
}
QString hex(quint32 argb)
{
    return QColor::fromRgba(argb).name(QColor::HexArgb);
}

// True when the application sheet's style hears of the end of `widget` (its caches of the
// widget's rules are let go then): Qt's object that holds those caches watches its destruction.
bool sheetHearsOfItsEnd(QWidget *widget)
{
    const QObjectList watchers = QObjectPrivate::get(widget)->receiverList("destroyed(QObject*)");
    return std::any_of(watchers.cbegin(), watchers.cend(), [](const QObject *watcher) {
        return watcher && qstrcmp(watcher->metaObject()->className(), "QStyleSheetStyleCaches") == 0;
    });
}

// A page of styled parts nested a few levels deep: a card holding a badge, a plain text
// and a filled button, a library card holding a plain and a toned badge, and a badge
// straight on the page.
struct StyledPage
{
    QWidget page;
    QLabel *cardBadge = nullptr;
    QLabel *pageBadge = nullptr;
    QLabel *libraryBadge = nullptr;
    QLabel *libraryTonedBadge = nullptr;
    QFrame *card = nullptr;
    QFrame *libraryCard = nullptr;

    enum Showing { shown, hidden };

    explicit StyledPage(Showing showing = shown)
    {
        page.setProperty("role", "page");
        auto *column = new QVBoxLayout(&page);
        QWidget *parent = &page;
        for (int depth = 0; depth < 4; ++depth) {
            auto *inner = new QWidget(parent);
            parent->layout() ? parent->layout()->addWidget(inner) : void();
            new QVBoxLayout(inner);
            parent = inner;
        }
        card = new QFrame(parent);
        card->setProperty("role", "card");
        auto *cardColumn = new QVBoxLayout(card);
        cardBadge = badge("badge", {}, card);
        cardColumn->addWidget(cardBadge);
        cardColumn->addWidget(new QLabel(QStringLiteral("Plain text"), card));
        auto *button = new QPushButton(QStringLiteral("Go"), card);
        button->setProperty("role", "filled");
        cardColumn->addWidget(button);
        libraryCard = new QFrame(parent);
        libraryCard->setProperty("role", "library-card");
        auto *libraryColumn = new QVBoxLayout(libraryCard);
        libraryBadge = badge("card-badge", {}, libraryCard);
        libraryTonedBadge = badge("card-badge", "success", libraryCard);
        libraryColumn->addWidget(libraryBadge);
        libraryColumn->addWidget(libraryTonedBadge);
        parent->layout()->addWidget(card);
        parent->layout()->addWidget(libraryCard);
        pageBadge = badge("badge", {}, &page);
        column->addWidget(pageBadge);
        page.resize(320, 360);
        if (showing == shown)
            page.show();
    }

    // The page and every widget inside it.
    QList<QWidget *> widgets()
    {
        QList<QWidget *> all = page.findChildren<QWidget *>();
        all << &page;
        return all;
    }

    static QLabel *badge(const char *role, const char *tone, QWidget *parent)
    {
        auto *label = new QLabel(QStringLiteral("NEW"), parent);
        label->setProperty("role", role);
        if (tone)
            label->setProperty("tone", tone);
        return label;
    }

    // What the parts look like: the colours behind and of every part, and the labels' fonts.
    QStringList look()
    {
        const QImage picture = page.grab().toImage();
        QStringList parts;
        for (QWidget *part : page.findChildren<QWidget *>()) {
            const QPoint at = part->mapTo(&page, QPoint(3, part->height() / 2));
            parts << QStringLiteral("%1 %2 %3 %4")
                         .arg(QString::fromLatin1(part->metaObject()->className()),
                              picture.pixelColor(at * picture.devicePixelRatio()).name(QColor::HexArgb),
                              part->palette().color(part->foregroundRole()).name(QColor::HexArgb),
                              part->font().toString());
        }
        return parts;
    }

    // The colour behind a label's text: its left edge, half way down.
    static QColor behind(QLabel *label)
    {
        const QImage picture = label->window()->grab().toImage();
        const QPoint at = label->mapTo(label->window(), QPoint(3, label->height() / 2));
        return picture.pixelColor(at * picture.devicePixelRatio());
    }
};

// How a page made afresh in `theme` looks (the theme stays applied).
static QStringList freshLook(const ThemeData &theme)
{
    TaverinTheme::apply(theme);
    StyledPage first;
    QCoreApplication::processEvents();
    return first.look();
}
} // namespace

class TestTaverinTheme : public QObject
{
    Q_OBJECT

private slots:
    void seedInHct()
    {
        const Hct seed = Hct::fromArgb(TaverinTheme::seedColor);
        QVERIFY(qAbs(seed.hue - 309.364) < 0.01);
        QVERIFY(qAbs(seed.chroma - 71.498) < 0.01);
        QVERIFY(qAbs(seed.tone - 44.381) < 0.01);
    }

    // Tones of strong colours lie on sRGB's edge: the solver must cut the chroma, not the hue.
    void tonesOfAPalette_data()
    {
        QTest::addColumn<double>("hue");
        QTest::addColumn<double>("chroma");
        QTest::addColumn<double>("tone");
        QTest::addColumn<quint32>("expected");
        QTest::newRow("black") << 142.0 << 120.0 << 0.0 << 0xFF000000u;
        QTest::newRow("white") << 142.0 << 120.0 << 100.0 << 0xFFFFFFFFu;
        QTest::newRow("grey 50") << 0.0 << 0.0 << 50.0 << 0xFF777777u;
        QTest::newRow("green 40") << 142.0 << 120.0 << 40.0 << 0xFF056E00u;
        QTest::newRow("green 90") << 142.0 << 120.0 << 90.0 << 0xFF77FF60u;
        QTest::newRow("red 60") << 27.0 << 113.0 << 60.0 << 0xFFFF5542u;
        QTest::newRow("blue 30") << 282.0 << 87.0 << 30.0 << 0xFF0014E6u;
        QTest::newRow("blue 95") << 282.0 << 87.0 << 95.0 << 0xFFF1EFFFu;
    }

    void tonesOfAPalette()
    {
        QFETCH(double, hue);
        QFETCH(double, chroma);
        QFETCH(double, tone);
        QFETCH(quint32, expected);
        QCOMPARE(hex(Hct::toArgb(hue, chroma, tone)), hex(expected));
    }

    void generatedRoles_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<quint32>("expected");
        const MaterialColorScheme light = MaterialColorScheme::fromSeed(TaverinTheme::seedColor, false);
        const MaterialColorScheme dark = MaterialColorScheme::fromSeed(TaverinTheme::seedColor, true);
        QTest::newRow("light primary") << false << "primary" << light.primary << 0xFF6E528Bu;
        QTest::newRow("light onPrimary") << false << "onPrimary" << light.onPrimary << 0xFFFFFFFFu;
        QTest::newRow("light primaryContainer") << false << "primaryContainer" << light.primaryContainer << 0xFFEFDBFFu;
        QTest::newRow("light onPrimaryContainer")
            << false << "onPrimaryContainer" << light.onPrimaryContainer << 0xFF553B71u;
        QTest::newRow("light secondary") << false << "secondary" << light.secondary << 0xFF655A6Fu;
        QTest::newRow("light tertiary") << false << "tertiary" << light.tertiary << 0xFF805158u;
        QTest::newRow("light error") << false << "error" << light.error << 0xFFBA1A1Au;
        QTest::newRow("light surface") << false << "surface" << light.surface << 0xFFFFF7FFu;
        QTest::newRow("light onSurface") << false << "onSurface" << light.onSurface << 0xFF1E1A20u;
        QTest::newRow("light outline") << false << "outline" << light.outline << 0xFF7B757Eu;
        QTest::newRow("light surfaceContainerHigh")
            << false << "surfaceContainerHigh" << light.surfaceContainerHigh << 0xFFEEE6EEu;
        QTest::newRow("dark primary") << true << "primary" << dark.primary << 0xFFDABAF9u;
        QTest::newRow("dark onPrimary") << true << "onPrimary" << dark.onPrimary << 0xFF3D2459u;
        QTest::newRow("dark primaryContainer") << true << "primaryContainer" << dark.primaryContainer << 0xFF553B71u;
        QTest::newRow("dark secondary") << true << "secondary" << dark.secondary << 0xFFD0C1DAu;
        QTest::newRow("dark tertiary") << true << "tertiary" << dark.tertiary << 0xFFF3B7BFu;
        QTest::newRow("dark error") << true << "error" << dark.error << 0xFFFFB4ABu;
        QTest::newRow("dark surface") << true << "surface" << dark.surface << 0xFF151218u;
        QTest::newRow("dark onSurface") << true << "onSurface" << dark.onSurface << 0xFFE8E0E8u;
        QTest::newRow("dark outline") << true << "outline" << dark.outline << 0xFF958E98u;
        QTest::newRow("dark surfaceContainerLowest")
            << true << "surfaceContainerLowest" << dark.surfaceContainerLowest << 0xFF100D12u;
        QTest::newRow("dark inversePrimary") << true << "inversePrimary" << dark.inversePrimary << 0xFF6E528Bu;
    }

    void generatedRoles()
    {
        QFETCH(QColor, color);
        QFETCH(quint32, expected);
        QCOMPARE(hex(color), hex(expected));
    }

    void overridesReplaceGeneratedRoles()
    {
        const ThemeData &dark = TaverinTheme::dark();
        QVERIFY(dark.isDark());
        QCOMPARE(hex(dark.colorScheme.surface), hex(0xFF232B37u));
        QCOMPARE(hex(dark.colorScheme.surfaceContainerHighest), hex(0xFF2A3340u));
        QCOMPARE(hex(dark.scaffoldBackground), hex(0xFF14181Fu));
        QCOMPARE(hex(dark.divider), hex(0x1AFFFFFFu));
        QCOMPARE(hex(dark.colorScheme.primary), hex(0xFFDABAF9u)); // the rest stays generated

        const ThemeData &light = TaverinTheme::light();
        QVERIFY(!light.isDark());
        QCOMPARE(hex(light.colorScheme.surface), hex(0xFFF4F2ECu));
        QCOMPARE(hex(light.colorScheme.surfaceContainerHighest), hex(0xFFFFFFFFu));
        QCOMPARE(hex(light.scaffoldBackground), hex(0xFFE9E7E1u));
        QCOMPARE(hex(light.divider), hex(0x12000000u));
        QCOMPARE(hex(light.colorScheme.primary), hex(0xFF6E528Bu));
    }

    void paletteCarriesTheRoles()
    {
        const QPalette palette = TaverinTheme::dark().palette();
        QCOMPARE(hex(palette.color(QPalette::Window)), hex(0xFF14181Fu));
        QCOMPARE(hex(palette.color(QPalette::Base)), hex(0xFF232B37u));
        QCOMPARE(hex(palette.color(QPalette::WindowText)), hex(0xFFE8E0E8u));
        QCOMPARE(hex(palette.color(QPalette::Highlight)), hex(0xFFDABAF9u));
    }

    void isDarkFollowsTheThemeInEffect()
    {
        QLabel label;
        // Existing widgets learn of a new application palette through the event loop.
        TaverinTheme::apply(TaverinTheme::light());
        QCoreApplication::processEvents();
        QVERIFY(!TaverinTheme::isDark(&label));
        QVERIFY(!TaverinTheme::isDark(nullptr));
        TaverinTheme::apply(TaverinTheme::dark());
        QCoreApplication::processEvents();
        QVERIFY(TaverinTheme::isDark(&label));
        QVERIFY(TaverinTheme::isDark(nullptr));
    }

    // A toggle there and back restyles every live widget as a fresh start in that theme
    // does: the same picture, the application palette and the sheet of that theme.
    void toggleRestylesLikeAFreshStart_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << true;
        QTest::newRow("light") << false;
    }

    void toggleRestylesLikeAFreshStart()
    {
        QFETCH(bool, dark);
        const ThemeData &theme = dark ? TaverinTheme::dark() : TaverinTheme::light();
        const ThemeData &other = dark ? TaverinTheme::light() : TaverinTheme::dark();
        const QStringList fresh = freshLook(theme);
        StyledPage page;
        QCoreApplication::processEvents();
        TaverinTheme::apply(other);
        QCoreApplication::processEvents();
        QVERIFY(page.look() != fresh);
        TaverinTheme::apply(theme);
        QCoreApplication::processEvents();
        QCOMPARE(page.look(), fresh);
        QCOMPARE(hex(qApp->palette().color(QPalette::Window)), hex(theme.palette().color(QPalette::Window)));
        QCOMPARE(qApp->styleSheet(), AppStyleSheet::build(theme));
        // The same theme again changes nothing.
        TaverinTheme::apply(theme);
        QCoreApplication::processEvents();
        QCOMPARE(page.look(), fresh);
    }

    // A page hidden at a toggle is restyled when it shows (or is grabbed while hidden),
    // and then looks as if it had been built in the new theme.
    void hiddenPageRestyledWhenShown_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("grabHidden");
        QTest::newRow("shown again, dark") << true << false;
        QTest::newRow("shown again, light") << false << false;
        QTest::newRow("grabbed while hidden, dark") << true << true;
        QTest::newRow("grabbed while hidden, light") << false << true;
    }

    void hiddenPageRestyledWhenShown()
    {
        QFETCH(bool, dark);
        QFETCH(bool, grabHidden);
        const ThemeData &theme = dark ? TaverinTheme::dark() : TaverinTheme::light();
        const ThemeData &other = dark ? TaverinTheme::light() : TaverinTheme::dark();
        const QStringList fresh = freshLook(theme);
        TaverinTheme::apply(other);
        StyledPage page;
        QCoreApplication::processEvents();
        const QStringList before = page.look();
        page.page.hide();
        // Two toggles while hidden: the page is restyled once, by the theme of its showing.
        TaverinTheme::apply(theme);
        TaverinTheme::apply(other);
        TaverinTheme::apply(theme);
        QCoreApplication::processEvents();
        if (!grabHidden) {
            page.page.show();
            QCoreApplication::processEvents();
        }
        QCOMPARE(page.look(), fresh);
        QVERIFY(before != fresh);
    }

    // Widgets made while a sheet is in place and not polished yet when the theme changes (made
    // hidden, or polished a few a turn ahead of their showing, as the feed's bubbles made ahead
    // are) are let go by the old sheet as the polished ones are: the new sheet's style hears
    // of their end, so what it keeps of them goes with them (setting the same sheet again
    // walks it), and shown they look as if made in the new theme.
    void unpolishedWidgetsLetGoAtAToggle_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("inSteps");
        QTest::newRow("made hidden, to dark") << true << false;
        QTest::newRow("made hidden, to light") << false << false;
        QTest::newRow("polished in steps, to dark") << true << true;
        QTest::newRow("polished in steps, to light") << false << true;
    }

    void unpolishedWidgetsLetGoAtAToggle()
    {
        QFETCH(bool, dark);
        QFETCH(bool, inSteps);
        const ThemeData &theme = dark ? TaverinTheme::dark() : TaverinTheme::light();
        const ThemeData &other = dark ? TaverinTheme::light() : TaverinTheme::dark();
        const QStringList fresh = freshLook(theme);
        TaverinTheme::apply(other);
        StyledPage kept(StyledPage::hidden);
        auto gone = std::make_unique<StyledPage>(StyledPage::hidden);
        for (StyledPage *made : {&kept, gone.get()}) {
            // A step polishes one widget; the others wait for theirs.
            IdleWork::Piece polishing = inSteps ? IdleWork::polishing(&made->page) : IdleWork::Piece();
            if (polishing)
                polishing(QDeadlineTimer(0));
        }
        const QList<QWidget *> waiting = gone->widgets();
        QVERIFY(std::count_if(waiting.cbegin(), waiting.cend(),
                              [](QWidget *widget) { return !widget->testAttribute(Qt::WA_WState_Polished); })
                >= 5);

        TaverinTheme::apply(theme);
        // What a layout asks of them before they show: their rules, in the new sheet.
        for (QWidget *widget : waiting) {
            widget->style()->pixelMetric(QStyle::PM_LayoutLeftMargin, nullptr, widget);
            if (!widget->testAttribute(Qt::WA_WState_Polished))
                QVERIFY2(sheetHearsOfItsEnd(widget), widget->metaObject()->className());
        }
        gone.reset();
        // The same sheet again: Qt restyles every widget whose rules it keeps.
        TaverinTheme::apply(theme);
        kept.page.show();
        QCoreApplication::processEvents();
        QCOMPARE(kept.look(), fresh);
    }

    // Inside a card the labels' own backgrounds give way to the card, except the library
    // card's badges over its picture (translucent black, or their tone); on the page a
    // badge keeps its own background.
    void labelsInsideRoleContainers_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<int>("expected");
        QTest::addColumn<int>("ground"); // what a see-through colour shows over
        QTest::newRow("badge in a card: the card") << 0 << int(ColorRole::card) << int(ColorRole::page);
        QTest::newRow("badge on the page: its own over the page")
            << 1 << int(ColorRole::modeBadge) << int(ColorRole::page);
        QTest::newRow("badge in a library card: translucent black over the card")
            << 2 << int(ColorRole::libraryBadge) << int(ColorRole::card);
        QTest::newRow("toned badge in a library card: its tone")
            << 3 << int(ColorRole::accountNoticeSuccess) << int(ColorRole::card);
    }

    void labelsInsideRoleContainers()
    {
        QFETCH(int, which);
        QFETCH(int, expected);
        QFETCH(int, ground);
        for (const ThemeData *theme : {&TaverinTheme::dark(), &TaverinTheme::light()}) {
            TaverinTheme::apply(*theme);
            StyledPage page;
            QCoreApplication::processEvents();
            QLabel *const labels[] = {page.cardBadge, page.pageBadge, page.libraryBadge, page.libraryTonedBadge};
            const QColor top = themeColor(ColorRole(expected));
            const QColor under = themeColor(ColorRole(ground));
            const double a = top.alphaF();
            const QColor seen = QColor::fromRgbF(float(top.redF() * a + under.redF() * (1 - a)),
                                                 float(top.greenF() * a + under.greenF() * (1 - a)),
                                                 float(top.blueF() * a + under.blueF() * (1 - a)));
            const QColor actual = StyledPage::behind(labels[which]);
            QVERIFY2(qAbs(actual.red() - seen.red()) <= 1 && qAbs(actual.green() - seen.green()) <= 1
                         && qAbs(actual.blue() - seen.blue()) <= 1,
                     qPrintable(hex(actual) + QStringLiteral(" != ") + hex(seen)));
        }
    }

    void lerpBlendsEveryRole()
    {
        const ThemeData half = ThemeData::lerp(TaverinTheme::dark(), TaverinTheme::light(), 0.5);
        // 0x14 -> 0xE9 half way is about 0x7E
        QVERIFY(qAbs(half.scaffoldBackground.red() - 0x7E) <= 1);
        QVERIFY(!half.isDark()); // brightness switches at the midpoint
        QVERIFY(ThemeData::lerp(TaverinTheme::dark(), TaverinTheme::light(), 0.49).isDark());
        const ThemeData end = ThemeData::lerp(TaverinTheme::dark(), TaverinTheme::light(), 1.0);
        for (const auto role : MaterialColorScheme::roles())
            QCOMPARE(hex(end.colorScheme.*role), hex(TaverinTheme::light().colorScheme.*role));
    }

    void transitionBlendsThenLands()
    {
        TaverinTheme::apply(TaverinTheme::dark());
        ThemeTransition transition;
        QCOMPARE(transition.duration(), 200);
        transition.setDuration(60);
        QSignalSpy changes(TaverinTheme::notifier(), &ThemeNotifier::changed);
        transition.animateTo(TaverinTheme::light());
        QVERIFY(transition.isRunning());
        QTRY_VERIFY(!transition.isRunning());
        QVERIFY(changes.size() >= 2); // at least one blended step, then the target
        QCOMPARE(hex(TaverinTheme::current().scaffoldBackground), hex(0xFFE9E7E1u));
        QCOMPARE(hex(qApp->palette().color(QPalette::Window)), hex(0xFFE9E7E1u));
    }
};

QTEST_MAIN(TestTaverinTheme)
#include "tst_taverin_theme.moc"
