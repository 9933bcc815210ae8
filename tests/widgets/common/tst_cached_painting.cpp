// Widgets painted through a kept picture: a label looks as a plain label does, draws its
// picture once while nothing changes, and never shows a stale picture after its text,
// style, palette, state or size changed; the feed's chips follow the theme and focus.
#include <QtTest>

#include <QLabel>

#include <functional>

#include "support/picture_difference.h"
#include "theme/taverin_theme.h"
#include "widgets/common/cached_painting.h"
#include "widgets/feed/bubble_action_row.h"
#include "widgets/feed/feed_chip.h"

namespace {

// Counts the pictures it draws.
class CountingLabel : public CachedLabel
{
public:
    using CachedLabel::CachedLabel;
    // Counts calls to paintPicture, not paint events: it stays 0 while the label paints itself
    // without a kept picture, and it grows by one each time a picture is drawn anew.
    int drawn = 0;

protected:
    void paintPicture(QPainter &painter) override
    {
        ++drawn;
        // The base still draws the real picture, so a counted label can also be compared pixel by
        // pixel.
        CachedLabel::paintPicture(painter);
    }
};

// A flat ground holding one widget, grabbed as a whole.
struct Ground
{
    // Held by value and made the child's parent below, so the child is deleted with the ground.
    // The child must come from the heap, and pointers to it are good only while the ground lives.
    QWidget host;
    explicit Ground(QWidget *child, QSize size = {220, 90})
    {
        host.resize(size);
        host.setAutoFillBackground(true);
        QPalette palette = host.palette();
        palette.setColor(QPalette::Window, QColor(38, 44, 56));
        host.setPalette(palette);
        child->setParent(&host);
        // Leaves 10 pixels of ground on every side: the default 220x90 gives a child of 200x70 at
        // (10, 10), and 200x60 gives 180x40.
        child->setGeometry(QRect(QPoint(10, 10), size - QSize(20, 20)));
    }
    // A grab paints a widget that was never shown, so only the focus checks need a window on
    // screen. Each call paints the child again, which gives a kept picture its chance to be
    // reused. RGB32 drops the alpha channel, leaving plain colours to compare.
    QImage picture() { return host.grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

using LabelSetUp = std::function<void(QLabel &)>;

// The picture of a label set up so, on the ground: a kept-picture label or Qt's own.
QImage pictureOf(bool cached, const LabelSetUp &setUp)
{
    QLabel *label = cached ? new CachedLabel : new QLabel;
    // The ground takes the label over before the set up runs, so both kinds of label are set up
    // with the same parent and size.
    Ground ground(label);
    setUp(*label);
    return ground.picture();
}

} // namespace

// Lets a std::function travel through the test data table, which stores its cells as meta-typed
// values. It has to stand outside any namespace.
Q_DECLARE_METATYPE(LabelSetUp)

class TestCachedPainting : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TaverinTheme::apply(TaverinTheme::dark()); }

    void labelLooksAsAPlainLabel_data()
    {
        QTest::addColumn<LabelSetUp>("setUp");
        const QString longText = QStringLiteral(
            "a cinematic wide shot of an old lighthouse on a cliff at dusk, waves below");
        QTest::newRow("left") << LabelSetUp([](QLabel &l) { l.setText(QStringLiteral("Saved")); });
        // The text is captured by value because the row's function runs after this data function
        // has returned.
        QTest::newRow("right top, wrapped") << LabelSetUp([longText](QLabel &l) {
            l.setText(longText);
            l.setWordWrap(true);
            l.setAlignment(Qt::AlignRight | Qt::AlignTop);
        });
        // Without word wrap the text stays on one line, wider than the label, so both painters
        // must cut it at the same places.
        QTest::newRow("centred, cut") << LabelSetUp([longText](QLabel &l) {
            l.setText(longText);
            l.setAlignment(Qt::AlignCenter);
        });
        QTest::newRow("right to left") << LabelSetUp([](QLabel &l) {
            // Right-to-left letters with a left alignment: both painters have to agree on the side
            // where the line starts.
            l.setText(QString::fromUtf8("מגדלור בשקיעה"));
            l.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        });
        QTest::newRow("style sheet colour, margin") << LabelSetUp([](QLabel &l) {
            l.setStyleSheet(QStringLiteral("QLabel { color: #e0703a; background: transparent; border: none; }"));
            l.setMargin(6);
            l.setText(QStringLiteral("Publish"));
        });
        QTest::newRow("styled background") << LabelSetUp([](QLabel &l) {
            // The half-clear background and the rounded corners let the ground through, so a
            // painting that lost its transparency would differ here.
            l.setStyleSheet(
                QStringLiteral("QLabel { color: white; background: rgba(255, 80, 80, 120); border-radius: 8px; }"));
            l.setText(QStringLiteral("Review"));
        });
        QTest::newRow("disabled") << LabelSetUp([](QLabel &l) {
            l.setText(QStringLiteral("Offline"));
            l.setEnabled(false);
        });
    }
    void labelLooksAsAPlainLabel()
    {
        QFETCH(LabelSetUp, setUp);
        // The plain format comes first, so a row that sets a format of its own would still win.
        const auto setUpPlain = [&](QLabel &label) {
            label.setTextFormat(Qt::PlainText);
            setUp(label);
        };
        // A difference of up to 2 is let pass here, while labels that keep no picture must match
        // exactly.
        QVERIFY2(largestDifference(pictureOf(true, setUpPlain), pictureOf(false, setUpPlain)) <= 2,
                 "the kept picture differs from a label's own painting");
    }

    void labelDrawsItsPictureOnce()
    {
        auto *label = new CountingLabel;
        label->setTextFormat(Qt::PlainText);
        label->setText(QStringLiteral("Saved"));
        Ground ground(label);
        ground.picture();
        ground.picture();
        label->repaint();
        // Two grabs and one drawing: the second grab reused the picture of the first.
        QCOMPARE(label->drawn, 1);
        label->setText(QStringLiteral("Saved to library"));
        ground.picture();
        // Exactly 2: a count of 1 would mean the old text was still shown, and a higher one that
        // unchanged labels draw again.
        QCOMPARE(label->drawn, 2);
    }

    void labelsItCannotKeepPaintAsLabels_data()
    {
        QTest::addColumn<LabelSetUp>("setUp");
        QTest::newRow("selectable") << LabelSetUp(
            [](QLabel &l) { l.setTextInteractionFlags(Qt::TextSelectableByMouse); });
        QTest::newRow("rich text") << LabelSetUp([](QLabel &l) { l.setTextFormat(Qt::RichText); });
        QTest::newRow("framed") << LabelSetUp([](QLabel &l) { l.setFrameStyle(QFrame::Box | QFrame::Plain); });
    }
    void labelsItCannotKeepPaintAsLabels()
    {
        QFETCH(LabelSetUp, setUp);
        // The row's change comes last so that it can override the plain format. The tags in the
        // text then tell the formats apart: drawn as letters in plain text, turned into bold in
        // rich text.
        const LabelSetUp setUpText = [&](QLabel &l) {
            l.setTextFormat(Qt::PlainText);
            l.setText(QStringLiteral("Copy <b>this</b>"));
            setUp(l);
        };
        auto *label = new CountingLabel;
        Ground ground(label);
        setUpText(*label);
        const QImage kept = ground.picture();
        // The count alone would also be 0 for a label that painted nothing, so the next check
        // compares the pixels too.
        QCOMPARE(label->drawn, 0);
        QCOMPARE(largestDifference(kept, pictureOf(false, setUpText)), 0);
    }

    // Painted once, changed, painted again: the same as a label made with the change.
    void labelFollowsChanges_data()
    {
        QTest::addColumn<LabelSetUp>("change");
        QTest::newRow("text") << LabelSetUp([](QLabel &l) { l.setText(QStringLiteral("Published")); });
        QTest::newRow("style sheet") << LabelSetUp(
            [](QLabel &l) { l.setStyleSheet(QStringLiteral("color: #40c080;")); });
        QTest::newRow("font") << LabelSetUp([](QLabel &l) {
            QFont font = l.font();
            font.setPixelSize(19);
            font.setBold(true);
            l.setFont(font);
        });
        QTest::newRow("enabled") << LabelSetUp([](QLabel &l) { l.setEnabled(false); });
        QTest::newRow("alignment") << LabelSetUp([](QLabel &l) { l.setAlignment(Qt::AlignRight | Qt::AlignBottom); });
        // The width goes from 200 to 90 while the height stays, so a picture kept for the old size
        // no longer fits.
        QTest::newRow("narrower, wrapped") << LabelSetUp([](QLabel &l) {
            l.setWordWrap(true);
            l.resize(90, l.height());
        });
    }
    void labelFollowsChanges()
    {
        QFETCH(LabelSetUp, change);
        const auto start = [](QLabel &l) {
            l.setTextFormat(Qt::PlainText);
            l.setText(QStringLiteral("Save to cloud library"));
        };
        auto *label = new CachedLabel;
        Ground ground(label);
        start(*label);
        // The result is dropped on purpose: this grab makes the label draw its first picture.
        // Without it there would be nothing stale to catch.
        ground.picture();
        change(*label);
        const QImage after = ground.picture();
        // Qt's own label through the same steps.
        auto *plain = new QLabel;
        Ground other(plain);
        start(*plain);
        other.picture();
        change(*plain);
        const QImage fresh = other.picture();
        QVERIFY2(largestDifference(after, fresh) <= 2, "a stale picture after the change");
    }

    void chipFollowsThemeAndFocus()
    {
        const auto makeChip = [] {
            auto *chip = new FeedChip(QStringLiteral("Flux Kontext Dev"), FeedChip::Look{}, nullptr);
            chip->setGlyph(QStringLiteral("bolt"));
            chip->setOnClick([] {});
            return chip;
        };
        FeedChip *chip = makeChip();
        Ground ground(chip);
        const QImage dark = ground.picture();
        TaverinTheme::apply(TaverinTheme::light());
        const QImage light = ground.picture();
        // Proves that the theme visibly changes the chip; otherwise the match with a fresh chip
        // below would say nothing.
        QVERIFY(largestDifference(dark, light) > 20);
        FeedChip *fresh = makeChip();
        Ground other(fresh);
        QVERIFY(largestDifference(light, other.picture()) <= 2);

        ground.host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ground.host));
        ground.host.activateWindow();
        chip->setFocus();
        // Focus needs a shown, active window, and activation may arrive later, hence the wait.
        QTRY_VERIFY(chip->hasFocus());
        const QImage focused = ground.picture();
        QVERIFY2(largestDifference(focused, light) > 20, "no focus ring");
        chip->clearFocus();
        QVERIFY(largestDifference(ground.picture(), light) <= 2);
        // The dark theme is applied once for the whole run, so it is put back for the tests that
        // follow.
        TaverinTheme::apply(TaverinTheme::dark());
    }

    void actionChipFollowsItsState()
    {
        const auto settle = [](ActionChip *chip, const QString &tone, const QString &icon, const QString &text) {
            chip->setState(tone, icon, text, QString(), true);
        };
        auto *chip = new ActionChip(QStringLiteral("saveChip"));
        settle(chip, QStringLiteral("off"), QStringLiteral("cloud_upload"), QStringLiteral("Save"));
        Ground ground(chip, {200, 60});
        const QImage before = ground.picture();
        settle(chip, QStringLiteral("saved"), QStringLiteral("cloud_done"), QStringLiteral("Saved"));
        const QImage after = ground.picture();
        QVERIFY(largestDifference(before, after) > 20);

        // This chip never had the "off" state, so it can carry nothing over from it.
        auto *fresh = new ActionChip(QStringLiteral("saveChip"));
        settle(fresh, QStringLiteral("saved"), QStringLiteral("cloud_done"), QStringLiteral("Saved"));
        Ground other(fresh, {200, 60});
        QVERIFY2(largestDifference(after, other.picture()) <= 2, "a stale chip after its state changed");
    }

    // The chip's style sheet draws a ring round it with the focus.
    void actionChipFollowsFocus()
    {
        auto *chip = new ActionChip(QStringLiteral("publishChip"));
        chip->setState(QStringLiteral("publish"), QStringLiteral("public"), QStringLiteral("Publish"), QString(), true);
        Ground ground(chip, {200, 60});
        ground.host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ground.host));
        ground.host.activateWindow();
        // Activating the window can hand the focus to the chip, so it is taken away before the
        // resting picture.
        chip->clearFocus();
        const QImage rest = ground.picture();
        chip->setFocus();
        QTRY_VERIFY(chip->hasFocus());
        QVERIFY2(largestDifference(ground.picture(), rest) > 20, "no focus ring");
        chip->clearFocus();
        // Checks the way back as well: a picture kept with the ring must not outlive the focus.
        QVERIFY2(largestDifference(ground.picture(), rest) <= 2, "the focus ring stayed");
    }
};

// The test class is declared in this source file, so its moc output has to be included after it.
QTEST_MAIN(TestCachedPainting)
#include "tst_cached_painting.moc"
