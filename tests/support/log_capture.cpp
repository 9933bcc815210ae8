/*
 * Replaces Qt's process-wide message handler during a capture and stores each message under a
 * mutex, as messages may come from several threads. Readers get copies.
 */
#include "support/log_capture.h"

#include <QtGlobal>

namespace {
QMutex mutex;
QStringList captured;
QtMessageHandler previous = nullptr;

void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        QMutexLocker lock(&mutex);
        captured.append(message);
    }
    // Runs after the lock is released; debug lines are stored but not passed on.
    if (previous && type != QtDebugMsg)
        previous(type, context, message);
}
} // namespace

LogCapture::LogCapture()
{
    clear();
    previous = qInstallMessageHandler(handler);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(previous);
}

QStringList LogCapture::lines() const
{
    QMutexLocker lock(&mutex);
    return captured;
}

QStringList LogCapture::matching(const QString &text) const
{
    return lines().filter(text);
}

void LogCapture::clear()
{
    QMutexLocker lock(&mutex);
    captured.clear();
}
