// The application style sheet's sources name their radii by shape token, and every token
// and colour role they name is filled in for both themes; a style property takes effect
// whether it is set before a widget's first polish or after it.
#include <QLabel>
#include <QRegularExpression>
#include <QtTest>

#include "theme/app_style_sheet.h"
#include "theme/color_roles.h"
#include "theme/taverin_theme.h"

class TestAppStyleSheet : public QObject
{
    Q_OBJECT

private slots:
    // A corner radius is written as a token ($card, $chip, …), never as a number.
    void sourcesWriteRadiiAsTokens()
    {
        const QString source = AppStyleSheet::source();
        static const QRegularExpression literal(QStringLiteral("radius\\s*:\\s*\\d"));
        const auto match = literal.match(source);
        QVERIFY2(!match.hasMatch(), qPrintable(source.mid(qMax(0, match.capturedStart() - 80), 120)));
        QVERIFY(source.contains(QStringLiteral("border-radius: $card;")));
    }

    void tokensAreFilledIn_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << true;
        QTest::newRow("light") << false;
    }

    // Nothing written as @role or $name is left; each token became its radius in pixels.
    void tokensAreFilledIn()
    {
        QFETCH(bool, dark);
        const QString sheet = AppStyleSheet::build(dark ? TaverinTheme::dark() : TaverinTheme::light());
        static const QRegularExpression token(QStringLiteral("[@$][A-Za-z]"));
        const auto match = token.match(sheet);
        QVERIFY2(!match.hasMatch(), qPrintable(sheet.mid(qMax(0, match.capturedStart() - 80), 120)));
        static const QRegularExpression cardRule(
            QStringLiteral("QWidget\\[role=\"card\"\\] \\{[^}]*border-radius: (\\d+)px;"));
        QCOMPARE(cardRule.match(sheet).captured(1).toInt(), ThemeShape::cardRadius);
    }
    // A tone set while the label is being made, before it is polished, and one changed
    // on a polished label both give the sheet's colour for that tone.
    void stylePropertyTakesEffect_data()
    {
        QTest::addColumn<bool>("polishedFirst");
        QTest::addColumn<bool>("shown");
        QTest::newRow("before the first polish") << false << false;
        QTest::newRow("before the first show") << false << true;
        QTest::newRow("on a polished label") << true << false;
        QTest::newRow("on a shown label") << true << true;
    }
    void stylePropertyTakesEffect()
    {
        QFETCH(bool, polishedFirst);
        QFETCH(bool, shown);
        TaverinTheme::apply(TaverinTheme::dark());
        QWidget window;
        auto *label = new QLabel(QStringLiteral("Streaming weights..."), &window);
        AppStyleSheet::setStyleProperty(label, "tone", QStringLiteral("success"));
        if (polishedFirst) {
            label->ensurePolished();
            QCOMPARE(label->palette().color(QPalette::WindowText), themeColor(ColorRole::success));
        }
        AppStyleSheet::setStyleProperty(label, "tone", QStringLiteral("warning"));
        if (shown) {
            window.show();
            QCoreApplication::processEvents();
        }
        label->ensurePolished();
        QCOMPARE(label->palette().color(QPalette::WindowText), themeColor(ColorRole::warning));
        // The same value again changes nothing.
        AppStyleSheet::setStyleProperty(label, "tone", QStringLiteral("warning"));
        QCOMPARE(label->palette().color(QPalette::WindowText), themeColor(ColorRole::warning));
    }
};

QTEST_MAIN(TestAppStyleSheet)
#include "tst_app_style_sheet.moc"
