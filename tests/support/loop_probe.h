// A timer that fires every few milliseconds while it lives and keeps the longest gap between two firings: whether the event loop kept answering.
#pragma once

#include <QElapsedTimer>

#include <algorithm>
#include <QObject>
#include <QTimer>

class LoopProbe : public QObject
{
public:
    explicit LoopProbe(int intervalMs = 5)
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.elapsed();
            m_longestGapMs = std::max(m_longestGapMs, now - m_last);
            m_last = now;
            ++m_ticks;
        });
        m_clock.start();
        m_timer.start(intervalMs);
    }

    // The longest time the loop went without running the probe's timer, up to the last firing.
    qint64 longestGapMs() const { return m_longestGapMs; }
    // Also the time since the last firing (a loop still blocked when asked).
    qint64 longestGapSoFarMs() const { return std::max(m_longestGapMs, m_clock.elapsed() - m_last); }
    int ticks() const { return m_ticks; }
    void reset()
    {
        m_last = m_clock.elapsed();
        m_longestGapMs = 0;
        m_ticks = 0;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longestGapMs = 0;
    int m_ticks = 0;
};
