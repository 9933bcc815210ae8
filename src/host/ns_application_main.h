#pragma once

#include "host/main_interface.h"

class QApplication;

// Stands in for the platform's application main: creates the application, loads the
// main interface, runs the event loop and returns its exit code.
int NSApplicationMain(int argc, char *argv[]);

// The studio's start inside an application that exists: names the application, loads
// the main interface and hands the application to the delegate. The window is not
// shown yet; its first showing runs the application library's entry point. Halvex and
// the screenshot tool both start this way.
MainInterface NSApplicationLoad(QApplication &application);
