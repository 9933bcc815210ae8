#pragma once

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "models/generation_item.h"
#include "widgets/common/idle_work.h"

class BubbleActions;
class FeedChip;
class FeedIconButton;
class GeneratingCard;
class HomeController;
class MediaFrame;
class QLabel;
class QPushButton;
class QVBoxLayout;
class SpeechWaveform;

// One generation in the creations feed: the prompt bubble on the right (details,
// source, author, prompt, negative prompt and attachments) and, centred below it, what
// the generation is now: the generating card, the failed box with Retry, or the
// picture, video or speech result with the chip row and the tags. The bubble works on
// the workspace's shared record; its key is the generation's id, so the feed keeps it
// (with its hover, save and speech state) when the record is reloaded.
class GenerationBubble : public QWidget
{
    Q_OBJECT
public:
    enum class Output { generating, failed, speech, picture, video, placeholder };

    struct ButtonLook
    {
        QString icon;
        QString tooltip;
    };

    // `controller` (may be null) keeps the cloud state and the once-per-id silent save.
    GenerationBubble(std::shared_ptr<GenerationItem> item, HomeController *controller,
                     std::function<void()> onRetry = {}, QWidget *parent = nullptr);
    ~GenerationBubble() override;

    const std::shared_ptr<GenerationItem> &item() const { return m_item; }
    QString key() const { return m_key; }
    // The record was reloaded (a new object for the same id) or changed in place: only
    // the parts whose content changed are built again.
    void setItem(std::shared_ptr<GenerationItem> item);
    // A bubble made ahead for a stand-in record (the feed's spare) becomes the bubble of
    // a new generation: the generating card it shows, and a prompt bubble with the same
    // parts, take the record in place; the parts that differ are built again.
    void takeOver(std::shared_ptr<GenerationItem> item);
    // A piece for the loop's ahead lane: makes and readies, hidden, the picture part a
    // running generation shows once its picture arrives (the frame, the save and publish
    // chips, the tags), so that the arrival only fills it in and shows it. Done at once
    // when the bubble shows no generating card or has the part ready.
    IdleWork::Piece readyingPicture();
    bool hasReadyPicture() const { return m_readyArea != nullptr; }
    // Retry is shown only while a callback is set.
    void setOnRetry(std::function<void()> onRetry);
    bool hasRetry() const { return bool(m_onRetry); }

    BubbleActions *actions() const { return m_actions; }
    bool isHovering() const { return m_isHovering; }
    // Hovered, playing, saving, about to save silently or showing its full view: state
    // that the feed must not throw away.
    bool isBusy() const;
    Output outputKind() const { return m_output; }

    // Pictures are decoded while wanted (the feed: near the viewport) and dropped when not.
    void setPicturesWanted(bool wanted);
    bool picturesWanted() const { return m_picturesWanted; }
    bool hasDecodedPicture() const;

    // The media kind of a completed record, in the order the feed decides it.
    static bool isAudioDisplay(const GenerationItem &item);
    static bool isVideoDisplay(const GenerationItem &item);
    static std::optional<QString> audioSource(const GenerationItem &item);
    static std::optional<QString> videoSource(const GenerationItem &item);
    static bool hasPictureSource(const GenerationItem &item);
    static Output outputKindOf(const GenerationItem &item);
    static ButtonLook cloudSaveLook(const GenerationItem &item, bool onSpeechCard);
    static ButtonLook publishLook(const GenerationItem &item, bool inOverlay);
    // The texts of the tag row, in order.
    static QStringList tagTexts(const GenerationItem &item);
    // A first guess of the bubble's height at a width, before it is built.
    static int estimatedHeight(const GenerationItem &item, int width);

    // "HH:mm" of the record's local time.
    static QString _time(const QDateTime &timestamp);
    // The full-size view of imageBytes (or of the picture file standing for them);
    // nothing without them.
    void _openLightbox();

    // Parts, for the feed and for tests.
    QWidget *promptBubble() const { return m_promptBubble; }
    QWidget *outputArea() const { return m_outputArea; }
    GeneratingCard *generatingCard() const { return m_card; }
    MediaFrame *mediaFrame() const { return m_frame; }
    SpeechWaveform *waveform() const { return m_waveform; }
    QPushButton *retryButton() const { return m_retry; }
    QWidget *actionRow() const { return m_actionRow; }
    QPointer<QWidget> lightbox() const { return m_lightbox; }

signals:
    // The bubble's content changed; its height may have changed with it.
    void contentChanged();

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct Shape;
    Shape shapeOf(const GenerationItem &item) const;

    void buildPromptBubble();
    // Sets the prompt bubble's texts in place when it has the same parts for the record as
    // for the one it was built for (no negative prompt, no attachments, the same source);
    // false when it has not.
    bool fillPromptBubble(const GenerationItem &builtFor);
    void _buildOutputDisplay();
    QWidget *_buildAudioPlayerCard(QWidget *parent);
    QWidget *buildMediaFrame(QWidget *parent);
    MediaFrame *makeMediaFrame(QWidget *parent, bool video, bool hasSource);
    // The host of the save and publish chips in `area`, with the chips in it (`row`).
    QWidget *buildActionRowHost(QWidget *area, QWidget **row);
    void buildReadyPicture();
    // The width the bubble's column gives its output.
    int outputWidth() const;
    // Shows the ready picture part for the record in place of the card.
    QWidget *takeReadyPicture();
    void dropReadyPicture();
    void buildOverlay();
    QWidget *buildFailedBox(QWidget *parent);
    QWidget *buildTagRow(QWidget *parent) const;
    QWidget *_metaTag(const QString &icon, const QString &text, QWidget *parent) const;
    void rebuildActionRow();
    void replaceActions();
    void refreshLiveState();
    void setHovering(bool hovering);
    void requestPicture();
    void cancelPicture();
    void requestAttachmentThumbnail();
    void scheduleSilentSave();

    std::shared_ptr<GenerationItem> m_item;
    QString m_key;
    QPointer<HomeController> m_controller;
    std::function<void()> m_onRetry;
    BubbleActions *m_actions = nullptr;

    bool m_isHovering = false;
    bool m_silentSavePending = false;
    bool m_picturesWanted = true;
    bool m_pictureRequested = false;
    quint64 m_pictureGeneration = 0;
    std::shared_ptr<std::atomic_bool> m_pictureCancel;
    Output m_output = Output::generating;
    std::unique_ptr<Shape> m_shape;

    QVBoxLayout *m_column = nullptr;
    QWidget *m_promptBubble = nullptr;
    FeedChip *m_attachmentPhoto = nullptr;
    FeedChip *m_metaChip = nullptr;
    FeedChip *m_sourceChip = nullptr;
    QLabel *m_promptText = nullptr;
    QWidget *m_outputArea = nullptr;
    QVBoxLayout *m_outputColumn = nullptr;
    QWidget *m_actionRowHost = nullptr;
    QWidget *m_actionRow = nullptr;
    GeneratingCard *m_card = nullptr;
    MediaFrame *m_frame = nullptr;
    SpeechWaveform *m_waveform = nullptr;
    QPushButton *m_retry = nullptr;
    FeedIconButton *m_speechPlay = nullptr;
    FeedIconButton *m_playVoice = nullptr;
    FeedIconButton *m_overlaySave = nullptr;
    FeedIconButton *m_overlayPublish = nullptr;
    FeedIconButton *m_speechSave = nullptr;
    FeedIconButton *m_speechPublish = nullptr;
    QPointer<QWidget> m_lightbox;

    // The picture part made ahead while the card shows, hidden and outside the layout.
    QWidget *m_readyArea = nullptr;
    MediaFrame *m_readyFrame = nullptr;
    QWidget *m_readyRowHost = nullptr;
    QWidget *m_readyRow = nullptr;
    QWidget *m_readyTagRow = nullptr;
};
