// The fade effect that renders what it fades once: it looks as Qt's opacity effect does,
// renders the widget once for all the frames of a fade, and again when the widget's size
// changes or input reaches it.
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPushButton>
#include <QtTest>

#include "support/picture_difference.h"
#include "widgets/common/picture_fade_effect.h"

namespace {

// A widget of stripes with a child button, painted by hand; counts its paints.
class Striped : public QWidget
{
public:
    Striped()
    {
        resize(160, 90);
        button = new QPushButton(QStringLiteral("Go"), this);
        button->setGeometry(20, 20, 60, 30);
    }
    QPushButton *button = nullptr;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        ++paints;
        QPainter painter(this);
        for (int x = 0; x < width(); x += 20)
            painter.fillRect(x, 0, 10, height(), QColor(200, 40, 40));
    }
};

// The host window: a flat ground with the striped widget on it.
struct Scene
{
    QWidget host;
    Striped *striped = nullptr;

    Scene()
    {
        host.resize(200, 130);
        host.setAutoFillBackground(true);
        QPalette ground;
        ground.setColor(QPalette::Window, QColor(20, 60, 200));
        host.setPalette(ground);
        striped = new Striped;
        striped->setParent(&host);
        striped->move(20, 20);
    }
    QImage picture() { return host.grab().toImage().convertToFormat(QImage::Format_RGB32); }

    // The striped widget fading at `opacity` through the effect, the window shown.
    PictureFadeEffect *showFading(qreal opacity)
    {
        auto *effect = new PictureFadeEffect(striped);
        effect->setOpacity(opacity);
        striped->setGraphicsEffect(effect);
        host.show();
        return QTest::qWaitForWindowExposed(&host) ? effect : nullptr;
    }
};

} // namespace

class TestPictureFadeEffect : public QObject
{
    Q_OBJECT

private slots:
    void looksAsQtsOwn_data()
    {
        QTest::addColumn<qreal>("opacity");
        QTest::newRow("none") << 0.0;
        QTest::newRow("a quarter") << 0.25;
        QTest::newRow("half") << 0.5;
        QTest::newRow("most") << 0.9;
        QTest::newRow("whole") << 1.0;
    }
    void looksAsQtsOwn()
    {
        QFETCH(qreal, opacity);
        Scene qts;
        auto *reference = new QGraphicsOpacityEffect(qts.striped);
        reference->setOpacity(opacity);
        qts.striped->setGraphicsEffect(reference);
        Scene ours;
        auto *effect = new PictureFadeEffect(ours.striped);
        effect->setOpacity(opacity);
        ours.striped->setGraphicsEffect(effect);
        QVERIFY(largestDifference(qts.picture(), ours.picture()) <= 1);
    }

    void rendersOnceForAFade()
    {
        Scene scene;
        PictureFadeEffect *effect = scene.showFading(0.1);
        QVERIFY(effect);
        const int paints = scene.striped->paints;
        for (qreal level : {0.2, 0.4, 0.6, 0.8, 0.95}) {
            effect->setOpacity(level);
            scene.host.repaint();
        }
        QCOMPARE(effect->renderCount(), 1);
        QCOMPARE(scene.striped->paints, paints);
        // The last frame shows the picture at the last opacity: 95 % of the stripe over the
        // ground.
        const QColor stripe = scene.picture().pixelColor(20 + 5, 20 + 80);
        QVERIFY2(std::abs(stripe.red() - 191) <= 2 && std::abs(stripe.blue() - 48) <= 2, qPrintable(stripe.name()));
    }

    // A new size, input reaching the widget or a child, or invalidate() take a new picture.
    void rendersAgainWhenItMayHaveChanged_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("resized") << "resize";
        QTest::newRow("child pressed") << "press";
        QTest::newRow("key to the child") << "key";
        QTest::newRow("invalidated") << "invalidate";
    }
    void rendersAgainWhenItMayHaveChanged()
    {
        QFETCH(QString, change);
        Scene scene;
        PictureFadeEffect *effect = scene.showFading(0.5);
        QVERIFY(effect);
        scene.host.repaint();
        const int renders = effect->renderCount();
        QVERIFY(renders >= 1);
        if (change == "resize")
            scene.striped->resize(150, 80);
        else if (change == "press")
            QTest::mousePress(scene.striped->button, Qt::LeftButton);
        else if (change == "key")
            QTest::keyClick(scene.striped->button, Qt::Key_Space);
        else
            effect->invalidate();
        scene.host.repaint();
        QVERIFY(effect->renderCount() > renders);
        // Input elsewhere does not.
        const int after = effect->renderCount();
        QWidget elsewhere(&scene.host);
        elsewhere.setGeometry(180, 110, 10, 10);
        elsewhere.show();
        QTest::mouseClick(&elsewhere, Qt::LeftButton);
        scene.host.repaint();
        QCOMPARE(effect->renderCount(), after);
    }
};

QTEST_MAIN(TestPictureFadeEffect)
#include "tst_picture_fade_effect.moc"
