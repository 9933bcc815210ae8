// The frosted panel: its ground is a blurred picture of what lies beneath it, which
// follows a scroll there in the same frame, and never holds the panel's own children nor
// what is stacked above it.
#include <QGraphicsOpacityEffect>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

#include "theme/taverin_theme.h"
#include "theme/window_picture.h"
#include "widgets/composer/frosted_panel.h"

namespace {

// Tall content of red and blue bands, 40 px each.
class Bands : public QWidget
{
public:
    Bands() { setFixedSize(400, 2000); }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        const QRect area = event->rect();
        for (int y = area.top() / 40 * 40; y <= area.bottom(); y += 40)
            painter.fillRect(0, y, width(), 40, (y / 40) % 2 ? QColor(200, 30, 30) : QColor(30, 30, 200));
    }
};

// A child painted pure green by hand: the window still paints what lies beneath it.
class GreenPatch : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), QColor(0, 255, 0)); }
};

// A scrolled page with a floating overlay at its bottom holding the panel, and in the
// panel a child painted pure green: by hand, or as an opaque widget (its ground filled,
// so the window paints nothing beneath it).
struct Scene
{
    QWidget host;
    QScrollArea *scroll = nullptr;
    QWidget *overlay = nullptr;
    FrostedPanel *panel = nullptr;
    QWidget *child = nullptr;

    explicit Scene(bool opaqueChild = false)
    {
        host.resize(400, 300);
        scroll = new QScrollArea(&host);
        scroll->setGeometry(host.rect());
        scroll->setWidget(new Bands);
        overlay = new QWidget(&host);
        overlay->setGeometry(20, 180, 360, 100);
        panel = new FrostedPanel(overlay);
        panel->setGeometry(overlay->rect());
        panel->setOverlay(overlay);
        panel->frameIntervalMs = 1;
        if (opaqueChild) {
            child = new QWidget(panel);
            child->setAutoFillBackground(true);
            QPalette green;
            green.setColor(QPalette::Window, QColor(0, 255, 0));
            child->setPalette(green);
        } else {
            child = new GreenPatch(panel);
        }
        child->setGeometry(40, 30, 120, 40);
    }
};

// Counts the paints of a widget.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

// Delivers the paints that are due, as one frame of the window: no timer runs.
void paintOneFrame()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}

// The mean colour of a picture.
QColor meanOf(const QImage &image)
{
    qint64 r = 0, g = 0, b = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            r += c.red(), g += c.green(), b += c.blue();
        }
    const qint64 n = std::max<qint64>(1, qint64(image.width()) * image.height());
    return QColor(int(r / n), int(g / n), int(b / n));
}

// The mean difference of two pictures of one size, over the channels.
double meanDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return 255;
    qint64 sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return double(sum) / (3.0 * std::max(1, a.width() * a.height()));
}

// A picture of `window` drawn in bands `rows` high, top down, each band a drawing of its
// own (as a theme change draws the window's new picture, a band a turn); as one picture
// (WindowPicture) or not.
QImage drawnInBands(QWidget &window, int rows, bool onePicture)
{
    QImage picture(window.size(), QImage::Format_RGB32);
    picture.fill(Qt::black);
    if (onePicture)
        WindowPicture::begin(&window);
    for (int top = 0; top < window.height(); top += rows) {
        const QRect band(0, top, window.width(), std::min(rows, window.height() - top));
        window.render(&picture, band.topLeft(), QRegion(band));
    }
    if (onePicture)
        WindowPicture::end(&window);
    return picture;
}

// Share of pixels that are mostly green.
double greenShare(const QImage &image)
{
    int green = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            green += c.green() > 120 && c.green() > c.red() + 40 && c.green() > c.blue() + 40;
        }
    return double(green) / std::max(1, image.width() * image.height());
}

} // namespace

class TestFrostedPanel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TaverinTheme::apply(TaverinTheme::dark()); }

    void followsAScrollBeneath()
    {
        Scene scene;
        scene.host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&scene.host));
        QTRY_VERIFY(!scene.panel->backdrop().isNull());
        const QImage before = scene.panel->backdrop();
        QCOMPARE(before.size(), scene.panel->size() * scene.panel->devicePixelRatioF());

        // The bands beneath show through, blurred: red and blue, mixed at the seams.
        const QColor middle = before.pixelColor(before.width() / 2, before.height() / 2);
        QVERIFY(middle.red() > 25 || middle.blue() > 25);
        QVERIFY(middle.green() < 60);

        // The scroll's own frame already shows the new picture: no timer ran for it.
        const int count = scene.panel->refreshCount();
        scene.scroll->verticalScrollBar()->setValue(20);
        paintOneFrame();
        QCOMPARE(scene.panel->refreshCount(), count + 1);
        QVERIFY(scene.panel->backdrop() != before);
        QVERIFY(!scene.panel->refreshPending());

        // Back where it was, the same picture again.
        scene.scroll->verticalScrollBar()->setValue(0);
        QTRY_COMPARE(scene.panel->backdrop(), before);
    }

    void holdsNoneOfItsChildren_data()
    {
        QTest::addColumn<bool>("opaque");
        QTest::newRow("child painted by hand") << false;
        QTest::newRow("opaque child") << true;
    }
    void holdsNoneOfItsChildren()
    {
        QFETCH(bool, opaque);
        Scene scene(opaque);
        scene.host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&scene.host));
        QTRY_VERIFY(!scene.panel->backdrop().isNull());
        // The child shows on screen, but not in the picture beneath it.
        QVERIFY(greenShare(scene.host.grab(QRect(scene.overlay->geometry())).toImage()) > 0.05);
        QCOMPARE(greenShare(scene.panel->backdrop()), 0.0);
        // A repaint of the child asks for no new picture, and the panel's own repaints
        // bring no endless looks beneath: once the repaint is done, the looks stop.
        const int count = scene.panel->refreshCount();
        PaintCounter painted(scene.child);
        scene.child->update();
        QTRY_VERIFY(painted.paints > 0);
        QTest::qWait(30); // deliberate: no new picture
        QCOMPARE(scene.panel->refreshCount(), count);
        // A slow loop (a sanitizer's) may still take the look that follows the paint.
        int quietSpells = 0;
        for (int tries = 0; tries < 100 && quietSpells < 2; ++tries) {
            const qint64 looked = scene.panel->totalRefreshNs();
            QTest::qWait(30); // deliberate: no look beneath in this spell
            quietSpells = scene.panel->totalRefreshNs() == looked ? quietSpells + 1 : 0;
        }
        QCOMPARE(quietSpells, 2);
        QCOMPARE(scene.panel->refreshCount(), count);
    }

    // Beneath an opaque child the window paints nothing: the panel renders what lies
    // beneath apart, so the blur holds the page there too (no hole of another colour
    // around the child), and follows a scroll.
    void blursBeneathAnOpaqueChild()
    {
        Scene scene(true);
        scene.host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&scene.host));
        QTRY_VERIFY(!scene.panel->backdrop().isNull());
        const QImage before = scene.panel->backdrop();
        const QRect under = scene.child->geometry() & before.rect();
        const QColor mean = meanOf(before.copy(under));
        QVERIFY2(mean.red() + mean.blue() > 150, qPrintable(mean.name()));
        scene.scroll->verticalScrollBar()->setValue(20);
        QTRY_VERIFY(scene.panel->backdrop() != before);
    }

    // A picture taken of the window after a change beneath that the window has not shown
    // yet (a theme change draws its restyled window so, under a cover) holds the panel's
    // new look, close to the one the window then shows.
    void aPictureOfTheWindowHoldsTheNewLook()
    {
        Scene scene;
        auto *cover = new QWidget(&scene.host);
        cover->setAutoFillBackground(true);
        cover->setGeometry(scene.host.rect());
        cover->hide();
        scene.host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&scene.host));
        QTRY_VERIFY(!scene.panel->backdrop().isNull());
        QTest::qWait(30); // deliberate: a frame apart, each step paints by itself
        const QImage before = scene.panel->backdrop();
        cover->show();
        cover->raise();
        QTest::qWait(30);                                // deliberate: see above
        scene.scroll->verticalScrollBar()->setValue(20); // unseen beneath the cover
        QTest::qWait(30);                                // deliberate: see above
        cover->hide();
        QImage picture(scene.host.size(), QImage::Format_ARGB32_Premultiplied);
        scene.host.render(&picture);
        const QImage drawn = scene.panel->backdrop();
        QVERIFY(drawn != before);
        QTest::qWait(30); // deliberate: the shown picture stays the drawn one
        const QImage shown = scene.panel->backdrop();
        QVERIFY2(meanDifference(drawn, shown) < 4, qPrintable(QString::number(meanDifference(drawn, shown))));
        QVERIFY(meanDifference(before, shown) > 20);
    }

    // A picture of the window drawn a band at a time is drawn from one look beneath,
    // however many bands cross the panel, and shows what a picture drawn in one go shows;
    // the next picture looks again (after a change beneath, unseen under a cover, it shows
    // the change). Bands that are no one picture each look again.
    void looksBeneathOncePerPicture_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("onePicture");
        QTest::addColumn<int>("looks"); // renders beneath for one picture
        // The overlay lies at y 180-280 and the blur reaches 36 px beyond it (144 to 300).
        QTest::newRow("8-row bands, one picture") << 8 << true << 1;
        QTest::newRow("37-row bands, one picture") << 37 << true << 1;
        QTest::newRow("one band, one picture") << 300 << true << 1;
        QTest::newRow("37-row bands, each its own") << 37 << false << 4; // 4 bands cross the panel
        QTest::newRow("one band, its own") << 300 << false << 1;
    }
    void looksBeneathOncePerPicture()
    {
        QFETCH(int, rows);
        QFETCH(bool, onePicture);
        QFETCH(int, looks);
        Scene scene;
        scene.host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&scene.host));
        QTRY_VERIFY(!scene.panel->backdrop().isNull());
        QTest::qWait(30); // deliberate: the first paints settle
        for (int scrolled : {0, 20}) {
            scene.scroll->verticalScrollBar()->setValue(scrolled);
            const int before = scene.panel->renderCount();
            const QImage banded = drawnInBands(scene.host, rows, onePicture);
            QCOMPARE(scene.panel->renderCount() - before, looks);
            // What a picture drawn in one go shows.
            QCOMPARE(banded, drawnInBands(scene.host, scene.host.height(), false));
        }
        QVERIFY(scene.panel->refreshCount() > 0);
    }

    // At rest nothing paints again: neither a look beneath nor a repaint it asks for, with
    // opaque children covering parts of the panel.
    void settles()
    {
        Scene scene;
        PaintCounter panelPaints(scene.panel);
        scene.host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&scene.host));
        QTRY_VERIFY(!scene.panel->backdrop().isNull());
        QTest::qWait(50); // deliberate: the first paints settle
        const int paints = panelPaints.paints;
        const int count = scene.panel->refreshCount();
        QTest::qWait(80); // deliberate: no paint, no look beneath
        QCOMPARE(panelPaints.paints, paints);
        QCOMPARE(scene.panel->refreshCount(), count);
    }

    // A change beside the panel, within the blur's reach, reaches the panel's edge: the
    // panel paints again for it though the window did not paint it.
    void followsAChangeBesideIt()
    {
        Scene scene;
        auto *beside = new QWidget(&scene.host);
        beside->setAutoFillBackground(true);
        beside->setGeometry(20, 160, 360, 16); // just above the overlay (y 180)
        beside->lower();                       // beneath the overlay, over the page
        scene.scroll->lower();
        QPalette palette;
        palette.setColor(QPalette::Window, QColor(0, 0, 0));
        beside->setPalette(palette);
        scene.host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&scene.host));
        QTRY_VERIFY(!scene.panel->backdrop().isNull());
        QTest::qWait(30); // deliberate: the first paints settle
        const QImage before = scene.panel->backdrop();
        palette.setColor(QPalette::Window, QColor(255, 255, 255));
        beside->setPalette(palette);
        QTRY_VERIFY(scene.panel->backdrop() != before);
        // Its top edge brightened, its middle row hardly.
        const QImage after = scene.panel->backdrop();
        const int x = after.width() / 2;
        QVERIFY(after.pixelColor(x, 0).lightness() > before.pixelColor(x, 0).lightness() + 20);
        QVERIFY(std::abs(after.pixelColor(x, after.height() / 2).lightness()
                         - before.pixelColor(x, before.height() / 2).lightness())
                < 20);
    }

    // A widget stacked above the overlay is no part of what lies beneath, beside the panel
    // or over it.
    void leavesOutWhatIsAbove()
    {
        Scene scene;
        auto *above = new QWidget(&scene.host);
        above->setAutoFillBackground(true);
        QPalette green;
        green.setColor(QPalette::Window, QColor(0, 255, 0));
        above->setPalette(green);
        above->setGeometry(0, 150, 400, 40); // beside the panel's top and over its edge
        above->raise();
        scene.host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&scene.host));
        QTRY_VERIFY(!scene.panel->backdrop().isNull());
        QTest::qWait(30); // deliberate: the first paints settle
        QCOMPARE(greenShare(scene.panel->backdrop()), 0.0);
        const int count = scene.panel->refreshCount();
        above->update();
        QTest::qWait(30); // deliberate: no new picture
        QCOMPARE(scene.panel->refreshCount(), count);
    }

    // Through a graphics effect the window paints the panel into a picture of its own:
    // the panel then renders what lies beneath apart, and still follows a scroll.
    void followsAScrollThroughAGraphicsEffect()
    {
        Scene scene;
        auto *effect = new QGraphicsOpacityEffect(scene.overlay);
        effect->setOpacity(0.9);
        scene.overlay->setGraphicsEffect(effect);
        scene.host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&scene.host));
        QTRY_VERIFY(!scene.panel->backdrop().isNull());
        const QImage before = scene.panel->backdrop();
        const QColor middle = before.pixelColor(before.width() / 2, before.height() / 2);
        QVERIFY(middle.red() > 25 || middle.blue() > 25);
        scene.scroll->verticalScrollBar()->setValue(20);
        QTRY_VERIFY(scene.panel->backdrop() != before);
        QCOMPARE(greenShare(scene.panel->backdrop()), 0.0);
    }

    // Each pixel of a shrunk picture is the mean of the block it covers.
    void shrinks_data()
    {
        QTest::addColumn<QSize>("from");
        QTest::addColumn<QSize>("to");
        QTest::newRow("4 to 1") << QSize(16, 8) << QSize(4, 2);
        QTest::newRow("uneven blocks") << QSize(15, 9) << QSize(4, 2);
        QTest::newRow("wide blocks") << QSize(400, 40) << QSize(2, 2); // 200 x 20 pixels a block
        QTest::newRow("same size") << QSize(5, 3) << QSize(5, 3);
    }
    void shrinks()
    {
        QFETCH(QSize, from);
        QFETCH(QSize, to);
        QImage image(from, QImage::Format_RGB32);
        for (int y = 0; y < from.height(); ++y)
            for (int x = 0; x < from.width(); ++x)
                image.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * 5) % 256, (y * 29) % 256));
        const QImage small = FrostedPanel::shrink(image, to);
        QCOMPARE(small.size(), to);
        for (int j = 0; j < to.height(); ++j)
            for (int i = 0; i < to.width(); ++i) {
                const int x0 = i * from.width() / to.width(), x1 = (i + 1) * from.width() / to.width();
                const int y0 = j * from.height() / to.height(), y1 = (j + 1) * from.height() / to.height();
                int r = 0, g = 0, b = 0;
                for (int y = y0; y < y1; ++y)
                    for (int x = x0; x < x1; ++x) {
                        const QRgb p = image.pixel(x, y);
                        r += qRed(p), g += qGreen(p), b += qBlue(p);
                    }
                const int n = (x1 - x0) * (y1 - y0);
                QCOMPARE(small.pixel(i, j), qRgba(r / n, g / n, b / n, 255));
            }
    }

    // An enlarged picture keeps a flat colour, passes smoothly between two, and matches
    // Qt's own smooth scaling within a step of rounding (but along the edges: Qt reads
    // nothing outside the source rectangle, the panel reads the margin it took beyond it).
    void enlarges()
    {
        QImage flat(10, 5, QImage::Format_ARGB32_Premultiplied);
        flat.fill(QColor(10, 120, 200));
        const QImage big = FrostedPanel::enlarge(flat, QRectF(1.5, 0.25, 8, 4), QSize(32, 16));
        QCOMPARE(big.size(), QSize(32, 16));
        QCOMPARE(big.pixelColor(0, 0), QColor(10, 120, 200));
        QCOMPARE(big.pixelColor(31, 15), QColor(10, 120, 200));

        QImage ramp(8, 6, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < ramp.height(); ++y)
            for (int x = 0; x < ramp.width(); ++x)
                ramp.setPixel(x, y, qRgba(x * 30, y * 40, 255 - x * 30, 255));
        const QRectF source(1.25, 0.5, 6, 4.5);
        const QSize size(48, 36);
        const QImage ours = FrostedPanel::enlarge(ramp, source, size);
        QImage qts(size, QImage::Format_ARGB32_Premultiplied);
        {
            QPainter painter(&qts);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(QRectF(0, 0, size.width(), size.height()), ramp, source);
        }
        int worst = 0;
        for (int y = 8; y < size.height() - 8; ++y)
            for (int x = 8; x < size.width() - 8; ++x) {
                const QRgb a = ours.pixel(x, y), b = qts.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
            }
        QVERIFY2(worst <= 3, qPrintable(QString::number(worst)));
        // Along a row, red only grows.
        for (int x = 1; x < size.width(); ++x)
            QVERIFY(qRed(ours.pixel(x, 10)) >= qRed(ours.pixel(x - 1, 10)));
    }

    // A picture of one colour stays that colour; a sharp edge spreads over the radius.
    void blurs()
    {
        QImage flat(20, 10, QImage::Format_ARGB32_Premultiplied);
        flat.fill(QColor(10, 120, 200));
        QCOMPARE(FrostedPanel::boxBlur(flat, 3, 3).pixelColor(7, 5), QColor(10, 120, 200));
        QImage edge(20, 4, QImage::Format_ARGB32_Premultiplied);
        edge.fill(Qt::black);
        for (int y = 0; y < 4; ++y)
            for (int x = 10; x < 20; ++x)
                edge.setPixelColor(x, y, Qt::white);
        const QImage soft = FrostedPanel::boxBlur(edge, 2, 1);
        QCOMPARE(soft.pixelColor(7, 1).red(), 0);
        QVERIFY(soft.pixelColor(9, 1).red() > 0 && soft.pixelColor(9, 1).red() < 128);
        QVERIFY(soft.pixelColor(10, 1).red() > 128 && soft.pixelColor(10, 1).red() < 255);
        QCOMPARE(soft.pixelColor(12, 1).red(), 255);
    }
};

QTEST_MAIN(TestFrostedPanel)
#include "tst_frosted_panel.moc"
