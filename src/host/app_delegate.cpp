/*
 * Carries the delegate's fixed answers into Qt: attach() sets the quit rule at once and connects
 * the session's save request, so the restart hint is set only when the session manager asks for
 * it.
 */
#include "host/app_delegate.h"

#include <QGuiApplication>
#include <QSessionManager>

void AppDelegate::attach(QGuiApplication &application)
{
    application.setQuitOnLastWindowClosed(applicationShouldTerminateAfterLastWindowClosed());
    connect(&application, &QGuiApplication::saveStateRequest, this, &AppDelegate::saveRestorableState);
}

void AppDelegate::saveRestorableState(QSessionManager &manager)
{
    // Nothing is written: a restored session just starts the studio again.
    manager.setRestartHint(applicationSupportsSecureRestorableState() ? QSessionManager::RestartIfRunning
                                                                      : QSessionManager::RestartNever);
}
