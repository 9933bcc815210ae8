/*
 * Derives rising ids from a clock and the last id given.
 */
#include "models/epoch_id_source.h"

#include <QDateTime>

EpochIdSource::EpochIdSource(Clock clock) : m_clock(std::move(clock))
{
    if (!m_clock)
        m_clock = [] { return QDateTime::currentMSecsSinceEpoch(); };
}

qint64 EpochIdSource::nextMilliseconds()
{
    const qint64 now = m_clock();
    // After 1000, a clock reading of 990 gives 1001.
    m_last = now > m_last ? now : m_last + 1;
    return m_last;
}
