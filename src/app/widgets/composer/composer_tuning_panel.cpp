// The composer's tuning panel.
#include "widgets/composer/composer_tuning_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "models/model_catalog.h"
#include "services/workspace/composer_state.h"
#include "widgets/common/clamped_text.h"
#include "widgets/common/plain_label.h"

namespace {

// Lets the user tune the selected model, with one block of controls for voice models and one for
// the others. Both blocks are built once, and sync() shows one of them and fills it from the
// state. Edits travel the other way, from the widgets' signals to the state's setters. Sliders
// hold whole steps, so a write by sync() must not come back as an edit: m_syncing and blocked
// signals prevent that. The voice guidance and CFG sliders write the same guidance value on
// different scales.
bool isVoice(const ComposerState &s)
{
    return s.selectedMode() == QLatin1String("Voice Studio") || s._isVoiceModel();
}

// Empty for a model the catalogue doesn't know, which makes sync() hide the note.
QString modelNote(const QString &model)
{
    const ModelEntry *entry = ModelCatalog::find(model);
    return entry ? entry->tuningNote : QString();
}

void setTextIfDifferent(QLabel *label, const QString &text)
{
    if (label->text() != text)
        label->setText(text);
}

// Moves the handle without emitting valueChanged. Otherwise an exaggeration of 0.52, shown at step
// 10, would be written back to the state as 0.50.
void setSliderQuietly(QSlider *slider, int value)
{
    if (slider->value() == value)
        return;
    const QSignalBlocker blocker(slider);
    slider->setValue(value);
}

} // namespace

ComposerTuningPanel::ComposerTuningPanel(ComposerState *state, QWidget *parent) : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("ComposerTuning"));
    setAttribute(Qt::WA_StyledBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(6);

    m_voice = new QWidget(this);
    auto *voice = new QVBoxLayout(m_voice);
    voice->setContentsMargins(0, 0, 0, 0);
    voice->setSpacing(6);
    column->addWidget(m_voice);
    m_image = new QWidget(this);
    auto *image = new QVBoxLayout(m_image);
    image->setContentsMargins(0, 0, 0, 0);
    image->setSpacing(6);
    column->addWidget(m_image);

    m_instructionBlock = addFieldBlock(QStringLiteral("Voice Design / Tone Direction (Optional)"),
                                       QStringLiteral("e.g. A warm, thoughtful young woman with clear delivery"),
                                       &m_instruction);
    voice->addWidget(m_instructionBlock);
    m_refTextBlock = addFieldBlock(QStringLiteral("Reference Audio Transcript (Optional)"),
                                   QStringLiteral("Exact text spoken in the reference audio"), &m_refText);
    voice->addWidget(m_refTextBlock);
    // textEdited is emitted for the user's typing and not for setText(), so these two handlers
    // need no m_syncing check.
    connect(m_instruction, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (m_state)
            m_state->setInstructionText(text);
    });
    connect(m_refText, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (m_state)
            m_state->setRefText(text);
    });

    m_exaggeration = addSliderRow(QStringLiteral("Exaggeration"));
    m_exaggeration.slider->setRange(0, 30); // 0 to 1.5 in steps of 0.05
    voice->addWidget(m_exaggeration.row);
    m_voiceGuidance = addSliderRow(QStringLiteral("CFG Guidance"));
    m_voiceGuidance.slider->setRange(0, 30); // 0 to 1.5 in steps of 0.05; Breeze 0 to 8 in quarters
    voice->addWidget(m_voiceGuidance.row);
    connect(m_exaggeration.slider, &QSlider::valueChanged, this, [this](int value) {
        if (m_state && !m_syncing)
            m_state->setExaggeration(value * 0.05);
    });
    // The step depends on the range in force: position 16 means 4.0 for Breeze and 0.8 otherwise.
    // The factors must match those in sync().
    connect(m_voiceGuidance.slider, &QSlider::valueChanged, this, [this](int value) {
        if (m_state && !m_syncing)
            m_state->setGuidanceScale(value * (m_breezeRange ? 0.25 : 0.05));
    });

    m_steps = addSliderRow(QStringLiteral("Steps"));
    m_steps.slider->setRange(1, 60);
    image->addWidget(m_steps.row);
    m_cfg = addSliderRow(QStringLiteral("CFG"));
    m_cfg.slider->setRange(0, 150); // 0 to 15 in steps of 0.1
    image->addWidget(m_cfg.row);
    connect(m_steps.slider, &QSlider::valueChanged, this, [this](int value) {
        if (m_state && !m_syncing)
            m_state->setSteps(value);
    });
    connect(m_cfg.slider, &QSlider::valueChanged, this, [this](int value) {
        if (m_state && !m_syncing)
            m_state->setGuidanceScale(value / 10.0);
    });

    m_note = new ClampedText(QString(), this);
    m_note->setObjectName(QStringLiteral("ComposerTuningNote"));
    QFont italic = m_note->font();
    italic.setItalic(true);
    italic.setPixelSize(11);
    m_note->setFont(italic);
    column->addWidget(m_note);
    sync();
}

// Builds the row without a range or a connection; the caller sets both and adds the row to its
// block. The minimum widths of name and value let the sliders line up across rows while the texts
// fit.
ComposerTuningPanel::SliderRow ComposerTuningPanel::addSliderRow(const QString &name)
{
    SliderRow row;
    row.row = new QWidget(this);
    auto *line = new QHBoxLayout(row.row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    row.name = plainLabel(name, {.wrap = false, .parent = row.row});
    row.name->setMinimumWidth(100);
    row.slider = new QSlider(Qt::Horizontal, row.row);
    row.slider->setObjectName(QStringLiteral("ComposerSlider"));
    row.slider->setFocusPolicy(Qt::StrongFocus);
    row.slider->setAccessibleName(name);
    row.value = plainLabel(QString(), {.role = "muted", .wrap = false, .parent = row.row});
    row.value->setMinimumWidth(36);
    row.value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(row.name);
    line->addWidget(row.slider, 1);
    line->addWidget(row.value);
    return row;
}

// Hands back the block, so that title and field are shown or hidden together, and stores the line
// edit through the pointer, which must not be null.
QWidget *ComposerTuningPanel::addFieldBlock(const QString &label, const QString &hint, QLineEdit **field)
{
    auto *block = new QWidget(this);
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 4);
    column->setSpacing(4);
    auto *title = plainLabel(label, {.role = "muted", .wrap = false, .parent = block});
    *field = new QLineEdit(block);
    (*field)->setObjectName(QStringLiteral("ComposerTuningField"));
    (*field)->setPlaceholderText(hint);
    (*field)->setAccessibleName(label);
    title->setBuddy(*field);
    column->addWidget(title);
    column->addWidget(*field);
    return block;
}

void ComposerTuningPanel::sync()
{
    if (!m_state)
        return;
    const ComposerState &s = *m_state;
    // Stays set until the last line. A return added in between would leave the slider handlers
    // ignoring the user.
    m_syncing = true;
    const bool voice = isVoice(s);
    m_voice->setVisible(voice);
    m_image->setVisible(!voice);
    QString note;
    if (voice) {
        const bool breeze = s.selectedModel().contains(QLatin1String("Breeze"));
        m_instructionBlock->setVisible(breeze);
        // A transcript makes sense only with reference audio to transcribe, so the field waits for
        // an attachment.
        m_refTextBlock->setVisible(breeze && !s.referenceAudio().isEmpty());
        // setText() moves the cursor to the end, so a field that already agrees with the state is
        // left alone.
        if (m_instruction->text() != s.instructionText())
            m_instruction->setText(s.instructionText());
        if (m_refText->text() != s.refText())
            m_refText->setText(s.refText());

        // Rounding matters here: 0.3 / 0.05 comes out just under 6 in floating point and would be
        // cut to 5. The clamp affects the handle alone; a value of 2.0 puts it at step 30 while
        // the label still reads "2.00".
        setSliderQuietly(m_exaggeration.slider, int(std::lround(std::clamp(s.exaggeration(), 0.0, 1.5) / 0.05)));
        setTextIfDifferent(m_exaggeration.value, QString::number(s.exaggeration(), 'f', 2));

        // Going from 32 steps back to 30 can force the handle down and emit valueChanged, hence
        // the blocker. The flag starts false, matching the range of 30 set in the constructor.
        if (breeze != m_breezeRange) {
            m_breezeRange = breeze;
            const QSignalBlocker blocker(m_voiceGuidance.slider);
            m_voiceGuidance.slider->setRange(0, breeze ? 32 : 30);
        }
        const QString guidanceName = breeze ? QStringLiteral("Guidance Scale") : QStringLiteral("CFG Guidance");
        setTextIfDifferent(m_voiceGuidance.name, guidanceName);
        if (m_voiceGuidance.slider->accessibleName() != guidanceName)
            m_voiceGuidance.slider->setAccessibleName(guidanceName);
        // Top divided by step gives the range set above: 8 / 0.25 = 32 and 1.5 / 0.05 = 30.
        const double top = breeze ? 8.0 : 1.5;
        const double step = breeze ? 0.25 : 0.05;
        setSliderQuietly(m_voiceGuidance.slider, int(std::lround(std::clamp(s.guidanceScale(), 0.0, top) / step)));
        setTextIfDifferent(m_voiceGuidance.value, QString::number(s.guidanceScale(), 'f', 2));
        note =
            breeze
                ? QStringLiteral(
                    "Breeze TTS 2 (3.4B): Use CFG ~4.0 for Voice Design/Direction; supports vocal events ((laugh), (sigh), [\u7b11]) and zero-shot voice cloning.")
                : QStringLiteral(
                    "Chatterbox TTS: Higher exaggeration increases emotional expressiveness; lower CFG (~0.3) provides deliberate pacing.");
    } else {
        // Clamped as a 64-bit number before the cast, so a huge step count can't wrap around. 80
        // steps put the handle at 60 and the label at "80".
        setSliderQuietly(m_steps.slider, int(std::clamp<qint64>(s.steps(), 1, 60)));
        setTextIfDifferent(m_steps.value, QString::number(s.steps()));
        // Tenths: a guidance of 7.5 sits at position 75.
        setSliderQuietly(m_cfg.slider, int(std::lround(std::clamp(s.guidanceScale(), 0.0, 15.0) * 10.0)));
        setTextIfDifferent(m_cfg.value, QString::number(s.guidanceScale(), 'f', 1));
        note = modelNote(s.selectedModel());
    }
    if (m_note->text() != note)
        m_note->setText(note);
    m_note->setVisible(!note.isEmpty());
    m_syncing = false;
}
