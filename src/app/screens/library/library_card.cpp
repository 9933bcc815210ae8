// The library card and its media preview.
#include "screens/library/library_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "services/common/outside_text.h"
#include "services/net/start_detached.h"
#include "theme/app_style_sheet.h"
#include "theme/typography.h"
#include "widgets/common/eliding_label.h"
#include "widgets/common/clamped_text.h"
#include "widgets/common/material_icons.h"
#include "widgets/common/remote_picture_cache.h"
#include "widgets/common/plain_label.h"

// The upper part of a card: the picture, or a film or music-note ground.
class LibraryMediaPreview : public QWidget
{
public:
    explicit LibraryMediaPreview(QWidget *parent = nullptr) : QWidget(parent) {}
    // Dropping the image at once keeps the former picture from showing under a new generation
    // while its own is loading.
    void setKind(const QString &mediaType)
    {
        m_kind = mediaType;
        m_image = QImage();
        update();
    }
    // The image is drawn only while the kind is "image"; for other kinds it is kept but not
    // painted.
    void setImage(const QImage &image)
    {
        m_image = image;
        update();
    }
    bool hasImage() const { return !m_image.isNull(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        // The two shapes below overlap. The default odd-even rule would leave their common part
        // out of the clip, while the winding rule joins them.
        clip.setFillRule(Qt::WindingFill);
        const QRectF area = rect();
        // The rounded rectangle gives the top corners, and the plain one over the lower half
        // squares off the bottom ones, where the card's text part follows. The inset of one pixel
        // at the left, top and right leaves the card's border free.
        clip.addRoundedRect(area.adjusted(1, 1, -1, 0), ThemeShape::cardRadius - 1, ThemeShape::cardRadius - 1);
        clip.addRect(area.adjusted(1, area.height() / 2, -1, 0));
        painter.setClipPath(clip.simplified());
        // A quarter of the shorter side, but at least 20: a preview of 320 by 180 gives 45, and a
        // side under 80 gives 20.
        const int glyph = std::max(20, std::min(width(), height()) / 4);
        if (m_kind == QLatin1String("image")) {
            if (!m_image.isNull()) {
                // The picture fills the whole area and keeps its proportions, so what sticks out
                // is cut by the clip. A square picture in an area of 400 by 200 is scaled to 400
                // by 400 and drawn from y = -100, losing 100 pixels at the top and at the bottom.
                const QSizeF scaled = QSizeF(m_image.size()).scaled(area.size(), Qt::KeepAspectRatioByExpanding);
                const QRectF target((area.width() - scaled.width()) / 2, (area.height() - scaled.height()) / 2,
                                    scaled.width(), scaled.height());
                painter.drawImage(target, m_image);
                return;
            }
            // Shown while the picture is loading as well as after a failed load, since both leave
            // m_image null.
            painter.fillRect(area, themeColor(ColorRole::chip));
            drawGlyph(painter, QStringLiteral("broken_image"), glyph, themeColor(ColorRole::muted));
        } else if (m_kind == QLatin1String("video")) {
            painter.fillRect(area, themeColor(ColorRole::libraryMediaDark));
            drawGlyph(painter, QStringLiteral("movie"), glyph, QColor(255, 255, 255, 90));
            // The play button sits below the film glyph and is sized from it. With a glyph of 45
            // the radius is 33.75 and the centre lies 54 below the middle, so it reaches 87.75
            // down and still fits the 90 pixels of a preview 180 high.
            const qreal r = glyph * 0.75;
            const QPointF c = area.center();
            // drawGlyph() leaves its colour as the pen, which would otherwise outline the circle.
            painter.setPen(Qt::NoPen);
            painter.setBrush(themeColor(ColorRole::accent));
            painter.drawEllipse(c + QPointF(0, glyph * 1.2), r, r);
            painter.setFont(MaterialIcons::font(r * 1.3));
            painter.setPen(themeColor(ColorRole::onAccent));
            painter.drawText(QRectF(c.x() - r, c.y() + glyph * 1.2 - r, 2 * r, 2 * r), Qt::AlignCenter,
                             QStringLiteral("play_arrow"));
        } else {
            // Any kind other than "image" and "video" gets the music ground, including the empty
            // kind before setKind() is called.
            QColor tint = themeColor(ColorRole::accent);
            tint.setAlphaF(0.14f);
            painter.fillRect(area, tint);
            drawGlyph(painter, QStringLiteral("music_note"), glyph, themeColor(ColorRole::accent));
        }
    }

private:
    void drawGlyph(QPainter &painter, const QString &name, int px, const QColor &color)
    {
        painter.setFont(MaterialIcons::font(px));
        painter.setPen(color);
        painter.drawText(rect(), Qt::AlignCenter, name);
    }

    QString m_kind;
    QImage m_image;
};

namespace {
// The button is made without a parent; it gets one when its row's layout becomes part of the card.
// An empty icon name gives a button with text alone, as for "Unpublish".
QPushButton *actionButton(const QString &text, const QString &icon, const char *name)
{
    auto *button = new QPushButton(text);
    button->setObjectName(QString::fromLatin1(name));
    button->setProperty("role", "card-action");
    if (!icon.isEmpty())
        button->setIcon(MaterialIcons::icon(icon, 14, ColorRole::text));
    button->setFont(Typography::font(TextRole::hintStrong));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}
} // namespace

LibraryCard::LibraryCard(Actions actions, QWidget *parent) : QWidget(parent), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("LibraryCard"));
    setProperty("role", "library-card");
    setAttribute(Qt::WA_StyledBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The preview is made without a parent and is taken over by the card when it is added to the
    // column. The two badges lie in a layout on the preview itself, so they are painted over the
    // picture.
    m_preview = new LibraryMediaPreview;
    auto *overlay = new QHBoxLayout(m_preview);
    overlay->setContentsMargins(8, 8, 8, 8);
    m_badge = plainLabel(
        QString(),
        {.font = TextRole::badge, .role = "card-badge", .objectName = QStringLiteral("stateBadge"), .wrap = false});
    m_kind = plainLabel(
        QString(),
        {.font = TextRole::smallBadge, .role = "card-kind", .objectName = QStringLiteral("kindBadge"), .wrap = false});
    overlay->addWidget(m_badge, 0, Qt::AlignTop | Qt::AlignLeft);
    overlay->addStretch(1);
    overlay->addWidget(m_kind, 0, Qt::AlignTop | Qt::AlignRight);
    // The stretch factors share the height between preview and text at 5 to 4, as far as the text
    // part's minimum height allows.
    column->addWidget(m_preview, 5);

    auto *text = new QWidget;
    auto *textColumn = new QVBoxLayout(text);
    textColumn->setContentsMargins(12, 10, 12, 10);
    textColumn->setSpacing(6);
    auto *line = new QHBoxLayout;
    m_model = plainLabel(QString(), {.font = TextRole::captionStrong,
                                     .role = "card-model",
                                     .objectName = QStringLiteral("modelId"),
                                     .wrap = false});
    m_model->setMinimumWidth(20);
    // With the Ignored policy the text's length has no say in the layout, so a long model id can't
    // widen the card. The label takes whatever the date leaves over.
    m_model->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_date = plainLabel(
        QString(), {.font = TextRole::note, .role = "muted", .objectName = QStringLiteral("createdAt"), .wrap = false});
    line->addWidget(m_model, 1);
    line->addWidget(m_date);
    textColumn->addLayout(line);
    m_prompt = new ClampedText;
    m_prompt->setObjectName(QStringLiteral("prompt"));
    m_prompt->setMaxLines(2);
    m_prompt->setFont(Typography::font(TextRole::caption));
    textColumn->addWidget(m_prompt);
    textColumn->addStretch(1);
    auto *actionsRow = new QHBoxLayout;
    actionsRow->setSpacing(6);
    m_link = actionButton(QStringLiteral("Link"), QStringLiteral("link"), "link");
    m_unpublish = actionButton(QStringLiteral("Unpublish"), QString(), "unpublish");
    m_publish = actionButton(QStringLiteral("Publish"), QStringLiteral("public"), "publish");
    m_delete = new QPushButton;
    m_delete->setObjectName(QStringLiteral("delete"));
    m_delete->setProperty("role", "text-button");
    m_delete->setIcon(MaterialIcons::icon(QStringLiteral("delete_outline"), 18, ColorRole::danger));
    m_delete->setToolTip(QStringLiteral("Delete Generation"));
    m_delete->setAccessibleName(QStringLiteral("Delete Generation"));
    actionsRow->addWidget(m_link);
    actionsRow->addWidget(m_unpublish);
    actionsRow->addWidget(m_publish);
    actionsRow->addStretch(1);
    actionsRow->addWidget(m_delete);
    textColumn->addLayout(actionsRow);
    column->addWidget(text, 4);

    // Makes the slot for one button. It keeps the address of a member of m_actions rather than a
    // copy, which holds as long as the card does, and the connections end with the card. An unset
    // action is skipped, and so is a click while busy. The handler gets a reference to
    // m_generation as it stands at the click, so it must copy what it needs beyond a later
    // setGeneration().
    const auto call = [this](const std::function<void(const SavedGeneration &)> *action) {
        return [this, action] {
            if (*action && !m_busy)
                (*action)(m_generation);
        };
    };
    connect(m_link, &QPushButton::clicked, this, call(&m_actions.onCopyLink));
    connect(m_unpublish, &QPushButton::clicked, this, call(&m_actions.onUnpublish));
    connect(m_publish, &QPushButton::clicked, this, call(&m_actions.onPublish));
    connect(m_delete, &QPushButton::clicked, this, call(&m_actions.onDelete));
}

// Being public is tested first and outweighs the moderation status. A status other than the two
// named here reads as "Private". setGeneration() picks the badge's tone by comparing these same
// words, so the two have to change together.
QString LibraryCard::badgeLabel(const SavedGeneration &generation)
{
    if (generation.isPublic)
        return QStringLiteral("Public");
    if (generation.moderationStatus == QLatin1String("pending_review"))
        return QStringLiteral("In Review");
    if (generation.moderationStatus == QLatin1String("rejected"))
        return QStringLiteral("Rejected");
    return QStringLiteral("Private");
}

// Month, day and year without leading zeros: 5 March 2024 gives "3/5/2024". The date is taken in
// the time zone that createdAt carries, without conversion, and an invalid one gives "0/0/0".
QString LibraryCard::dateText(const QDateTime &createdAt)
{
    const QDate date = createdAt.date();
    return QStringLiteral("%1/%2/%3").arg(date.month()).arg(date.day()).arg(date.year());
}

void LibraryCard::setGeneration(const SavedGeneration &generation)
{
    // This has to be worked out before m_generation is overwritten. An empty id means that the
    // card has not been filled yet, so the first call loads even if address and kind happen to
    // match. A later change of, say, the prompt or the status keeps the picture already shown.
    const bool newPicture = generation.publicUrl() != m_generation.publicUrl()
                            || generation.mediaType != m_generation.mediaType || m_generation.id.isEmpty();
    m_generation = generation;
    const QString label = badgeLabel(generation);
    m_badge->setText(label);
    m_badge->setToolTip(label);
    AppStyleSheet::setStyleProperty(m_badge, "tone",
                                    generation.isPublic                   ? QStringLiteral("success")
                                    : label == QLatin1String("In Review") ? QStringLiteral("warning")
                                    : label == QLatin1String("Rejected")  ? QStringLiteral("danger")
                                                                          : QString());
    m_kind->setText(generation.mediaType.toUpper());
    // Before the card is first laid out the label's width says little about its final size, so the
    // text gets at least 60 pixels.
    setElidedText(m_model, generation.modelId, std::max(60, m_model->width()));
    m_date->setText(dateText(generation.createdAt));
    // The prompt goes through OutsideText before it is shown, while m_generation keeps the
    // original, which is what the actions receive.
    m_prompt->setText(OutsideText::forDisplay(generation.prompt));
    m_link->setVisible(generation.isPublic);
    m_unpublish->setVisible(generation.isPublic);
    m_publish->setVisible(!generation.isPublic);
    m_publish->setText(generation.moderationStatus == QLatin1String("pending_review") ? QStringLiteral("Pending")
                                                                                      : QStringLiteral("Publish"));
    // Needed here as well as in setBusy(), because the moderation status decides whether
    // publishing is enabled.
    applyEnabled();
    if (newPicture) {
        // setKind() clears the image, so it has to come before the load: called afterwards, it
        // could wipe a picture that had already arrived.
        m_preview->setKind(generation.mediaType);
        loadPicture();
    }
}

void LibraryCard::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    applyEnabled();
}

// Derives the buttons' state from m_busy and the moderation status together, so the end of a busy
// spell doesn't enable publishing for a rejected generation.
void LibraryCard::applyEnabled()
{
    m_publish->setEnabled(!m_busy && m_generation.moderationStatus != QLatin1String("rejected"));
    m_unpublish->setEnabled(!m_busy);
    m_delete->setEnabled(!m_busy);
}

void LibraryCard::loadPicture()
{
    // Other kinds need no download, as the preview paints their grounds itself.
    if (m_generation.mediaType != QLatin1String("image"))
        return;
    // The lambda captures nothing: the card and the address are passed as parameters, which live
    // in the coroutine's frame after this temporary lambda is gone. The card is held by a QPointer
    // because it may be deleted during the load.
    startDetached(
        [](QPointer<LibraryCard> self, QUrl url) -> QCoro::Task<void> {
            QImage image;
            try {
                auto request = RemotePictureCache::instance()->load(url);
                image = co_await std::move(request);
            } catch (...) {
                // A failed load is dropped without a message, and the preview goes on showing the
                // broken-image glyph.
                co_return;
            }
            // During the wait the card may have been deleted or given another generation.
            // Comparing the addresses keeps a late picture from landing on the wrong one, and a
            // null image leaves the preview as it is.
            if (self && self->m_generation.publicUrl() == url && !image.isNull())
                self->m_preview->setImage(image);
        }(QPointer<LibraryCard>(this), m_generation.publicUrl()),
        "LibraryCard", "Loading the picture");
}
