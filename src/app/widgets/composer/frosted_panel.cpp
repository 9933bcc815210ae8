// The composer's frosted panel: a blurred, tinted picture of what lies beneath it.
#include "widgets/composer/frosted_panel.h"

#include <QApplication>
#include <QBackingStore>
#include <QGraphicsEffect>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "theme/color_roles.h"
#include "theme/window_picture.h"

namespace {

// One box pass over `count` pixels `step` apart, starting at `first`. The pixels are
// summed two channels to a word (red and blue, alpha and green): a window of up to 257
// pixels cannot carry one channel's sum into the next.
void boxLine(QRgb *first, int count, int step, int radius, std::vector<QRgb> &line)
{
    // The line with its end pixels repeated `radius + 1` times beyond each end.
    const int pad = radius + 1;
    line.resize(size_t(count) + 2 * size_t(pad));
    QRgb *padded = line.data() + pad;
    for (int i = 0; i < count; ++i)
        padded[i] = first[i * step];
    std::fill(line.begin(), line.begin() + pad, padded[0]);
    std::fill(line.end() - pad, line.end(), padded[count - 1]);
    const quint32 window = 2 * quint32(radius) + 1;
    // x / window as (x * scale) >> 24, exact for the sums of one window.
    const quint64 scale = ((quint64(1) << 24) + window - 1) / window;
    const auto mean = [&](quint32 sum) { return quint32((sum * scale) >> 24); };
    quint32 rb = 0, ag = 0;
    for (int i = -radius; i <= radius; ++i) {
        rb += padded[i] & 0x00ff00ffu;
        ag += (padded[i] >> 8) & 0x00ff00ffu;
    }
    for (int i = 0; i < count; ++i) {
        first[i * step] = (mean(ag >> 16) << 24) | (mean(rb >> 16) << 16) | (mean(ag & 0xffffu) << 8)
                          | mean(rb & 0xffffu);
        const QRgb in = padded[i + radius + 1];
        const QRgb out = padded[i - radius];
        rb += (in & 0x00ff00ffu) - (out & 0x00ff00ffu);
        ag += ((in >> 8) & 0x00ff00ffu) - ((out >> 8) & 0x00ff00ffu);
    }
}

// The pixels of `rect` (logical, in the painter's coordinates) that the painter's device
// holds whole.
QRect innerDeviceRect(const QTransform &transform, const QRect &rect)
{
    const QRectF mapped = transform.mapRect(QRectF(rect));
    const int left = int(std::ceil(mapped.left() - 1e-6)), top = int(std::ceil(mapped.top() - 1e-6));
    const int right = int(std::floor(mapped.right() + 1e-6)), bottom = int(std::floor(mapped.bottom() + 1e-6));
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

bool underGraphicsEffect(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (w->graphicsEffect())
            return true;
        if (w->isWindow())
            break;
    }
    return false;
}

} // namespace

FrostedPanel::FrostedPanel(QWidget *parent) : QFrame(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &FrostedPanel::refreshNow);
    m_marginCheck.setSingleShot(true);
    m_marginCheck.setInterval(0);
    connect(&m_marginCheck, &QTimer::timeout, this, [this] {
        const QRegion seen = QRegion(m_marginPainted) - coveredFromAbove();
        if (!seen.isEmpty() && host()) {
            const int reach = blurReach();
            const QRect changed = seen.boundingRect().adjusted(-reach, -reach, reach, reach);
            update(changed.translated(-mapTo(host(), QPoint(0, 0))) & rect());
        }
        m_marginPainted = QRect();
    });
    m_sinceRefresh.start();
}

void FrostedPanel::setOverlay(QWidget *overlay)
{
    m_overlay = overlay;
    update();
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

QImage FrostedPanel::shrink(const QImage &image, QSize size)
{
    if (image.isNull() || size.isEmpty())
        return {};
    const QImage source = image.format() == QImage::Format_RGB32
                                  || image.format() == QImage::Format_ARGB32_Premultiplied
                              ? image
                              : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = source.width(), h = source.height();
    const int sw = std::min(size.width(), w), sh = std::min(size.height(), h);
    // Where each column of the result begins in the source (and the last one ends).
    std::vector<int> columnStart(size_t(sw) + 1);
    for (int i = 0; i <= sw; ++i)
        columnStart[i] = int(qint64(i) * w / sw);
    int widest = 0;
    for (int i = 0; i < sw; ++i)
        widest = std::max(widest, columnStart[i + 1] - columnStart[i]);
    const int tallest = (h + sh - 1) / sh;
    // The alpha of an RGB32 picture is opaque whatever its top byte holds.
    const quint32 opaque = source.format() == QImage::Format_RGB32 ? 0xff000000u : 0;
    QImage out(sw, sh, QImage::Format_ARGB32_Premultiplied);
    // Two channels to a word (red and blue, alpha and green) while a block holds at most
    // 257 pixels; wider blocks keep a word for each channel.
    const bool packed = qint64(widest) * tallest <= 257;
    std::vector<quint32> sums(size_t(sw) * (packed ? 2 : 4));
    for (int row = 0; row < sh; ++row) {
        const int top = int(qint64(row) * h / sh), bottom = int(qint64(row + 1) * h / sh);
        std::fill(sums.begin(), sums.end(), 0);
        for (int y = top; y < bottom; ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(source.constScanLine(y));
            for (int i = 0; i < sw; ++i) {
                if (packed) {
                    quint32 rb = 0, ag = 0;
                    for (int x = columnStart[i]; x < columnStart[i + 1]; ++x) {
                        rb += line[x] & 0x00ff00ffu;
                        ag += (line[x] >> 8) & 0x00ff00ffu;
                    }
                    sums[2 * size_t(i)] += rb;
                    sums[2 * size_t(i) + 1] += ag;
                } else {
                    quint32 *sum = &sums[4 * size_t(i)];
                    for (int x = columnStart[i]; x < columnStart[i + 1]; ++x) {
                        const QRgb p = line[x];
                        sum[0] += qAlpha(p), sum[1] += qRed(p), sum[2] += qGreen(p), sum[3] += qBlue(p);
                    }
                }
            }
        }
        auto *target = reinterpret_cast<QRgb *>(out.scanLine(row));
        for (int i = 0; i < sw; ++i) {
            const quint32 n = quint32(std::max(1, (columnStart[i + 1] - columnStart[i]) * (bottom - top)));
            quint32 a, r, g, b;
            if (packed) {
                const quint32 rb = sums[2 * size_t(i)], ag = sums[2 * size_t(i) + 1];
                a = (ag >> 16) / n, r = (rb >> 16) / n, g = (ag & 0xffffu) / n, b = (rb & 0xffffu) / n;
            } else {
                const quint32 *sum = &sums[4 * size_t(i)];
                a = sum[0] / n, r = sum[1] / n, g = sum[2] / n, b = sum[3] / n;
            }
            target[i] = (a << 24 | r << 16 | g << 8 | b) | opaque;
        }
    }
    return out;
}

QImage FrostedPanel::enlarge(const QImage &image, const QRectF &source, QSize size)
{
    if (image.isNull() || size.isEmpty())
        return {};
    const QImage small = image.format() == QImage::Format_ARGB32_Premultiplied
                             ? image
                             : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int sw = small.width(), sh = small.height();
    const int w = size.width(), h = size.height();
    // Each target pixel's centre in the source: the pixel left of (or above) it and the
    // weight of the next one, in 256ths.
    struct Tap
    {
        int first;
        int second;
        quint32 weight;
    };
    const auto taps = [](int count, qreal start, qreal span, int limit) {
        auto result = std::vector<Tap>(size_t(count));
        for (int i = 0; i < count; ++i) {
            const qreal at = start + (i + 0.5) * span / count - 0.5;
            const int first = int(std::floor(at));
            const quint32 weight = quint32(std::clamp(int((at - first) * 256 + 0.5), 0, 256));
            result[i] = {std::clamp(first, 0, limit - 1), std::clamp(first + 1, 0, limit - 1), weight};
        }
        return result;
    };
    const std::vector<Tap> columns = taps(w, source.x(), source.width(), sw);
    const std::vector<Tap> rows = taps(h, source.y(), source.height(), sh);
    // Two channels to a word, each weighted sum within its 16 bits.
    const auto mix = [](QRgb a, QRgb b, quint32 weight) {
        const quint32 keep = 256 - weight;
        const quint32 rb = (((a & 0x00ff00ffu) * keep + (b & 0x00ff00ffu) * weight) >> 8) & 0x00ff00ffu;
        const quint32 ag = (((a >> 8) & 0x00ff00ffu) * keep + ((b >> 8) & 0x00ff00ffu) * weight) & 0xff00ff00u;
        return rb | ag;
    };
    // The source's rows widened once each, as the target's rows need them.
    std::vector<QRgb> wide(size_t(sh) * size_t(w));
    std::vector<bool> widened(size_t(sh), false);
    const auto widenedRow = [&](int row) {
        QRgb *line = wide.data() + size_t(row) * size_t(w);
        if (!widened[row]) {
            const auto *from = reinterpret_cast<const QRgb *>(small.constScanLine(row));
            for (int x = 0; x < w; ++x)
                line[x] = mix(from[columns[x].first], from[columns[x].second], columns[x].weight);
            widened[row] = true;
        }
        return line;
    };
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        const QRgb *upper = widenedRow(rows[y].first);
        const QRgb *lower = widenedRow(rows[y].second);
        const quint32 weight = rows[y].weight;
        auto *target = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < w; ++x)
            target[x] = mix(upper[x], lower[x], weight);
    }
    return out;
}

QRect FrostedPanel::grabRect() const
{
    QWidget *under = host();
    if (!under)
        return {};
    // A margin around the panel, so that its edges blur what lies just outside.
    const int margin = blurReach();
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
    ++m_renderCount;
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
    if (makeBackdrop(std::move(raw), area))
        update();
    m_lastRefreshNs = clock.nsecsElapsed();
    m_totalRefreshNs += m_lastRefreshNs;
}

bool FrostedPanel::makeBackdrop(QImage raw, const QRect &area)
{
    const qreal dpr = devicePixelRatioF();
    const QSize full = (QSizeF(size()) * dpr).toSize();
    // What lies beneath did not change (the panel's own repaint shows it again).
    if (raw == m_raw && area == m_rawRect && m_backdrop.size() == full)
        return false;
    m_raw = raw;
    m_rawRect = area;
    const QImage blurred = boxBlur(std::move(raw), blurRadius, blurPasses);

    // Back to the panel's size.
    const QPoint offset = mapTo(host(), QPoint(0, 0)) - area.topLeft();
    const QRectF source(offset.x() * grabScale, offset.y() * grabScale, width() * grabScale, height() * grabScale);
    QImage backdrop = enlarge(blurred, source, full);
    backdrop.setDevicePixelRatio(dpr);

    // With its rounded corners cut out: the straight edges lie on pixel borders, so only
    // the corners' squares are masked, by a mask made once per size.
    const int corner = std::min(
        {int(std::ceil(ThemeShape::composerPanelRadius * dpr)) + 1, full.width() / 2, full.height() / 2});
    if (m_corners.size() != full) {
        m_corners = QImage(full, QImage::Format_Alpha8);
        m_corners.fill(0);
        QPainter painter(&m_corners);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(dpr, dpr);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), ThemeShape::composerPanelRadius, ThemeShape::composerPanelRadius);
        painter.fillPath(shape, Qt::black);
    }
    const int w = full.width(), h = full.height();
    for (const QPoint &at :
         {QPoint(0, 0), QPoint(w - corner, 0), QPoint(0, h - corner), QPoint(w - corner, h - corner)}) {
        for (int y = at.y(); y < at.y() + corner; ++y) {
            auto *line = reinterpret_cast<QRgb *>(backdrop.scanLine(y));
            const uchar *mask = m_corners.constScanLine(y);
            for (int x = at.x(); x < at.x() + corner; ++x) {
                const quint32 m = mask[x];
                const QRgb p = line[x];
                quint32 rb = (p & 0x00ff00ffu) * m;
                quint32 ag = ((p >> 8) & 0x00ff00ffu) * m;
                rb = ((rb + ((rb >> 8) & 0x00ff00ffu) + 0x00800080u) >> 8) & 0x00ff00ffu;
                ag = (ag + ((ag >> 8) & 0x00ff00ffu) + 0x00800080u) & 0xff00ff00u;
                line[x] = rb | ag;
            }
        }
    }
    m_backdrop = std::move(backdrop);
    ++m_refreshCount;
    return true;
}

QRegion FrostedPanel::coveredFromAbove() const
{
    QRegion region;
    QWidget *under = host();
    if (!under)
        return region;
    const QPoint hostAt = under->mapTo(window(), QPoint(0, 0));
    for (QWidget *w = overlay(); w && !w->isWindow() && w->parentWidget(); w = w->parentWidget()) {
        const QObjectList &siblings = w->parentWidget()->children();
        for (qsizetype i = siblings.indexOf(w) + 1; i >= 1 && i < siblings.size(); ++i) {
            auto *sibling = qobject_cast<QWidget *>(siblings.at(i));
            if (sibling && !sibling->isWindow() && sibling->isVisible())
                region += QRect(sibling->mapTo(window(), QPoint(0, 0)) - hostAt, sibling->size());
        }
    }
    return region;
}

FrostedPanel::Look FrostedPanel::lookBeneathWhilePainting(QPainter &painter, const QRegion &painted)
{
    QWidget *under = host();
    QPaintEngine *engine = painter.paintEngine();
    QBackingStore *store = window()->backingStore();
    QPaintDevice *device = engine ? engine->paintDevice() : nullptr;
    if (!under || !store || !store->paintDevice() || store->paintDevice()->devType() != QInternal::Image
        || underGraphicsEffect(this))
        return Look::cannot;
    if (device != store->paintDevice())
        return Look::elsewhere; // a picture of the window that someone takes
    auto *image = static_cast<QImage *>(device);
    const QTransform transform = painter.deviceTransform();
    const qreal dpr = transform.m11();
    if (transform.type() > QTransform::TxScale || dpr <= 0 || !qFuzzyCompare(dpr, transform.m22())
        || (image->format() != QImage::Format_RGB32 && image->format() != QImage::Format_ARGB32_Premultiplied))
        return Look::cannot;
    QElapsedTimer clock;
    clock.start();
    const QRect area = grabRect();
    const QPoint panelAt = mapTo(under, QPoint(0, 0));
    const QRect onDevice = innerDeviceRect(transform, area.translated(-panelAt));
    // Where opaque children or opaque widgets above hide part of the panel, the window
    // paints nothing beneath that part: what lies there is rendered apart.
    if (area.isEmpty() || !image->rect().contains(onDevice) || visibleRegion() != QRegion(rect()))
        return Look::cannot;

    // What the device holds of what lies beneath: all it holds beside the panel but where
    // something is stacked above the panel (another floating widget, a side panel over
    // the page), and under the panel the part it has just painted.
    QRegion fresh = QRegion(onDevice) - QRegion(innerDeviceRect(transform, rect()));
    for (const QRect &above : coveredFromAbove())
        fresh -= transform.mapRect(QRectF(above.translated(-panelAt))).toAlignedRect();
    for (const QRect &part : painted)
        fresh += innerDeviceRect(transform, part);
    fresh &= onDevice;
    const bool whole = (QRegion(rect()) - painted).isEmpty();
    bool changed = false;
    if (m_beneath.size() != onDevice.size() || m_beneath.format() != image->format() || m_beneathRect != area) {
        if (!whole) {
            // Only a part beneath is known: the panel paints whole next frame.
            update();
            return Look::read;
        }
        m_beneath = QImage(onDevice.size(), image->format());
        // Beside the panel, where something stacked above it hides what lies beneath, the
        // page's own ground stands in.
        m_beneath.fill(under->palette().color(QPalette::Window));
        m_beneathRect = area;
        changed = true;
    }
    for (const QRect &part : fresh) {
        const size_t bytes = size_t(part.width()) * 4;
        for (int y = part.top(); y <= part.bottom(); ++y) {
            const uchar *from = image->constScanLine(y) + size_t(part.left()) * 4;
            uchar *to = m_beneath.scanLine(y - onDevice.top()) + size_t(part.left() - onDevice.left()) * 4;
            if (changed || std::memcmp(to, from, bytes) != 0) {
                changed = true;
                std::memcpy(to, from, bytes);
            }
        }
    }
    if (changed) {
        const QSize small(std::max(1, int(std::ceil(area.width() * grabScale))),
                          std::max(1, int(std::ceil(area.height() * grabScale))));
        // The blur spreads a change over the panel's parts that this paint leaves as they are.
        if (makeBackdrop(shrink(m_beneath, small), area) && !whole)
            update();
    }
    m_lastRefreshNs = clock.nsecsElapsed();
    m_totalRefreshNs += m_lastRefreshNs;
    return Look::read;
}

void FrostedPanel::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    if (!m_grabbing) {
        switch (lookBeneathWhilePainting(painter, event->region())) {
        case Look::read:
            m_direct = true;
            m_marginPainted = QRect();
            m_paintedBeneath = false;
            break;
        case Look::elsewhere: {
            // A picture of the window (a theme change draws the restyled window into one
            // before it shows): what it painted beneath may have changed unseen, so it is
            // rendered now, and the picture holds the panel as the window will show it.
            // So is a look due apart (what lies beneath changed while the panel could
            // not read it). A picture drawn a band at a time is drawn from one look: the
            // bands after the first paint beneath again, but nothing there changed for it.
            const quint64 picture = WindowPicture::current(window());
            const QPaintDevice *device = painter.paintEngine() ? painter.paintEngine()->paintDevice() : nullptr;
            const bool lookedForThisPicture = picture != 0 && picture == m_renderedForPicture
                                              && device == m_pictureDevice;
            if ((m_paintedBeneath || m_timer.isActive()) && !lookedForThisPicture) {
                refreshNow();
                m_renderedForPicture = picture;
                m_pictureDevice = device;
            }
            m_paintedBeneath = false;
            break;
        }
        case Look::cannot:
            // Painted into the picture of a graphics effect, or a backing store of another
            // kind: what lies beneath is rendered apart.
            m_direct = false;
            schedule();
            break;
        }
    }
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
}

void FrostedPanel::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    if (m_filtering) {
        qApp->removeEventFilter(this);
        m_filtering = false;
    }
    m_timer.stop();
    m_marginCheck.stop();
    m_marginPainted = QRect();
}

bool FrostedPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Paint || m_grabbing || m_timer.isActive() || !watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    if (!isBeneath(widget))
        return false;
    const QRect painted = static_cast<QPaintEvent *>(event)->rect();
    const QRect beneath(widget->mapTo(host(), painted.topLeft()), painted.size());
    if (!beneath.intersects(grabRect()))
        return false;
    m_paintedBeneath = true;
    if (!m_direct) {
        schedule();
    } else {
        // Unless the panel paints in this pass too, it paints where the blur carries this
        // change next frame, to look at the margin again (the window does not paint the
        // panel for a change beside it).
        m_marginPainted |= beneath & grabRect();
        if (!m_marginCheck.isActive())
            m_marginCheck.start();
    }
    return false;
}
