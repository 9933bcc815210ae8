// The composer panel at the bottom of the work area.
#include "widgets/composer/prompt_input_bar.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "widgets/common/app_toast.h"
#include "widgets/common/clamped_text.h"
#include "widgets/common/material_icons.h"
#include "widgets/composer/composer_actions.h"
#include "widgets/composer/composer_attachment_area.h"
#include "widgets/composer/composer_input_row.h"
#include "widgets/composer/composer_negative_row.h"
#include "widgets/composer/composer_pill_row.h"
#include "widgets/composer/composer_reveal.h"
#include "widgets/composer/composer_tuning_panel.h"
#include "widgets/composer/enhancer_panel.h"
#include "widgets/composer/frosted_panel.h"

namespace {

// Builds the composer panel and keeps its parts in step with one ComposerState. The parts send
// their commands through command() to a replaceable runner, and whenever the state emits
// changed(), sync() decides which parts show and refreshes them. The generation rows and the
// enhancer panel share the same place in the layout and exclude each other, depending on the
// selected model. The state has to exist first, since the actions and the parts are built on its
// pointer. Messages the state raises as toasts are translated to the app's toast types and shown
// over the bar.
AppToastType toastType(ComposerToastType type)
{
    switch (type) {
    case ComposerToastType::error:
        return AppToastType::error;
    case ComposerToastType::success:
        return AppToastType::success;
    case ComposerToastType::info:
        break;
    }
    return AppToastType::info;
}

} // namespace

PromptInputBar::PromptInputBar(ApiService *apiService, ComposerState::StudioTab studioTab, QWidget *parent)
    : QWidget(parent), m_state(new ComposerState(apiService, studioTab, StudioServices::current(), this))
{
    setObjectName(QStringLiteral("promptInputBar"));
    m_actions = new ComposerActions(m_state, apiService, this);
    m_run = composerCommandRunner(m_actions);
    // The parts keep this function rather than m_run itself, so a runner installed later through
    // setCommandRunner() takes effect for controls that were built long before.
    const ComposerCommandRunner forward = [this](ComposerCommand c) { command(c); };

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addStretch(1); // more height than the panel needs goes above it
    // The panel frosts what lies under the whole composer (the feed or a gallery).
    m_panel = new FrostedPanel(this);
    m_panel->setObjectName(QStringLiteral("ComposerPanel"));
    m_panel->setOverlay(this);
    outer->addWidget(m_panel);
    auto *panel = new QVBoxLayout(m_panel);
    panel->setContentsMargins(14, 12, 14, 12);
    panel->setSpacing(0);

    m_rows = new QWidget(m_panel);
    m_rows->setObjectName(QStringLiteral("ComposerRows"));
    auto *rows = new QVBoxLayout(m_rows);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);

    m_banner = new QFrame(m_rows);
    m_banner->setObjectName(QStringLiteral("ComposerBanner"));
    m_banner->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto *banner = new QHBoxLayout(m_banner);
    banner->setContentsMargins(10, 6, 10, 6);
    banner->setSpacing(8);
    banner->addWidget(MaterialIcons::label(QStringLiteral("warning_amber"), 16, m_banner, QStringLiteral("danger")));
    m_bannerText = new ClampedText(QString(), m_banner);
    m_bannerText->setObjectName(QStringLiteral("ComposerBannerText"));
    m_bannerText->setMaxLines(1);
    banner->addWidget(m_bannerText, 1);
    rows->addWidget(m_banner);

    m_pills = new ComposerPillRow(m_state, forward, m_rows);
    rows->addWidget(m_pills);
    m_tuning = new ComposerTuningPanel(m_state, m_rows);
    // Hidden before the first sync(), which then decides through ComposerReveal whether the state
    // wants it shown; the negative row below starts the same way.
    m_tuning->setVisible(false);
    rows->addWidget(m_tuning);
    m_negative = new ComposerNegativeRow(m_state, m_rows);
    m_negative->setVisible(false);
    rows->addWidget(m_negative);
    // sync() makes no call on this part; it is handed the state and the actions directly.
    m_attachments = new ComposerAttachmentArea(m_state, m_actions, m_rows);
    rows->addWidget(m_attachments);
    m_input = new ComposerInputRow(m_state, forward, m_rows);
    rows->addWidget(m_input);
    panel->addWidget(m_rows);

    // A child of the panel and not of m_rows, so that hiding the generation rows leaves the
    // enhancer visible.
    m_enhancer = new EnhancerPanel(m_state, m_actions, m_panel);
    m_enhancer->setCommandRunner(forward);
    panel->addWidget(m_enhancer);

    connect(m_state, &ComposerState::changed, this, &PromptInputBar::sync);
    connect(m_state, &ComposerState::toast, this,
            [this](const QString &message, ComposerToastType type) { AppToast::show(this, message, toastType(type)); });
    // The connection above reports later changes only, so the state's starting values are drawn by
    // this explicit call. It comes last because sync() uses the parts without null checks.
    sync();
}

PromptInputBar::~PromptInputBar() = default;

void PromptInputBar::setStudioTab(const ComposerState::StudioTab &studioTab)
{
    m_state->setStudioTab(studioTab);
}

void PromptInputBar::setCommandRunner(ComposerCommandRunner run)
{
    // An empty runner restores the default one, so passing {} undoes an earlier override.
    m_run = run ? std::move(run) : composerCommandRunner(m_actions);
}

void PromptInputBar::command(ComposerCommand command)
{
    // Calling an empty std::function would throw, so a command without a runner is dropped.
    if (m_run)
        m_run(command);
}

void PromptInputBar::sync()
{
    const ComposerState &s = *m_state;
    const bool enhancer = s._isEnhancerModel();
    m_enhancer->setVisible(enhancer);
    // The rows show with the bar unless the enhancer hid them: showing them explicitly
    // would polish every control inside at once, in the turn that makes the bar.
    if (enhancer || m_rows->testAttribute(Qt::WA_WState_ExplicitShowHide))
        m_rows->setVisible(!enhancer);
    // While the enhancer shows, the hidden rows are left as they were. They catch up when another
    // model is selected, because that pass runs on through the code below.
    if (enhancer) {
        m_enhancer->sync();
        return;
    }
    const bool available = s.isModelAvailable(s.selectedModel());
    m_banner->setVisible(!available);
    if (!available) {
        const QString warning = QStringLiteral(
                                    "Model \"%1\" is not downloaded. Please download it or switch to an active model.")
                                    .arg(s.selectedModel());
        // The text is replaced only when the model name in it differs, as sync() runs on every
        // change of the state. When the model becomes available the banner is just hidden and
        // keeps its old text.
        if (m_bannerText->text() != warning)
            m_bannerText->setText(warning);
    }
    m_pills->sync();
    ComposerReveal::setShown(m_tuning, s.showTuning());
    // The tuning panel is refreshed only while it is shown; the pass that reveals it also brings
    // it up to date. The negative row, in contrast, is refreshed even while hidden.
    if (s.showTuning())
        m_tuning->sync();
    ComposerReveal::setShown(m_negative, s.showNegativePrompt());
    m_negative->sync();
    m_input->sync();
}
