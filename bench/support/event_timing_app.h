// The application of a view benchmark: times every outermost event delivery of the loop thread while armed.
#pragma once

#include <QApplication>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "support/bench_support.h"

namespace BenchSupport {

// The system's monotonic clock, in milliseconds.
inline double monotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

// While `armed`, keeps the longest outermost event delivery of the loop thread (by the wall clock
// and by the thread's CPU time); with `trace`, prints each one over 4 ms with its receiver's class,
// timed from `traceFrom`. `seen` is called with every delivery while armed, before it.
class EventTimingApp : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (armed)
            seen(receiver, event);
        // Workers deliver their own threads' events through here too: only the loop's count.
        if (QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        if (m_depth++ > 0) {
            const bool handled = QApplication::notify(receiver, event);
            --m_depth;
            return handled;
        }
        const double start = monotonicMs();
        const double cpu = threadCpuMs();
        // The receiver may be gone after the delivery: its class is read before.
        const char *kind = trace ? receiver->metaObject()->className() : "";
        const int type = event->type();
        const bool handled = QApplication::notify(receiver, event);
        --m_depth;
        if (!armed)
            return handled;
        const double ms = monotonicMs() - start;
        const double cpuMs = threadCpuMs() - cpu;
        longestMs = std::max(longestMs, ms);
        longestCpuMs = std::max(longestCpuMs, cpuMs);
        if (trace && ms > 4)
            std::fprintf(stderr, "TRACE %8.1f ms (cpu %5.1f) at %+8.1f  %s event %d\n", ms, cpuMs, start - traceFrom,
                         kind, type);
        return handled;
    }

    bool trace = false;
    bool armed = false;
    double traceFrom = 0;
    double longestMs = 0;
    double longestCpuMs = 0;

protected:
    virtual void seen(QObject *receiver, QEvent *event)
    {
        Q_UNUSED(receiver);
        Q_UNUSED(event);
    }

private:
    int m_depth = 0;
};

} // namespace BenchSupport
