// Looping values: the shape of each loop over its period, running only while wanted and
// shown (resting where it was while hidden), and nothing left running after the widget.
#include <QApplication>
#include <QPointer>
#include <QtTest>

#include <memory>

#include "widgets/common/looping_value.h"

using Shape = LoopingValue::Shape;

class TestLoopingValue : public QObject
{
    Q_OBJECT

private slots:
    // Where each loop stands at points of its period.
    void shapes_data()
    {
        QTest::addColumn<int>("shape");
        QTest::addColumn<int>("easing");
        QTest::addColumn<int>("atMs");
        QTest::addColumn<qreal>("expected");
        const int linear = int(QEasingCurve::Linear);
        const int sine = int(QEasingCurve::InOutSine);
        QTest::newRow("round, start") << int(Shape::round) << linear << 0 << 0.0;
        QTest::newRow("round, a quarter") << int(Shape::round) << linear << 250 << 0.25;
        QTest::newRow("round, near the end") << int(Shape::round) << linear << 900 << 0.9;
        QTest::newRow("there and back, a quarter") << int(Shape::thereAndBack) << linear << 250 << 0.5;
        QTest::newRow("there and back, half-way: there") << int(Shape::thereAndBack) << linear << 500 << 1.0;
        QTest::newRow("there and back, three quarters") << int(Shape::thereAndBack) << linear << 750 << 0.5;
        QTest::newRow("there and back, eased each way")
            << int(Shape::thereAndBack) << sine << 750 << QEasingCurve(QEasingCurve::InOutSine).valueForProgress(0.5);
    }
    void shapes()
    {
        QFETCH(int, shape);
        QFETCH(int, easing);
        QFETCH(int, atMs);
        QFETCH(qreal, expected);
        QWidget widget;
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        LoopingValue loop(&widget, 1000, Shape(shape), QEasingCurve::Type(easing));
        qreal told = -1;
        loop.onValue = [&told](qreal value) { told = value; };
        loop.setRunning(true);
        QVERIFY(loop.isRunning());
        loop.animation()->setCurrentTime(atMs);
        QVERIFY(qAbs(loop.value() - expected) < 1e-9);
        if (atMs > 0)
            QVERIFY(qAbs(told - expected) < 1e-9);
    }

    // It runs only while wanted and its widget shows; hidden, it rests where it was and
    // goes on from there when shown again; stopped, it is back at the start.
    void runsWhileWantedAndShown()
    {
        QWidget window;
        auto *owner = new QWidget(&window);
        LoopingValue loop(owner, 1000);
        loop.setRunning(true);
        QVERIFY(loop.isWanted());
        QVERIFY(!loop.isRunning()); // not shown yet
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(loop.isRunning());
        loop.animation()->setCurrentTime(300);
        owner->hide();
        QVERIFY(!loop.isRunning());
        const qreal rested = loop.value();
        QTest::qWait(30); // deliberate: hidden, it does not move
        QCOMPARE(loop.value(), rested);
        owner->show();
        QVERIFY(loop.isRunning());
        QCOMPARE(loop.value(), rested);
        window.hide();
        QVERIFY(!loop.isRunning());
        window.show();
        QVERIFY(loop.isRunning());
        loop.setPaused(true);
        QVERIFY(!loop.isRunning());
        loop.setPaused(false);
        QVERIFY(loop.isRunning());
        loop.setRunning(false);
        QVERIFY(!loop.isRunning());
        QCOMPARE(loop.value(), 0.0);
        owner->hide();
        owner->show();
        QVERIFY(!loop.isRunning());
    }

    // The widget goes mid-loop: nothing of the loop is left.
    void nothingOutlivesItsWidget()
    {
        auto widget = std::make_unique<QWidget>();
        widget->show();
        QVERIFY(QTest::qWaitForWindowExposed(widget.get()));
        QPointer<LoopingValue> loop = new LoopingValue(widget.get(), 100);
        int steps = 0;
        loop->onValue = [&steps](qreal) { ++steps; };
        loop->setRunning(true);
        QTRY_VERIFY(steps > 0);
        widget.reset();
        QVERIFY(loop.isNull());
        const int before = steps;
        QTest::qWait(30); // deliberate: nothing steps after its widget went
        QCOMPARE(steps, before);
    }
};

QTEST_MAIN(TestLoopingValue)
#include "tst_looping_value.moc"
