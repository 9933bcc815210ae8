#pragma once

#include <QRect>
#include <QSize>
#include <QString>

#include <memory>

#include "host/app_delegate.h"
#include "host/main_window.h"

// Stands in for the application's main interface file: it names the delegate and the
// main window and gives the window its title, frame, minimum size and style.
struct MainInterface
{
    static inline const QString windowTitle = QStringLiteral("Halvex AI — Creative Studio");
    static constexpr QRect windowFrame{80, 60, 1440, 900};
    static constexpr QSize minimumSize{1024, 680};

    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<MainWindow> window;

    // The frame a window gets on a screen whose free area is `available`: the interface's
    // frame where it fits, else moved and shrunk to lie whole on the screen (never below
    // the minimum size, which then starts at the free area's top left).
    static QRect fittedFrame(const QRect &frame, const QRect &available, const QSize &minimum);

    // Creates both, the window not awake yet: none of it needs the studio's library, so
    // Halvex shows the window before that library is loaded.
    static MainInterface make();
    // Wakes the window (MainWindow::awakeFromNib) with the app's view as its content.
    void wake();
    // make() and wake() at once.
    static MainInterface load();
};
