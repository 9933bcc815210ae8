// The application style sheet's sources name their radii by shape token, and every token
// and colour role they name is filled in for both themes.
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
        static const QRegularExpression cardRule(QStringLiteral("QWidget\\[role=\"card\"\\] \\{[^}]*border-radius: (\\d+)px;"));
        QCOMPARE(cardRule.match(sheet).captured(1).toInt(), ThemeShape::cardRadius);
    }
};

QTEST_MAIN(TestAppStyleSheet)
#include "tst_app_style_sheet.moc"
