// The two themes made ahead a role a turn of the loop: the same colours as made at once, the dark one first.
#include <QtTest>

#include "loop/turn_slicer.h"
#include "theme/material_color_scheme.h"
#include "theme/taverin_theme.h"

namespace {

QStringList hexes(const MaterialColorScheme &scheme)
{
    QStringList list;
    for (const auto role : MaterialColorScheme::roles())
        list << (scheme.*role).name(QColor::HexArgb);
    return list;
}

} // namespace

class TestThemeMaking : public QObject
{
    Q_OBJECT

private slots:
    // A scheme made a role at a time is the one fromSeed makes.
    void aSchemeMadeARoleAtATime_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void aSchemeMadeARoleAtATime()
    {
        QFETCH(bool, dark);
        MaterialColorScheme::Making making(TaverinTheme::seedColor, dark);
        int steps = 0;
        while (!making.done()) {
            making.makeNext();
            ++steps;
        }
        QCOMPARE(steps, int(MaterialColorScheme::roles().size()));
        QCOMPARE(making.scheme().dark, dark);
        QCOMPARE(hexes(making.scheme()), hexes(MaterialColorScheme::fromSeed(TaverinTheme::seedColor, dark)));
    }

    // Prepared, the dark theme is made on turns of the loop of its own, a role a turn at
    // the least budget, and the light one after it; each is then the theme made at once.
    // This case runs first: nothing in this process has made a theme before it.
    void preparedThemesAreMadeOnTurnsDarkFirst()
    {
        QVERIFY(!TaverinTheme::isMade(true));
        QVERIFY(!TaverinTheme::isMade(false));
        TurnSlicer *slicer = TurnSlicer::instance();
        const TurnSlicer::Rules rules = slicer->rules;
        slicer->rules.budgetMs = 0; // a piece makes one role a turn
        slicer->rules.quietAfterInputMs = 0;
        QList<bool> madeInOrder;
        connect(TaverinTheme::notifier(), &ThemeNotifier::made, this,
                [&] { madeInOrder << TaverinTheme::isMade(false); });
        TaverinTheme::prepare();
        QVERIFY(!TaverinTheme::isMade(true)); // nothing is made in the call
        QTRY_VERIFY(TaverinTheme::isMade(true));
        QTRY_VERIFY(TaverinTheme::isMade(false));
        slicer->rules = rules;
        // The dark one came first, then the light one, each once.
        QCOMPARE(madeInOrder, (QList<bool>{false, true}));
        // Each is the generated scheme with the two roles the studio sets itself.
        for (const bool dark : {true, false}) {
            const ThemeData &theme = dark ? TaverinTheme::dark() : TaverinTheme::light();
            MaterialColorScheme expected = MaterialColorScheme::fromSeed(TaverinTheme::seedColor, dark);
            expected.surface = QColor::fromRgba(dark ? 0xFF232B37 : 0xFFF4F2EC);
            expected.surfaceContainerHighest = dark ? QColor::fromRgba(0xFF2A3340) : QColor(Qt::white);
            QCOMPARE(hexes(theme.colorScheme), hexes(expected));
        }
        // Prepared again, nothing more is made.
        TaverinTheme::prepare();
        QVERIFY(!slicer->hasWork(TaverinTheme::notifier()));
    }
};

QTEST_MAIN(TestThemeMaking)
#include "tst_theme_making.moc"
