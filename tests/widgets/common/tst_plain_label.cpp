// The label factories: plain text always, or the view's own markup with escaped parts, and
// the look they are given.
#include <QAccessible>
#include <QLabel>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

#include "theme/typography.h"
#include "widgets/common/cached_painting.h"
#include "widgets/common/clamped_text.h"
#include "widgets/common/eliding_label.h"
#include "widgets/common/material_icons.h"
#include "widgets/common/plain_label.h"
#include "support/loop_probe.h"

class TestPlainLabel : public QObject
{
    Q_OBJECT

private slots:
    // Markup from a user or a server is shown as written, whichever way the label is made:
    // by the factory, as a label painted from a kept picture, as a glyph.
    void showsMarkupAsText_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("role only") << "role";
        QTest::newRow("look") << "look";
        QTest::newRow("kept picture") << "cached";
        QTest::newRow("glyph") << "glyph";
    }

    void showsMarkupAsText()
    {
        QFETCH(QString, way);
        const QString text = QStringLiteral("<b>Bold</b> & <a href=\"https://example.invalid\">link</a>");
        std::unique_ptr<QLabel> label;
        if (way == QLatin1String("role"))
            label.reset(plainLabel(text));
        else if (way == QLatin1String("look"))
            label.reset(plainLabel(text, PlainLabelLook{.font = TextRole::body}));
        else if (way == QLatin1String("cached"))
            label.reset(new CachedLabel);
        else
            label.reset(MaterialIcons::label(QStringLiteral("check"), 16));
        label->setText(text);
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QCOMPARE(label->text(), text);
    }

    // A tooltip shows its text as written, and a screen reader hears that text, not the
    // escaped source the tooltip is made of; a description the widget was given stays
    // while the tooltip is plain, and the one set for a markup tooltip goes with it.
    void toolTipIsReadAsItsText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("own");         // a description given before, or empty
        QTest::addColumn<QString>("description"); // what a screen reader hears
        QTest::addColumn<QString>("after");       // ... once the tooltip is "plain"
        QTest::newRow("markup") << "<b>Flux</b> & <i>Kontext</i>"
                                << ""
                                << "<b>Flux</b> & <i>Kontext</i>"
                                << "plain";
        QTest::newRow("markup over an own description") << "<b>x</b>"
                                                        << "Current project"
                                                        << "<b>x</b>"
                                                        << "plain";
        QTest::newRow("plain") << "Flux & Kontext"
                               << ""
                               << "Flux & Kontext"
                               << "plain";
        QTest::newRow("plain keeps an own description") << "Flux"
                                                        << "Current project"
                                                        << "Current project"
                                                        << "Current project";
    }

    void toolTipIsReadAsItsText()
    {
        QFETCH(QString, text);
        QFETCH(QString, own);
        QFETCH(QString, description);
        QFETCH(QString, after);
        QWidget widget;
        widget.setAccessibleDescription(own);
        setPlainToolTip(&widget, text);
        QCOMPARE(widget.toolTip(), plainToolTip(text));
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&widget);
        QVERIFY(accessible);
        QCOMPARE(accessible->text(QAccessible::Description), description);
        setPlainToolTip(&widget, QStringLiteral("plain"));
        QCOMPARE(accessible->text(QAccessible::Description), after);
    }

    // A label cut to its width ends in an ellipsis, and its tooltip and its accessible name
    // hold the whole text; a label with room shows it all with no tooltip.
    void elidedLabelKeepsTheWholeText_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("cut");
        QTest::newRow("cut") << 60 << true;
        QTest::newRow("room") << 2000 << false;
    }

    void elidedLabelKeepsTheWholeText()
    {
        QFETCH(int, width);
        QFETCH(bool, cut);
        const QString text = QStringLiteral("stabilityai/stable-cascade <prior>");
        ElidingLabel label;
        label.setFullText(text);
        label.resize(width, 20);
        label.show();
        QCOMPARE(label.text().endsWith(QChar(0x2026)), cut);
        QCOMPARE(label.text() == text, !cut);
        QCOMPARE(label.toolTip().isEmpty(), !cut);
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&label);
        QCOMPARE(accessible->text(QAccessible::Name), text);
        if (cut)
            QCOMPARE(accessible->text(QAccessible::Description), text);
    }

    // The view's own markup is formatted; each part goes into its place escaped, in one pass
    // (a part that holds a place mark stays as written), and is read by assistive technology
    // as the text a user sees.
    void formatsOwnMarkupOnly_data()
    {
        QTest::addColumn<QString>("markup");
        QTest::addColumn<QStringList>("parts");
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("read");
        QTest::newRow("bold title, body")
            << "<b>%1</b> %2" << QStringList{"Fast", "Cuts the steps."} << "<b>Fast</b> Cuts the steps."
            << "Fast Cuts the steps.";
        QTest::newRow("markup in a part") << "<b>%1</b> %2" << QStringList{"<i>Name</i>", "a < b & \"c\""}
                                          << "<b>&lt;i&gt;Name&lt;/i&gt;</b> a &lt; b &amp; &quot;c&quot;"
                                          << "<i>Name</i> a < b & \"c\"";
        QTest::newRow("place mark in a part") << "%1|%2" << QStringList{"50%2", "x"} << "50%2|x"
                                              << "50%2|x";
        QTest::newRow("places in any order") << "%2 %1" << QStringList{"one", "two"} << "two one"
                                             << "two one";
        QTest::newRow("percent of the markup, place without a part")
            << "<div style=\"line-height:135%\">%1 %3</div>" << QStringList{"a"}
            << "<div style=\"line-height:135%\">a %3</div>"
            << "a %3";
        QTest::newRow("mark at the end") << "%1 %" << QStringList{"a"} << "a %"
                                         << "a %";
    }

    void formatsOwnMarkupOnly()
    {
        QFETCH(QString, markup);
        QFETCH(QStringList, parts);
        QFETCH(QString, html);
        QFETCH(QString, read);
        std::unique_ptr<QLabel> label(formattedLabel(markup, parts, {}));
        QCOMPARE(label->textFormat(), Qt::RichText);
        QCOMPARE(label->text(), html);
        QAccessibleInterface *readable = QAccessible::queryAccessibleInterface(label.get());
        QVERIFY(readable);
        QCOMPARE(readable->text(QAccessible::Name), read);
    }

    // A formatted label takes the same look as a plain one.
    void formattedLabelTakesTheLook()
    {
        QWidget parent;
        QLabel *label = formattedLabel(QStringLiteral("<b>%1</b>"), {QStringLiteral("Tip")},
                                       {.font = TextRole::note,
                                        .role = "muted",
                                        .tone = "danger",
                                        .objectName = QStringLiteral("tip"),
                                        .parent = &parent});
        QCOMPARE(label->parentWidget(), &parent);
        QCOMPARE(label->font(), Typography::font(TextRole::note));
        QCOMPARE(label->property("role").toString(), QStringLiteral("muted"));
        QCOMPARE(label->property("tone").toString(), QStringLiteral("danger"));
        QCOMPARE(label->objectName(), QStringLiteral("tip"));
        QVERIFY(label->wordWrap());
        std::unique_ptr<QLabel> oneLine(
            formattedLabel(QStringLiteral("<b>%1</b>"), {QStringLiteral("Tip")}, {.wrap = false}));
        QVERIFY(!oneLine->wordWrap());
    }

    // Every member of the look lands on the label; unset ones leave the label as Qt makes it.
    void appliesTheLook()
    {
        QWidget parent;
        QLabel *label = plainLabel(QStringLiteral("Name"), {.font = TextRole::fieldLabel,
                                                            .role = "title",
                                                            .tone = "muted",
                                                            .objectName = QStringLiteral("nameLabel"),
                                                            .wrap = false,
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
        QCOMPARE(std::unique_ptr<QLabel>(plainLabel(QString(), "muted"))->property("role").toString(),
                 QStringLiteral("muted"));
    }

    // A wrapped label lays its text out once for a width, however often a layout asks: again
    // for a width it has not answered, and after anything its height follows changed (its
    // text, font, a style sheet's font or padding, margins, indent, alignment, least width);
    // a change that leaves the height's inputs as they were costs nothing. Every answer is
    // the one Qt's label gives for the state of the moment.
    void laysOutItsTextOncePerWidth_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("layouts"); // after the change and the questions that follow it
        QTest::newRow("nothing") << "" << 1;
        QTest::newRow("another width, then the first again") << "width" << 2;
        QTest::newRow("more widths than it keeps") << "widths" << 7;
        QTest::newRow("the same text again") << "sameText" << 1;
        QTest::newRow("new text") << "text" << 2;
        QTest::newRow("new font") << "font" << 2;
        QTest::newRow("font from a style sheet") << "sheetFont" << 2;
        QTest::newRow("padding from a style sheet") << "sheetPadding" << 2;
        QTest::newRow("margins") << "margins" << 2;
        QTest::newRow("indent") << "indent" << 2;
        QTest::newRow("alignment") << "alignment" << 2;
        QTest::newRow("least width") << "least" << 2;
    }
    void laysOutItsTextOncePerWidth()
    {
        QFETCH(QString, change);
        QFETCH(int, layouts);
        const int width = 160;
        std::unique_ptr<QLabel> made(plainLabel(
            QStringLiteral("Best balance of VRAM headroom, network bandwidth, and cost for the models you picked."),
            PlainLabelLook{.font = TextRole::caption}));
        auto *label = qobject_cast<PlainLabel *>(made.get());
        QVERIFY(label);
        QVERIFY(label->hasHeightForWidth());
        const auto ask = [&](int w) {
            for (int i = 0; i < 5; ++i)
                QCOMPARE(label->heightForWidth(w), label->QLabel::heightForWidth(w));
        };
        ask(width);
        QCOMPARE(label->textLayouts(), 1);
        if (change == QLatin1String("width")) {
            ask(width + 90);
        } else if (change == QLatin1String("widths")) {
            for (int w = width + 10; w <= width + 50; w += 10)
                ask(w);
        } else if (change == QLatin1String("sameText")) {
            label->setText(QString(label->text()));
        } else if (change == QLatin1String("text")) {
            label->setText(label->text() + QStringLiteral(" And a few more words."));
        } else if (change == QLatin1String("font")) {
            QFont big = label->font();
            big.setPixelSize(big.pixelSize() > 0 ? big.pixelSize() + 6 : 24);
            label->setFont(big);
        } else if (change == QLatin1String("sheetFont")) {
            label->setStyleSheet(QStringLiteral("font-size: 22px;"));
            label->ensurePolished();
        } else if (change == QLatin1String("sheetPadding")) {
            label->setStyleSheet(QStringLiteral("padding: 0 30px;"));
            label->ensurePolished();
        } else if (change == QLatin1String("margins")) {
            label->setContentsMargins(20, 0, 20, 0);
        } else if (change == QLatin1String("indent")) {
            label->setIndent(40);
        } else if (change == QLatin1String("alignment")) {
            label->setAlignment(Qt::AlignCenter);
        } else if (change == QLatin1String("least")) {
            label->setMinimumWidth(width + 60);
        }
        ask(width);
        QCOMPARE(label->textLayouts(), layouts);
    }

    // The label looks as Qt's own does: laid out side by side in one column, both take the
    // same place and paint the same pixels.
    void wrappedLabelLooksAsQtsDoes()
    {
        const QString text = QStringLiteral(
            "\u2193 1.2 Gbps / \u2191 800 Mbps   0.02 cr/GB   \u26A1 48.3 dlperf   99% SLA   16 vCPU \u00B7 64GB RAM");
        QWidget column;
        auto *layout = new QVBoxLayout(&column);
        QLabel *ours = plainLabel(text, {.font = TextRole::note, .role = "muted"});
        ours->setWordWrap(true);
        auto *qts = new QLabel(text);
        qts->setTextFormat(Qt::PlainText);
        qts->setWordWrap(true);
        qts->setFont(Typography::font(TextRole::note));
        qts->setProperty("role", "muted");
        layout->addWidget(ours);
        layout->addWidget(qts);
        layout->addStretch(1);
        column.resize(220, 300);
        column.show();
        QVERIFY(QTest::qWaitForWindowExposed(&column));
        QCOMPARE(ours->size(), qts->size());
        QVERIFY(ours->height() > QFontMetrics(ours->font()).lineSpacing()); // it wraps
        QCOMPARE(ours->grab().toImage(), qts->grab().toImage());
    }

    // A text painted by hand is read by assistive technology as static text with its whole
    // text, also the lines its clamp hides; a name the view gives it wins.
    void paintedTextIsReadable()
    {
        const QString text = QStringLiteral(
            "A long prompt that runs over several lines of the narrow box it is shown in.");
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
    // A clamped text lays out only the lines it shows: a megabyte without a break, of
    // line feeds or of short words is measured at many widths and painted while the loop
    // keeps answering, and shows the same lines as its first kilobyte does.
    void clampedLongTextLaysOutTheShownLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("one unbroken word") << QString(1'000'000, QLatin1Char('x'));
        QTest::newRow("line feeds") << QString(1'000'000, QLatin1Char('\n'));
        QTest::newRow("short words") << QStringLiteral("ab ").repeated(333'334);
    }
    void clampedLongTextLaysOutTheShownLines()
    {
        QFETCH(QString, text);
        LoopProbe probe;
        ClampedText clamped(text);
        clamped.setMaxLines(2);
        ClampedText head(text.left(1000));
        head.setMaxLines(2);
        for (int width = 120; width <= 600; width += 40) {
            QCOMPARE(clamped.heightForWidth(width), head.heightForWidth(width));
            QCoreApplication::processEvents();
        }
        clamped.resize(240, clamped.heightForWidth(240));
        head.resize(240, head.heightForWidth(240));
        QVERIFY(clamped.isClamped());
        QCOMPARE(clamped.grab().toImage(), head.grab().toImage());
        QVERIFY(clamped.sizeHint().width() <= 320);
        QTest::qWait(20); // deliberate: a few turns for the probe to fire after the work
        QVERIFY2(probe.longestGapMs() < 1000,
                 qPrintable(QStringLiteral("the loop stalled %1 ms").arg(probe.longestGapMs())));
    }
};

QTEST_MAIN(TestPlainLabel)
#include "tst_plain_label.moc"
