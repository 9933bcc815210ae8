// How the window probe times the loop thread's outermost event deliveries.
#include "delivery_clock.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaEnum>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <dlfcn.h>

#include "support/bench_support.h"

namespace {

DeliveryClock *theClock = nullptr;

// Qt's own delivery (QCoreApplication::notifyInternal2: private, yet exported). The callback
// hands each event on to it, so the event goes its usual way, spontaneous or not, and returns
// what that way returned.
using Deliver = bool (*)(QObject *, QEvent *);
Deliver qtDeliver = nullptr;

QByteArray typeName(int type)
{
    const char *key = QMetaEnum::fromType<QEvent::Type>().valueToKey(type);
    return key ? QByteArray(key) : QByteArray::number(type);
}

// A window's repaint: what one frame costs the loop.
bool isFrame(int type)
{
    return type == QEvent::UpdateRequest || type == QEvent::Expose || type == QEvent::Paint;
}

} // namespace

double DeliveryClock::nowMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

DeliveryClock &DeliveryClock::install(double thresholdMs)
{
    Q_ASSERT(!theClock);
    theClock = new DeliveryClock(thresholdMs);
    qtDeliver = reinterpret_cast<Deliver>(
        dlsym(RTLD_DEFAULT, "_ZN16QCoreApplication15notifyInternal2EP7QObjectP6QEvent"));
    if (qtDeliver)
        QInternal::registerCallback(QInternal::EventNotifyCallback, &DeliveryClock::notified);
    return *theClock;
}

DeliveryClock *DeliveryClock::current()
{
    return theClock;
}

void DeliveryClock::reset(const QByteArray &watchedClass)
{
    m_deliveries = 0;
    m_longestOwn = 0;
    m_longest = m_longestFrame = Long{};
    m_long.clear();
    m_watched = watchedClass;
    m_firstPaintAt = m_longestToFirstPaint = -1;
    m_paintedInThisDelivery = false;
}

bool DeliveryClock::notified(void **data)
{
    // Workers' threads deliver through here too: only the loop thread's deliveries count.
    const QCoreApplication *app = QCoreApplication::instance();
    if (!theClock || !app || QThread::currentThread() != app->thread())
        return false;
    auto *receiver = static_cast<QObject *>(data[0]);
    auto *event = static_cast<QEvent *>(data[1]);
    if (event->type() == QEvent::Paint)
        theClock->notePaint(receiver);
    if (theClock->m_depth > 0)
        return false; // nested in a delivery already timed
    *static_cast<bool *>(data[2]) = theClock->deliver(receiver, event);
    return true;
}

void DeliveryClock::notePaint(QObject *receiver)
{
    if (m_firstPaintAt >= 0 || m_watched.isEmpty())
        return;
    if (std::strcmp(receiver->metaObject()->className(), m_watched.constData()) != 0)
        return;
    m_firstPaintAt = nowMs();
    m_paintedInThisDelivery = true;
}

bool DeliveryClock::deliver(QObject *receiver, QEvent *event)
{
    // The receiver may be gone after its delivery, and a posted event is: both are read before.
    const QPointer<QObject> alive(receiver);
    const char *kind = receiver->metaObject()->className();
    const int type = event->type();
    const double start = nowMs();
    const double cpu = BenchSupport::threadCpuMs();
    ++m_depth;
    const bool handled = qtDeliver(receiver, event);
    --m_depth;
    const double ms = nowMs() - start;
    if (receiver == m_ignored) {
        m_longestOwn = std::max(m_longestOwn, ms);
        return handled;
    }
    ++m_deliveries;
    const bool longest = ms > m_longest.ms, frame = isFrame(type) && ms > m_longestFrame.ms;
    if (longest || frame || ms > m_threshold) {
        const QByteArray name = alive ? alive->objectName().toUtf8() : QByteArrayLiteral("gone");
        const Long entry{start, ms, BenchSupport::threadCpuMs() - cpu, QByteArray(kind) + '[' + name + ']',
                         typeName(type)};
        if (longest)
            m_longest = entry;
        if (frame)
            m_longestFrame = entry;
        if (ms > m_threshold)
            m_long.append(entry);
    }
    if (m_paintedInThisDelivery) {
        m_paintedInThisDelivery = false;
        m_longestToFirstPaint = m_longest.ms;
        if (m_onFirstPaint)
            m_onFirstPaint(m_firstPaintAt);
    }
    return handled;
}
