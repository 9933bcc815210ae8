// The composer's attachment cards and try-on slots.
#include "widgets/composer/composer_attachment_area.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "services/net/start_detached.h"
#include "services/workspace/composer_state.h"
#include "widgets/common/material_icons.h"
#include "widgets/common/plain_label.h"
#include "widgets/composer/attachment_card.h"
#include "widgets/composer/composer_actions.h"
#include "widgets/composer/try_on_slot.h"

namespace {

// Shows what is attached to the composer, either as a notice and a column of cards or, in try-on
// mode, as two photo slots. The constructor builds the rows once; refresh then decides which of
// them show and fills them from ComposerState. User actions go the other way: a close button, the
// slider or a slot calls the state or starts a picker instead of changing the rows directly. The
// state's changed signal leads back to refresh, which closes the circle.
constexpr int kStrengthSteps = 14;

// The object name of a card's muted second line.
constexpr auto kSecondLine = "composerAttachmentLine";

// refresh runs at every change of the state and often repeats a text; the test leaves such labels
// untouched.
void setTextIfChanged(QLabel *label, const QString &text)
{
    if (label->text() != text)
        label->setText(text);
}

} // namespace

ComposerAttachmentArea::ComposerAttachmentArea(ComposerState *state, ComposerActions *actions, QWidget *parent)
    : QWidget(parent), m_state(state), m_actions(actions)
{
    setObjectName(QStringLiteral("composerAttachmentArea"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    // The builders create the widgets that the loop below adds to the column, so they have to run
    // first.
    _buildTemplateAttachmentNotice();
    _buildReferenceImagePreview();
    _buildGarmentImagePreview();
    _buildReferenceVideoPreview();
    _buildReferenceAudioPreview();
    _buildTryOnSlots();
    // The order in this list is the order on screen. The casts give the elements one common type,
    // which the braced list needs.
    for (QWidget *row :
         {static_cast<QWidget *>(m_notice), static_cast<QWidget *>(m_imageCard), static_cast<QWidget *>(m_garmentCard),
          static_cast<QWidget *>(m_videoCard), static_cast<QWidget *>(m_audioCard), static_cast<QWidget *>(m_tryOn)})
        column->addWidget(row);

    // The connection covers later changes only; the direct refresh at the end brings in what the
    // state already holds.
    if (m_state)
        connect(m_state, &ComposerState::changed, this, &ComposerAttachmentArea::refresh);
    refresh();
}

ComposerAttachmentArea::~ComposerAttachmentArea() = default;

// Maps the slider's 15 positions to strengths in steps of 0.05: step 0 gives 0.20, step 6 gives
// 0.50 and step 14 gives 0.90. Steps outside the range are clamped to its ends.
double ComposerAttachmentArea::strengthForStep(int step)
{
    // Whole hundredths, so that the badge reads the step's own percentage.
    return (20 + 5 * qBound(0, step, kStrengthSteps)) / 100.0;
}

int ComposerAttachmentArea::stepForStrength(double strength)
{
    // Rounds to the nearest step, because the division can land slightly beside a whole number.
    // 0.37 gives about 3.4 and so step 3, which stands for 0.35; 1.0 gives about 16 and is clamped
    // to 14.
    return qBound(0, int(std::lround((strength - 0.2) / 0.05)), kStrengthSteps);
}

QString ComposerAttachmentArea::strengthBadge(double strength)
{
    // The conversion to int cuts the fraction off and does not round: 0.299 reads 29%.
    return QStringLiteral("Strength: %1%").arg(int(strength * 100));
}

void ComposerAttachmentArea::_buildTemplateAttachmentNotice()
{
    m_notice = new QFrame(this);
    m_notice->setObjectName(QStringLiteral("composerTemplateNotice"));
    m_notice->setAttribute(Qt::WA_StyledBackground);
    auto *row = new QHBoxLayout(m_notice);
    row->setContentsMargins(10, 8, 6, 8);
    row->setSpacing(8);
    QLabel *icon = MaterialIcons::label(QStringLiteral("info"), 16, m_notice, QStringLiteral("warning"));
    row->addWidget(icon, 0, Qt::AlignTop);
    m_noticeText = plainLabel(QString());
    m_noticeText->setParent(m_notice);
    m_noticeText->setObjectName(QStringLiteral("composerTemplateNoticeText"));
    row->addWidget(m_noticeText, 1);
    auto *close = new QToolButton(m_notice);
    close->setObjectName(QStringLiteral("composerTemplateNoticeClose"));
    close->setProperty("role", "icon-button");
    close->setIcon(MaterialIcons::icon(QStringLiteral("close"), 14, ColorRole::muted));
    close->setIconSize(QSize(14, 14));
    close->setToolTip(QStringLiteral("Dismiss notice"));
    close->setAccessibleName(QStringLiteral("Dismiss notice"));
    close->setFocusPolicy(Qt::StrongFocus);
    // Only clears the notice in the state. The row itself is hidden by refresh, which shows it
    // just while the state holds a notice.
    connect(close, &QToolButton::clicked, this, [this] {
        if (m_state)
            m_state->setTemplateNotice(std::nullopt);
    });
    row->addWidget(close, 0, Qt::AlignTop);
}

void ComposerAttachmentArea::_buildReferenceImagePreview()
{
    m_imageCard = new AttachmentCard(QStringLiteral("info"), QStringLiteral("image"), ColorRole::info,
                                     QStringLiteral("Remove reference image"), this);
    m_imageCard->setObjectName(QStringLiteral("composerReferenceImageCard"));
    // Both captions and the slider share one widget, because the card takes a single widget as its
    // second line.
    auto *line = new QWidget(m_imageCard);
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(
        plainLabel(QStringLiteral("Keep Subject"), {.role = "muted", .objectName = kSecondLine, .parent = line}));
    m_strengthSlider = new QSlider(Qt::Horizontal, line);
    m_strengthSlider->setObjectName(QStringLiteral("composerStrengthSlider"));
    // The slider counts steps, not strength; strengthForStep and stepForStrength translate. Its
    // left end, beside "Keep Subject", is 20% and its right end, beside "New Scene", is 90%. A
    // page step of 2 moves it by 10 percentage points.
    m_strengthSlider->setRange(0, kStrengthSteps);
    m_strengthSlider->setSingleStep(1);
    m_strengthSlider->setPageStep(2);
    m_strengthSlider->setAccessibleName(QStringLiteral("Strength"));
    m_strengthSlider->setFocusPolicy(Qt::StrongFocus);
    row->addWidget(m_strengthSlider, 1);
    row->addWidget(
        plainLabel(QStringLiteral("New Scene"), {.role = "muted", .objectName = kSecondLine, .parent = line}));
    m_imageCard->setSecondLine(line);
    // Runs for moves by mouse and keyboard. refresh sets the slider with its signals blocked, so
    // its own updates do not come back through here.
    connect(m_strengthSlider, &QSlider::valueChanged, this, [this](int step) {
        if (m_state)
            m_state->setStrength(strengthForStep(step));
    });
    connect(m_imageCard->closeButton(), &QToolButton::clicked, this, [this] {
        if (m_state)
            m_state->removeReferenceImage(true);
    });
}

void ComposerAttachmentArea::_buildGarmentImagePreview()
{
    m_garmentCard = new AttachmentCard(QStringLiteral("warning"), QStringLiteral("checkroom"), ColorRole::warning,
                                       QStringLiteral("Remove garment"), this);
    m_garmentCard->setObjectName(QStringLiteral("composerGarmentCard"));
    // Starts empty; refresh writes the line from the kind of garment photo.
    m_garmentLine = plainLabel(QString(), {.role = "muted", .objectName = kSecondLine, .parent = m_garmentCard});
    m_garmentCard->setSecondLine(m_garmentLine);
    connect(m_garmentCard->closeButton(), &QToolButton::clicked, this, [this] {
        if (m_state)
            m_state->removeGarment();
    });
}

void ComposerAttachmentArea::_buildReferenceVideoPreview()
{
    m_videoCard = new AttachmentCard(QStringLiteral("accent"), QStringLiteral("movie"), ColorRole::accent,
                                     QStringLiteral("Remove template video"), this);
    m_videoCard->setObjectName(QStringLiteral("composerReferenceVideoCard"));
    // The thumbnail is a still picture, so the play mark is what tells this card from one with a
    // photo.
    m_videoCard->thumb()->setPlayMark(true);
    m_videoLine = plainLabel(QString(), {.role = "muted", .objectName = kSecondLine, .parent = m_videoCard});
    m_videoCard->setSecondLine(m_videoLine);
    connect(m_videoCard->closeButton(), &QToolButton::clicked, this, [this] {
        if (m_state)
            m_state->removeReferenceVideo();
    });
}

void ComposerAttachmentArea::_buildReferenceAudioPreview()
{
    m_audioCard = new AttachmentCard(QStringLiteral("success"), QStringLiteral("record_voice_over"), ColorRole::success,
                                     QStringLiteral("Remove voice clip"), this);
    m_audioCard->setObjectName(QStringLiteral("composerReferenceAudioCard"));
    QLabel *mic = MaterialIcons::label(QStringLiteral("mic"), 14, m_audioCard, QStringLiteral("success"));
    // Position 0 puts the microphone ahead of what the title row already holds.
    m_audioCard->titleRow()->insertWidget(0, mic);
    // The badge and the second line of this card are fixed here, so refresh touches only its
    // visibility and title.
    m_audioCard->badge()->setText(QStringLiteral("Zero-Shot Voice Cloning"));
    m_audioCard->setSecondLine(
        plainLabel(QStringLiteral("Chatterbox will clone this speaker's voice characteristics and tone."),
                   {.role = "muted", .objectName = kSecondLine, .parent = m_audioCard}));
    connect(m_audioCard->closeButton(), &QToolButton::clicked, this, [this] {
        if (m_state)
            m_state->removeReferenceAudio();
    });
}

void ComposerAttachmentArea::_buildTryOnSlots()
{
    m_tryOn = new QFrame(this);
    m_tryOn->setObjectName(QStringLiteral("composerTryOnSlots"));
    auto *column = new QVBoxLayout(m_tryOn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *header = new QHBoxLayout;
    auto *title = plainLabel(QStringLiteral("Virtual Try-On Setup"),
                             {.objectName = QStringLiteral("composerTryOnHeader"), .wrap = false, .parent = m_tryOn});
    auto *hint = plainLabel(
        QStringLiteral("Both photos required"),
        {.role = "muted", .objectName = QStringLiteral("composerTryOnHint"), .wrap = false, .parent = m_tryOn});
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(hint);
    column->addLayout(header);

    auto *slotRow = new QHBoxLayout;
    slotRow->setSpacing(8);
    // Each slot gets its number and title, icon, prompt and the name of its remove action. The
    // prompts are repeated in refresh for attachments without a name, so a new wording has to be
    // changed in both places.
    m_personSlot = new TryOnSlot(QStringLiteral("1. Person Photo"), QStringLiteral("person"),
                                 QStringLiteral("Attach human photo"), QStringLiteral("Remove person photo"), m_tryOn);
    m_garmentSlot = new TryOnSlot(QStringLiteral("2. Garment Photo"), QStringLiteral("checkroom"),
                                  QStringLiteral("Attach Shadda/clothing"), QStringLiteral("Remove garment photo"),
                                  m_tryOn);
    // Equal stretch factors let the two slots share the width evenly.
    slotRow->addWidget(m_personSlot, 1);
    slotRow->addWidget(m_garmentSlot, 1);
    column->addLayout(slotRow);

    // The person photo is the state's reference image, so the slot starts the same picker as for a
    // reference picture. Nobody waits for the task: its result arrives through the state.
    m_personSlot->onActivated = [this] {
        if (m_actions)
            startDetached(m_actions->_pickReferenceImage(), "ComposerAttachmentArea", "Picking a reference picture");
    };
    // Passes false where the image card's close button passes true, so the state can tell the two
    // removals apart; keep the calls distinct.
    m_personSlot->onRemove = [this] {
        if (m_state)
            m_state->removeReferenceImage(false);
    };
    m_garmentSlot->onActivated = [this] {
        if (m_actions)
            startDetached(m_actions->_pickGarmentImage(), "ComposerAttachmentArea", "Picking a garment picture");
    };
    // The same call as the garment card's close button: card and slot show one and the same
    // attachment.
    m_garmentSlot->onRemove = [this] {
        if (m_state)
            m_state->removeGarment();
    };
}

void ComposerAttachmentArea::refresh()
{
    if (!m_state)
        return;
    const ComposerState &s = *m_state;
    const bool tryOn = s._isTryOnMode();

    // The notice and the four cards each test !tryOn, so try-on mode hides them together and the
    // slots take their place. They are filled even while hidden, so leaving the mode shows current
    // content.
    m_notice->setVisible(!tryOn && s.templateNotice().has_value());
    // The optional is tested before it is read. Once the notice is cleared, the old text simply
    // stays in the hidden label.
    if (s.templateNotice())
        setTextIfChanged(m_noticeText, *s.templateNotice());

    const ComposerAttachment &image = s.referenceImage();
    m_imageCard->setVisible(!tryOn && !image.isEmpty());
    m_imageCard->thumb()->setImageBytes(image.bytes);
    // An attachment may come without a name; a general title then stands in, as it does on the
    // other cards.
    m_imageCard->title()->setFullText(image.name.isEmpty() ? QStringLiteral("Reference Image") : image.name);
    setTextIfChanged(m_imageCard->badge(), strengthBadge(s.strength()));
    // A drag in progress owns the slider; the state follows it.
    if (!m_strengthSlider->isSliderDown()) {
        // Without the blocker, setValue would emit valueChanged and write the rounded step back: a
        // strength of 0.37 would become 0.35 just by being shown. The block ends with this scope,
        // before the user can move the slider again.
        const QSignalBlocker blocker(m_strengthSlider);
        m_strengthSlider->setValue(stepForStrength(s.strength()));
    }

    const ComposerAttachment &garment = s.garment();
    m_garmentCard->setVisible(!tryOn && !garment.isEmpty());
    m_garmentCard->thumb()->setImageBytes(garment.bytes);
    m_garmentCard->title()->setFullText(garment.name.isEmpty() ? QStringLiteral("Garment / Clothing") : garment.name);
    setTextIfChanged(m_garmentCard->badge(), s.tryonCategory().toUpper());
    // Only the exact value "model" gives the model photo line; any other value, an empty one
    // included, reads as a flat-lay product.
    setTextIfChanged(m_garmentLine, s.garmentPhotoType() == QLatin1String("model")
                                        ? QStringLiteral("FASHN VTON 1.5 • Model photo • Maskless Try-On")
                                        : QStringLiteral("FASHN VTON 1.5 • Flat-lay product • Maskless Try-On"));

    const ComposerAttachment &video = s.referenceVideo();
    // Whether a photo is attached changes what the video is used for, so the video card's badge
    // and line depend on the reference image as well.
    const bool withPhoto = !image.isEmpty();
    m_videoCard->setVisible(!tryOn && !video.isEmpty());
    // The thumbnail gets the extracted first frame, not the video's own bytes. These bytes are
    // empty when no frame could be made.
    m_videoCard->thumb()->setImageBytes(s.videoFirstFrameBytes());
    m_videoCard->title()->setFullText(video.name.isEmpty() ? QStringLiteral("Driving Video Template") : video.name);
    setTextIfChanged(m_videoCard->badge(),
                     withPhoto ? QStringLiteral("Motion Template") : QStringLiteral("Video Input (Motion + Subject)"));
    setTextIfChanged(m_videoLine, withPhoto
                                      ? QStringLiteral("Motion will be retargeted onto your character image")
                                      : QStringLiteral("Using video as motion guide & subject. (Attach a photo to swap "
                                                       "character!)"));

    const ComposerAttachment &audio = s.referenceAudio();
    m_audioCard->setVisible(!tryOn && !audio.isEmpty());
    m_audioCard->title()->setFullText(audio.name.isEmpty() ? QStringLiteral("Voice Reference Clip") : audio.name);

    // The opposite of the condition on the cards, so slots and cards are not shown together.
    m_tryOn->setVisible(tryOn);
    // The slots read the same two attachments as the image and garment cards, so a photo attached
    // before the switch to try-on mode is already in its slot.
    m_personSlot->setPhoto(image.bytes, image.name.isEmpty() ? QStringLiteral("Attach human photo") : image.name);
    m_garmentSlot->setPhoto(garment.bytes,
                            garment.name.isEmpty() ? QStringLiteral("Attach Shadda/clothing") : garment.name);
}
