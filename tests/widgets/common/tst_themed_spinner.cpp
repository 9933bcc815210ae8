// The themed spinner: named for screen readers, turning only while shown, drawn in the
// theme's accent.
#include <QtTest>

#include "theme/taverin_theme.h"
#include "widgets/common/themed_spinner.h"

// Checks the spinner in two ways: its animation state as it and its parent page are shown and
// hidden, and the pixels it paints. Each test applies a theme before making a spinner. The colour
// test runs once per theme and searches a grabbed picture for the accent, so it doesn't depend on
// where the arc stands.
class TestThemedSpinner : public QObject
{
    Q_OBJECT

private slots:
    void turnsWhileShown()
    {
        TaverinTheme::apply(TaverinTheme::dark());
        QWidget page;
        page.resize(80, 80);
        // The page owns the spinner and deletes it at the end of the test.
        auto *spinner = new ThemedSpinner(32, &page);
        QCOMPARE(spinner->accessibleName(), QStringLiteral("Loading"));
        QCOMPARE(spinner->sizeHint(), QSize(32, 32));
        QVERIFY(!spinner->isAnimating());
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QVERIFY(spinner->isAnimating());
        spinner->hide();
        QVERIFY(!spinner->isAnimating());
        spinner->show();
        QVERIFY(spinner->isAnimating());
        // Hiding the parent alone must stop the animation too, with no hide() call on the spinner.
        page.hide();
        QVERIFY(!spinner->isAnimating());
    }

    // The arc takes the accent of the theme in effect when it paints, in both themes.
    void drawsInTheThemesAccent_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << true;
        QTest::newRow("light") << false;
    }

    void drawsInTheThemesAccent()
    {
        QFETCH(bool, dark);
        TaverinTheme::apply(dark ? TaverinTheme::dark() : TaverinTheme::light());
        ThemedSpinner spinner(40);
        const QImage picture = spinner.grab().toImage();
        const QColor accent = themeColor(ColorRole::accent);
        bool found = false;
        for (int y = 0; y < picture.height() && !found; ++y)
            for (int x = 0; x < picture.width() && !found; ++x) {
                const QColor c = picture.pixelColor(x, y);
                // Only opaque pixels count, and each channel may differ by at most 7, which leaves
                // out blended edge pixels.
                found = c.alpha() == 255 && qAbs(c.red() - accent.red()) < 8 && qAbs(c.green() - accent.green()) < 8
                        && qAbs(c.blue() - accent.blue()) < 8;
            }
        QVERIFY(found);
    }
};

QTEST_MAIN(TestThemedSpinner)
#include "tst_themed_spinner.moc"
