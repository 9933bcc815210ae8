// The main interface: the delegate and the main window with its title, frame and minimum size.
#include "host/main_interface.h"

#include <algorithm>

QRect MainInterface::fittedFrame(const QRect &frame, const QRect &available, const QSize &minimum)
{
    // An unknown screen area leaves the frame as it is.
    if (!available.isValid() || available.contains(frame))
        return frame;
    const QSize size = frame.size().boundedTo(available.size()).expandedTo(minimum);
    // QRect::right() is left + width - 1, hence the + 1. The 1440x900 frame at (80, 60) on a free
    // area of 1500x1000 from (0, 0) keeps its size and moves to left min(80, 60) = 60.
    const int left = std::max(available.left(), std::min(frame.left(), available.right() + 1 - size.width()));
    const int top = std::max(available.top(), std::min(frame.top(), available.bottom() + 1 - size.height()));
    return QRect(QPoint(left, top), size);
}

MainInterface MainInterface::make()
{
    MainInterface interface;
    interface.delegate = std::make_unique<AppDelegate>();
    interface.window = std::make_unique<MainWindow>(windowFrame, Qt::Window);
    interface.window->setWindowTitle(windowTitle);
    interface.window->setMinimumSize(minimumSize);
    return interface;
}
