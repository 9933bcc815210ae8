// The one animation pattern and its uses: each one's clock is stepped by hand and its
// value read at the start, the middle and the end; a new target mid-way starts from
// the value shown; nothing outlives its widget; a widget not shown takes its target at
// once; what a use draws follows the theme of the moment.
#include <QCheckBox>
#include <QEnterEvent>
#include <QPointer>
#include <QResizeEvent>
#include <QtTest>

#include <functional>
#include <memory>

#include "features/cloud_mode/presentation/widgets/model_selector_widget.h"
#include "models/image_template_catalog.h"
#include "screens/home/top_bar_parts.h"
#include "screens/library/library_filter_chip.h"
#include "theme/color_roles.h"
#include "theme/taverin_theme.h"
#include "widgets/account/settings_tab_button.h"
#include "widgets/common/animated_value.h"
#include "widgets/common/toggle_switch.h"
#include "widgets/composer/composer_reveal.h"
#include "widgets/sidebar/enhancer_mode_panel.h"
#include "widgets/sidebar/mode_panel_parts.h"
#include "widgets/sidebar/sidebar_tabs.h"
#include "widgets/sidebar/sidebar_template_card.h"

namespace {

// A widget holding one animated thing (shown unless asked otherwise), and a way to start
// it towards 1. A use that paints beyond itself (a shadow) sits in a parent with room.
struct Use
{
    std::unique_ptr<QWidget> widget;
    std::function<AnimatedValue *()> value;
    std::function<void(bool)> turn; // on (towards 1) or off (towards 0)
    bool sized = false;
};

SidebarModelCard::Content modelContent()
{
    return {QStringLiteral("Z-Image Turbo"),
            QStringLiteral("Z-Image Turbo"),
            QStringLiteral("8-Step RF"),
            QStringLiteral("Ultra-fast distilled Rectified Flow"),
            QStringLiteral("1024x1024"),
            QStringLiteral("Fast (~4s)"),
            QString(),
            QString(),
            false};
}

CloudModel cloudModel()
{
    CloudModel model;
    model.modelId = QStringLiteral("sdxl-base-1.0");
    model.displayName = QStringLiteral("SDXL Base 1.0");
    model.hfRepoId = QStringLiteral("stabilityai/stable-diffusion-xl-base-1.0");
    model.sizeGB = 6.9;
    model.requiredVramGB = 12;
    return model;
}

// Places `child` in a parent with room around it for what it paints outside.
template<typename W>
W *hosted(Use &use, W *child, QSize size)
{
    use.widget = std::make_unique<QWidget>();
    child->setParent(use.widget.get());
    child->setGeometry(QRect(QPoint(20, 20), size));
    use.widget->resize(size + QSize(40, 40));
    use.sized = true;
    return child;
}

Use makeUse(const QString &name, bool shown = true)
{
    Use use;
    QSize size(160, 32);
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
    } else if (name.startsWith(QLatin1String("tab "))) {
        // A side panel's top tab: its selected look, its hover and its press.
        auto *tile = hosted(use, new SidebarTabTile(sidebarTabEntry(SidebarTab::video)),
                            QSize(64, SidebarTabTile::tileHeight + SidebarTabTile::riseRoom));
        if (name == QLatin1String("tab highlight")) {
            use.value = [tile] { return tile->highlight(); };
            use.turn = [tile](bool on) { tile->setSelected(on); };
        } else if (name == QLatin1String("tab hover")) {
            use.value = [tile] { return tile->hover(); };
            use.turn = [tile](bool on) {
                if (on) {
                    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
                    QCoreApplication::sendEvent(tile, &enter);
                } else {
                    QEvent leave(QEvent::Leave);
                    QCoreApplication::sendEvent(tile, &leave);
                }
            };
        } else {
            // Pressed without taking the focus (a focus change while pressed cancels it).
            tile->setFocusPolicy(Qt::NoFocus);
            use.value = [tile] { return tile->press(); };
            use.turn = [tile](bool on) {
                if (on)
                    QTest::mousePress(tile, Qt::LeftButton, {}, QPoint(20, 20));
                else
                    QTest::mouseRelease(tile, Qt::LeftButton, {}, QPoint(20, 20));
            };
        }
    } else if (name.startsWith(QLatin1String("model card"))) {
        auto *card = hosted(use, new SidebarModelCard(SidebarModelCard::Kind::image, modelContent(), {}),
                            QSize(280, 120));
        card->setState(true, false);
        if (name == QLatin1String("model card highlight")) {
            use.value = [card] { return card->highlight(); };
            use.turn = [card](bool on) { card->setState(true, on); };
        } else {
            use.value = [card] { return card->lock(); };
            use.turn = [card](bool on) { card->setState(!on, false); };
        }
    } else if (name == QLatin1String("upscaler card")) {
        auto *card = hosted(use, new SidebarModelCard(SidebarModelCard::Kind::enhancer, modelContent(), {}),
                            QSize(280, 110));
        card->setState(true, false);
        use.value = [card] { return card->highlight(); };
        use.turn = [card](bool on) { card->setState(true, on); };
    } else if (name == QLatin1String("template card")) {
        auto *card = hosted(use, new SidebarTemplateCard(imageTemplateCatalog().first(), {}), QSize(280, 320));
        card->setState(false, true);
        use.value = [card] { return card->highlight(); };
        use.turn = [card](bool on) { card->setState(on, true); };
    } else if (name == QLatin1String("library chip")) {
        auto *chip = new LibraryFilterChip(QStringLiteral("Video"));
        use.widget.reset(chip);
        size = chip->sizeHint();
        use.value = [chip] { return chip->highlight(); };
        use.turn = [chip](bool on) { chip->setSelected(on); };
    } else if (name == QLatin1String("cloud model row")) {
        auto *row = hosted(use, new ModelSelectorRow(cloudModel(), {}, {}), QSize(300, 56));
        use.value = [row] { return row->highlight(); };
        use.turn = [row](bool on) { row->setSelected(on); };
    } else {
        // The composer's row fade: a row inside a shown parent.
        use.widget = std::make_unique<QWidget>();
        auto *row = new QWidget(use.widget.get());
        row->hide();
        QWidget *owner = row;
        use.value = [owner] { return ComposerReveal::fadeOf(owner); };
        use.turn = [row](bool on) { ComposerReveal::setShown(row, on); };
    }
    if (!use.sized)
        use.widget->resize(size);
    if (shown)
        use.widget->show();
    return use;
}

qreal at(AnimatedValue *value, int ms)
{
    value->animation()->setCurrentTime(ms);
    return value->value();
}

// The uses that paint their look by hand (every one but the bare helper and the fade).
bool paints(const QString &use)
{
    return use != QLatin1String("helper") && use != QLatin1String("row fade");
}

// The widget as drawn, without a focus mark (the window shown last takes the focus).
QImage picture(QWidget *widget)
{
    if (QWidget *focused = widget->focusWidget())
        focused->clearFocus();
    return widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// How much redder than blue a pixel is.
int redness(const QImage &image, QPoint at)
{
    const QColor c = image.pixelColor(at);
    return c.red() - c.blue();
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
        QTest::newRow("side panel tab look") << "tab highlight" << 200;
        QTest::newRow("side panel tab hover") << "tab hover" << 200;
        QTest::newRow("side panel tab press") << "tab press" << 100;
        QTest::newRow("model card selection") << "model card highlight" << 200;
        QTest::newRow("model card lock") << "model card lock" << 200;
        QTest::newRow("upscaler card selection") << "upscaler card" << 180;
        QTest::newRow("template card selection") << "template card" << 200;
        QTest::newRow("library filter chip") << "library chip" << 180;
        QTest::newRow("cloud model row") << "cloud model row" << 150;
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
        QTest::qWait(duration / 4); // deliberate: the animation timer has nothing left to step
    }

    // Each use in a widget not shown takes its target at once, and draws there what the
    // shown one draws at the end of its animation.
    void hiddenTakesTheTargetAtOnce_data() { uses_data(); }

    void hiddenTakesTheTargetAtOnce()
    {
        QFETCH(QString, use);
        QFETCH(int, duration);
        if (use == QLatin1String("row fade"))
            QSKIP("a row fades only when shown in a shown parent");
        Use hidden = makeUse(use, false);
        hidden.turn(true);
        QVERIFY(!hidden.value()->isRunning());
        QCOMPARE(hidden.value()->value(), 1.0);
        if (!paints(use))
            return;
        Use shown = makeUse(use);
        QVERIFY(QTest::qWaitForWindowExposed(shown.widget.get()));
        shown.turn(true);
        at(shown.value(), duration);
        hidden.widget->show();
        QVERIFY(QTest::qWaitForWindowExposed(hidden.widget.get()));
        QCOMPARE(picture(hidden.widget.get()), picture(shown.widget.get()));
    }

    // What a use draws mid-way lies between its ends: different from both.
    void drawsBetweenItsEnds_data() { uses_data(); }

    void drawsBetweenItsEnds()
    {
        QFETCH(QString, use);
        QFETCH(int, duration);
        if (!paints(use))
            QSKIP("draws nothing of its own");
        Use u = makeUse(use);
        QVERIFY(QTest::qWaitForWindowExposed(u.widget.get()));
        const QImage start = picture(u.widget.get());
        u.turn(true);
        at(u.value(), duration / 2);
        const QImage middle = picture(u.widget.get());
        at(u.value(), duration);
        const QImage end = picture(u.widget.get());
        QVERIFY(middle != start);
        QVERIFY(middle != end);
        QVERIFY(start != end);
    }

    // A use's colours come from the theme when it paints: one that ran in the dark theme
    // draws, after a switch to the light one, as one made in the light theme.
    void followsTheTheme_data() { uses_data(); }

    void followsTheTheme()
    {
        QFETCH(QString, use);
        QFETCH(int, duration);
        if (!paints(use))
            QSKIP("draws nothing of its own");
        Use dark = makeUse(use);
        QVERIFY(QTest::qWaitForWindowExposed(dark.widget.get()));
        dark.turn(true);
        at(dark.value(), duration);
        TaverinTheme::apply(TaverinTheme::light());
        Use light = makeUse(use, false);
        light.turn(true);
        light.widget->show();
        QVERIFY(QTest::qWaitForWindowExposed(light.widget.get()));
        // Tag chips are placed when their row is resized; placed again here, both cards
        // place them with the sizes of the light theme.
        for (QWidget *host : {dark.widget.get(), light.widget.get()}) {
            for (TagFlow *tags : host->findChildren<TagFlow *>()) {
                QResizeEvent again(tags->size(), tags->size());
                QCoreApplication::sendEvent(tags, &again);
            }
        }
        const QImage ran = picture(dark.widget.get());
        const QImage fresh = picture(light.widget.get());
        TaverinTheme::apply(TaverinTheme::dark());
        QCOMPARE(ran, fresh);
    }

    // The side panel's tab rises by 3 % of its height when hovered and shrinks to 0.96
    // when pressed; its selected look has a glow around it, painted by its parent.
    void tabRisesShrinksAndGlows()
    {
        Use hover = makeUse(QStringLiteral("tab hover"));
        QVERIFY(QTest::qWaitForWindowExposed(hover.widget.get()));
        auto *tile = hover.widget->findChild<SidebarTabTile *>();
        const qreal rest = SidebarTabTile::riseRoom;
        QCOMPARE(tile->shownBox().top(), rest);
        hover.turn(true);
        const QEasingCurve curve = tile->hover()->animation()->easingCurve();
        const qreal rise = 0.03 * SidebarTabTile::tileHeight;
        at(tile->hover(), 100);
        QVERIFY(qAbs(tile->shownBox().top() - (rest - rise * curve.valueForProgress(0.5))) < 1e-6);
        at(tile->hover(), 200);
        QVERIFY(qAbs(tile->shownBox().top() - (rest - rise)) < 1e-6);
        QCOMPARE(tile->shownBox().height(), qreal(SidebarTabTile::tileHeight));
        // Selected, it comes back down: the rise belongs to a tile that is not selected.
        tile->setSelected(true);
        at(tile->hover(), 200);
        QCOMPARE(tile->shownBox().top(), rest);

        Use press = makeUse(QStringLiteral("tab press"));
        QVERIFY(QTest::qWaitForWindowExposed(press.widget.get()));
        auto *pressed = press.widget->findChild<SidebarTabTile *>();
        const qreal width = pressed->width();
        press.turn(true);
        at(pressed->press(), 100);
        QVERIFY(qAbs(pressed->shownBox().width() - 0.96 * width) < 1e-6);
        QVERIFY(qAbs(pressed->shownBox().center().x() - width / 2) < 1e-6);
        press.turn(false);
        at(pressed->press(), 100);
        QCOMPARE(pressed->shownBox().width(), width);

        Use look = makeUse(QStringLiteral("tab highlight"));
        QVERIFY(QTest::qWaitForWindowExposed(look.widget.get()));
        auto *selected = look.widget->findChild<SidebarTabTile *>();
        const QPoint below = selected->geometry().bottomLeft() + QPoint(selected->width() / 2, 4);
        const int before = redness(picture(look.widget.get()), below);
        look.turn(true);
        at(selected->highlight(), 30);
        const int middle = redness(picture(look.widget.get()), below);
        at(selected->highlight(), 200);
        const int after = redness(picture(look.widget.get()), below);
        QVERIFY2(before < middle && middle < after,
                 qPrintable(QStringLiteral("%1 %2 %3").arg(before).arg(middle).arg(after)));
    }

    // A selected image or template card casts a soft accent shadow, growing with its
    // selection; an upscaler card has none.
    void cardShadows_data()
    {
        QTest::addColumn<QString>("use");
        QTest::addColumn<bool>("shadow");
        QTest::newRow("model card") << "model card highlight" << true;
        QTest::newRow("template card") << "template card" << true;
        QTest::newRow("upscaler card") << "upscaler card" << false;
    }

    void cardShadows()
    {
        QFETCH(QString, use);
        QFETCH(bool, shadow);
        Use u = makeUse(use);
        QVERIFY(QTest::qWaitForWindowExposed(u.widget.get()));
        QWidget *card = u.widget->childAt(QPoint(30, 30));
        while (card && card->parentWidget() != u.widget.get())
            card = card->parentWidget();
        QVERIFY(card);
        const QPoint below = card->geometry().bottomLeft() + QPoint(card->width() / 2, 5);
        const int before = redness(picture(u.widget.get()), below);
        u.turn(true);
        at(u.value(), u.value()->duration() / 6);
        const int middle = redness(picture(u.widget.get()), below);
        at(u.value(), u.value()->duration());
        const int after = redness(picture(u.widget.get()), below);
        if (shadow) {
            QVERIFY2(before < middle && middle < after,
                     qPrintable(QStringLiteral("%1 %2 %3").arg(before).arg(middle).arg(after)));
        } else {
            QCOMPARE(after, before);
        }
    }

    // A locked card's content fades to 65 % as its lock comes, and back.
    void lockedContentFades()
    {
        Use u = makeUse(QStringLiteral("model card lock"));
        QVERIFY(QTest::qWaitForWindowExposed(u.widget.get()));
        auto *card = u.widget->findChild<SidebarModelCard *>();
        QCOMPARE(card->contentOpacity(), 1.0);
        u.turn(true);
        const qreal half = at(card->lock(), 100);
        QVERIFY(qAbs(card->contentOpacity() - (1.0 - 0.35 * half)) < 1e-6);
        at(card->lock(), 200);
        QVERIFY(qAbs(card->contentOpacity() - 0.65) < 1e-6);
        u.turn(false);
        at(card->lock(), 200);
        QCOMPARE(card->contentOpacity(), 1.0);
    }

    // The model selector keeps a row while its model is listed unchanged, so a new
    // selection moves the row's look from where it is; a changed model gets a new row.
    void modelSelectorKeepsItsRows()
    {
        CloudModel other = cloudModel();
        other.modelId = QStringLiteral("flux-kontext");
        other.displayName = QStringLiteral("FLUX.1 Kontext [dev]");
        ModelSelectorWidget selector({cloudModel(), other}, {other.modelId}, {}, true);
        selector.resize(360, 400);
        selector.show();
        QVERIFY(QTest::qWaitForWindowExposed(&selector));
        QPointer<ModelSelectorRow> row = selector.findChild<ModelSelectorRow *>(QStringLiteral("model_sdxl-base-1.0"));
        QVERIFY(row);
        QCOMPARE(row->highlight()->value(), 0.0);
        selector.setInputs({cloudModel(), other}, {other.modelId, cloudModel().modelId});
        QCOMPARE(selector.findChild<ModelSelectorRow *>(QStringLiteral("model_sdxl-base-1.0")), row.data());
        QVERIFY(row->checkBox()->isChecked());
        QVERIFY(row->highlight()->isRunning());
        const qreal halfway = at(row->highlight(), 75);
        selector.setInputs({cloudModel(), other}, {other.modelId});
        QVERIFY(!row->checkBox()->isChecked());
        QCOMPARE(at(row->highlight(), 0), halfway);
        CloudModel renamed = cloudModel();
        renamed.displayName = QStringLiteral("SDXL Base 1.0 (renamed)");
        selector.setInputs({renamed, other}, {other.modelId});
        QVERIFY(row.isNull());
        QVERIFY(selector.findChild<ModelSelectorRow *>(QStringLiteral("model_sdxl-base-1.0")));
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

    // A move given its own duration takes that long (the toast closes at the pace it
    // came); the next move takes the value's own again.
    void oneMoveWithItsOwnDuration()
    {
        QWidget widget;
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        AnimatedValue value(&widget, 200, 0.0, QEasingCurve::Linear);
        value.animateTo(1.0, 50);
        QCOMPARE(value.animation()->duration(), 50);
        QCOMPARE(at(&value, 25), 0.5);
        QCOMPARE(value.duration(), 200);
        value.setValue(1.0);
        value.animateTo(0.0);
        QCOMPARE(value.animation()->duration(), 200);
        QCOMPARE(at(&value, 50), 0.75);
    }
};

QTEST_MAIN(TestAnimatedValue)
#include "tst_animated_value.moc"
