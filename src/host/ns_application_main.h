#pragma once

#include "host/main_interface.h"

class QApplication;

// Stands in for the platform's application main: creates the application, shows the
// main window, loads the studio's library once the window has painted its first frame
// and wakes the window with it, runs the event loop and returns its exit code. Halvex's
// program alone has it.
int NSApplicationMain(int argc, char *argv[]);

// What needs Qt alone, before the window shows: names the application, makes the
// application's accessible interface list the pop-ups, makes the main interface (the
// window not shown, not awake) and hands the application to the delegate.
MainInterface NSApplicationPrepare(QApplication &application);

// The studio's part: installs the process-wide services and wakes the window with the
// app's view; the view's first showing (at once, if the window shows already) runs the
// application library's entry point.
void NSApplicationWake(MainInterface &interface);

// The studio's start inside an application that exists, in one go: prepared and woken,
// the window not shown yet. The screenshot tool and the host's tests start this way.
MainInterface NSApplicationLoad(QApplication &application);

// The studio library's entry, looked up by name in the library Halvex loads: wakes the
// interface (NSApplicationWake).
extern "C" void HalvexStudioWake(MainInterface *interface);
