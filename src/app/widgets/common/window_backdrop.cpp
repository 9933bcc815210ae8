// Overlays that look the same with and without a compositor.
#include "widgets/common/window_backdrop.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace WindowBackdrop {
namespace {
// Answers whether translucency can be relied on, from a forced value or else the platform name,
// and the other helpers branch on it: prepare() acts when it holds, behind() and shapeRounded()
// when it does not.
std::optional<bool> &forced()
{
    static std::optional<bool> value;
    return value;
}
} // namespace

bool translucentTopLevels()
{
    if (forced())
        return *forced();
    return QGuiApplication::platformName() != QLatin1String("xcb");
}

void setTranslucentTopLevelsForTests(std::optional<bool> translucent)
{
    forced() = translucent;
}

void prepare(QWidget *overlay)
{
    if (translucentTopLevels())
        overlay->setAttribute(Qt::WA_TranslucentBackground);
}

QPixmap behind(QWidget *window)
{
    // A hidden or null window also gives a null pixmap, so callers must handle that on X11 too.
    if (!window || translucentTopLevels() || !window->isVisible())
        return {};
    return window->grab();
}

void shapeRounded(QWidget *popup, const QRect &shape, int radius)
{
    if (translucentTopLevels() || popup->size().isEmpty() || shape.isEmpty())
        return;
    QBitmap mask(popup->size());
    mask.fill(Qt::color0);
    QPainter painter(&mask);
    // A one-bit mask has no partly covered pixels; color1 stays visible, color0 is cut away.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::color1);
    painter.drawRoundedRect(QRectF(shape), radius, radius);
    painter.end();
    popup->setMask(mask);
}

} // namespace WindowBackdrop
