// The frosted panel: its ground is a blurred picture of what lies beneath it, which
// follows a scroll there, and never holds the panel's own children.
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

#include "theme/taverin_theme.h"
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

// A scrolled page with a floating overlay at its bottom holding the panel, and in the
// panel a child painted pure green.
struct Scene
{
    QWidget host;
    QScrollArea *scroll = nullptr;
    QWidget *overlay = nullptr;
    FrostedPanel *panel = nullptr;
    QWidget *child = nullptr;

    Scene()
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
        child = new QWidget(panel);
        child->setAutoFillBackground(true);
        QPalette green;
        green.setColor(QPalette::Window, QColor(0, 255, 0));
        child->setPalette(green);
        child->setGeometry(40, 30, 120, 40);
    }
};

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

        const int count = scene.panel->refreshCount();
        scene.scroll->verticalScrollBar()->setValue(20);
        QTRY_VERIFY(scene.panel->refreshCount() > count);
        QVERIFY(scene.panel->backdrop() != before);

        // Back where it was, the same picture again.
        scene.scroll->verticalScrollBar()->setValue(0);
        QTRY_COMPARE(scene.panel->backdrop(), before);
    }

    void holdsNoneOfItsChildren()
    {
        Scene scene;
        scene.host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&scene.host));
        QTRY_VERIFY(!scene.panel->backdrop().isNull());
        // The child shows on screen, but not in the picture beneath it.
        QVERIFY(greenShare(scene.host.grab(QRect(scene.overlay->geometry())).toImage()) > 0.05);
        QCOMPARE(greenShare(scene.panel->backdrop()), 0.0);
        // A repaint of the child asks for no new picture, and the panel's own repaints
        // bring no endless looks beneath.
        const int count = scene.panel->refreshCount();
        scene.child->update();
        QTest::qWait(30);
        QCOMPARE(scene.panel->refreshCount(), count);
        const qint64 looked = scene.panel->totalRefreshNs();
        QTest::qWait(30);
        QCOMPARE(scene.panel->totalRefreshNs(), looked);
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
