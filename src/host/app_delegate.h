#pragma once

#include <QObject>

class QGuiApplication;
class QSessionManager;

// The application's delegate: answers the application's two questions and applies
// the answers to the Qt application.
class AppDelegate : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Closing the last window ends the application.
    bool applicationShouldTerminateAfterLastWindowClosed() const { return true; }
    // The application may be restored by the desktop session; it keeps no state of its
    // own to restore (the window always opens with the interface file's frame).
    bool applicationSupportsSecureRestorableState() const { return true; }

    void attach(QGuiApplication &application);

private:
    void saveRestorableState(QSessionManager &manager);
};
