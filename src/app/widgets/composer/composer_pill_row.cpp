// The composer's row of option pills.
#include "widgets/composer/composer_pill_row.h"

#include "services/net/start_detached.h"
#include "services/workspace/composer_options.h"
#include "services/workspace/composer_state.h"
#include "widgets/composer/composer_flow_layout.h"
#include "widgets/composer/composer_pill.h"
#include "widgets/composer/selector_menu.h"

namespace {

// The menus open upward, above the composer.
const QPoint upward(0, -6);

// Fixed notation keeps the trailing zero, so 7 reads "7.0" and the labels keep one form.
QString oneDecimal(double value)
{
    return QString::number(value, 'f', 1);
}

} // namespace

// Builds the pills in the order they are shown, then lets sync() fill them in. Clicks and menu
// choices write to the state and leave the pills alone; what is shown changes when sync() reads
// the state back. The state must not be null here, because the model menu reads it directly, but
// it may be destroyed later: the handlers and sync() check the guarded pointer first.
ComposerPillRow::ComposerPillRow(ComposerState *state, ComposerCommandRunner run, QWidget *parent)
    : QWidget(parent), m_state(state), m_run(std::move(run))
{
    setObjectName(QStringLiteral("ComposerPillRow"));
    auto *flow = new ComposerFlowLayout(this, 6);
    // Shared by the menus whose options are fixed. They start with an empty value, which the
    // sync() at the end of the constructor replaces.
    const auto menu = [this, flow](const QList<MenuOption> &options, const QString &label,
                                   std::function<void(const QString &)> chosen) {
        auto *selector = new SelectorMenu(options, QString(), ColorRole::muted, ColorRole::cardBorder, upward,
                                          std::move(chosen), std::nullopt, {}, false, StudioServices::current(), this);
        selector->setAccessibleLabel(label);
        flow->addWidget(selector);
        return selector;
    };
    m_aspect = menu(ComposerOptions::aspectRatioOptions(), QStringLiteral("Aspect ratio"),
                    [this](const QString &value) {
                        if (m_state)
                            m_state->setAspectRatio(value);
                    });
    m_mode = menu(ComposerOptions::composerModes(), QStringLiteral("Mode"), [this](const QString &value) {
        if (m_state)
            m_state->chooseMode(value);
    });

    // Built apart from the others because its options depend on the mode and it also takes the
    // list of available models; sync() refreshes both.
    m_model = new SelectorMenu(
        state->_currentModeModels(), state->selectedModel(), ColorRole::muted, ColorRole::cardBorder, upward,
        [this](const QString &value) {
            if (m_state)
                m_state->chooseModel(value);
        },
        state->availableModels(), {}, true, StudioServices::current(), this);
    // Each opening reloads the engine's list; the marks use the presence cache only.
    m_model->onOpened = [this] {
        if (m_state)
            startDetached(m_state->_fetchAvailableModels(), "ComposerPillRow", "Fetching the models");
    };
    m_model->setAccessibleLabel(QStringLiteral("Model"));
    flow->addWidget(m_model);

    // The try-on and language menus exist from the start, and sync() hides them where they don't
    // apply, so their place in the row is fixed.
    m_category = menu(ComposerOptions::tryOnCategoryOptions(), QStringLiteral("Garment category"),
                      [this](const QString &value) {
                          if (m_state)
                              m_state->setTryonCategory(value);
                      });
    m_photoType = menu(ComposerOptions::garmentPhotoTypeOptions(), QStringLiteral("Garment photo type"),
                       [this](const QString &value) {
                           if (m_state)
                               m_state->setGarmentPhotoType(value);
                       });
    m_language = menu(ComposerOptions::voiceLanguageOptions(), QStringLiteral("Language"),
                      [this](const QString &value) {
                          if (m_state)
                              m_state->setLanguage(value);
                      });

    m_negative = new ComposerPill(this);
    m_negative->setObjectName(QStringLiteral("ComposerNegativeToggle"));
    m_negative->setLeadingIcon(QStringLiteral("block"));
    // Flips the value in the state, not the pill. The highlight and the arrow follow at the next
    // sync().
    connect(m_negative, &QAbstractButton::clicked, this, [this] {
        if (m_state)
            m_state->setShowNegativePrompt(!m_state->showNegativePrompt());
    });
    flow->addWidget(m_negative);

    m_tune = new ComposerPill(this);
    m_tune->setObjectName(QStringLiteral("ComposerTuneToggle"));
    m_tune->setLeadingIcon(QStringLiteral("tune"));
    connect(m_tune, &QAbstractButton::clicked, this, [this] {
        if (m_state)
            m_state->setShowTuning(!m_state->showTuning());
    });
    flow->addWidget(m_tune);

    m_lora = new ComposerPill(this);
    m_lora->setObjectName(QStringLiteral("ComposerLoraPill"));
    m_lora->setLeadingIcon(QStringLiteral("layers"));
    m_lora->setLabel(QStringLiteral("LoRA"));
    m_lora->setAccessibleName(QStringLiteral("LoRA"));
    m_lora->setToolTip(QStringLiteral("Manage LoRA adapters"));
    // Goes through the command runner instead of the state; with an empty runner the click does
    // nothing. The label is constant, so sync() leaves this pill out.
    connect(m_lora, &QAbstractButton::clicked, this, [this] {
        if (m_run)
            m_run(ComposerCommand::openLoraManager);
    });
    flow->addWidget(m_lora);
    // Must come last, since sync() uses the menus and the two toggles without null checks.
    sync();
}

// Copies from the state to the widgets and writes nothing back. Once the state is gone, the row
// keeps what it last showed.
void ComposerPillRow::sync()
{
    if (!m_state)
        return;
    const ComposerState &s = *m_state;
    m_aspect->setValue(s.aspectRatio());
    m_mode->setValue(s.selectedMode());
    // The list goes in before the value, so that a selection from a new mode meets the options it
    // belongs to.
    m_model->setOptions(s._currentModeModels());
    m_model->setValue(s.selectedModel());
    m_model->setAvailableModels(s.availableModels());

    const bool tryOn = s._isTryOnMode();
    m_category->setValue(s.tryonCategory());
    m_category->setVisible(tryOn);
    m_photoType->setValue(s.garmentPhotoType());
    m_photoType->setVisible(tryOn);
    // Either sign is enough: the voice mode itself, or a voice model selected in another mode.
    const bool voice = s.selectedMode() == QLatin1String("Voice Studio") || s._isVoiceModel();
    m_language->setValue(s.language());
    m_language->setVisible(voice);

    // Text made of spaces alone counts as none. Real text keeps the pill highlighted even while
    // its row is collapsed, as a reminder that a negative prompt is set.
    const bool negativeText = !s.negativePromptText().trimmed().isEmpty();
    m_negative->setLabel(negativeText ? QStringLiteral("Negative Prompt (Active)") : QStringLiteral("Negative Prompt"));
    m_negative->setHighlighted(s.showNegativePrompt() || negativeText);
    m_negative->setTrailingIcon(s.showNegativePrompt() ? QStringLiteral("expand_less") : QStringLiteral("expand_more"));
    // Setting the name can notify assistive tools, so an unchanged one is not set again.
    if (m_negative->accessibleName() != m_negative->text())
        m_negative->setAccessibleName(m_negative->text());

    // The narrower Breeze case is tested first, since it would also pass as voice. Examples: "Tune
    // (Guidance 4.0)" for Breeze, "Tune (0.5 / 0.3)" as exaggeration and guidance for other voice
    // models, "Tune (28 / 3.5)" as steps and guidance for the rest.
    QString tune;
    if (voice && s.selectedModel().contains(QLatin1String("Breeze")))
        tune = QStringLiteral("Tune (Guidance %1)").arg(oneDecimal(s.guidanceScale()));
    else if (voice)
        tune = QStringLiteral("Tune (%1 / %2)").arg(oneDecimal(s.exaggeration()), oneDecimal(s.guidanceScale()));
    else
        tune = QStringLiteral("Tune (%1 / %2)").arg(s.steps()).arg(oneDecimal(s.guidanceScale()));
    m_tune->setLabel(tune);
    m_tune->setHighlighted(s.showTuning());
    m_tune->setTrailingIcon(s.showTuning() ? QStringLiteral("expand_less") : QStringLiteral("expand_more"));
    if (m_tune->accessibleName() != tune)
        m_tune->setAccessibleName(tune);
}
