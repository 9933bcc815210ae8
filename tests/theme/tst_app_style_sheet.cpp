// The application style sheet's sources name their radii by shape token, and every token
// and colour role they name is filled in for both themes; a style property takes effect
// whether it is set before a widget's first polish or after it.
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QRegularExpression>
#include <QtTest>

#include "theme/app_style_sheet.h"
#include "theme/color_roles.h"
#include "theme/sheet_rules.h"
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
    // What the sheet's own rules say of a widget, as the style matches them: by type,
    // object name, property and ancestor.
    void sheetRulesReadTheSheet_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("objectName");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("ancestor"); // an ancestor's object name
        QTest::addColumn<bool>("stylesFocus");
        QTest::addColumn<int>("radius"); // -1: none
        QTest::addColumn<bool>("frames");
        QTest::newRow("icon button") << "tool"
                                     << ""
                                     << "icon-button"
                                     << "" << true << ThemeShape::buttonRadius << false;
        QTest::newRow("plain button") << "push"
                                      << ""
                                      << "plain"
                                      << "" << false << ThemeShape::buttonRadius << true;
        QTest::newRow("panel chip") << "push"
                                    << ""
                                    << "panel-chip"
                                    << "" << true << 14 << true;
        QTest::newRow("bare link") << "push"
                                   << "TemplateCopyLink"
                                   << ""
                                   << "" << false << -1 << false;
        QTest::newRow("library chip") << "push"
                                      << "chip-All"
                                      << "filter-chip"
                                      << "" << false << 14 << true;
        QTest::newRow("tool button in the composer's row") << "tool"
                                                           << ""
                                                           << ""
                                                           << "ComposerInputRow" << true << -1 << false;
        QTest::newRow("tool button elsewhere") << "tool"
                                               << ""
                                               << ""
                                               << "SomewhereElse" << false << -1 << false;
        QTest::newRow("by object name") << "tool"
                                        << "CameraClose"
                                        << ""
                                        << "" << false << ThemeShape::buttonRadius << false;
    }

    void sheetRulesReadTheSheet()
    {
        QFETCH(QString, kind);
        QFETCH(QString, objectName);
        QFETCH(QString, role);
        QFETCH(QString, ancestor);
        QFETCH(bool, stylesFocus);
        QFETCH(int, radius);
        QFETCH(bool, frames);
        QWidget outer;
        QWidget *parent = &outer;
        if (!ancestor.isEmpty()) {
            parent = new QWidget(&outer);
            parent->setObjectName(ancestor);
            parent = new QWidget(parent); // not the direct parent: any ancestor
        }
        QWidget *widget = kind == QLatin1String("tool") ? static_cast<QWidget *>(new QToolButton(parent))
                                                        : new QPushButton(parent);
        widget->setObjectName(objectName);
        if (!role.isEmpty())
            widget->setProperty("role", role);
        QCOMPARE(SheetRules::stylesFocus(widget), stylesFocus);
        QCOMPARE(SheetRules::radius(widget).value_or(-1), radius);
        QCOMPARE(SheetRules::frames(widget), frames);
    }
};

QTEST_MAIN(TestAppStyleSheet)
#include "tst_app_style_sheet.moc"
