#pragma once

#include <QPointer>
#include <QWidget>

class ComposerActions;
class ComposerState;

// The composer's attachment area: the template notice and the cards of the attached
// photo, garment, driving video and voice clip, or the two try-on slots in try-on mode.
// It follows the state's changed() in place.
class ComposerAttachmentArea : public QWidget
{
    Q_OBJECT
public:
    ComposerAttachmentArea(ComposerState *state, ComposerActions *actions,
                           QWidget *parent = nullptr);
    ~ComposerAttachmentArea() override;

private:
    QPointer<ComposerState> m_state;
    QPointer<ComposerActions> m_actions;
};
