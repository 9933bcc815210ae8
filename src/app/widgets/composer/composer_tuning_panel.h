#pragma once

#include <QPointer>
#include <QWidget>

class ClampedText;
class ComposerState;
class QLabel;
class QLineEdit;
class QSlider;

// The composer's tuning panel: for voice models the voice design and transcript fields,
// the exaggeration and guidance sliders and a note; for every other model the steps and
// CFG sliders and the model's note.
class ComposerTuningPanel : public QWidget
{
    Q_OBJECT
public:
    explicit ComposerTuningPanel(ComposerState *state, QWidget *parent = nullptr);

    // Follows the state in place (never while the user drags a slider or types).
    void sync();

    // One labelled slider with its value at the right.
    struct SliderRow
    {
        QWidget *row = nullptr;
        QLabel *name = nullptr;
        QSlider *slider = nullptr;
        QLabel *value = nullptr;
    };
    const SliderRow &exaggerationRow() const { return m_exaggeration; }
    const SliderRow &voiceGuidanceRow() const { return m_voiceGuidance; }
    const SliderRow &stepsRow() const { return m_steps; }
    const SliderRow &cfgRow() const { return m_cfg; }
    QLineEdit *instructionField() const { return m_instruction; }
    QLineEdit *refTextField() const { return m_refText; }
    QWidget *instructionBlock() const { return m_instructionBlock; }
    QWidget *refTextBlock() const { return m_refTextBlock; }
    ClampedText *note() const { return m_note; }

private:
    SliderRow addSliderRow(const QString &name);
    QWidget *addFieldBlock(const QString &label, const QString &hint, QLineEdit **field);

    QPointer<ComposerState> m_state;
    bool m_syncing = false;
    QWidget *m_voice = nullptr;
    QWidget *m_image = nullptr;
    QWidget *m_instructionBlock = nullptr;
    QWidget *m_refTextBlock = nullptr;
    QLineEdit *m_instruction = nullptr;
    QLineEdit *m_refText = nullptr;
    SliderRow m_exaggeration;
    SliderRow m_voiceGuidance;
    SliderRow m_steps;
    SliderRow m_cfg;
    ClampedText *m_note = nullptr;
    bool m_breezeRange = false;
};
