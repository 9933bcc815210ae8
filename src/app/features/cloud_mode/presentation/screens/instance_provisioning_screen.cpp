/*
 * Draws one cloud GPU instance as it starts, downloads its models and becomes ready or fails, and
 * offers the actions that fit each state. The constructor builds the fixed widgets once and keeps
 * pointers to those that change; rebuild then copies the controller's current values into them
 * whenever it emits changed. The controller is started by showing the page, not by constructing
 * it. Clicks go back to the controller, whose closeRequested becomes this page's closed signal
 * and, if asked for, the ready callback. Stopping the instance first passes through a confirmation
 * dialog. The early-access banner and the action buttons are remade only when what they depend on
 * changes, while the model rows are remade at each update.
 */
#include "features/cloud_mode/presentation/screens/instance_provisioning_screen.h"

#include "services/net/start_detached.h"
#include "widgets/common/centred_over_window.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPointer>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "features/cloud_mode/presentation/widgets/cloud_view_kit.h"
#include "theme/color_roles.h"
#include "theme/typography.h"
#include "widgets/common/app_toast.h"
#include "widgets/common/material_icons.h"
#include "widgets/common/spinner_icon.h"
#include "widgets/common/themed_spinner.h"
#include "widgets/common/looping_value.h"

using namespace CloudViewKit;

namespace {

// Gives the hero circle its colour for a state; paintEvent uses the same role for the fill, the
// ring and the icon.
ColorRole stateRole(ProvisioningState state)
{
    // The switch has no default, so a compiler that warns about unhandled enumerators can point
    // here when a state is added.
    switch (state) {
    case ProvisioningState::provisioning:
        return ColorRole::cloudCyan;
    case ProvisioningState::downloadingModel:
        return ColorRole::warning;
    case ProvisioningState::ready:
        return ColorRole::success;
    case ProvisioningState::failed:
        return ColorRole::danger;
    }
    // Reached only by a value outside the four enumerators; it gives the plain text colour.
    return ColorRole::text;
}

// The 80-pixel circle with the state's icon; it pulses and shows a spinning ring while
// the instance is starting. Colours are read when it paints.
class HeroGraphic : public QWidget
{
public:
    // The widget is larger than the 80-pixel circle so that the pulse is not clipped: at the
    // largest scale, 1.08, the radius of 40 becomes 43.2, within the 48 pixels from centre to
    // edge.
    explicit HeroGraphic(QWidget *parent) : QWidget(parent) { setFixedSize(96, 96); }
    void setState(ProvisioningState state)
    {
        m_state = state;
        const bool busy = state == ProvisioningState::provisioning || state == ProvisioningState::downloadingModel;
        // The loops are touched only when busy flips. Going from provisioning to downloadingModel
        // keeps both running, so the pulse and the ring carry on without a jump while the colour
        // and icon change.
        if (busy != m_pulse->isWanted()) {
            m_pulse->setRunning(busy);
            m_spin->setRunning(busy);
        }
        // Needed even when the loops are left alone, because the state's colour and icon may have
        // changed; in ready and failed no animation is wanted that would bring a repaint.
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool busy = m_pulse->isWanted();
        // A pulse value of 0 gives 0.92, 0.5 gives 1.0 and 1 gives 1.08, so the circle swells
        // equally either side of its resting size. Idle states draw at exactly 1.0.
        const double scale = busy ? 0.92 + 0.16 * m_pulse->value() : 1.0;
        QColor colour = themeColor(stateRole(m_state));
        // Moving the origin to the middle before scaling makes the pulse grow about the centre,
        // and lets the shapes below use coordinates around (0, 0). In the other order the offset
        // itself would be scaled and the circle would drift.
        p.translate(width() / 2.0, height() / 2.0);
        p.scale(scale, scale);
        // The alpha is set on a copy, so the ring and the icon still draw in the full colour.
        QColor fill = colour;
        fill.setAlphaF(0.15f);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(QPointF(0, 0), 40, 40);
        if (busy) {
            QPen pen(colour, 3);
            pen.setCapStyle(Qt::RoundCap);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            // Qt measures arc angles in sixteenths of a degree, anticlockwise from three o'clock.
            // The negated start makes the ring turn clockwise: a spin value of 0.25 gives -90 * 16
            // = -1440, which is six o'clock. The arc always spans 100 degrees.
            p.drawArc(QRectF(-36, -36, 72, 72), -int(360 * m_spin->value()) * 16, 100 * 16);
        }
        // Built once, at the first paint, and shared by later ones. The values are names that the
        // icon font draws as single glyphs, which is why the icon is painted with drawText.
        static const QHash<int, QString> icons{{int(ProvisioningState::provisioning), "memory"},
                                               {int(ProvisioningState::downloadingModel), "cloud_download"},
                                               {int(ProvisioningState::ready), "check_circle"},
                                               {int(ProvisioningState::failed), "error"}};
        p.setPen(colour);
        p.setFont(MaterialIcons::font(36));
        p.drawText(QRectF(-20, -20, 40, 40), Qt::AlignCenter, icons.value(int(m_state)));
    }

private:
    // Until setState is first called the loops are not running, so the starting value alone does
    // not animate; the page's first rebuild makes that call.
    ProvisioningState m_state = ProvisioningState::provisioning;
    // Grows and shrinks over 1.8 s each way; the ring turns once in 1.2 s.
    LoopingValue *m_pulse = new LoopingValue(this, 3600, LoopingValue::Shape::thereAndBack, QEasingCurve::InOutSine);
    // Both loops take this widget as parent, so they go with it and need no destructor.
    LoopingValue *m_spin = new LoopingValue(this, 1200);
};

} // namespace

// Order matters here: the controller must exist before the buttons connect to it, and rebuild
// comes last because it writes to nearly every widget made below. The labels start empty and get
// their first text from that call.
InstanceProvisioningScreen::InstanceProvisioningScreen(QString instanceId, QString gpuName, QStringList modelsRequested,
                                                       bool isDark, std::function<void()> onReady, QWidget *parent,
                                                       StudioServices services)
    : QWidget(parent), m_onReady(std::move(onReady))
{
    Q_UNUSED(isDark)
    setObjectName(QStringLiteral("instanceProvisioningScreen"));
    // A QWidget subclass does not paint a style sheet background by itself; this attribute makes
    // it do so, and the role property lets the style sheet select the page.
    setAttribute(Qt::WA_StyledBackground);
    setProperty("role", "page");
    m_controller = new InstanceProvisioningController(std::move(instanceId), std::move(gpuName),
                                                      std::move(modelsRequested), services, this);
    // There is one signal for any change, so rebuild reads the whole state afresh instead of being
    // told what differs.
    connect(m_controller, &InstanceProvisioningController::changed, this, &InstanceProvisioningScreen::rebuild);
    connect(m_controller, &InstanceProvisioningController::closeRequested, this,
            [this](const QVariant &result, bool callOnReady) {
                // After the controller's own call has returned: the receiver may delete the page.
                QPointer<InstanceProvisioningScreen> self(this);
                // Copied out of the member because a receiver of closed may delete the page before
                // the callback's turn comes; the copy lives in the timer's lambda.
                const auto onReady = m_onReady;
                // The page is the timer's context object, so if it is destroyed before the timer
                // fires, neither the signal nor the callback happens.
                QTimer::singleShot(0, this, [self, result, callOnReady, onReady] {
                    if (self)
                        emit self->closed(result);
                    // Runs after closed, so whoever listens has dealt with the page first. It uses
                    // nothing of the page, which may be gone by now.
                    if (callOnReady && onReady)
                        onReady();
                });
            });

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 12, 16, 12);
    // The page's bar; toasts (the rental's "Instance Provisioned") show below it.
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("provisioningBar"));
    auto *top = new QHBoxLayout(bar);
    top->setContentsMargins(0, 0, 0, 0);
    AppToast::keepClear(bar);
    auto *back = new QToolButton;
    back->setObjectName(QStringLiteral("provisioningBack"));
    back->setProperty("role", "icon-button");
    back->setIcon(MaterialIcons::icon(QStringLiteral("arrow_back"), 20, ColorRole::text));
    back->setToolTip(QStringLiteral("Back to Marketplace"));
    back->setAccessibleName(QStringLiteral("Back to Marketplace"));
    // Leaving goes through the controller rather than emitting closed here, so the back arrow, the
    // failed state's button and the background button share one path.
    connect(back, &QToolButton::clicked, m_controller, &InstanceProvisioningController::leave);
    top->addWidget(back);
    top->addStretch(1);
    top->addWidget(text(QStringLiteral("\u25CF"), {}, QStringLiteral("danger"), TextRole::small));
    top->addWidget(text(QStringLiteral("HALVEX AI CLOUD"), QStringLiteral("muted"), {}, TextRole::noteBold));
    outer->addWidget(bar);

    auto *body = CloudViewKit::card(QStringLiteral("provisioningCard"));
    body->setMaximumWidth(600);
    auto *v = new QVBoxLayout(body);
    v->setContentsMargins(24, 20, 24, 20);
    v->setSpacing(10);
    // Kept through a base pointer, since HeroGraphic is local to this source file; rebuild casts
    // it back, so nothing else may be stored in m_hero.
    m_hero = new HeroGraphic(body);
    v->addWidget(m_hero, 0, Qt::AlignHCenter);
    m_title = text({}, QStringLiteral("title"), {}, TextRole::pageTitle);
    m_title->setObjectName(QStringLiteral("provisioning_title"));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    v->addWidget(m_title);
    m_subtitle = text({}, QStringLiteral("muted"), {}, TextRole::body);
    m_subtitle->setObjectName(QStringLiteral("provisioning_subtitle"));
    m_subtitle->setAlignment(Qt::AlignCenter);
    m_subtitle->setWordWrap(true);
    v->addWidget(m_subtitle);
    m_step = text({}, {}, QStringLiteral("cyan"), TextRole::captionStrong);
    m_step->setObjectName(QStringLiteral("provisioning_step_message"));
    m_step->setAlignment(Qt::AlignCenter);
    m_step->setWordWrap(true);
    v->addWidget(m_step);
    m_elapsed = text({}, QStringLiteral("muted"), {}, TextRole::caption);
    m_elapsed->setObjectName(QStringLiteral("provisioning_elapsed_credits"));
    m_elapsed->setAlignment(Qt::AlignCenter);
    v->addWidget(m_elapsed);
    m_note = text({}, {}, QStringLiteral("warning"), TextRole::caption);
    m_note->setObjectName(QStringLiteral("provisioning_connection_note"));
    m_note->setAlignment(Qt::AlignCenter);
    m_note->setWordWrap(true);
    v->addWidget(m_note);
    m_device = text({}, QStringLiteral("cloud-tag"), QStringLiteral("success"), TextRole::captionStrong);
    m_device->setObjectName(QStringLiteral("provisioning_device"));
    v->addWidget(m_device, 0, Qt::AlignHCenter);

    auto *stepper = new QWidget;
    stepper->setObjectName(QStringLiteral("provisioningStepper"));
    stepper->setAttribute(Qt::WA_StyledBackground);
    stepper->setProperty("role", "cloud-inset");
    auto *steps = new QVBoxLayout(stepper);
    // The order of these labels is the order of the rows in rebuild's stateSet table. The three
    // vectors filled here are read with the same index, so a step added or moved must be changed
    // in both places.
    for (const QString &label : {QStringLiteral("Allocate & Boot GPU"), QStringLiteral("Stream Model Weights"),
                                 QStringLiteral("Calibrate Inference Engine")}) {
        auto *row = new QHBoxLayout;
        auto *icon = MaterialIcons::label(QStringLiteral("radio_button_unchecked"), 18, stepper,
                                          QStringLiteral("muted"));
        row->addWidget(icon);
        // The active step turns a small cyan spinner in the icon's place.
        auto *spinner = new ThemedSpinner(16, stepper);
        spinner->setColorRole(ColorRole::cloudCyan);
        spinner->setAccessibleName(label + QStringLiteral(": in progress"));
        // Icon and spinner sit side by side in the row and rebuild shows exactly one of them; a
        // hidden widget takes no room in the layout, so the label stays put.
        spinner->hide();
        row->addWidget(spinner);
        m_stepSpinners.push_back(spinner);
        auto *name = text(label, {}, {}, TextRole::body);
        row->addWidget(name, 1);
        steps->addLayout(row);
        m_stepIcons.push_back(icon);
        m_stepLabels.push_back(name);
    }
    v->addWidget(stepper);

    m_early = new QWidget;
    m_early->setObjectName(QStringLiteral("earlyAccessBanner"));
    m_early->setAttribute(Qt::WA_StyledBackground);
    m_early->setProperty("role", "cloud-panel");
    m_early->setProperty("tone", "success");
    // The layout is kept because the banner's contents are replaced while the banner itself stays
    // in its place on the card.
    m_earlyLayout = new QVBoxLayout(m_early);
    v->addWidget(m_early);

    m_pipeline = new QWidget;
    m_pipeline->setObjectName(QStringLiteral("modelPipeline"));
    auto *pipe = new QVBoxLayout(m_pipeline);
    pipe->setContentsMargins(0, 0, 0, 0);
    auto *pipeHead = new QHBoxLayout;
    pipeHead->addWidget(
        text(QStringLiteral("MODEL DOWNLOAD PIPELINE"), QStringLiteral("muted"), {}, TextRole::noteBold), 1);
    m_pipelineCount = text({}, QStringLiteral("muted"), {}, TextRole::noteStrong);
    pipeHead->addWidget(m_pipelineCount);
    pipe->addLayout(pipeHead);
    m_modelRows = new QVBoxLayout;
    pipe->addLayout(m_modelRows);
    v->addWidget(m_pipeline);

    m_actions = new QHBoxLayout;
    v->addLayout(m_actions);
    v->addStretch(1);

    // The card in the middle of the page, across and down, while it fits; taller, it
    // starts at the top and scrolls.
    auto *centre = new QWidget;
    auto *column = new QVBoxLayout(centre);
    column->setContentsMargins(0, 0, 0, 0);
    column->addStretch(1);
    auto *c = new QHBoxLayout;
    c->addStretch(1);
    // The stretch of 100 against 1 on either side gives the card nearly the full width until it
    // meets its 600-pixel maximum. With 1000 pixels to share, the card takes 600 and the sides
    // about 200 each.
    c->addWidget(body, 100);
    c->addStretch(1);
    column->addLayout(c);
    column->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setFocusPolicy(Qt::NoFocus); // its contents take the focus, not the container
    scroll->setProperty("role", "transparent");
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the contents grow to the size of the viewport. Without it there would be no spare room
    // for the stretches to divide, and the card would not be centred.
    scroll->setWidgetResizable(true);
    scroll->setWidget(centre);
    outer->addWidget(scroll, 1);
    rebuild();
}

InstanceProvisioningScreen::~InstanceProvisioningScreen() = default;

// A page can be shown more than once, for instance after being hidden, and start is called each
// time.
void InstanceProvisioningScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_controller->start();
}

// Brings the page in line with the controller. It keeps no history of its own beyond the two keys,
// m_earlyFor and m_actionsFor, so it can be called at any time after construction and as often as
// needed.
void InstanceProvisioningScreen::rebuild()
{
    const auto *c = m_controller;
    const ProvisioningState state = c->state();
    static_cast<HeroGraphic *>(m_hero)->setState(state);
    m_title->setText(c->_getTitleText());
    m_subtitle->setText(c->_getSubtitleText());
    const bool failed = state == ProvisioningState::failed;
    m_step->setText(c->stepMessage().value_or(QString()));
    // The step message is optional: an absent one hides the label instead of leaving an empty
    // line. A failure hides it too, along with the elapsed time and the connection note.
    m_step->setVisible(!failed && c->stepMessage());
    m_elapsed->setText(QStringLiteral("Elapsed ") + InstanceProvisioningController::_formatElapsed(c->elapsedSeconds())
                       + QStringLiteral(" \u00B7 Charged so far ") + QString::number(c->creditsCharged(), 'f', 2)
                       + QStringLiteral(" credits"));
    m_elapsed->setVisible(!failed);
    m_note->setText(c->connectionNote().value_or(QString()));
    m_note->setVisible(!failed && c->connectionNote());
    m_device->setText(c->deviceName().value_or(QString()));
    // A device name that is known earlier stays hidden until the instance is ready.
    m_device->setVisible(state == ProvisioningState::ready && c->deviceName());

    // One row per step, in the order of the stepper. While downloadingModel, step one is done,
    // step two is active and step three is untouched. On failed, the first two rows get the failed
    // mark and the third stays neutral, since the state does not say which of them was reached.
    const bool stateSet[3][3] = {
        // done, active, failed
        {state == ProvisioningState::downloadingModel || state == ProvisioningState::ready,
         state == ProvisioningState::provisioning, failed},
        {state == ProvisioningState::ready, state == ProvisioningState::downloadingModel, failed},
        {state == ProvisioningState::ready, state == ProvisioningState::ready, false},
    };
    for (int i = 0; i < 3; ++i) {
        const bool done = stateSet[i][0], active = stateSet[i][1], bad = stateSet[i][2];
        // Done wins over active. In the ready state the third row has both set, so it shows the
        // tick and not a spinner; the choices of icon and tone below test done first for the same
        // reason.
        const bool turning = active && !done;
        m_stepSpinners[i]->setVisible(turning);
        m_stepIcons[i]->setVisible(!turning);
        m_stepIcons[i]->setText(done     ? QStringLiteral("check_circle")
                                : active ? QStringLiteral("autorenew")
                                : bad    ? QStringLiteral("cancel")
                                         : QStringLiteral("radio_button_unchecked"));
        restyle(m_stepIcons[i], "tone",
                done     ? QStringLiteral("success")
                : active ? QStringLiteral("cyan")
                : bad    ? QStringLiteral("danger")
                         : QStringLiteral("muted"));
        m_stepLabels[i]->setFont(Typography::font(done || active ? TextRole::bodyBold : TextRole::body));
        restyle(m_stepLabels[i], "role", done || active ? QStringLiteral("title") : QStringLiteral("muted"));
    }

    const auto early = c->_earlyReadyModel();
    // Also guards the dereferences below: early may be empty, and it is read only where
    // offersEarly is true.
    const bool offersEarly = state == ProvisioningState::downloadingModel && early;
    m_early->setVisible(offersEarly);
    // As the action row: made again only when the model it offers changes.
    const QString earlyFor = offersEarly ? early->modelId + QLatin1Char('\n') + early->displayName()
                                               + (early->loadedInVram ? QStringLiteral("\nvram") : QString())
                                         : QString();
    // The key joins id, display name and VRAM state, so a model that moves into VRAM while on
    // offer also gets new wording. An unchanged key leaves the button alone, so an update arriving
    // between press and release does not lose the click.
    if (earlyFor != m_earlyFor) {
        m_earlyFor = earlyFor;
        // Clearing comes before the test so that a withdrawn offer, whose key is empty, leaves no
        // old button in the hidden banner.
        clear(m_earlyLayout);
        if (offersEarly)
            buildEarlyAccess(*early);
    }
    rebuildModels();
    rebuildActions();
}

// Appends to m_earlyLayout, which the caller has just emptied; called without that, it would stack
// a second offer under the first. Anything shown here that can change must be part of the key in
// rebuild, or it will go stale.
void InstanceProvisioningScreen::buildEarlyAccess(const ModelProvisioningItem &early)
{
    auto *head = new QHBoxLayout;
    head->addWidget(text(QStringLiteral("READY EARLY"), QStringLiteral("cloud-tag"), QStringLiteral("success"),
                         TextRole::smallBadge));
    head->addWidget(text(QStringLiteral("Jump In Now"), QStringLiteral("title"), {}, TextRole::captionStrong), 1);
    head->addWidget(early.loadedInVram
                        ? text(QStringLiteral("\u26A1 Resident in VRAM"), {}, QStringLiteral("success"), TextRole::note)
                        : text(QStringLiteral("On-demand warm-up"), QStringLiteral("cloud-tag"),
                               QStringLiteral("warning"), TextRole::small));
    m_earlyLayout->addLayout(head);
    m_earlyLayout->addWidget(text(early.displayName() + QStringLiteral(" is ready to generate!"),
                                  QStringLiteral("title"), {}, TextRole::cardTitle));
    auto *body = text(
        early.loadedInVram
            ? QStringLiteral(
                "Weights are loaded in VRAM. Start generating now while remaining models finish downloading below.")
            : QStringLiteral(
                "Weights are cached on NVMe disk. The first prompt will load into VRAM (~2\u20133s) while others finish in background."),
        QStringLiteral("muted"), {}, TextRole::caption);
    body->setWordWrap(true);
    m_earlyLayout->addWidget(body);
    auto *go = button(QStringLiteral("Start generating with ") + early.displayName() + QStringLiteral(" \u2192"),
                      QStringLiteral("cloud-go"), QStringLiteral("earlyAccessButton"), QStringLiteral("flash_on"));
    // The reference points into a local of rebuild that is gone by the time of a click, so the
    // lambda holds its own copy: the model as it was when the banner was made.
    const ModelProvisioningItem item = early;
    connect(go, &QPushButton::clicked, m_controller, [this, item] { m_controller->_jumpInEarly(item); });
    m_earlyLayout->addWidget(go);
}

// Remakes the rows from the controller's list at each change. They hold labels and progress bars
// but nothing to click, so replacing them interrupts no input; a button added here would need a
// key like those of the banner and the actions.
void InstanceProvisioningScreen::rebuildModels()
{
    const auto &items = m_controller->modelItems();
    m_pipeline->setVisible(!items.isEmpty());
    m_pipelineCount->setText(QString::number(m_controller->readyCount()) + QStringLiteral(" of ")
                             + QString::number(items.size()) + QStringLiteral(" ready"));
    clear(m_modelRows);
    bool first = true;
    for (const ModelProvisioningItem &item : items) {
        // Dividers go before each row but the first, so three models get two lines and a single
        // model none.
        if (!first) {
            auto *line = new QFrame;
            line->setProperty("role", "divider");
            m_modelRows->addWidget(line);
        }
        first = false;
        auto *head = new QHBoxLayout;
        head->addWidget(
            text(item.categoryBadge(), QStringLiteral("cloud-tag"), QStringLiteral("purple"), TextRole::smallStrong));
        auto *name = text(item.displayName(), QStringLiteral("title"), {}, TextRole::label);
        // With an Ignored width the label takes what the badges leave over, and a long name cannot
        // force the card wider. The caption in the row's foot is treated alike.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        head->addWidget(name, 1);
        // A captionTone left empty means the plain muted role, applied where the caption is made;
        // the branches for loading, downloading and queued rely on that.
        QString badge, tone, caption, captionTone;
        const QString status = item.status;
        if (status == QLatin1String("ready")) {
            badge = QStringLiteral("\u2713 Ready"), tone = QStringLiteral("success");
            caption = item.loadedInVram ? QStringLiteral("VRAM Resident") : QStringLiteral("Cached on NVMe");
            captionTone = item.loadedInVram ? QStringLiteral("success") : QStringLiteral("muted");
        } else if (status == QLatin1String("loading")) {
            badge = QStringLiteral("Loading..."), tone = QStringLiteral("cyan"),
            caption = QStringLiteral("Warming pipeline");
        } else if (status == QLatin1String("downloading")) {
            // One decimal is shown, so 42.37 reads 42.4%; the bar further down gets the unrounded
            // value as a fraction, 0.4237.
            badge = QString::number(item.progressPercent, 'f', 1) + QLatin1Char('%'), tone = QStringLiteral("warning");
            caption = QStringLiteral("Streaming weights...");
        } else if (status == QLatin1String("failed")) {
            badge = QStringLiteral("Failed"), tone = QStringLiteral("danger");
            caption = item.error.value_or(QStringLiteral("Download error")), captionTone = QStringLiteral("danger");
        } else {
            // Catches any status not named above, so an unfamiliar one is shown as queued.
            badge = QStringLiteral("Queued"), tone = QStringLiteral("muted"),
            caption = QStringLiteral("Waiting in queue");
        }
        head->addWidget(text(badge, QStringLiteral("cloud-tag"), tone, TextRole::smallStrong));
        m_modelRows->addLayout(head);
        if (status == QLatin1String("downloading")) {
            auto *progress = bar(QStringLiteral("modelProgress"), QStringLiteral("warning"));
            progress->setAccessibleName(QStringLiteral("Download progress: ") + item.modelId);
            setFraction(progress, item.progressPercent / 100.0);
            m_modelRows->addWidget(progress);
        }
        auto *foot = new QHBoxLayout;
        auto *id = text(item.modelId, QStringLiteral("muted"), {}, TextRole::note);
        id->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        foot->addWidget(id, 1);
        auto *cap = text(caption, captionTone.isEmpty() ? QStringLiteral("muted") : QString(), captionTone,
                         TextRole::note);
        cap->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        cap->setAlignment(Qt::AlignRight);
        foot->addWidget(cap, 1);
        m_modelRows->addLayout(foot);
        // A ready model that is only on disk gets an extra line, to explain why its first prompt
        // is slower than later ones.
        if (status == QLatin1String("ready") && !item.loadedInVram)
            m_modelRows->addWidget(
                text(QStringLiteral("Stored on disk \u00B7 first inference warms up into VRAM (~2\u20133s)"), {},
                     QStringLiteral("warning"), TextRole::note));
    }
}

// Chooses the buttons from the state and whether a stop is under way. Both are in the key compared
// below, so an update that changes only the elapsed time or a download's progress keeps the
// existing buttons, with their focus and any press in progress.
void InstanceProvisioningScreen::rebuildActions()
{
    const ProvisioningState state = m_controller->state();
    const std::pair<ProvisioningState, bool> builtFor{state, m_controller->stopping()};
    if (m_actionsFor == builtFor)
        return;
    m_actionsFor = builtFor;
    clear(m_actions);
    // A failed instance offers no stop button, just the way back, centred between two stretches;
    // the early return skips the rest.
    if (state == ProvisioningState::failed) {
        m_actions->addStretch(1);
        auto *back = button(QStringLiteral("Back to Marketplace"), QStringLiteral("filled"),
                            QStringLiteral("backToMarketplace"), QStringLiteral("storefront"));
        connect(back, &QPushButton::clicked, m_controller, &InstanceProvisioningController::leave);
        m_actions->addWidget(back);
        m_actions->addStretch(1);
        return;
    }
    const bool stopping = m_controller->stopping();
    auto *stop = button(stopping ? QStringLiteral("Stopping\u2026") : QStringLiteral("Stop instance"),
                        QStringLiteral("outlined"), QStringLiteral("stop_instance_btn"),
                        stopping ? QString() : QStringLiteral("stop_circle"), QStringLiteral("danger"));
    // Once stopping, the button stays as a disabled indicator with a spinner, so a second request
    // cannot be clicked. When stopping changes back, the key differs and a normal button is made.
    stop->setEnabled(!stopping);
    if (stopping)
        SpinnerIcon::start(stop, ColorRole::danger);
    // The dialog is opened from a fresh turn of the event loop, after the click has been fully
    // handled. With the page as context, the call is dropped if the page goes first.
    connect(stop, &QPushButton::clicked, this,
            [this] { QTimer::singleShot(0, this, &InstanceProvisioningScreen::_confirmStop); });
    m_actions->addWidget(stop);
    m_actions->addStretch(1);
    if (state == ProvisioningState::ready) {
        auto *open = button(QStringLiteral("Open Creative Studio Now"), QStringLiteral("cloud-go"),
                            QStringLiteral("openStudioNow"), QStringLiteral("arrow_forward"));
        connect(open, &QPushButton::clicked, m_controller, &InstanceProvisioningController::openStudioNow);
        m_actions->addWidget(open);
    } else {
        auto *background = button(QStringLiteral("Run in background & browse studio"), QStringLiteral("text-button"),
                                  QStringLiteral("runInBackground"), QStringLiteral("visibility_off"),
                                  QStringLiteral("muted"));
        // Takes the same route as the back arrow: it leaves the page without asking for the
        // instance to be stopped.
        connect(background, &QPushButton::clicked, m_controller, &InstanceProvisioningController::leave);
        m_actions->addWidget(background);
    }
}

void InstanceProvisioningScreen::_confirmStop()
{
    // Checked again here because this runs later than the click; in between, a stop may have begun
    // or the page may have been closed.
    if (m_controller->stopping() || m_controller->isClosed())
        return;
    auto *dialog = new QMessageBox(this);
    // The dialog deletes itself when answered; if the page goes first, the dialog goes with it as
    // its child.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Stop this GPU?"));
    dialog->setText(QStringLiteral("Stop this GPU?"));
    dialog->setInformativeText(m_controller->confirmStopText());
    // As the one button with the reject role, this is what Escape or closing the dialog means, so
    // dismissing it leaves the GPU running.
    dialog->addButton(QStringLiteral("Keep running"), QMessageBox::RejectRole);
    QPushButton *yes = dialog->addButton(QStringLiteral("Stop GPU"), QMessageBox::AcceptRole);
    yes->setObjectName(QStringLiteral("confirm_stop_instance"));
    yes->setProperty("role", "filled");
    // A guarded pointer, because the dialog stays open while other events run; it turns null if
    // the controller is destroyed before the answer.
    QPointer<InstanceProvisioningController> controller(m_controller);
    connect(yes, &QPushButton::clicked, this, [controller] {
        // stop returns a task, and a slot has nothing to await it with, so it is started detached;
        // the strings name the caller and the job.
        if (controller)
            startDetached(controller->stop(), "InstanceProvisioningScreen", "Stopping the watch");
    });
    centreOverWindow(dialog, this);
    // Shows the dialog and returns at once, without a nested event loop, so the page keeps
    // updating behind it and the answer arrives through the connection above.
    dialog->open();
}
