// Which picture of a window is being drawn a band at a time.
#include "theme/window_picture.h"

#include <QVariant>
#include <QWidget>

namespace {

// The property of the window that holds the number of its picture under way.
constexpr char kPicture[] = "windowPictureUnderWay";

} // namespace

namespace WindowPicture {

void begin(QWidget *window)
{
    static quint64 last = 0;
    if (window)
        window->setProperty(kPicture, ++last);
}

void end(QWidget *window)
{
    if (window && current(window) != 0)
        window->setProperty(kPicture, QVariant());
}

quint64 current(const QWidget *window)
{
    return window ? window->property(kPicture).toULongLong() : 0;
}

} // namespace WindowPicture
