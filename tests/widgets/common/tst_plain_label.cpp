// The one label factory: plain text always, and the look it is given.
#include <QLabel>
#include <QtTest>

#include <memory>

#include "theme/typography.h"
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
};

QTEST_MAIN(TestPlainLabel)
#include "tst_plain_label.moc"
