// One generation of the creations feed: the prompt bubble and the output by status.
#include "widgets/feed/generation_bubble.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

#include <exception>
#include <utility>

#include "services/net/start_detached.h"
#include "services/workspace/home_controller.h"
#include "theme/taverin_theme.h"
#include "widgets/common/cached_painting.h"
#include "widgets/common/material_icons.h"
#include "widgets/common/plain_label.h"
#include "widgets/feed/bubble_action_row.h"
#include "widgets/feed/bubble_actions.h"
#include "widgets/feed/feed_chip.h"
#include "widgets/feed/feed_flow_layout.h"
#include "widgets/feed/feed_picture_cache.h"
#include "widgets/feed/feed_pictures.h"
#include "widgets/feed/generating_card.h"
#include "widgets/feed/media_frame.h"
#include "widgets/feed/picture_lightbox.h"
#include "widgets/feed/speech_waveform.h"
#include "widgets/common/accessible_role.h"

namespace {
// A wrapped plain text that asks its layout for the height of all its lines at the
// width it gets, so a long message (an engine's error) is never cut at the top or
// the bottom.
class WrappedText : public QLabel
{
public:
    WrappedText(const QString &text, QWidget *parent) : QLabel(text, parent)
    {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setTextInteractionFlags(Qt::TextSelectableByMouse);
        // The vertical policy Minimum treats the hint as a lower bound, and the height-for-width
        // flag makes the layout ask for the height at the width it is about to give. The label
        // needs both to keep its last lines.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    // The box gives the text its minimum width (as wide as the text wants, up to the
    // box's own limit), so the lines are counted at that width.
    QSize minimumSizeHint() const override { return {minimumWidth(), heightForWidth(minimumWidth())}; }
    QSize sizeHint() const override { return minimumSizeHint(); }
    // The width it is given; its height follows (all lines at that width).
    void fitTo(int width)
    {
        // The width goes first: minimumSizeHint() counts the lines at minimumWidth(), so a height
        // set before it could belong to the former width.
        setMinimumWidth(width);
        setMinimumHeight(heightForWidth(width));
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        // Asks for a new layout only when the lines no longer fit. Without the condition each
        // resize would request another layout pass, even with room to spare.
        if (height() < heightForWidth(width()))
            updateGeometry();
    }
    void changeEvent(QEvent *event) override
    {
        QLabel::changeEvent(event);
        // Another font or style changes the line breaks and the line height, so the fixed minimum
        // is measured again. A minimum width of 0 means that fitTo() has not run and there is no
        // measured height to renew.
        if ((event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) && minimumWidth() > 0)
            setMinimumHeight(heightForWidth(minimumWidth()));
    }
};

constexpr int kPromptMaxWidth = 580;
constexpr int kGap = 28;

// The prompt text: right-aligned, copied on a click (or Return / Space with the focus).
class PromptLabel : public CachedLabel
{
public:
    // `onClick` is called without a check, so it must hold a function.
    PromptLabel(const QString &text, std::function<void()> onClick, QWidget *parent)
        : CachedLabel(parent), m_onClick(std::move(onClick))
    {
        setObjectName(QStringLiteral("feedPrompt"));
        setText(text);
        setWordWrap(true);
        setAlignment(Qt::AlignRight | Qt::AlignTop);
        setToolTip(QStringLiteral("Click to copy prompt"));
        // Read as the prompt itself; what a press does comes after.
        setAccessibleName(text);
        setAccessibleDescription(QStringLiteral("Click to copy prompt"));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A press that is dragged off the label before the release copies nothing, as with a
        // button.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onClick();
        QLabel::mouseReleaseEvent(event);
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
            m_onClick();
            // The key counts as handled and is not passed on; otherwise a parent could react to
            // the same press, for example by scrolling on Space.
            return;
        }
        QLabel::keyPressEvent(event);
    }

private:
    std::function<void()> m_onClick;
};

// A picture for the owner, decoded (and for a frame, cut to its corners) off the loop.
QCoro::Task<void> decodeFor(QPointer<QObject> owner, QByteArray bytes, QUrl url, QSize box, FeedPictures::Fit fit,
                            qreal frameRadius, std::function<void(const QImage &)> done)
{
    // Picks one of four ways: bytes win over the address, and a radius above 0 asks for the framed
    // variant. `fit` reaches just the unframed decoding of bytes; the other three fit the picture
    // inside the box.
    QImage image;
    try {
        if (frameRadius > 0 && !bytes.isEmpty())
            image = co_await FeedPictures::decodeFramed(std::move(bytes), box, frameRadius);
        else if (frameRadius > 0)
            image = co_await FeedPictures::loadFramed(std::move(url), box, frameRadius);
        else if (!bytes.isEmpty())
            image = co_await FeedPictures::decode(std::move(bytes), box, fit);
        else
            image = co_await FeedPictures::load(std::move(url), box);
    } catch (const std::exception &) {
        // An exception ends as a null image, the same as an undecodable picture, so `done` is
        // still called and the owner can show its broken state.
        image = QImage();
    }
    // The owner may have been deleted while the worker ran. This check is what allows the
    // callbacks to capture a bare `this`.
    if (owner)
        done(image);
}

// A library file's picture for the owner, read and decoded on the feed's workers.
QCoro::Task<void> decodeFileFor(QPointer<QObject> owner, StoredMediaFile file, QSize box, qreal frameRadius,
                                std::shared_ptr<std::atomic_bool> cancelled, std::function<void(const QImage &)> done)
{
    QImage image;
    try {
        // The cancel flag travels along to the worker. A cancelled read comes back as a null image
        // and still reaches `done`, so the callback has to tell it from a failure, which the
        // bubble does by its generation number.
        image = co_await FeedPictures::decodeFileFramed(std::move(file), box, frameRadius, std::move(cancelled));
    } catch (const std::exception &) {
        image = QImage();
    }
    if (owner)
        done(image);
}

bool endsWith(const std::optional<QString> &path, const char *suffix)
{
    return path && path->endsWith(QLatin1String(suffix));
}

bool isSet(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

FeedChip::Look chipLook(ColorRole text, ColorRole fill, double fillAlpha)
{
    FeedChip::Look look;
    look.textRole = text;
    look.fillRole = fill;
    look.fillAlpha = fillAlpha;
    look.radius = 10;
    look.textPixels = 11;
    return look;
}

// The first chip of the prompt bubble: "[aspect ratio] • [model] • HH:mm".
QString metaLine(const GenerationItem &item)
{
    return QStringLiteral("[") + item.aspectRatio + QStringLiteral("] • [") + item.modelName + QStringLiteral("] • ")
           + GenerationBubble::_time(item.timestamp);
}

// The glyph of a tag of the tag row, by its text.
QString tagGlyph(const QString &text)
{
    // The tests follow the wording made in tagTexts(), so a changed text there needs a change
    // here. The order matters too: "LoRAs: films" also ends in "ms" and would get the timer if
    // that test came first. A seed matches none and takes the last glyph.
    if (text == QLatin1String("Voice Audio"))
        return QStringLiteral("record_voice_over");
    if (text.startsWith(QLatin1String("MP4 ")))
        return QStringLiteral("videocam");
    if (text.startsWith(QLatin1String("LoRAs: ")))
        return QStringLiteral("extension");
    if (text.endsWith(QLatin1String("ms")))
        return QStringLiteral("timer");
    return QStringLiteral("tag");
}

// The tags a picture's row can show: its time, its seed and its LoRAs.
constexpr int kPictureTags = 3;

// What assistive technology calls a result's picture: its prompt.
QString pictureName(const GenerationItem &item)
{
    // A prompt of blanks alone would be read out as nothing, so it gets the general name.
    // Otherwise the prompt is used untrimmed.
    return item.prompt.trimmed().isEmpty() ? QStringLiteral("Generated picture") : item.prompt;
}

// A bubble's output part: a column without margins or spacing, its parts centred in it.
QWidget *newOutputArea(QWidget *parent, QVBoxLayout **column)
{
    auto *area = new QWidget(parent);
    area->setObjectName(QStringLiteral("feedOutput"));
    *column = new QVBoxLayout(area);
    (*column)->setContentsMargins(0, 0, 0, 0);
    (*column)->setSpacing(0);
    return area;
}

// The row of a result's tags, centred, flowing onto more lines where it must.
QWidget *newTagRow(QWidget *parent, FeedFlowLayout **flow)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("feedTagRow"));
    *flow = new FeedFlowLayout(Qt::AlignHCenter, 8, 6, row);
    return row;
}

// Every layout inside `root` works its sizes out again: its parts changed while hidden,
// where nothing told the layouts.
void invalidateLayoutsIn(QWidget *root)
{
    // The search goes down through child widgets as well and includes the layout of `root` itself.
    // Invalidating drops the cached size hints, which the next measuring would otherwise return
    // for the old contents.
    for (QLayout *layout : root->findChildren<QLayout *>())
        layout->invalidate();
}

} // namespace

// What the built parts show, to tell a reload that changes nothing from one that does.
struct GenerationBubble::Shape
{
    // The texts are compared as whole lists, position by position, and serve no other purpose. The
    // prompt and output lists are kept apart so that a change in one part leaves the widgets of
    // the other alone.
    QStringList prompt;
    QStringList output;
    std::optional<QByteArray> picture;
    std::optional<StoredMediaFile> pictureFile;
    bool operator==(const Shape &) const = default;
};

// `item` must not be null. The key is read from the member, as the parameter has already been
// moved from.
GenerationBubble::GenerationBubble(std::shared_ptr<GenerationItem> item, HomeController *controller,
                                   std::function<void()> onRetry, QWidget *parent)
    : QWidget(parent), m_item(std::move(item)), m_key(m_item->id), m_controller(controller),
      m_onRetry(std::move(onRetry))
{
    setObjectName(QStringLiteral("generationBubble"));
    // Made before the parts: the builders ask it for the action row and the playing state, and
    // refreshLiveState() reads it without a null check.
    m_actions = new BubbleActions(m_item, controller, this);
    connect(m_actions, &BubbleActions::changed, this, &GenerationBubble::refreshLiveState);

    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(16, 10, 16, 10);
    m_column->setSpacing(0);
    // Remembered at the time of building, because setItem() finds changes by comparing with it. A
    // record that is altered in place keeps its pointer, so the pointer alone would not show them.
    m_shape = std::make_unique<Shape>(shapeOf(*m_item));
    buildPromptBubble();
    m_column->addSpacing(kGap);
    _buildOutputDisplay();
    m_column->addStretch(1);
    scheduleSilentSave();
}

GenerationBubble::~GenerationBubble()
{
    // A picture read still queued for this bubble is not started.
    if (m_pictureCancel)
        m_pictureCancel->store(true);
}

// ---- The media kind of a record ------------------------------------------------------

bool GenerationBubble::isAudioDisplay(const GenerationItem &item)
{
    // One sign is enough: the flag, an audio path, or a sound file stored in the image path.
    // outputKindOf() asks this before the video test, so a record that shows signs of both is
    // shown as speech.
    return item.isAudio || item.audioPath.has_value() || endsWith(item.imagePath, ".wav")
           || endsWith(item.imagePath, ".mp3");
}

bool GenerationBubble::isVideoDisplay(const GenerationItem &item)
{
    return item.isVideo || item.videoPath.has_value() || endsWith(item.imagePath, ".mp4");
}

std::optional<QString> GenerationBubble::audioSource(const GenerationItem &item)
{
    // Chosen by presence, not by content: an audio path that is present but empty still wins over
    // the image path. The result is empty when neither is there. videoSource() works the same way.
    return item.audioPath ? item.audioPath : item.imagePath;
}

std::optional<QString> GenerationBubble::videoSource(const GenerationItem &item)
{
    return item.videoPath ? item.videoPath : item.imagePath;
}

bool GenerationBubble::hasPictureSource(const GenerationItem &item)
{
    // Empty bytes and a file of size 0 do not count as a source. This keeps requestPicture() from
    // starting a decode that cannot give a picture.
    return (item.imageBytes && !item.imageBytes->isEmpty()) || (item.imageFile && item.imageFile->size > 0)
           || isSet(item.imageUrl);
}

GenerationBubble::Output GenerationBubble::outputKindOf(const GenerationItem &item)
{
    // The status decides first, so paths and bytes already present in a running or failed record
    // have no effect. Just a completed one goes on to the media tests below.
    switch (item.status) {
    case GenerationStatus::generating:
        return Output::generating;
    case GenerationStatus::failed:
        return Output::failed;
    case GenerationStatus::completed:
        break;
    }
    if (isAudioDisplay(item))
        return Output::speech;
    const bool video = isVideoDisplay(item);
    // A video without a poster is still a video, while a picture without a source has nothing to
    // show.
    if (!video && !hasPictureSource(item))
        return Output::placeholder;
    // A record marked as video but without a path has nothing to play and falls back to the
    // picture kind. Since isVideoDisplay() stays true for it, takeReadyPicture() refuses it and
    // the part is built afresh.
    return video && videoSource(item) ? Output::video : Output::picture;
}

GenerationBubble::ButtonLook GenerationBubble::cloudSaveLook(const GenerationItem &item, bool onSpeechCard)
{
    // Asked first, so a local record shows the cloud-only text whatever its saved state is.
    // publishLook() starts in the same way.
    if (!item.isCloud)
        return {QStringLiteral("cloud_off"), QStringLiteral("Save & Publish (Cloud Only)")};
    if (item.savedToCloud)
        return {QStringLiteral("check_circle"), QStringLiteral("Saved to Cloud Library ✓")};
    return {QStringLiteral("bookmark_add"),
            onSpeechCard ? QStringLiteral("Save Voice to Library") : QStringLiteral("Save to Cloud Library")};
}

GenerationBubble::ButtonLook GenerationBubble::publishLook(const GenerationItem &item, bool inOverlay)
{
    if (!item.isCloud)
        return {QStringLiteral("public_off"), QStringLiteral("Publish to Gallery (Cloud Only)")};
    // A public record keeps its link even if its moderation status is still pending. The review
    // text appears in the picture's overlay alone; the speech card goes on with the general
    // publish text.
    if (item.isPublic)
        return {QStringLiteral("open_in_new"), QStringLiteral("View in Community Gallery")};
    if (inOverlay && item.moderationStatus == QStringLiteral("pending_review"))
        return {QStringLiteral("public"), QStringLiteral("Under Review ⏳")};
    return {QStringLiteral("public"), QStringLiteral("Publish to Community Gallery")};
}

QStringList GenerationBubble::tagTexts(const GenerationItem &item)
{
    // The order here is the order on screen. A picture with 5200 ms, seed 42 and LoRAs a and b
    // gives "5200ms", "Seed 42" and "LoRAs: a, b". A time of 0 or a seed of -1 gives no tag. A new
    // tag for pictures needs a larger kPictureTags, or a full set no longer fits the part made
    // ahead.
    QStringList tags;
    const bool speech = isAudioDisplay(item);
    if (speech)
        tags << QStringLiteral("Voice Audio");
    else if (isVideoDisplay(item))
        tags << QStringLiteral("MP4 Video (Wan 2.2)");
    if (item.inferenceTimeMs && *item.inferenceTimeMs > 0)
        tags << QString::number(*item.inferenceTimeMs) + QStringLiteral("ms");
    if (item.seed && *item.seed != -1)
        tags << QStringLiteral("Seed ") + QString::number(*item.seed);
    if (!speech && !item.activeLoras.isEmpty())
        tags << QStringLiteral("LoRAs: ") + item.activeLoras.keys().join(QStringLiteral(", "));
    return tags;
}

QString GenerationBubble::_time(const QDateTime &timestamp)
{
    return timestamp.toLocalTime().toString(QStringLiteral("HH:mm"));
}

int GenerationBubble::estimatedHeight(const GenerationItem &item, int width)
{
    // The height is worked out from the record alone, without widgets, taking 7 px for a character
    // and 20 px for a line. At a width of 800 the text gets min(580, 768) - 28 = 552 px, so 200
    // characters make 1 + 1400 / 552 = 3 lines. The floor of 120 keeps the divisor positive for a
    // very narrow or unset width.
    const int inner = std::max(120, std::min(kPromptMaxWidth, width - 32) - 28);
    const int promptLines = 1 + int(item.prompt.size() * 7 / inner);
    int prompt = 12 + 26 + 8 + promptLines * 20 + 12;
    if (!item.negativePrompt.isEmpty())
        prompt += 8 + 24;
    if (item.inputImageBytes || item.referenceVideoBytes || item.referenceVideoName)
        prompt += 8 + 42;
    int output = 0;
    // Adds up to 74 px and is counted for speech, pictures and videos, the kinds that
    // _buildOutputDisplay() gives an action row and a tag row.
    const int chipsAndTags = 8 + 32 + 4 + 6 + 24;
    switch (outputKindOf(item)) {
    case Output::generating:
        output = 330;
        break;
    case Output::failed:
        output = 100;
        break;
    case Output::placeholder:
        output = MediaFrame::placeholderSize.height() + 2 * MediaFrame::shadow;
        break;
    case Output::speech:
        output = 250 + (item.referenceAudioName ? 30 : 0) + chipsAndTags;
        break;
    case Output::picture:
    case Output::video: {
        // A video without a poster takes the placeholder's size instead of one from its aspect
        // ratio.
        const bool poster = hasPictureSource(item) || outputKindOf(item) == Output::picture;
        const QSize frame = poster ? MediaFrame::frameSizeFor(item.aspectRatio) : MediaFrame::placeholderSize;
        output = frame.height() + 2 * MediaFrame::shadow + chipsAndTags;
        break;
    }
    }
    // The 20 are the column's top and bottom margins of 10 each. A failed record with a one-line
    // prompt and no extras comes to 20 + 78 + 28 + 100 = 226.
    return 20 + prompt + kGap + output;
}

// ---- Building ------------------------------------------------------------------------

GenerationBubble::Shape GenerationBubble::shapeOf(const GenerationItem &item) const
{
    Shape shape;
    // The attached photo is represented by its byte count, with -1 for none, and the motion video
    // by its presence and name. Their contents are not compared.
    shape.prompt << item.prompt << item.negativePrompt << item.aspectRatio << item.modelName
                 << QString::number(item.timestamp.toMSecsSinceEpoch()) << (item.isMock ? "mock" : "")
                 << QString::number(item.inputImageBytes ? item.inputImageBytes->size() : -1)
                 << (item.referenceVideoBytes || item.referenceVideoName ? "video" : "")
                 << item.referenceVideoName.value_or(QString());
    // The control character stands for a missing value, so that a missing error or voice name
    // differs from an empty one. The saved and public states are left out on purpose: they change
    // button looks, which refreshLiveState() handles without a rebuild.
    shape.output << QString::number(int(outputKindOf(item))) << item.errorMessage.value_or(QStringLiteral("\x01"))
                 << item.imageUrl.value_or(QString()) << videoSource(item).value_or(QString())
                 << audioSource(item).value_or(QString()) << tagTexts(item) << item.modelName
                 << item.language.value_or(QString()) << item.referenceAudioName.value_or(QStringLiteral("\x01"))
                 << item.prompt;
    // QByteArray shares its data, so keeping the picture here for the comparison does not copy it.
    shape.picture = item.imageBytes;
    shape.pictureFile = item.imageFile;
    return shape;
}

void GenerationBubble::buildPromptBubble()
{
    // The place is looked up while the old bubble is still in the column, so that the new one goes
    // in at the same spot. On the first build it is 0, above the gap and the output.
    const int index = m_promptBubble ? m_column->indexOf(m_promptBubble) : 0;
    if (m_promptBubble) {
        // deleteLater() takes effect in a later turn of the event loop. Hidden now, the old bubble
        // takes no room beside the new one until then.
        m_promptBubble->hide();
        m_promptBubble->deleteLater();
    }
    const GenerationItem &item = *m_item;
    auto *bubble = new QWidget(this);
    bubble->setObjectName(QStringLiteral("feedPromptBubble"));
    bubble->setAttribute(Qt::WA_StyledBackground);
    bubble->setMaximumWidth(kPromptMaxWidth);
    auto *column = new QVBoxLayout(bubble);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(8);

    // Created without a parent, since `bubble` already has its layout; addLayout() below hands
    // this one over. The chips name `bubble` as their parent themselves.
    auto *chips = new FeedFlowLayout(Qt::AlignRight, 8, 6);
    m_metaChip = new FeedChip(metaLine(item), chipLook(ColorRole::feedMuted, ColorRole::feedMuted, 0.12), bubble);
    chips->addWidget(m_metaChip);
    auto *source = item.isMock
                       ? new FeedChip(QStringLiteral("⚡ Offline Mock"),
                                      chipLook(ColorRole::danger, ColorRole::danger, 0.12), bubble)
                       : new FeedChip(item.modelName, chipLook(ColorRole::success, ColorRole::success, 0.12), bubble);
    source->setObjectName(QStringLiteral("feedSourceChip"));
    chips->addWidget(source);
    m_sourceChip = source;
    FeedChip::Look author = chipLook(ColorRole::text, ColorRole::text, 0);
    author.bold = true;
    author.padX = 2;
    auto *authorChip = new FeedChip(QStringLiteral("Studio User"), author, bubble);
    authorChip->setObjectName(QStringLiteral("feedAuthor"));
    chips->addWidget(authorChip);
    chips->addWidget(new FeedAvatar(QStringLiteral("SU"), 22, bubble));
    column->addLayout(chips);

    // The click reads m_actions when it happens rather than capturing the object, so it reaches
    // the current one after replaceActions() has exchanged it.
    m_promptText = new PromptLabel(
        item.prompt, [this] { m_actions->_copyPrompt(); }, bubble);
    column->addWidget(m_promptText);

    if (!item.negativePrompt.isEmpty()) {
        auto *negative = new FeedChip(QStringLiteral("Neg: "), chipLook(ColorRole::danger, ColorRole::danger, 0.10),
                                      bubble);
        negative->setObjectName(QStringLiteral("feedNegativeChip"));
        negative->setGlyph(QStringLiteral("block"));
        negative->setItalicTail(item.negativePrompt);
        negative->setMaximumTextWidth(kPromptMaxWidth - 80);
        negative->setToolTip(QStringLiteral("Click to copy negative prompt"));
        negative->setOnClick([this] { m_actions->_copyNegative(); });
        column->addWidget(negative, 0, Qt::AlignRight);
    }

    // The former chip goes away with the former bubble. Without the reset, a record that has no
    // photo would leave the pointer on it.
    m_attachmentPhoto = nullptr;
    if (item.inputImageBytes || item.referenceVideoBytes || item.referenceVideoName) {
        auto *attachments = new FeedFlowLayout(Qt::AlignRight, 8, 6);
        FeedChip::Look look = chipLook(ColorRole::text, ColorRole::feedMuted, 0.12);
        look.padX = 5;
        look.padY = 4;
        if (item.inputImageBytes) {
            m_attachmentPhoto = new FeedChip(QStringLiteral("📷 Character Photo"), look, bubble);
            m_attachmentPhoto->setObjectName(QStringLiteral("feedAttachmentChip"));
            m_attachmentPhoto->setTile(QStringLiteral("image"));
            attachments->addWidget(m_attachmentPhoto);
        }
        if (item.referenceVideoBytes || item.referenceVideoName) {
            const QString name = isSet(item.referenceVideoName) ? *item.referenceVideoName : QStringLiteral("Attached");
            auto *video = new FeedChip(QStringLiteral("🎬 Motion Video: ") + name, look, bubble);
            video->setObjectName(QStringLiteral("feedAttachmentChip"));
            video->setTile(QStringLiteral("videocam"));
            video->setMaximumTextWidth(300);
            attachments->addWidget(video);
        }
        column->addLayout(attachments);
    }

    m_promptBubble = bubble;
    m_column->insertWidget(index, bubble, 0, Qt::AlignRight);
    requestAttachmentThumbnail();
}

bool GenerationBubble::fillPromptBubble(const GenerationItem &builtFor)
{
    const GenerationItem &item = *m_item;
    const auto plain = [](const GenerationItem &record) {
        return record.negativePrompt.isEmpty() && !record.inputImageBytes && !record.referenceVideoBytes
               && !record.referenceVideoName;
    };
    // Nothing is changed before this test, so after a false the caller can simply build anew. Both
    // records must be without the optional parts: one built with them would leave chips behind,
    // and one that has them now would lack chips. The mock state must match because the source
    // chip's colours depend on it.
    if (!m_promptBubble || !plain(builtFor) || !plain(item) || builtFor.isMock != item.isMock)
        return false;
    m_metaChip->setText(metaLine(item));
    if (!item.isMock)
        m_sourceChip->setText(item.modelName);
    m_promptText->setText(item.prompt);
    // The label's constructor set this from the first prompt, and setText() does not renew an
    // accessible name given explicitly.
    m_promptText->setAccessibleName(item.prompt);
    // Not shown yet, its parts told no layout of their new sizes: the layouts from the
    // prompt bubble up work them out again (the prompt's lines at the bubble's width).
    invalidateLayoutsIn(m_promptBubble);
    m_promptBubble->updateGeometry();
    m_column->invalidate();
    return true;
}

void GenerationBubble::_buildOutputDisplay()
{
    // Stays -1 on the first build, when the area is appended. Later it holds the old area's place,
    // above the stretch at the end.
    int index = -1;
    QWidget *old = m_outputArea;
    if (m_outputArea) {
        index = m_column->indexOf(m_outputArea);
        // Later: a button of the old area may be running its own click right now.
        m_outputArea->hide();
        m_outputArea->deleteLater();
    }
    // These point into the area that is going away. They are cleared before the building starts
    // because refreshLiveState(), buildOverlay() and rebuildActionRow() take a non-null pointer as
    // a sign that the part exists.
    m_card = nullptr;
    m_frame = nullptr;
    m_waveform = nullptr;
    m_retry = nullptr;
    m_speechPlay = m_playVoice = nullptr;
    m_overlaySave = m_overlayPublish = m_speechSave = m_speechPublish = nullptr;
    m_actionRow = m_actionRowHost = nullptr;
    // A decode still running for the old frame must not deliver into the new one. This also frees
    // the way for the request at the end.
    cancelPicture();

    m_output = outputKindOf(*m_item);
    // Reached when a running generation ends. The part made ahead is either taken or dropped here;
    // it is not kept for a later change.
    if (m_output != Output::generating && m_readyArea) {
        if (QWidget *ready = takeReadyPicture()) {
            // The card's area has no button that could be running a click: it goes now,
            // so that the place it leaves is painted with the picture part, not after it.
            delete old;
            // The ready area takes the old one's place complete with frame, action row and tags,
            // so the building below is skipped and just the live looks and the picture remain to
            // be done.
            m_outputArea = ready;
            m_column->insertWidget(index < 0 ? m_column->count() : index, ready);
            ready->show();
            refreshLiveState();
            requestPicture();
            return;
        }
        dropReadyPicture();
    }
    QWidget *area = newOutputArea(this, &m_outputColumn);

    switch (m_output) {
    case Output::generating:
        m_card = new GeneratingCard(m_item, TaverinTheme::isDark(this), area);
        m_outputColumn->addWidget(m_card, 0, Qt::AlignHCenter);
        break;
    case Output::failed:
        m_outputColumn->addWidget(buildFailedBox(area), 0, Qt::AlignHCenter);
        break;
    case Output::placeholder: {
        // Nothing to show: only the broken-picture placeholder, without buttons or tags.
        m_frame = new MediaFrame(MediaFrame::Layer::picture, false, m_item->aspectRatio, area);
        // Set at once, which also makes requestPicture() leave this frame alone.
        m_frame->setBroken();
        m_frame->setCursor(Qt::ArrowCursor);
        // An image without a picture, named by its prompt; nothing opens.
        m_frame->setAccessibleName(pictureName(*m_item));
        m_frame->setAccessibleDescription(QStringLiteral("No picture"));
        AccessibleRole::set(m_frame, QAccessible::Graphic);
        m_outputColumn->addWidget(m_frame, 0, Qt::AlignHCenter);
        break;
    }
    case Output::speech:
    case Output::picture:
    case Output::video: {
        QWidget *media = m_output == Output::speech ? _buildAudioPlayerCard(area) : buildMediaFrame(area);
        m_outputColumn->addWidget(media, 0, Qt::AlignHCenter);
        m_actionRowHost = buildActionRowHost(area, &m_actionRow);
        m_outputColumn->addWidget(m_actionRowHost, 0, Qt::AlignHCenter);
        m_outputColumn->addSpacing(6);
        m_outputColumn->addWidget(buildTagRow(area));
        break;
    }
    }

    m_outputArea = area;
    if (index < 0)
        m_column->addWidget(area);
    else
        m_column->insertWidget(index, area);
    // The new save and publish buttons on the speech card were made without icon or text and get
    // them here. The picture is asked for after that; while the bubble is hidden the request does
    // nothing, and showEvent() repeats it.
    refreshLiveState();
    requestPicture();
}

QWidget *GenerationBubble::buildFailedBox(QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("feedFailedBox"));
    box->setAttribute(Qt::WA_StyledBackground);
    box->setMaximumWidth(480);
    auto *column = new QVBoxLayout(box);
    // The 18 px on the left and right are the 36 subtracted from 480 below, which leaves at most
    // 444 px for the message.
    column->setContentsMargins(18, 14, 18, 10);
    column->setSpacing(8);
    auto *message = new WrappedText(m_item->errorMessage.value_or(QStringLiteral("Generation failed")), box);
    message->setObjectName(QStringLiteral("feedFailedText"));
    message->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // As wide as the text wants, up to the box's 480, and as high as all its lines.
    message->fitTo(std::min(480 - 36, message->fontMetrics().horizontalAdvance(message->text()) + 2));
    column->addWidget(message);
    m_retry = new QPushButton(MaterialIcons::icon(QStringLiteral("refresh"), 16, ColorRole::danger),
                              QStringLiteral("Retry"), box);
    m_retry->setObjectName(QStringLiteral("feedRetryButton"));
    m_retry->setProperty("role", "text-button");
    m_retry->setProperty("tone", "danger");
    m_retry->setAccessibleName(QStringLiteral("Retry"));
    m_retry->setCursor(Qt::PointingHandCursor);
    // Created even without a callback, but hidden, so that setOnRetry() can show it later without
    // a rebuild.
    m_retry->setVisible(bool(m_onRetry));
    connect(m_retry, &QPushButton::clicked, this, [this] {
        // After the click has returned: the retry rebuilds this box.
        QTimer::singleShot(0, this, [this] {
            if (m_onRetry) {
                // A copy is run, because the retry may lead to setOnRetry(), which replaces the
                // member while the function is still executing.
                const auto retry = m_onRetry;
                retry();
            }
        });
    });
    column->addWidget(m_retry, 0, Qt::AlignHCenter);
    return box;
}

QWidget *GenerationBubble::buildMediaFrame(QWidget *parent)
{
    // Assigned before the overlay is built, since buildOverlay() works on m_frame. The overlay is
    // needed right away if the pointer is already over the bubble: setHovering() ignores a
    // repeated value and would not build it.
    m_frame = makeMediaFrame(parent, m_output == Output::video, hasPictureSource(*m_item));
    m_frame->setAccessibleName(pictureName(*m_item));
    if (m_isHovering)
        buildOverlay();
    return m_frame;
}

MediaFrame *GenerationBubble::makeMediaFrame(QWidget *parent, bool video, bool hasSource)
{
    auto *frame = new MediaFrame(video ? MediaFrame::Layer::video : MediaFrame::Layer::picture, hasSource,
                                 m_item->aspectRatio, parent);
    // A picture named by its prompt; what a press does is its description and its action.
    frame->setAccessibleDescription(video ? QStringLiteral("Play Video") : QStringLiteral("Full Preview"));
    // The accessible press emits the same signal as a click, so both run through the connection
    // made below.
    AccessibleRole::set(frame, QAccessible::Graphic, [frame] { emit frame->tapped(); });
    connect(frame, &MediaFrame::hoverChanged, this, &GenerationBubble::setHovering);
    if (video) {
        // Captured by value when the frame is made. A changed source changes the shape as well,
        // and the rebuild then makes a new connection.
        const std::optional<QString> source = videoSource(*m_item);
        connect(frame, &MediaFrame::tapped, this, [this, source] {
            startDetached(m_actions->_playVideo(source.value_or(QString())), "GenerationBubble", "Playing the video");
        });
    } else {
        connect(frame, &MediaFrame::tapped, this, &GenerationBubble::_openLightbox);
    }
    return frame;
}

QWidget *GenerationBubble::buildActionRowHost(QWidget *area, QWidget **row)
{
    // The extra widget gives the row a fixed place in the column: rebuildActionRow() exchanges the
    // row inside it and need not know where it stands.
    auto *host = new QWidget(area);
    host->setObjectName(QStringLiteral("feedActionRowHost"));
    auto *hostLayout = new QVBoxLayout(host);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    *row = m_actions->_buildActionRow(host);
    hostLayout->addWidget(*row);
    return host;
}

// ---- The picture part made ahead -----------------------------------------------------

IdleWork::Piece GenerationBubble::readyingPicture()
{
    // The piece may be run after the bubble is gone, hence the weak pointer. The inner piece sits
    // behind a shared pointer because it has to survive from one call to the next, and copies of
    // the returned function must go on with the same one.
    QPointer<GenerationBubble> self(this);
    auto readying = std::make_shared<IdleWork::Piece>();
    return [self, readying](const QDeadlineTimer &deadline) {
        // True means finished. If the generation ended first, _buildOutputDisplay() has already
        // taken or dropped the ready part, and a new one would have no use.
        if (!self || self->m_output != Output::generating)
            return true;
        if (!self->m_readyArea) {
            // Made in a turn of its own, then styled, laid out and drawn a piece a turn.
            self->buildReadyPicture();
            *readying = IdleWork::readyingHidden(self->m_readyArea);
            return false;
        }
        // The later turns pass the deadline on to the inner piece, and its answer decides whether
        // another turn follows.
        return !*readying || (*readying)(deadline);
    };
}

void GenerationBubble::buildReadyPicture()
{
    // What _buildOutputDisplay() makes for a picture, with a tag for each one a picture
    // can have (hidden until it has a text).
    QVBoxLayout *column = nullptr;
    QWidget *area = newOutputArea(this, &column);
    area->hide();
    // Made with the running record's values. The aspect ratio and the name are set again in
    // takeReadyPicture(), when the finished record is known.
    m_readyFrame = makeMediaFrame(area, false, true);
    column->addWidget(m_readyFrame, 0, Qt::AlignHCenter);
    m_readyRowHost = buildActionRowHost(area, &m_readyRow);
    column->addWidget(m_readyRowHost, 0, Qt::AlignHCenter);
    column->addSpacing(6);
    FeedFlowLayout *flow = nullptr;
    m_readyTagRow = newTagRow(area, &flow);
    for (int i = 0; i < kPictureTags; ++i) {
        QWidget *tag = _metaTag(QStringLiteral("tag"), QStringLiteral("0ms"), m_readyTagRow);
        tag->hide();
        flow->addWidget(tag);
    }
    column->addWidget(m_readyTagRow);
    const int width = outputWidth();
    // Tags can wrap, so the height depends on the width and is asked for at the width the output
    // will get. The plain hint serves a column without such parts.
    const int height = column->hasHeightForWidth() ? column->totalHeightForWidth(width) : area->sizeHint().height();
    area->resize(width, std::max(1, height));
    // Set last: a non-null m_readyArea tells readyingPicture() and _buildOutputDisplay() that the
    // frame, the rows and the tags are there too.
    m_readyArea = area;
}

int GenerationBubble::outputWidth() const
{
    // A bubble 600 px wide with side margins of 16 gives 568. The lower limit of 1 covers a bubble
    // that has not been given a size yet.
    const QMargins margins = m_column->contentsMargins();
    return std::max(1, width() - margins.left() - margins.right());
}

QWidget *GenerationBubble::takeReadyPicture()
{
    const GenerationItem &item = *m_item;
    const QStringList tags = tagTexts(item);
    const QList<FeedChip *> chips = m_readyTagRow->findChildren<FeedChip *>(Qt::FindDirectChildrenOnly);
    // Checked before anything is moved, so that a null result leaves the ready part whole for
    // dropReadyPicture(). More tags than prepared chips cannot be shown and count as a refusal.
    if (m_output != Output::picture || isVideoDisplay(item) || !hasPictureSource(item) || tags.size() > chips.size())
        return nullptr;
    // From here on the pointers change owner: the m_ready members are emptied while their widgets
    // become the shown part. Otherwise a later dropReadyPicture() would delete widgets in use.
    m_frame = std::exchange(m_readyFrame, nullptr);
    m_frame->setAspectRatio(item.aspectRatio);
    m_frame->setAccessibleName(pictureName(item));
    m_actionRowHost = std::exchange(m_readyRowHost, nullptr);
    m_actionRow = std::exchange(m_readyRow, nullptr);
    // The row was built with the actions of that time, and replaceActions() may have exchanged
    // them since; it rebuilds the shown row but not the one made ahead.
    static_cast<BubbleActionRow *>(m_actionRow)->setActions(m_actions);
    for (int i = 0; i < chips.size(); ++i) {
        // With two tags the first two chips get a text and a glyph, and the third stays hidden.
        if (i < tags.size()) {
            chips[i]->setText(tags[i]);
            chips[i]->setGlyph(tagGlyph(tags[i]));
        }
        chips[i]->setVisible(i < tags.size());
    }
    m_readyTagRow = nullptr;
    QWidget *area = std::exchange(m_readyArea, nullptr);
    m_outputColumn = static_cast<QVBoxLayout *>(area->layout());
    // Hidden, its parts told no layout of their new sizes: worked out again, and laid out
    // at the height they take now, so that the bubble's layout that places the part moves
    // nothing inside it (a picture that arrives early is painted once, in its place).
    for (QWidget *part : area->findChildren<QWidget *>())
        part->updateGeometry();
    invalidateLayoutsIn(area); // its own column too
    const int width = outputWidth();
    // The order counts: the size hints are renewed above, then the area gets its final height,
    // then its column places the parts, and the inner layouts follow. Activating them earlier
    // would arrange the parts for the old size.
    area->resize(width, m_outputColumn->totalHeightForWidth(width));
    m_outputColumn->activate();
    for (QLayout *layout : area->findChildren<QLayout *>())
        layout->activate();
    if (m_isHovering)
        buildOverlay();
    return area;
}

void GenerationBubble::dropReadyPicture()
{
    if (m_readyArea)
        m_readyArea->deleteLater();
    // The frame, the rows and the tags are children of the area and go with it, so their pointers
    // are just cleared.
    m_readyArea = m_readyRowHost = m_readyRow = m_readyTagRow = nullptr;
    m_readyFrame = nullptr;
}

void GenerationBubble::buildOverlay()
{
    // Built on the first hover: most bubbles are scrolled past without one.
    if (!m_frame || m_overlaySave || m_output == Output::placeholder)
        return;
    const bool video = m_output == Output::video;
    const std::optional<QString> source = videoSource(*m_item);
    QWidget *pill = m_frame->overlay();
    QHBoxLayout *row = m_frame->overlayRow();
    if (video) {
        row->addWidget(new FeedIconButton(
            QStringLiteral("play_arrow"), QStringLiteral("Play Video"),
            [this, source] {
                startDetached(m_actions->_playVideo(source.value_or(QString())), "GenerationBubble",
                              "Playing the video");
            },
            pill));
        row->addWidget(new FeedIconButton(
            QStringLiteral("content_copy"), QStringLiteral("Copy Prompt"), [this] { m_actions->_copyPrompt(); }, pill));
        row->addWidget(new FeedIconButton(
            QStringLiteral("download"), QStringLiteral("Save Video"),
            [this] { startDetached(m_actions->_saveVideo(), "GenerationBubble", "Saving the video"); }, pill));
    } else {
        row->addWidget(new FeedIconButton(
            QStringLiteral("fullscreen"), QStringLiteral("Full Preview"), [this] { _openLightbox(); }, pill));
        row->addWidget(new FeedIconButton(
            QStringLiteral("content_copy"), QStringLiteral("Copy Prompt"), [this] { m_actions->_copyPrompt(); }, pill));
        row->addWidget(new FeedIconButton(
            QStringLiteral("download"), QStringLiteral("Download"),
            [this] { startDetached(m_actions->_downloadImage(), "GenerationBubble", "Saving the picture"); }, pill));
    }
    // Made without icon or text, which depend on the record's cloud state; refreshLiveState()
    // below fills them in. A non-null m_overlaySave also marks the overlay as built, which the
    // guard at the top relies on.
    m_overlaySave = new FeedIconButton(
        QString(), QString(),
        [this] { startDetached(m_actions->_handleSaveToCloud(false), "GenerationBubble", "Saving to the cloud"); },
        pill);
    m_overlayPublish = new FeedIconButton(
        QString(), QString(),
        [this] {
            startDetached(m_actions->_handlePublishToGallery(), "GenerationBubble", "Publishing to the gallery");
        },
        pill);
    row->addWidget(m_overlaySave);
    row->addWidget(m_overlayPublish);
    refreshLiveState();
    // The hover signal that led here came before the overlay had its buttons, so its shown state
    // is applied now.
    m_frame->setOverlayShown(m_isHovering);
}

QWidget *GenerationBubble::_buildAudioPlayerCard(QWidget *parent)
{
    const GenerationItem &item = *m_item;
    const std::optional<QString> source = audioSource(item);
    auto *card = new QWidget(parent);
    card->setObjectName(QStringLiteral("feedSpeechCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setMaximumWidth(440);
    card->setMinimumWidth(360);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(18, 16, 18, 16);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    const bool breeze = item.modelName.contains(QLatin1String("Breeze"));
    FeedChip::Look badgeLook = chipLook(ColorRole::feedAccent, ColorRole::feedAccent, 0.12);
    badgeLook.bold = true;
    auto *badge = new FeedChip(breeze ? QStringLiteral("BREEZE TTS 2") : QStringLiteral("CHATTERBOX TTS"), badgeLook,
                               card);
    badge->setObjectName(QStringLiteral("feedSpeechBadge"));
    badge->setGlyph(breeze ? QStringLiteral("graphic_eq") : QStringLiteral("record_voice_over"));
    header->addWidget(badge);
    header->addStretch(1);
    if (isSet(item.language)) {
        auto *language = new FeedChip(item.language->toUpper(),
                                      chipLook(ColorRole::feedMuted, ColorRole::feedMuted, 0.12), card);
        language->setObjectName(QStringLiteral("feedSpeechLanguage"));
        header->addWidget(language);
    }
    column->addLayout(header);
    column->addSpacing(12);

    QLabel *spoken = plainLabel(QStringLiteral("\"") + item.prompt + QStringLiteral("\""));
    spoken->setObjectName(QStringLiteral("feedSpeechPrompt"));
    column->addWidget(spoken);
    column->addSpacing(16);

    auto *player = new QHBoxLayout;
    player->setSpacing(14);
    m_speechPlay = new FeedIconButton(
        QStringLiteral("play_arrow"), QStringLiteral("Play Voice"),
        [this, source] {
            startDetached(m_actions->_togglePlayAudio(source), "GenerationBubble", "Playing the speech");
        },
        card);
    m_speechPlay->setObjectName(QStringLiteral("feedSpeechPlay"));
    // This button goes without a tooltip. For that reason refreshLiveState() sets its icon and
    // accessible name directly, not through the helper that would write a tooltip.
    m_speechPlay->setToolTip(QString());
    m_speechPlay->setFixedSize(48, 48);
    m_speechPlay->setIconSize(QSize(24, 24));
    player->addWidget(m_speechPlay);
    // Starts in the current state: the card can be rebuilt while its speech is playing.
    m_waveform = new SpeechWaveform(m_actions->isPlayingAudio(), card);
    player->addWidget(m_waveform, 1);
    column->addLayout(player);

    if (item.referenceAudioName) {
        column->addSpacing(10);
        auto *cloned = new QHBoxLayout;
        cloned->setSpacing(6);
        QLabel *mic = MaterialIcons::label(QStringLiteral("mic"), 14, card);
        mic->setObjectName(QStringLiteral("feedClonedIcon"));
        cloned->addWidget(mic);
        QLabel *text = plainLabel(QStringLiteral("Cloned from: ") + *item.referenceAudioName);
        text->setObjectName(QStringLiteral("feedClonedFrom"));
        cloned->addWidget(text, 1);
        column->addLayout(cloned);
    }
    column->addSpacing(14);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    buttons->addStretch(1);
    m_playVoice = new FeedIconButton(
        QStringLiteral("play_arrow"), QStringLiteral("Play Voice"),
        [this, source] {
            startDetached(m_actions->_togglePlayAudio(source), "GenerationBubble", "Playing the speech");
        },
        card);
    buttons->addWidget(m_playVoice);
    buttons->addWidget(new FeedIconButton(
        QStringLiteral("content_copy"), QStringLiteral("Copy Spoken Text"), [this] { m_actions->_copyPrompt(); },
        card));
    buttons->addWidget(new FeedIconButton(
        QStringLiteral("download"), QStringLiteral("Save Voice WAV"),
        [this] { startDetached(m_actions->_saveAudio(), "GenerationBubble", "Saving the speech"); }, card));
    buttons->addWidget(new FeedIconButton(
        QStringLiteral("open_in_new"), QStringLiteral("Open with System Player"),
        [this, source] { m_actions->openWithSystemPlayer(source); }, card));
    // As in the overlay, icon and text are left empty for refreshLiveState(), which
    // _buildOutputDisplay() calls once the card is in place.
    m_speechSave = new FeedIconButton(
        QString(), QString(),
        [this] { startDetached(m_actions->_handleSaveToCloud(false), "GenerationBubble", "Saving to the cloud"); },
        card);
    m_speechPublish = new FeedIconButton(
        QString(), QString(),
        [this] {
            startDetached(m_actions->_handlePublishToGallery(), "GenerationBubble", "Publishing to the gallery");
        },
        card);
    buttons->addWidget(m_speechSave);
    buttons->addWidget(m_speechPublish);
    column->addLayout(buttons);
    return card;
}

QWidget *GenerationBubble::_metaTag(const QString &icon, const QString &text, QWidget *parent) const
{
    auto *tag = new FeedChip(text, FeedChip::Look{}, parent);
    tag->setObjectName(QStringLiteral("feedMetaTag"));
    tag->setGlyph(icon);
    return tag;
}

QWidget *GenerationBubble::buildTagRow(QWidget *parent) const
{
    FeedFlowLayout *flow = nullptr;
    QWidget *row = newTagRow(parent, &flow);
    for (const QString &text : tagTexts(*m_item))
        flow->addWidget(_metaTag(tagGlyph(text), text, row));
    return row;
}

void GenerationBubble::rebuildActionRow()
{
    // A running, failed or empty output has no action row, and so nothing to exchange.
    if (!m_actionRowHost)
        return;
    if (m_actionRow) {
        m_actionRow->hide();
        m_actionRow->deleteLater();
    }
    m_actionRow = m_actions->_buildActionRow(m_actionRowHost);
    m_actionRowHost->layout()->addWidget(m_actionRow);
}

// ---- Changes -------------------------------------------------------------------------

void GenerationBubble::setItem(std::shared_ptr<GenerationItem> item)
{
    if (!item)
        return;
    // Compared before the member is overwritten. The same object can come again with changed
    // fields, so the shapes are compared in either case.
    const bool newObject = item != m_item;
    m_item = std::move(item);
    Shape next = shapeOf(*m_item);
    const bool promptChanged = next.prompt != m_shape->prompt;
    const bool outputChanged = next.output != m_shape->output || next.picture != m_shape->picture
                               || next.pictureFile != m_shape->pictureFile;
    *m_shape = std::move(next);
    // Done before the rebuilding, so that new parts are built with the new record's actions.
    if (newObject)
        replaceActions();
    if (promptChanged)
        buildPromptBubble();
    if (outputChanged)
        _buildOutputDisplay();
    else
        refreshLiveState();
    // Sent after both parts are rebuilt, so that a listener that measures the bubble sees its new
    // contents. A change of live state alone does not send it.
    if (promptChanged || outputChanged)
        emit contentChanged();
    // A cloud generation that completed while shown is saved as one built completed is.
    if (!m_silentSavePending)
        scheduleSilentSave();
}

void GenerationBubble::takeOver(std::shared_ptr<GenerationItem> item)
{
    if (!item)
        return;
    // The former record is kept for fillPromptBubble(), which has to know what the present widgets
    // were built for. Unlike setItem(), this also changes the key and sends no contentChanged() of
    // its own.
    const std::shared_ptr<GenerationItem> builtFor = std::exchange(m_item, std::move(item));
    m_key = m_item->id;
    Shape next = shapeOf(*m_item);
    const bool promptChanged = next.prompt != m_shape->prompt;
    // While both the bubble and the new record are generating, the card stays and just changes its
    // record; this saves building and styling it again.
    const bool keepsCard = m_card && outputKindOf(*m_item) == Output::generating;
    *m_shape = std::move(next);
    replaceActions();
    if (promptChanged && !fillPromptBubble(*builtFor)) {
        buildPromptBubble();
        // Measured before it shows: styled first, as the rest of the bubble is.
        if (testAttribute(Qt::WA_WState_Polished))
            m_promptBubble->ensurePolished();
    }
    if (keepsCard)
        m_card->setItem(m_item);
    else
        _buildOutputDisplay();
    // Needed for the kept card, where no rebuild has refreshed the looks. After a rebuild it finds
    // them unchanged.
    refreshLiveState();
    scheduleSilentSave();
}

void GenerationBubble::replaceActions()
{
    // Makes repeated calls harmless, which matters because refreshLiveState() may queue several
    // before the first one runs.
    if (m_actions->item() == m_item)
        return;
    // A running save or speech player stays with the actions that started it; the new
    // record takes over once they are idle.
    if (m_actions->isPlayingAudio() || m_actions->isSavingToCloud())
        return;
    BubbleActions *old = m_actions;
    m_actions = new BubbleActions(m_item, m_controller, this);
    connect(m_actions, &BubbleActions::changed, this, &GenerationBubble::refreshLiveState);
    // The row moves to the new actions before the old ones are released, and its predecessor is
    // queued for deletion ahead of them. The disconnect keeps a late signal of the old object from
    // refreshing the bubble.
    rebuildActionRow();
    old->disconnect(this);
    old->deleteLater();
}

void GenerationBubble::setOnRetry(std::function<void()> onRetry)
{
    m_onRetry = std::move(onRetry);
    if (m_retry)
        m_retry->setVisible(bool(m_onRetry));
}

void GenerationBubble::refreshLiveState()
{
    if (m_actions->item() != m_item && !m_actions->isPlayingAudio() && !m_actions->isSavingToCloud()) {
        // This can run inside the changed() signal of the very object that is to be replaced, so
        // the exchange waits for the next turn of the loop. It catches up on a replacement that
        // was put off while a save or the player was active.
        QTimer::singleShot(0, this, [this] { replaceActions(); });
    }
    const GenerationItem &item = *m_item;
    const auto apply = [](FeedIconButton *button, const ButtonLook &look) {
        // Leaves out buttons the current output does not have and looks that are already set. The
        // icon's name is kept as a property because a QIcon cannot be compared with another.
        if (!button || (button->toolTip() == look.tooltip && button->property("glyph").toString() == look.icon))
            return;
        button->setIcon(MaterialIcons::icon(look.icon, 18, ColorRole::onAccent));
        button->setProperty("glyph", look.icon);
        button->setToolTip(look.tooltip);
        button->setAccessibleName(look.tooltip);
    };
    apply(m_overlaySave, cloudSaveLook(item, false));
    apply(m_overlayPublish, publishLook(item, true));
    apply(m_speechSave, cloudSaveLook(item, true));
    apply(m_speechPublish, publishLook(item, false));
    const bool playing = m_actions->isPlayingAudio();
    if (m_speechPlay) {
        const QString icon = playing ? QStringLiteral("pause") : QStringLiteral("play_arrow");
        m_speechPlay->setIcon(MaterialIcons::icon(icon, 24, ColorRole::onAccent));
        m_speechPlay->setProperty("glyph", icon);
        m_speechPlay->setAccessibleName(playing ? QStringLiteral("Stop Audio") : QStringLiteral("Play Voice"));
    }
    if (m_playVoice)
        apply(m_playVoice, playing ? ButtonLook{QStringLiteral("pause"), QStringLiteral("Stop Audio")}
                                   : ButtonLook{QStringLiteral("play_arrow"), QStringLiteral("Play Voice")});
    if (m_waveform)
        m_waveform->setPlaying(playing);
}

void GenerationBubble::setHovering(bool hovering)
{
    // The frame may report the same state again. The value is remembered even without a frame, so
    // that one built later can show its overlay at once.
    if (m_isHovering == hovering)
        return;
    m_isHovering = hovering;
    if (m_frame && m_output != Output::placeholder) {
        if (hovering)
            buildOverlay();
        // buildOverlay() returns early once the overlay exists, so a second hover depends on this
        // call.
        m_frame->setOverlayShown(hovering);
    }
}

// ---- Pictures ------------------------------------------------------------------------

void GenerationBubble::setPicturesWanted(bool wanted)
{
    if (m_picturesWanted == wanted)
        return;
    // Set before the request, which checks it.
    m_picturesWanted = wanted;
    if (wanted) {
        requestPicture();
        return;
    }
    // Cancelled first, so that a decode under way cannot put a picture back into the emptied
    // frame. Clearing the request mark also lets a later true ask again.
    cancelPicture();
    if (m_frame)
        m_frame->dropPicture();
}

void GenerationBubble::cancelPicture()
{
    // The number marks a request's results as outdated. A decode started under 4 finds 5 after a
    // cancel, and its image is neither shown nor cached, even if the worker had already finished
    // it.
    ++m_pictureGeneration;
    m_pictureRequested = false;
    // A file read still waiting for a worker is not started at all.
    if (m_pictureCancel)
        m_pictureCancel->store(true);
    // Dropped after it is set: the worker holds its own reference to the flag, and the next
    // request makes a new one, since a set flag would stop that one too.
    m_pictureCancel.reset();
}

bool GenerationBubble::hasDecodedPicture() const
{
    return m_frame && m_frame->hasPicture();
}

void GenerationBubble::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Requests made while the bubble was hidden were refused by the isVisible() test, so they are
    // made up for here.
    requestPicture();
}

void GenerationBubble::requestPicture()
{
    // These tests let the method be called from several places without a second decode. A broken
    // frame is not tried again until the output is rebuilt.
    if (!m_frame || m_output == Output::placeholder || !m_picturesWanted || m_pictureRequested || !isVisible()
        || m_frame->hasPicture() || m_frame->isBroken() || !hasPictureSource(*m_item))
        return;
    m_pictureRequested = true;
    const quint64 generation = m_pictureGeneration;
    const qreal dpr = devicePixelRatioF();
    // In device pixels: 400 × 300 at a ratio of 1.5 is decoded at 600 × 450.
    const QSize box = (QSizeF(m_frame->contentSize()) * dpr).toSize();
    const QByteArray bytes = m_item->imageBytes.value_or(QByteArray());
    const auto shown = [this, generation, dpr](const QImage &image) {
        // Checks that the answer still belongs to the present request. The null pixmap returned
        // for late and failed images also tells the file branch below not to cache them.
        if (generation != m_pictureGeneration || !m_frame)
            return QPixmap();
        if (image.isNull()) {
            m_frame->setBroken();
            emit contentChanged();
            return QPixmap();
        }
        QPixmap picture = QPixmap::fromImage(image);
        // Without this the 600 × 450 pixels of the example would be drawn as 600 × 450 units
        // instead of 400 × 300.
        picture.setDevicePixelRatio(dpr);
        m_frame->setPicture(picture);
        return picture;
    };
    // Bytes in memory come first, then the library file, then the address. The file branch has a
    // cache and can be cancelled before it starts; the others decode each time.
    if (bytes.isEmpty() && m_item->imageFile) {
        // A library file: from the feed's cache, else read and decoded on a worker.
        const StoredMediaFile file = *m_item->imageFile;
        const QString key = FeedPictureCache::keyFor(file, box);
        const QPixmap cached = FeedPictureCache::instance().find(key);
        if (!cached.isNull()) {
            m_frame->setPicture(cached);
            return;
        }
        // A new flag for each read, shared with the worker. cancelPicture() and the destructor set
        // it so that a queued read is skipped.
        m_pictureCancel = std::make_shared<std::atomic_bool>(false);
        startDetached(decodeFileFor(QPointer<QObject>(this), file, box, MediaFrame::radius * dpr, m_pictureCancel,
                                    [shown, key](const QImage &image) {
                                        const QPixmap picture = shown(image);
                                        // Cached only after it was accepted for the frame. The key
                                        // was made before the read, from the size and time the
                                        // record held then.
                                        if (!picture.isNull())
                                            FeedPictureCache::instance().insert(key, picture);
                                    }),
                      "GenerationBubble", "Decoding the picture");
        return;
    }
    const QUrl url = bytes.isEmpty() ? QUrl(m_item->imageUrl.value_or(QString())) : QUrl();
    QPointer<QObject> self(this);
    startDetached(decodeFor(self, bytes, url, box, FeedPictures::Fit::contain, MediaFrame::radius * dpr,
                            [shown](const QImage &image) { shown(image); }),
                  "GenerationBubble", "Decoding the picture");
}

void GenerationBubble::requestAttachmentThumbnail()
{
    if (!m_attachmentPhoto || !m_item->inputImageBytes)
        return;
    const qreal dpr = devicePixelRatioF();
    QPointer<FeedChip> chip(m_attachmentPhoto);
    // The chip is the owner here, not the bubble: a prompt part rebuilt during the decode deletes
    // its chip, and the result is then dropped.
    QPointer<QObject> self(m_attachmentPhoto);
    // The tile is 34 × 34, so a ratio of 2 asks for a box of 68 × 68. Cover makes the photo fill
    // the tile, and the radius of 0 leaves its corners uncut.
    startDetached(decodeFor(self, *m_item->inputImageBytes, QUrl(), (QSizeF(34, 34) * dpr).toSize(),
                            FeedPictures::Fit::cover, 0,
                            [chip, dpr](const QImage &image) {
                                // On a failure the chip keeps the image glyph it was given when it
                                // was built.
                                if (!chip || image.isNull())
                                    return;
                                QPixmap picture = QPixmap::fromImage(image);
                                picture.setDevicePixelRatio(dpr);
                                chip->setTilePicture(picture);
                            }),
                  "GenerationBubble", "Decoding the attachment");
}

// ---- Full view and the silent save ---------------------------------------------------

void GenerationBubble::_openLightbox()
{
    PictureLightbox *view = nullptr;
    // The file is used just when the record has no bytes at all; present but empty bytes open
    // nothing. Neither does a record that has only an address.
    if (m_item->imageBytes && !m_item->imageBytes->isEmpty())
        view = new PictureLightbox(*m_item->imageBytes, window());
    else if (!m_item->imageBytes && m_item->imageFile)
        view = new PictureLightbox(*m_item->imageFile, window()); // read from the file once open
    else
        return;
    m_lightbox = view;
    view->open();
}

bool GenerationBubble::isBusy() const
{
    // True while the pointer is over the frame, a silent save waits for its turn, a speech plays,
    // a cloud save runs, or the full view is open.
    return m_isHovering || m_silentSavePending || m_actions->isPlayingAudio() || m_actions->isSavingToCloud()
           || m_lightbox;
}

void GenerationBubble::scheduleSilentSave()
{
    const GenerationItem &item = *m_item;
    // Applies to a completed cloud record that is not saved yet. The constructor, setItem() and
    // takeOver() all come here, so the test stands in one place.
    if (!item.isCloud || item.savedToCloud || item.status != GenerationStatus::completed)
        return;
    // After the first frame, and only while this bubble still exists.
    m_silentSavePending = true;
    // With `this` as context the timer is dropped together with the bubble. The key and the
    // actions are read when it fires, so after a takeOver() in between they are the new record's.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the save starts, so that setItem() can schedule again; during the save
        // isBusy() goes by the actions' own state.
        m_silentSavePending = false;
        if (m_controller && m_controller->takeAutoSave(m_key))
            startDetached(m_actions->_handleSaveToCloud(true), "GenerationBubble", "Saving to the cloud");
    });
}
