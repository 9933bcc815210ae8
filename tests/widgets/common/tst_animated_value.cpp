// The one animation pattern and its uses: each one's clock is stepped by hand and its
// value read at the start, the middle and the end; a new target mid-way starts from
// the value shown; nothing outlives its widget.
#include <QPointer>
#include <QtTest>

#include <functional>
#include <memory>

#include "screens/home/top_bar_parts.h"
#include "theme/taverin_theme.h"
#include "widgets/account/settings_tab_button.h"
#include "widgets/common/animated_value.h"
#include "widgets/common/toggle_switch.h"
#include "widgets/composer/composer_reveal.h"
#include "widgets/sidebar/enhancer_mode_panel.h"

namespace {

// A shown widget holding one animated thing, and a way to start it towards 1.
struct Use
{
    std::unique_ptr<QWidget> widget;
    std::function<AnimatedValue *()> value;
    std::function<void(bool)> turn;   // on (towards 1) or off (towards 0)
};

Use makeUse(const QString &name)
{
    Use use;
    if (name == QLatin1String("helper")) {
        use.widget = std::make_unique<QWidget>();
        auto *value = new AnimatedValue(use.widget.get(), 240, 0.0, QEasingCurve::Linear);
        use.value = [value] { return value; };
        use.turn = [value](bool on) { value->animateTo(on ? 1.0 : 0.0); };
    } else if (name == QLatin1String("mode pill")) {
        auto *pill = new ModePill(QStringLiteral("cloud"), QStringLiteral("Cloud"), false);
        use.widget.reset(pill);
        use.value = [pill] { return pill->fill(); };
        use.turn = [pill](bool on) { pill->setSelected(on); };
    } else if (name == QLatin1String("switch")) {
        auto *knob = new ToggleSwitch;
        use.widget.reset(knob);
        use.value = [knob] { return knob->knob(); };
        use.turn = [knob](bool on) { knob->setChecked(on); };
    } else if (name == QLatin1String("scale chip")) {
        auto *chip = new ScaleChip(QStringLiteral("4x"), 4, QStringLiteral("Best"));
        use.widget.reset(chip);
        use.value = [chip] { return chip->highlight(); };
        use.turn = [chip](bool on) { chip->setSelected(on); };
    } else if (name == QLatin1String("settings tab")) {
        auto *tab = new SettingsTabButton(QStringLiteral("tune"), QStringLiteral("Models & Paths"));
        use.widget.reset(tab);
        use.value = [tab] { return tab->highlight(); };
        use.turn = [tab](bool on) { tab->setSelected(on); };
    } else {
        // The composer's row fade: a row inside a shown parent.
        use.widget = std::make_unique<QWidget>();
        auto *row = new QWidget(use.widget.get());
        row->hide();
        QWidget *owner = row;
        use.value = [owner] { return ComposerReveal::fadeOf(owner); };
        use.turn = [row](bool on) { ComposerReveal::setShown(row, on); };
    }
    use.widget->resize(160, 32);
    use.widget->show();
    return use;
}

qreal at(AnimatedValue *value, int ms)
{
    value->animation()->setCurrentTime(ms);
    return value->value();
}

} // namespace

class TestAnimatedValue : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TaverinTheme::apply(TaverinTheme::dark()); }

    void uses_data()
    {
        QTest::addColumn<QString>("use");
        QTest::addColumn<int>("duration");
        QTest::newRow("helper") << "helper" << 240;
        QTest::newRow("mode pill fill") << "mode pill" << 180;
        QTest::newRow("settings tab highlight") << "settings tab" << 200;
        QTest::newRow("switch knob") << "switch" << 180;
        QTest::newRow("enhancer scale chip") << "scale chip" << 180;
        QTest::newRow("negative row fade") << "row fade" << 200;
    }

    // Start, middle and end of each use, on its own easing curve.
    void uses()
    {
        QFETCH(QString, use);
        QFETCH(int, duration);
        Use u = makeUse(use);
        QVERIFY(QTest::qWaitForWindowExposed(u.widget.get()));
        u.turn(true);
        AnimatedValue *value = u.value();
        QVERIFY(value);
        QVERIFY(value->isRunning());
        QCOMPARE(value->duration(), duration);
        QCOMPARE(value->target(), 1.0);
        const QEasingCurve curve = value->animation()->easingCurve();
        QCOMPARE(at(value, 0), 0.0);
        QVERIFY(qAbs(at(value, duration / 2) - curve.valueForProgress(0.5)) < 1e-6);
        QVERIFY(value->value() > 0.0 && value->value() < 1.0);
        QCOMPARE(at(value, duration), 1.0);
        QVERIFY(!value->isRunning());
    }

    // Turned back half-way, each starts from the value it shows (not from its end).
    void restartStartsFromTheCurrentValue_data() { uses_data(); }

    void restartStartsFromTheCurrentValue()
    {
        QFETCH(QString, use);
        QFETCH(int, duration);
        if (use == QLatin1String("row fade"))
            QSKIP("a row is hidden at once; its fade only runs in");
        Use u = makeUse(use);
        QVERIFY(QTest::qWaitForWindowExposed(u.widget.get()));
        u.turn(true);
        AnimatedValue *value = u.value();
        const qreal halfway = at(value, duration / 2);
        u.turn(false);
        QVERIFY(value->isRunning());
        QCOMPARE(value->target(), 0.0);
        QCOMPARE(at(value, 0), halfway);
        const qreal later = at(value, duration / 2);
        QVERIFY(later < halfway && later > 0.0);
        QCOMPARE(at(value, duration), 0.0);
    }

    // A widget destroyed mid-way takes its animation with it.
    void nothingOutlivesItsWidget_data() { uses_data(); }

    void nothingOutlivesItsWidget()
    {
        QFETCH(QString, use);
        QFETCH(int, duration);
        Use u = makeUse(use);
        QVERIFY(QTest::qWaitForWindowExposed(u.widget.get()));
        u.turn(true);
        QPointer<QVariantAnimation> animation(u.value()->animation());
        at(u.value(), duration / 3);
        QVERIFY(animation->state() == QAbstractAnimation::Running);
        u.widget.reset();
        QVERIFY(animation.isNull());
        QTest::qWait(duration / 4);   // the animation timer has nothing left to step
    }

    // A widget that is not shown takes the target at once; a repeated target is no restart.
    void hiddenOrRepeated()
    {
        QWidget widget;
        AnimatedValue value(&widget, 180);
        value.animateTo(1.0);
        QVERIFY(!value.isRunning());
        QCOMPARE(value.value(), 1.0);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        value.animateTo(1.0);
        QVERIFY(!value.isRunning());
        value.animateTo(0.0);
        value.animation()->setCurrentTime(60);
        const qreal shown = value.value();
        value.animateTo(0.0);
        QCOMPARE(value.animation()->currentTime(), 60);
        QCOMPARE(value.value(), shown);
    }
};

QTEST_MAIN(TestAnimatedValue)
#include "tst_animated_value.moc"
