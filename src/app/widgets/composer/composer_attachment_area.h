#pragma once

#include <QPointer>
#include <QWidget>

class AttachmentCard;
class ComposerActions;
class ComposerState;
class QFrame;
class QLabel;
class QSlider;
class QToolButton;
class TryOnSlot;

// The composer's attachment area: the template notice and the cards of the attached
// photo, garment, driving video and voice clip, or the two try-on slots in try-on mode.
// It follows the state's changed() in place.
class ComposerAttachmentArea : public QWidget
{
    Q_OBJECT
public:
    ComposerAttachmentArea(ComposerState *state, ComposerActions *actions, QWidget *parent = nullptr);
    ~ComposerAttachmentArea() override;

    // The strength slider's steps: 0.2 to 0.9 in 14 steps of 0.05.
    static double strengthForStep(int step);
    static int stepForStrength(double strength);
    // "Strength: <n>%", n = strength × 100 truncated.
    static QString strengthBadge(double strength);

private:
    void _buildTemplateAttachmentNotice();
    void _buildReferenceImagePreview();
    void _buildGarmentImagePreview();
    void _buildReferenceVideoPreview();
    void _buildReferenceAudioPreview();
    void _buildTryOnSlots();
    // Brings every row up to date with the state, without recreating any of them.
    void refresh();

    QPointer<ComposerState> m_state;
    QPointer<ComposerActions> m_actions;

    QFrame *m_notice = nullptr;
    QLabel *m_noticeText = nullptr;
    AttachmentCard *m_imageCard = nullptr;
    QSlider *m_strengthSlider = nullptr;
    AttachmentCard *m_garmentCard = nullptr;
    QLabel *m_garmentLine = nullptr;
    AttachmentCard *m_videoCard = nullptr;
    QLabel *m_videoLine = nullptr;
    AttachmentCard *m_audioCard = nullptr;
    QFrame *m_tryOn = nullptr;
    TryOnSlot *m_personSlot = nullptr;
    TryOnSlot *m_garmentSlot = nullptr;
};
