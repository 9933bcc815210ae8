// The one label factory: plain text always, and the look it is given.
#include <QAccessible>
#include <QLabel>
#include <QtTest>

#include <memory>

#include "theme/typography.h"
#include "widgets/common/clamped_text.h"
#include "widgets/common/plain_label.h"

class TestPlainLabel : public QObject
{
    Q_OBJECT

private slots:
    // Markup from a user or a server is shown as written, whichever way the label is made.
    void showsMarkupAsText_data()
    {
        QTest::addColumn<bool>("withLook");
        QTest::newRow("role only") << false;
        QTest::newRow("look") << true;
    }

    void showsMarkupAsText()
    {
        QFETCH(bool, withLook);
        const QString text = QStringLiteral("<b>Bold</b> & <a href=\"https://example.invalid\">link</a>");
        std::unique_ptr<QLabel> label(withLook ? plainLabel(text, PlainLabelLook{.font = TextRole::body}) : plainLabel(text));
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QCOMPARE(label->text(), text);
    }

    // Every member of the look lands on the label; unset ones leave the label as Qt makes it.
    void appliesTheLook()
    {
        QWidget parent;
        QLabel *label = plainLabel(QStringLiteral("Name"), {.font = TextRole::fieldLabel, .role = "title", .tone = "muted",
                                                            .objectName = QStringLiteral("nameLabel"), .wrap = false,
                                                            .parent = &parent});
        QCOMPARE(label->parentWidget(), &parent);
        QCOMPARE(label->font(), Typography::font(TextRole::fieldLabel));
        QCOMPARE(label->property("role").toString(), QStringLiteral("title"));
        QCOMPARE(label->property("tone").toString(), QStringLiteral("muted"));
        QCOMPARE(label->objectName(), QStringLiteral("nameLabel"));
        QVERIFY(!label->wordWrap());

        std::unique_ptr<QLabel> bare(plainLabel(QStringLiteral("Plain")));
        QVERIFY(bare->wordWrap());
        QVERIFY(!bare->parentWidget());
        QVERIFY(!bare->property("role").isValid());
        QVERIFY(!bare->property("tone").isValid());
        QVERIFY(bare->objectName().isEmpty());
        QCOMPARE(bare->font(), QLabel().font());
        QCOMPARE(std::unique_ptr<QLabel>(plainLabel(QString(), "muted"))->property("role").toString(), QStringLiteral("muted"));
    }

    // A text painted by hand is read by assistive technology as static text with its whole
    // text, also the lines its clamp hides; a name the view gives it wins.
    void paintedTextIsReadable()
    {
        const QString text = QStringLiteral("A long prompt that runs over several lines of the narrow box it is shown in.");
        ClampedText clamped(text);
        clamped.setMaxLines(1);
        clamped.resize(80, 20);
        QAccessibleInterface *readable = QAccessible::queryAccessibleInterface(&clamped);
        QVERIFY(readable);
        QCOMPARE(readable->role(), QAccessible::StaticText);
        QCOMPARE(readable->text(QAccessible::Name), text);
        clamped.setText(QStringLiteral("Changed"));
        QCOMPARE(readable->text(QAccessible::Name), QStringLiteral("Changed"));
        clamped.setAccessibleName(QStringLiteral("Own name"));
        QCOMPARE(readable->text(QAccessible::Name), QStringLiteral("Own name"));
    }

    // The lines at a width are worked out again after the text or the font changed: the
    // height for a width is the one a fresh text of the same kind gives.
    void clampedLinesFollowTextAndFont_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("longer text") << "text";
        QTest::newRow("larger font") << "font";
        QTest::newRow("larger font from a style sheet") << "sheet";
    }
    void clampedLinesFollowTextAndFont()
    {
        QFETCH(QString, change);
        const QString shortText = QStringLiteral("Two words");
        const QString longText = QStringLiteral("Many more words than the narrow box can hold on one single line");
        ClampedText clamped(shortText);
        const int width = 120;
        const int before = clamped.heightForWidth(width);
        QCOMPARE(clamped.lineCount(width), 1);
        ClampedText fresh(shortText);
        if (change == QLatin1String("text")) {
            clamped.setText(longText);
            fresh.setText(longText);
        } else if (change == QLatin1String("font")) {
            QFont big = clamped.font();
            big.setPixelSize(40);
            clamped.setFont(big);
            fresh.setFont(big);
        } else {
            clamped.setStyleSheet(QStringLiteral("font-size: 40px;"));
            clamped.ensurePolished();
            QFont big = fresh.font();
            big.setPixelSize(40);
            fresh.setFont(big);
        }
        QVERIFY(clamped.lineCount(width) > 1);
        QCOMPARE(clamped.lineCount(width), fresh.lineCount(width));
        QCOMPARE(clamped.heightForWidth(width), fresh.heightForWidth(width));
        QVERIFY(clamped.heightForWidth(width) > before);
    }
};

QTEST_MAIN(TestPlainLabel)
#include "tst_plain_label.moc"
