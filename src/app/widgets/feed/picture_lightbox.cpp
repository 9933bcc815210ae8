// The modal full-size picture view with pan and zoom.
#include "widgets/feed/picture_lightbox.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>

#include "services/net/start_detached.h"
#include "theme/color_roles.h"
#include "widgets/feed/feed_chip.h"
#include "widgets/common/material_icons.h"
#include "widgets/common/window_backdrop.h"
#include "services/library/generation_media.h"
#include "widgets/feed/feed_pictures.h"

namespace {

// Shows one picture over the window, fitted to the space within the inset, and lets the user drag
// and zoom it. Both constructors run setUp first, since startDecoding takes the decoding size from
// the geometry set there. The coroutine here reads the file if one is given, decodes the bytes and
// hands the image to `done`, unless the view is gone by then. After that m_scale and m_pan hold
// the state: the wheel and mouse handlers change them, and pictureRect turns them into the
// rectangle that painting and click handling share.
QCoro::Task<void> decodeInto(QPointer<PictureLightbox> view, QByteArray bytes, std::optional<QString> file, QSize box,
                             std::function<void(const QImage &)> done)
{
    try {
        if (file) {
            GenerationItem source;
            source.imageFile = StoredMediaFile{*file, 0, 0};
            bytes = (co_await GenerationMedia::image(source)).value_or(QByteArray());
        }
        const QImage image = co_await FeedPictures::decode(std::move(bytes), box);
        if (view)
            done(image);
    } catch (const std::exception &) {
        // Nothing to show: the view stays empty until it is closed.
    }
}

} // namespace

PictureLightbox::PictureLightbox(QByteArray imageBytes, QWidget *window)
    : QDialog(window, Qt::FramelessWindowHint | Qt::Dialog)
{
    setUp(window);
    startDecoding(std::move(imageBytes));
}

PictureLightbox::PictureLightbox(const StoredMediaFile &file, QWidget *window)
    : QDialog(window, Qt::FramelessWindowHint | Qt::Dialog)
{
    setUp(window);
    startDecoding(QByteArray(), file.path);
}

void PictureLightbox::setUp(QWidget *window)
{
    // The close button first: the view's handlers place it.
    m_close = new FeedIconButton(
        QStringLiteral("close"), QStringLiteral("Close"), [this] { close(); }, this);
    m_close->setIcon(MaterialIcons::icon(QStringLiteral("close"), 28, ColorRole::onAccent));
    m_close->setIconSize(QSize(28, 28));
    m_close->setFixedSize(40, 40);
    setObjectName(QStringLiteral("feedLightbox"));
    setAccessibleName(QStringLiteral("Full Preview"));
    WindowBackdrop::prepare(this);
    // Closing destroys the view, perhaps while a decode is still under way, which is why
    // decodeInto holds it through a QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);
    // A dialog is placed in screen coordinates, so the window's corner is mapped to global first.
    if (window)
        setGeometry(QRect(window->mapToGlobal(QPoint(0, 0)), window->size()));
    else if (QScreen *screen = QGuiApplication::primaryScreen())
        setGeometry(screen->availableGeometry());
}

void PictureLightbox::startDecoding(QByteArray bytes, std::optional<QString> file)
{
    const qreal dpr = devicePixelRatioF();
    // The box is in physical pixels: a 1000 × 800 view has a 952 × 752 viewport, which at a ratio
    // of 1.5 asks for 1428 × 1128.
    const QSize box = (viewport().size() * dpr).toSize();
    QPointer<PictureLightbox> self(this);
    startDetached(decodeInto(self, std::move(bytes), std::move(file), box,
                             [this, dpr](const QImage &image) {
                                 m_picture = QPixmap::fromImage(image);
                                 // The ratio is the one the box was computed with, so the
                                 // picture's logical size matches the viewport it was decoded for.
                                 m_picture.setDevicePixelRatio(dpr);
                                 update();
                             }),
                  "PictureLightbox", "Decoding the picture");
}

QRectF PictureLightbox::viewport() const
{
    return QRectF(rect()).adjusted(inset, inset, -inset, -inset);
}

QRectF PictureLightbox::pictureRect() const
{
    if (m_picture.isNull())
        return {};
    const QRectF view = viewport();
    // The zoom multiplies the fitted size, not the picture's own: 800 × 400 in a 952 × 752
    // viewport fits as 952 × 476, and at scale 2 becomes 1904 × 952, still centred on the
    // viewport's centre plus the pan.
    const QSizeF fitted = m_picture.deviceIndependentSize().scaled(view.size(), Qt::KeepAspectRatio) * m_scale;
    return {view.center() + m_pan - QPointF(fitted.width() / 2, fitted.height() / 2), fitted};
}

void PictureLightbox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (!m_behind.isNull())
        p.drawPixmap(rect(), m_behind);
    p.fillRect(rect(), themeColor(ColorRole::feedScrim));
    if (m_picture.isNull())
        return;
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setClipRect(viewport());
    const QRectF target = pictureRect();
    QPainterPath rounded;
    rounded.addRoundedRect(target, 12, 12);
    // Intersecting keeps the viewport clip, so a zoomed or dragged picture stays out of the inset
    // margin.
    p.setClipPath(rounded, Qt::IntersectClip);
    p.drawPixmap(target, m_picture, QRectF(QPointF(0, 0), m_picture.size()));
}

void PictureLightbox::showEvent(QShowEvent *event)
{
    // Taken once the view is whole: a picture of the window sends the window's children,
    // this view among them, the resizes they wait for.
    m_behind = WindowBackdrop::behind(parentWidget());
    QDialog::showEvent(event);
}

void PictureLightbox::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    m_close->move(width() - inset - m_close->width() - 8, inset + 8);
    m_close->raise();
}

void PictureLightbox::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QDialog::mousePressEvent(event);
    m_dragging = true;
    m_moved = false;
    m_pressAt = event->position();
    m_panAtPress = m_pan;
}

void PictureLightbox::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return QDialog::mouseMoveEvent(event);
    const QPointF delta = event->position() - m_pressAt;
    // The sum of both distances must pass 3, so a hand that slips 2 across and 1 down still
    // clicks. Once set, the flag lasts until the next press, even if the pointer comes back.
    if (delta.manhattanLength() > 3)
        m_moved = true;
    if (m_moved) {
        m_pan = m_panAtPress + delta;
        update();
    }
}

// Without a picture pictureRect is empty and contains no point, so a plain left click anywhere on
// the view closes it.
void PictureLightbox::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_dragging)
        return QDialog::mouseReleaseEvent(event);
    m_dragging = false;
    // A click (not a drag) outside the picture closes the view.
    if (!m_moved && !pictureRect().contains(event->position()))
        close();
}

void PictureLightbox::wheelEvent(QWheelEvent *event)
{
    const double steps = event->angleDelta().y() / 120.0;
    // One wheel notch is 120 units and a factor of 1.1. From 1.0 the tenth notch up would give
    // 2.59 and is held at 2.5; the third down would give 0.75 and is held at 0.8.
    const double next = std::clamp(m_scale * std::pow(1.1, steps), minScale, maxScale);
    if (next != m_scale) {
        m_scale = next;
        update();
    }
    event->accept();
}
