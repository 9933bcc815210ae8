// The composer's enhancer panel.
#include "widgets/composer/enhancer_panel.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "models/model_catalog.h"
#include "services/workspace/composer_options.h"
#include "services/workspace/composer_state.h"
#include "theme/app_style_sheet.h"
#include "widgets/common/clamped_text.h"
#include "widgets/common/material_icons.h"
#include "widgets/common/plain_label.h"
#include "widgets/composer/composer_flow_layout.h"
#include "widgets/composer/selector_menu.h"

namespace {

// Presents the image enhancer: upscaler, scale and face restore controls, the source picture and
// the submit button. The option controls write to the composer state, while picking an image and
// submitting go out as commands through run(). sync() brings the widgets in line with the state
// and swaps the drop zone for the picture's details once one is attached. It remembers the bytes
// behind the current thumbnail, so that repeated calls don't decode the picture again.
constexpr int thumbPx = 72;

// The word "Anime" in this name is what sync() and targetLine() look for in the selected model.
QString anime()
{
    return QStringLiteral("Real-ESRGAN Anime 6B");
}
// Stands for the other upscaler: sync() shows it whenever the selected model's name lacks "Anime".
QString official()
{
    return ModelCatalog::defaultModel(StudioDefault::enhancer);
}

// The panel's upscaler menu sets the model alone: no availability check and no model
// defaults (the state's setter applies them, so the tuning values are put back).
void chooseUpscaler(ComposerState &state, const QString &model)
{
    const qint64 steps = state.steps();
    const double guidance = state.guidanceScale();
    const double exaggeration = state.exaggeration();
    // In Image Mode the upscaler is held as the image model; in other modes it has a setting of
    // its own.
    if (state.selectedMode() == QLatin1String("Image Mode"))
        state.setImageModel(model);
    else
        state.setEnhancerModel(model);
    // These must follow the model setter, which would otherwise overwrite them with the model's
    // defaults.
    state.setSteps(steps);
    state.setGuidanceScale(guidance);
    state.setExaggeration(exaggeration);
}

// "Exit Enhancer": back to image generation with the image default model (FLUX.1
// Kontext), keeping the tuning values (no model defaults).
void exitEnhancer(ComposerState &state)
{
    const qint64 steps = state.steps();
    const double guidance = state.guidanceScale();
    const double exaggeration = state.exaggeration();
    // Sets the image model whatever the mode is, unlike chooseUpscaler(). The three values read
    // above are put back afterwards for the same reason as there.
    state.setImageModel(ModelCatalog::defaultModel(StudioDefault::image));
    state.setSteps(steps);
    state.setGuidanceScale(guidance);
    state.setExaggeration(exaggeration);
}

// The picture cut to fill a rounded square, decoded at about the size it is shown.
QPixmap thumbnailOf(const QByteArray &bytes, qreal dpr)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Applies the orientation stored in the file, so photos taken sideways stand upright.
    reader.setAutoTransform(true);
    // Device pixels: 72 at a ratio of 1.5 gives 108.
    const int side = int(thumbPx * dpr);
    const QSize full = reader.size();
    // Large pictures are decoded at a reduced size to save time and memory, with twice the final
    // side left for the smooth scaling below. At ratio 1 the limit is 144, so 4000 by 3000 is read
    // as 192 by 144. A picture with one short side, or one whose size the reader can't tell in
    // advance, is read in full.
    if (full.isValid() && full.width() > side * 2 && full.height() > side * 2)
        reader.setScaledSize(full.scaled(side * 2, side * 2, Qt::KeepAspectRatioByExpanding));
    const QImage image = reader.read();
    // A null pixmap tells sync() that the bytes could not be decoded.
    if (image.isNull())
        return {};
    // The shorter side fits the square exactly and the longer one overhangs: 192 by 144 becomes 96
    // by 72.
    const QImage cover = image.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QPixmap square(side, side);
    // A new pixmap has undefined contents; the corners outside the clip must be transparent.
    square.fill(Qt::transparent);
    QPainter p(&square);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    // Painting happens in device pixels here, so the radius is scaled by hand.
    clip.addRoundedRect(QRectF(0, 0, side, side), 10 * dpr, 10 * dpr);
    p.setClipPath(clip);
    // A negative offset centres the overhang: (72 - 96) / 2 = -12, cutting 12 px from either side.
    p.drawImage(QPoint((side - cover.width()) / 2, (side - cover.height()) / 2), cover);
    p.end();
    // Set after painting, since it would change the painter's coordinates. The 108 px square then
    // shows as 72.
    square.setDevicePixelRatio(dpr);
    return square;
}

// The label as shown; a button would take a single "&" for a shortcut mark.
void setTextIfDifferent(QPushButton *button, const QString &text)
{
    // Compares with the accessible name because the button's own text may hold doubled ampersands.
    // "Enhance & Upscale 4×" is stored as "Enhance && Upscale 4×" and appears with one.
    if (button->accessibleName() != text) {
        button->setText(QString(text).replace(QLatin1Char('&'), QStringLiteral("&&")));
        button->setAccessibleName(text);
    }
}

} // namespace

// Builds three sections from top to bottom: controls, source and submit row. The drop zone and the
// attached picture both sit in the column, and sync() shows one of them at a time.
EnhancerPanel::EnhancerPanel(ComposerState *state, ComposerActions *actions, QWidget *parent)
    : QWidget(parent), m_state(state), m_run(composerCommandRunner(actions))
{
    setObjectName(QStringLiteral("EnhancerPanel"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    // 1. Controls.
    auto *controls = new QWidget(this);
    auto *flow = new ComposerFlowLayout(controls, 6);
    auto *badge = plainLabel(QStringLiteral("AI Enhancer"),
                             {.objectName = QStringLiteral("EnhancerBadge"), .wrap = false, .parent = controls});
    badge->setMinimumHeight(26);
    flow->addWidget(badge);
    // The initial value is provisional; sync() sets the one that matches the state.
    m_model = new SelectorMenu(
        ComposerOptions::enhancerMenuOptions(), official(), ColorRole::muted, ColorRole::cardBorder, QPoint(0, -6),
        [this](const QString &value) {
            if (m_state)
                chooseUpscaler(*m_state, value);
        },
        std::nullopt, {}, false, StudioServices::current(), controls);
    m_model->setAccessibleLabel(QStringLiteral("Upscaler"));
    flow->addWidget(m_model);
    m_scale4 = chip(QStringLiteral("4\u00D7 Ultra 4K"), "EnhancerScale4");
    m_scale2 = chip(QStringLiteral("2\u00D7 HD"), "EnhancerScale2");
    m_face = chip(QString(), "EnhancerFaceRestore");
    m_exit = chip(QStringLiteral("Exit Enhancer"), "EnhancerExit");
    m_exit->setToolTip(QStringLiteral("Switch back to Text-to-Image Generation"));
    // chip() creates the buttons without a parent; adding them to the layout puts them under the
    // controls widget, which then owns them.
    for (QPushButton *button : {m_scale4, m_scale2, m_face, m_exit})
        flow->addWidget(button);
    // The scale buttons don't mark themselves as selected; sync() does that from the state's
    // scale.
    connect(m_scale4, &QPushButton::clicked, this, [this] {
        if (m_state)
            m_state->setUpscaleScale(4);
    });
    connect(m_scale2, &QPushButton::clicked, this, [this] {
        if (m_state)
            m_state->setUpscaleScale(2);
    });
    connect(m_face, &QPushButton::clicked, this, [this] {
        if (m_state)
            m_state->setFaceEnhance(!m_state->faceEnhance());
    });
    connect(m_exit, &QPushButton::clicked, this, [this] {
        if (m_state)
            exitEnhancer(*m_state);
    });
    column->addWidget(controls);

    // 2. The source: the drop zone, or the attached picture.
    m_dropZone = new QPushButton(this);
    m_dropZone->setObjectName(QStringLiteral("EnhancerDropZone"));
    m_dropZone->setFixedHeight(115);
    // The button carries no text of its own, just child labels, so assistive tools need this name.
    m_dropZone->setAccessibleName(QStringLiteral("Click to select or upload an image to enhance"));
    m_dropZone->setCursor(Qt::PointingHandCursor);
    auto *zone = new QVBoxLayout(m_dropZone);
    zone->setContentsMargins(12, 12, 12, 12);
    zone->setSpacing(4);
    auto *zoneIcon = MaterialIcons::label(QStringLiteral("add_photo_alternate"), 30, m_dropZone,
                                          QStringLiteral("danger"));
    zoneIcon->setAlignment(Qt::AlignCenter);
    auto *zoneTitle = plainLabel(
        QStringLiteral("Click to select or upload an image to enhance"),
        {.objectName = QStringLiteral("EnhancerDropTitle"), .wrap = false, .parent = m_dropZone});
    auto *zoneHint = plainLabel(QStringLiteral("Supports JPG, PNG, WEBP \u00B7 Super-resolution up to 4K "
                                               "\u00B7 No prompt needed"),
                                {.role = "muted", .wrap = false, .parent = m_dropZone});
    for (QLabel *label : {zoneTitle, zoneHint}) {
        label->setAlignment(Qt::AlignCenter);
        // Lets clicks on the words reach the button beneath; otherwise the labels would cover much
        // of its area. The icon gets the same attribute below.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    zoneIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Equal stretches above and below keep the contents centred in the fixed height.
    zone->addStretch(1);
    zone->addWidget(zoneIcon, 0, Qt::AlignHCenter);
    zone->addWidget(zoneTitle);
    zone->addWidget(zoneHint);
    zone->addStretch(1);
    connect(m_dropZone, &QPushButton::clicked, this, [this] { run(ComposerCommand::pickReferenceImage); });
    column->addWidget(m_dropZone);

    m_source = new QWidget(this);
    m_source->setObjectName(QStringLiteral("EnhancerSource"));
    m_source->setAttribute(Qt::WA_StyledBackground);
    auto *source = new QHBoxLayout(m_source);
    source->setContentsMargins(10, 10, 10, 10);
    source->setSpacing(12);
    m_thumbnail = plainLabel(QString(),
                             {.objectName = QStringLiteral("EnhancerThumbnail"), .wrap = false, .parent = m_source});
    // A fixed square keeps the details beside it in place, whether it holds a picture or the
    // substitute icon.
    m_thumbnail->setFixedSize(thumbPx, thumbPx);
    m_thumbnail->setAlignment(Qt::AlignCenter);
    source->addWidget(m_thumbnail);
    auto *details = new QVBoxLayout;
    details->setSpacing(4);
    details->addStretch(1);
    auto *titleLine = new QHBoxLayout;
    titleLine->setSpacing(8);
    m_title = new ClampedText(QString(), m_source);
    m_title->setObjectName(QStringLiteral("EnhancerSourceTitle"));
    m_title->setMaxLines(1);
    QFont titleFont = m_title->font();
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    m_size = plainLabel(QString(),
                        {.objectName = QStringLiteral("EnhancerSizeBadge"), .wrap = false, .parent = m_source});
    // The title takes the spare width, so the size badge stays at the right end of the line.
    titleLine->addWidget(m_title, 1, Qt::AlignVCenter);
    titleLine->addWidget(m_size, 0, Qt::AlignVCenter);
    details->addLayout(titleLine);
    m_target = plainLabel(QString(), {.objectName = QStringLiteral("EnhancerTarget"), .parent = m_source});
    details->addWidget(m_target);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    m_change = new QPushButton(QStringLiteral("Change Image"), m_source);
    m_change->setProperty("role", "plain");
    m_change->setAccessibleName(m_change->text());
    m_remove = new QPushButton(QStringLiteral("Remove"), m_source);
    m_remove->setProperty("role", "plain");
    m_remove->setObjectName(QStringLiteral("EnhancerRemove"));
    m_remove->setAccessibleName(m_remove->text());
    buttons->addWidget(m_change);
    buttons->addWidget(m_remove);
    buttons->addStretch(1);
    details->addLayout(buttons);
    details->addStretch(1);
    source->addLayout(details, 1);
    // Runs the same command as the drop zone.
    connect(m_change, &QPushButton::clicked, this, [this] { run(ComposerCommand::pickReferenceImage); });
    connect(m_remove, &QPushButton::clicked, this, [this] {
        if (m_state)
            m_state->setReferenceImage({}); // the strength stays
    });
    column->addWidget(m_source);

    // 3. The bottom row.
    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(8);
    bottom->addWidget(MaterialIcons::label(QStringLiteral("bolt"), 16, this, QStringLiteral("warning")), 0,
                      Qt::AlignVCenter);
    auto *caption = new ClampedText(
        QStringLiteral("Blind degradation removal \u00B7 Operates directly on pixel tensors"), this);
    caption->setObjectName(QStringLiteral("EnhancerCaption"));
    caption->setMaxLines(1);
    QFont italic = caption->font();
    italic.setItalic(true);
    italic.setPixelSize(11);
    caption->setFont(italic);
    bottom->addWidget(caption, 1, Qt::AlignVCenter);
    m_enhance = new QPushButton(this);
    m_enhance->setObjectName(QStringLiteral("EnhancerSubmit"));
    m_enhance->setProperty("role", "filled");
    m_enhance->setMinimumHeight(36);
    bottom->addWidget(m_enhance);
    connect(m_enhance, &QPushButton::clicked, this, [this] { run(ComposerCommand::submitEnhancer); });
    column->addLayout(bottom);
    // Needs the widgets above to exist. It also gives the face restore and submit buttons their
    // first text, as both are created without one.
    sync();
}

EnhancerPanel::~EnhancerPanel() = default;

// Text and accessible name start out equal, which setTextIfDifferent() relies on when it compares
// names. The caller has to put the button in a layout, since it has no parent yet.
QPushButton *EnhancerPanel::chip(const QString &text, const char *name)
{
    auto *button = new QPushButton(text);
    button->setObjectName(QString::fromLatin1(name));
    button->setProperty("role", "composer-chip");
    button->setAccessibleName(text);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

// Takes effect for buttons already connected, because their handlers call run(), which looks up
// m_run at the moment of the click.
void EnhancerPanel::setCommandRunner(ComposerCommandRunner run)
{
    m_run = std::move(run);
}

void EnhancerPanel::run(ComposerCommand command)
{
    // An empty runner can't be called, so the command is dropped.
    if (m_run)
        m_run(command);
}

QString EnhancerPanel::sizeText(qsizetype bytes)
{
    return QStringLiteral("%1 KB").arg(QString::number(double(bytes) / 1024.0, 'f', 1));
}

// The Anime model at scale 2 with face restore gives "Target Output: 2× Super-Resolution (Anime
// 6B) + GFPGAN Face Restore". A name without "Anime" is described as the official model.
QString EnhancerPanel::targetLine(const QString &model, int scale, bool faceEnhance)
{
    QString line = QStringLiteral("Target Output: %1\u00D7 Super-Resolution %2")
                       .arg(scale)
                       .arg(model.contains(QLatin1String("Anime")) ? QStringLiteral("(Anime 6B)")
                                                                   : QStringLiteral("(Official x4plus)"));
    if (faceEnhance)
        line += QStringLiteral(" + GFPGAN Face Restore");
    return line;
}

void EnhancerPanel::sync()
{
    if (!m_state)
        return;
    const ComposerState &s = *m_state;
    m_model->setValue(s.selectedModel().contains(QLatin1String("Anime")) ? anime() : official());
    // Set as a style property, so that the style sheet can draw the chosen scale differently. With
    // a scale other than 2 or 4 neither button is marked.
    AppStyleSheet::setStyleProperty(m_scale4, "selected", s.upscaleScale() == 4);
    AppStyleSheet::setStyleProperty(m_scale2, "selected", s.upscaleScale() == 2);
    setTextIfDifferent(m_face,
                       s.faceEnhance() ? QStringLiteral("Face Restore: ON") : QStringLiteral("Face Restore: OFF"));
    AppStyleSheet::setStyleProperty(m_face, "selected", s.faceEnhance());

    // A reference into the state, so the state's picture must not be replaced while the lines
    // below use it.
    const ComposerAttachment &image = s.referenceImage();
    const bool attached = !image.isEmpty();
    m_dropZone->setVisible(!attached);
    m_source->setVisible(attached);
    if (attached) {
        const QString title = image.name.isEmpty() ? QStringLiteral("Source Image") : image.name;
        if (m_title->text() != title)
            m_title->setText(title);
        const QString size = sizeText(image.bytes.size());
        if (m_size->text() != size)
            m_size->setText(size);
        const QString target = targetLine(s.selectedModel(), s.upscaleScale(), s.faceEnhance());
        if (m_target->text() != target)
            m_target->setText(target);
        // The sharing test is a cheap pointer comparison that settles the usual case. Comparing
        // contents comes second, for equal bytes held in another buffer. The picture is decoded
        // when both find a difference.
        if (!m_thumbnailSource.isSharedWith(image.bytes) && m_thumbnailSource != image.bytes) {
            // Remembered before decoding, so bytes that can't be decoded aren't tried again at the
            // next sync(). The copy shares its data with the attachment.
            m_thumbnailSource = image.bytes;
            const QPixmap picture = thumbnailOf(image.bytes, devicePixelRatioF());
            if (picture.isNull()) {
                // The icon stands in for a picture that can't be read; the title, size and buttons
                // still work, so it can be changed or removed.
                m_thumbnail->setPixmap(MaterialIcons::pixmap(QStringLiteral("image"), 28, themeColor(ColorRole::muted),
                                                             devicePixelRatioF()));
            } else {
                m_thumbnail->setPixmap(picture);
            }
        }
    } else if (!m_thumbnailSource.isNull()) {
        // Lets go of the picture's bytes and marks that no thumbnail is shown, so attaching the
        // same picture again will decode it afresh.
        m_thumbnailSource = QByteArray();
        m_thumbnail->clear();
    }
    setTextIfDifferent(m_enhance, QStringLiteral("Enhance & Upscale %1\u00D7").arg(s.upscaleScale()));
}
