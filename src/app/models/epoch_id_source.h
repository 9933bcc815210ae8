#pragma once

#include <QString>

#include <functional>

// Ids for new projects and generations: the current time in epoch milliseconds,
// but never equal to (or below) the last id handed out by this source, so two
// records made within one millisecond, or across a clock step backwards, still
// get distinct ids.
class EpochIdSource
{
public:
    using Clock = std::function<qint64()>;

    // clock: epoch milliseconds; the system clock by default.
    explicit EpochIdSource(Clock clock = {});

    qint64 nextMilliseconds();
    QString nextId() { return QString::number(nextMilliseconds()); }

private:
    Clock m_clock;
    qint64 m_last = 0;
};
