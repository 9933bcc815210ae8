// The thumbnail, the elided title and the card of the composer's attachments.
#include "widgets/composer/attachment_card.h"

#include <QBuffer>
#include <QEvent>
#include <QFuture>
#include <QHBoxLayout>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "services/common/media_codec.h"
#include "widgets/common/material_icons.h"
#include "widgets/common/plain_label.h"

namespace {

// Decodes at most what the square needs (at twice its size for sharp high-density
// screens): a large photo is scaled while it is read.
QImage decodeForSquare(const QByteArray &bytes, int side)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    // Applies the orientation stored in the file, so a photo taken sideways is shown upright.
    reader.setAutoTransform(true);
    // Comes from the header before any pixels are decoded. Formats that do not report a size give
    // an invalid one, and the picture is then read at full size.
    const QSize full = reader.size();
    const int target = side * 2;
    // For a side of 44 the target is 88 and the limit 176: a 4000 by 3000 photo is read at 234 by
    // 176, the shorter side still covering the limit.
    if (full.isValid() && (full.width() > target * 2 || full.height() > target * 2))
        reader.setScaledSize(full.scaled(target * 2, target * 2, Qt::KeepAspectRatioByExpanding));
    return reader.read();
}

} // namespace

AttachmentThumb::AttachmentThumb(int side, const QString &iconName, ColorRole tone, QWidget *parent)
    : QWidget(parent), m_side(side), m_iconName(iconName), m_tone(tone)
{
    setFixedSize(side, side);
}

void AttachmentThumb::setImageBytes(const QByteArray &bytes)
{
    // Compares buffers, not contents: equal bytes held in a separate buffer are decoded again.
    if (bytes.isSharedWith(m_bytes) && bytes.size() == m_bytes.size())
        return;
    m_bytes = bytes;
    // Counted up before the early returns, so clearing the picture or setting a small one also
    // outdates a decode still running on a worker.
    const quint64 sequence = ++m_decodeSequence;
    if (bytes.isEmpty()) {
        m_image = {};
        update();
        return;
    }
    const int side = m_side;
    // Up to the threshold the picture is decoded here, so showsPicture() is already right when the
    // call returns. Above it, it stays false until the worker is done.
    if (bytes.size() <= MediaCodec::kOffLoopThreshold) {
        m_image = decodeForSquare(bytes, side);
        update();
        return;
    }
    // Drops the old picture at once, so the icon tile shows during the decode instead of a picture
    // that no longer belongs to the bytes.
    m_image = {};
    update();
    QPointer<AttachmentThumb> self(this);
    // The worker gets its own copies of the bytes handle and the side and touches no member, so
    // the widget may change or go away meanwhile. Passing `this` to then() brings the result back
    // to the widget's thread.
    QtConcurrent::run([bytes, side] {
        return decodeForSquare(bytes, side);
    }).then(this, [self, sequence](QImage image) {
        // A newer picture may have replaced this one while it was decoded.
        if (!self || sequence != self->m_decodeSequence)
            return;
        // Bytes that could not be decoded arrive as a null image, which leaves the icon tile
        // showing.
        self->m_image = std::move(image);
        self->update();
    });
}

void AttachmentThumb::setPlayMark(bool shown)
{
    if (m_playMark == shown)
        return;
    m_playMark = shown;
    update();
}

void AttachmentThumb::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    QPainterPath clip;
    clip.addRoundedRect(box, 8, 8);
    painter.setClipPath(clip);

    if (!m_image.isNull()) {
        // Cropped to fill the square.
        const QSizeF scaled = QSizeF(m_image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        // A 234 by 176 picture in a 44 square scales to 58.5 by 44 and starts at x = -7.25; the
        // clip path cuts the overhang on both sides and rounds the corners.
        const QRectF target(box.center().x() - scaled.width() / 2, box.center().y() - scaled.height() / 2,
                            scaled.width(), scaled.height());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, m_image);
        if (m_playMark) {
            const qreal d = qMin(box.width(), box.height()) * 0.45;
            const QRectF mark(box.center().x() - d / 2, box.center().y() - d / 2, d, d);
            painter.setPen(Qt::NoPen);
            painter.setBrush(themeColor(ColorRole::inputsPlayMark));
            painter.drawEllipse(mark);
            painter.setPen(themeColor(ColorRole::inputsOnMedia));
            painter.setFont(MaterialIcons::font(d * 0.8));
            painter.drawText(mark, Qt::AlignCenter, QStringLiteral("play_arrow"));
        }
        // The tile below is painted only without a picture, so the play mark never appears on it.
        return;
    }
    QColor tile = themeColor(m_tone);
    // Only the tile is faint; the icon is drawn in the same tone at full strength.
    tile.setAlphaF(0.16f);
    painter.fillRect(box, tile);
    painter.setPen(themeColor(m_tone));
    painter.setFont(MaterialIcons::font(m_side * 0.5));
    painter.drawText(box, Qt::AlignCenter, m_iconName);
}

AttachmentCard::AttachmentCard(const QString &tone, const QString &iconName, ColorRole iconRole,
                               const QString &closeToolTip, QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("composerAttachmentCard"));
    setProperty("role", "attachment-card");
    setProperty("tone", tone);
    setAttribute(Qt::WA_StyledBackground);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(10);

    m_thumb = new AttachmentThumb(44, iconName, iconRole, this);
    row->addWidget(m_thumb, 0, Qt::AlignVCenter);

    m_text = new QVBoxLayout;
    m_text->setSpacing(4);
    m_titleRow = new QHBoxLayout;
    m_titleRow->setSpacing(6);
    m_title = new ElidingLabel(this);
    m_title->setObjectName(QStringLiteral("composerAttachmentTitle"));
    m_badge = plainLabel(
        QString(),
        {.tone = tone, .objectName = QStringLiteral("composerAttachmentBadge"), .wrap = false, .parent = this});
    // The title takes all spare width and is elided when short of it, while the badge keeps its
    // natural size.
    m_titleRow->addWidget(m_title, 1);
    m_titleRow->addWidget(m_badge, 0);
    m_text->addLayout(m_titleRow);
    row->addLayout(m_text, 1);

    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("composerAttachmentClose"));
    m_close->setProperty("role", "icon-button");
    m_close->setIcon(MaterialIcons::icon(QStringLiteral("close"), 16, ColorRole::muted));
    m_close->setIconSize(QSize(16, 16));
    m_close->setToolTip(closeToolTip);
    // The button shows only an icon, so screen readers need the name.
    m_close->setAccessibleName(closeToolTip);
    m_close->setFocusPolicy(Qt::StrongFocus);
    m_close->setCursor(Qt::PointingHandCursor);
    row->addWidget(m_close, 0, Qt::AlignTop);
}

void AttachmentCard::setSecondLine(QWidget *line)
{
    // The layout makes the card the parent of `line`. A second call adds another line below rather
    // than replacing the first.
    m_text->addWidget(line);
}
