#pragma once

class QWidget;

// The application library's entry point, run by the host once its window and
// plug-ins are set up. Returns the root view to place in the window.
namespace AppEntry {
QWidget *createRootView(QWidget *parent);
}
