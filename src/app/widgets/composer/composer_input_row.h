#pragma once

#include <QPointer>
#include <QWidget>

#include "widgets/composer/composer_command.h"

class ComposerState;
class QLineEdit;
class QPushButton;
class QToolButton;

// The composer's input row: the one-line prompt field (Enter submits), the attach
// buttons of the mode, drawn highlighted while their slot is filled, and the submit
// button.
class ComposerInputRow : public QWidget
{
    Q_OBJECT
public:
    ComposerInputRow(ComposerState *state, ComposerCommandRunner run, QWidget *parent = nullptr);

    void sync();

    QLineEdit *promptField() const { return m_prompt; }
    QToolButton *garmentButton() const { return m_garment; }
    QToolButton *voiceClipButton() const { return m_voiceClip; }
    QToolButton *referenceImageButton() const { return m_referenceImage; }
    QToolButton *endFrameButton() const { return m_endFrame; }
    QToolButton *drivingVideoButton() const { return m_drivingVideo; }
    QToolButton *webcamButton() const { return m_webcam; }
    QPushButton *submitButton() const { return m_submit; }

private:
    QToolButton *addAttachButton(const QString &icon, const char *name, ComposerCommand command);
    void run(ComposerCommand command);

    QPointer<ComposerState> m_state;
    ComposerCommandRunner m_run;
    QLineEdit *m_prompt = nullptr;
    QToolButton *m_garment = nullptr;
    QToolButton *m_voiceClip = nullptr;
    QToolButton *m_referenceImage = nullptr;
    QToolButton *m_endFrame = nullptr;
    QToolButton *m_drivingVideo = nullptr;
    QToolButton *m_webcam = nullptr;
    QPushButton *m_submit = nullptr;
};
