// Spinners in a button's icon place and at the start of a label: they turn while shown,
// make and give back room, and go with their widget.
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <memory>

#include "theme/taverin_theme.h"
#include "widgets/common/label_spinner.h"
#include "widgets/common/spinner_icon.h"

// Runs both spinners in a real, exposed window, since they turn only while shown and as the event
// loop runs. Each test parents its button or label to the shared window, which is built anew
// before the test and destroyed after it, taking its children along. The button's spinner is
// started, found and stopped through static calls keyed by the button; the label's is an object
// that the test switches on and off.
class TestSpinners : public QObject
{
    Q_OBJECT
    std::unique_ptr<QWidget> window;

private slots:
    void initTestCase() { TaverinTheme::apply(TaverinTheme::dark()); }

    void init()
    {
        window = std::make_unique<QWidget>();
        window->resize(300, 200);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    void cleanup() { window.reset(); }

    void buttonIconTurnsWhileShown()
    {
        auto *button = new QPushButton(QStringLiteral("Stopping…"), window.get());
        button->show();
        QPointer<SpinnerIcon> spinner = SpinnerIcon::start(button, ColorRole::danger);
        QVERIFY(spinner);
        QCOMPARE(SpinnerIcon::start(button, ColorRole::danger), spinner.data()); // one per button
        QVERIFY(!button->icon().isNull());
        const QImage first = button->icon().pixmap(button->iconSize()).toImage();
        // Polled, so the loop runs and the icon has moved on before its picture is compared with
        // the first.
        QTRY_VERIFY(spinner->angle() >= 2 * SpinnerIcon::stepDegrees);
        QVERIFY(button->icon().pixmap(button->iconSize()).toImage() != first);
        // Hidden, it rests where it is.
        button->hide();
        const int rested = spinner->angle();
        QTest::qWait(4 * SpinnerIcon::frameMs); // deliberate: four frames without a step
        QCOMPARE(spinner->angle(), rested);
        button->show();
        QTRY_VERIFY(spinner->angle() != rested);
        SpinnerIcon::stop(button);
        QVERIFY(button->icon().isNull());
        QVERIFY(!SpinnerIcon::of(button));
        // The spinner may outlive stop() by a few loop turns, though of() must already find
        // nothing.
        QTRY_VERIFY(!spinner);
    }

    void buttonSpinnerGoesWithItsButton()
    {
        auto *button = new QPushButton(QStringLiteral("Stopping…"), window.get());
        button->show();
        QPointer<SpinnerIcon> spinner = SpinnerIcon::start(button, ColorRole::danger);
        delete button;
        // Checked before the loop runs again, so the spinner has to go during the button's own
        // deletion.
        QVERIFY(!spinner);
        QTest::qWait(2 * SpinnerIcon::frameMs); // deliberate: no tick reaches the deleted button
    }

    void labelMakesRoomWhileTurning()
    {
        auto *label = new QLabel(QStringLiteral("0.50 credits/hr"), window.get());
        label->setContentsMargins(8, 2, 8, 2);
        label->adjustSize();
        label->show();
        auto *spinner = new LabelSpinner(label, ColorRole::cloudPurple);
        QVERIFY(!spinner->isVisible());
        // Read rather than assumed to be 0, because QLabel's default indent is -1.
        const int indent = label->indent();
        spinner->setSpinning(true);
        QVERIFY(spinner->isVisible());
        QCOMPARE(label->indent(), spinner->width() + 5);
        // Resized while spinning, so the spinner must follow. By the margins alone, contents run
        // from y 2 to 27: centre 14, left edge 8.
        label->resize(label->width() + 40, 30);
        QTRY_COMPARE(spinner->geometry().center().y(), label->contentsRect().center().y());
        QCOMPARE(spinner->x(), label->contentsRect().left());
        spinner->setSpinning(false);
        QVERIFY(!spinner->isVisible());
        QCOMPARE(label->indent(), indent);
    }
};

QTEST_MAIN(TestSpinners)
#include "tst_spinners.moc"
