// The composer's frosted panel: a blurred, tinted picture of what lies beneath it.
#include "widgets/composer/frosted_panel.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

#include "theme/color_roles.h"

namespace {

// One box pass over `count` pixels `step` apart, starting at `first`.
void boxLine(QRgb *first, int count, int step, int radius, std::vector<QRgb> &line)
{
    line.resize(count);
    for (int i = 0; i < count; ++i)
        line[i] = first[i * step];
    const int window = 2 * radius + 1;
    const auto at = [&](int i) { return line[std::clamp(i, 0, count - 1)]; };
    int a = 0, r = 0, g = 0, b = 0;
    for (int i = -radius; i <= radius; ++i) {
        const QRgb p = at(i);
        a += qAlpha(p), r += qRed(p), g += qGreen(p), b += qBlue(p);
    }
    for (int i = 0; i < count; ++i) {
        first[i * step] = qRgba(r / window, g / window, b / window, a / window);
        const QRgb in = at(i + radius + 1);
        const QRgb out = at(i - radius);
        a += qAlpha(in) - qAlpha(out), r += qRed(in) - qRed(out);
        g += qGreen(in) - qGreen(out), b += qBlue(in) - qBlue(out);
    }
}

} // namespace

FrostedPanel::FrostedPanel(QWidget *parent) : QFrame(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &FrostedPanel::refreshNow);
    m_sinceRefresh.start();
}

void FrostedPanel::setOverlay(QWidget *overlay)
{
    m_overlay = overlay;
    schedule();
}

QImage FrostedPanel::boxBlur(QImage image, int radius, int passes)
{
    if (image.isNull() || radius < 1)
        return image;
    image = std::move(image).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = image.width(), h = image.height();
    const int stride = int(image.bytesPerLine() / sizeof(QRgb));
    auto *pixels = reinterpret_cast<QRgb *>(image.bits());
    std::vector<QRgb> line;
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < h; ++y)
            boxLine(pixels + y * stride, w, 1, radius, line);
        for (int x = 0; x < w; ++x)
            boxLine(pixels + x, h, stride, radius, line);
    }
    return image;
}

QRect FrostedPanel::grabRect() const
{
    QWidget *under = host();
    if (!under)
        return {};
    // A margin around the panel, so that its edges blur what lies just outside.
    const int margin = int(std::ceil(blurRadius * blurPasses / grabScale));
    const QRect panel(mapTo(under, QPoint(0, 0)), size());
    return panel.adjusted(-margin, -margin, margin, margin) & under->rect();
}

bool FrostedPanel::isBeneath(QWidget *widget) const
{
    QWidget *under = host();
    if (!under || widget->window() != window())
        return false;
    QWidget *over = overlay();
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        if (w == over)
            return false;
        if (w == under)
            return true;
    }
    return false;
}

void FrostedPanel::schedule()
{
    if (!isVisible() || m_timer.isActive())
        return;
    m_timer.start(int(std::max<qint64>(0, frameIntervalMs - m_sinceRefresh.elapsed())));
}

void FrostedPanel::refreshNow()
{
    m_timer.stop();
    QWidget *under = host();
    const QRect area = grabRect();
    if (!under || area.isEmpty() || !isVisible()) {
        if (!m_backdrop.isNull()) {
            m_backdrop = QImage();
            m_raw = QImage();
            update();
        }
        return;
    }
    QElapsedTimer clock;
    clock.start();
    const QSize small(std::max(1, int(std::ceil(area.width() * grabScale))),
                      std::max(1, int(std::ceil(area.height() * grabScale))));
    QImage raw(small, QImage::Format_ARGB32_Premultiplied);
    raw.fill(Qt::transparent);
    {
        m_grabbing = true;
        QPainter painter(&raw);
        painter.scale(grabScale, grabScale);
        // The host's own ground, then each sibling stacked under the overlay.
        under->render(&painter, QPoint(), QRegion(area), QWidget::DrawWindowBackground);
        QWidget *over = overlay();
        for (QObject *child : under->children()) {
            if (child == over)
                break;
            auto *sibling = qobject_cast<QWidget *>(child);
            if (!sibling || sibling->isWindow() || !sibling->isVisible() || !sibling->geometry().intersects(area))
                continue;
            const QRect source = area.translated(-sibling->pos()) & sibling->rect();
            sibling->render(&painter, sibling->pos() + source.topLeft() - area.topLeft(), QRegion(source),
                            QWidget::DrawWindowBackground | QWidget::DrawChildren);
        }
        m_grabbing = false;
    }
    m_sinceRefresh.restart();
    const qreal dpr = devicePixelRatioF();
    const QSize full = (QSizeF(size()) * dpr).toSize();
    if (raw == m_raw && area == m_rawRect && m_backdrop.size() == full) {
        // What lies beneath did not change (the panel's own repaint shows it again).
        m_lastRefreshNs = clock.nsecsElapsed();
        m_totalRefreshNs += m_lastRefreshNs;
        return;
    }
    m_raw = raw;
    m_rawRect = area;
    const QImage blurred = boxBlur(std::move(raw), blurRadius, blurPasses);

    // Back to the panel's size, with its rounded corners cut out.
    QImage backdrop(full, QImage::Format_ARGB32_Premultiplied);
    backdrop.setDevicePixelRatio(dpr);
    backdrop.fill(Qt::transparent);
    {
        QPainter painter(&backdrop);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QPoint offset = mapTo(under, QPoint(0, 0)) - area.topLeft();
        const QRectF source(offset.x() * grabScale, offset.y() * grabScale, width() * grabScale, height() * grabScale);
        painter.drawImage(QRectF(rect()), blurred, source);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), ThemeShape::composerPanelRadius, ThemeShape::composerPanelRadius);
        painter.fillPath(shape, Qt::black);
    }
    m_backdrop = std::move(backdrop);
    ++m_refreshCount;
    m_lastRefreshNs = clock.nsecsElapsed();
    m_totalRefreshNs += m_lastRefreshNs;
    update();
}

void FrostedPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (!m_backdrop.isNull())
        painter.drawImage(QPointF(0, 0), m_backdrop);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal radius = ThemeShape::composerPanelRadius;
    painter.setPen(QPen(themeColor(ColorRole::composerPanelBorder), 1));
    painter.setBrush(themeColor(ColorRole::composerPanel));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
}

void FrostedPanel::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    if (!m_filtering) {
        qApp->installEventFilter(this);
        m_filtering = true;
    }
    schedule();
}

void FrostedPanel::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    if (m_filtering) {
        qApp->removeEventFilter(this);
        m_filtering = false;
    }
    m_timer.stop();
}

void FrostedPanel::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    schedule();
}

bool FrostedPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Paint || m_grabbing || m_timer.isActive() || !watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    if (!isBeneath(widget))
        return false;
    const QRect painted = static_cast<QPaintEvent *>(event)->rect();
    if (QRect(widget->mapTo(host(), painted.topLeft()), painted.size()).intersects(grabRect()))
        schedule();
    return false;
}
