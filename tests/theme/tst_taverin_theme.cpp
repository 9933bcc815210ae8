// The light and dark themes: Material 3 roles generated from the seed colour, the
// fixed overrides, the palette the widgets see, and the blended transition.
#include <QApplication>
#include <QLabel>
#include <QtTest>

#include "theme/hct.h"
#include "theme/material_color_scheme.h"
#include "theme/taverin_theme.h"
#include "theme/theme_transition.h"

namespace {
QString hex(const QColor &color) { return color.name(QColor::HexArgb); }
QString hex(quint32 argb) { return QColor::fromRgba(argb).name(QColor::HexArgb); }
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
        QTest::newRow("light onPrimaryContainer") << false << "onPrimaryContainer" << light.onPrimaryContainer << 0xFF553B71u;
        QTest::newRow("light secondary") << false << "secondary" << light.secondary << 0xFF655A6Fu;
        QTest::newRow("light tertiary") << false << "tertiary" << light.tertiary << 0xFF805158u;
        QTest::newRow("light error") << false << "error" << light.error << 0xFFBA1A1Au;
        QTest::newRow("light surface") << false << "surface" << light.surface << 0xFFFFF7FFu;
        QTest::newRow("light onSurface") << false << "onSurface" << light.onSurface << 0xFF1E1A20u;
        QTest::newRow("light outline") << false << "outline" << light.outline << 0xFF7B757Eu;
        QTest::newRow("light surfaceContainerHigh") << false << "surfaceContainerHigh" << light.surfaceContainerHigh << 0xFFEEE6EEu;
        QTest::newRow("dark primary") << true << "primary" << dark.primary << 0xFFDABAF9u;
        QTest::newRow("dark onPrimary") << true << "onPrimary" << dark.onPrimary << 0xFF3D2459u;
        QTest::newRow("dark primaryContainer") << true << "primaryContainer" << dark.primaryContainer << 0xFF553B71u;
        QTest::newRow("dark secondary") << true << "secondary" << dark.secondary << 0xFFD0C1DAu;
        QTest::newRow("dark tertiary") << true << "tertiary" << dark.tertiary << 0xFFF3B7BFu;
        QTest::newRow("dark error") << true << "error" << dark.error << 0xFFFFB4ABu;
        QTest::newRow("dark surface") << true << "surface" << dark.surface << 0xFF151218u;
        QTest::newRow("dark onSurface") << true << "onSurface" << dark.onSurface << 0xFFE8E0E8u;
        QTest::newRow("dark outline") << true << "outline" << dark.outline << 0xFF958E98u;
        QTest::newRow("dark surfaceContainerLowest") << true << "surfaceContainerLowest" << dark.surfaceContainerLowest << 0xFF100D12u;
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
