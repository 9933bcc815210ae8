// The window probe's phases, each named by whoever drives the program: over each, the loop's
// worst gap (BenchSupport::LoopGapMeter), the longest delivery and frame, the deliveries over a
// frame, and when a watched class first painted, written as lines with their times to the
// probe's file when the phase ends, beside the resident memory and the machine's load.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include "delivery_clock.h"
#include "support/bench_support.h"

class PhaseLog
{
public:
    PhaseLog(const QString &path, DeliveryClock &clock);

    // Ends the phase under way (writing its lines) and begins `name`; its figures up to the
    // first paint of `watchedClass` are written too, when one is named.
    void begin(const QByteArray &name, const QByteArray &watchedClass = {});
    void end();
    void write(const QByteArray &line);

private:
    QFile m_file;
    DeliveryClock &m_clock;
    BenchSupport::LoopGapMeter m_gaps{16.0};
    BenchSupport::LoopGapMeter m_gapsToFirstPaint{16.0};
    QByteArray m_name;
    QByteArray m_watched;
    double m_begunAt = -1;
    double m_startedAt;
};
