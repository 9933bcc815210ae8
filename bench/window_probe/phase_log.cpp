// How the window probe writes each phase's figures.
#include "phase_log.h"

#include <QDateTime>

namespace {

QByteArray ms(double value)
{
    return QByteArray::number(value, 'f', 1);
}

// `since` is the phase's start, so a delivery begun at 5120.5 in a phase begun at 5000.0 reads "at
// +120.5".
QByteArray describe(const DeliveryClock::Long &delivery, double since)
{
    return ms(delivery.ms) + " ms (cpu " + ms(delivery.cpuMs) + ") " + delivery.receiver + ' ' + delivery.type + " at +"
           + ms(delivery.atMs - since);
}

} // namespace

PhaseLog::PhaseLog(const QString &path, DeliveryClock &clock)
    : m_file(path), m_clock(clock), m_startedAt(DeliveryClock::nowMs())
{
    // Appending keeps the lines of earlier runs; the "probe pid" line written below marks where
    // this run's begin.
    m_file.open(QIODevice::WriteOnly | QIODevice::Append);
    // The clock calls this once the delivery holding the first paint is over. It captures `this`,
    // so the log has to live as long as the clock can still call it.
    m_clock.onFirstPaint([this](double) { m_gapsToFirstPaint.stop(); });
    write("probe pid " + QByteArray::number(QCoreApplication::applicationPid()) + " started "
          + QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toUtf8());
}

void PhaseLog::begin(const QByteArray &name, const QByteArray &watchedClass)
{
    // This comes first because end() still reads the old name, watched class and clock figures,
    // which the lines below replace.
    end();
    m_name = name;
    m_watched = watchedClass;
    m_clock.reset(watchedClass);
    m_gaps.start();
    if (!watchedClass.isEmpty())
        m_gapsToFirstPaint.start();
    m_begunAt = DeliveryClock::nowMs();
}

void PhaseLog::end()
{
    // A negative start means no phase is under way, so the first begin(), or an end() following
    // another, writes nothing.
    if (m_begunAt < 0)
        return;
    m_gaps.stop();
    const double now = DeliveryClock::nowMs();
    // The "16 ms" in the text is fixed, while the figures follow the threshold given to
    // DeliveryClock::install() and the meters' 16.0 in the header: they have to change together.
    QByteArray line = "phase " + m_name + " at +" + ms(m_begunAt - m_startedAt) + " for " + ms(now - m_begunAt)
                      + " ms: worst gap " + ms(m_gaps.longestMs()) + " ms (cpu " + ms(m_gaps.longestCpuMs())
                      + "), gaps over 16 ms " + ms(m_gaps.perceptibleTotalMs()) + " ms in all; "
                      + QByteArray::number(m_clock.deliveries()) + " deliveries, longest "
                      + describe(m_clock.longest(), m_begunAt) + "; longest frame "
                      + describe(m_clock.longestFrame(), m_begunAt)
                      + "; over 16 ms: " + QByteArray::number(m_clock.longOnes().size());
    if (!m_watched.isEmpty()) {
        if (m_clock.firstPaintAtMs() < 0) {
            // Without a paint the callback never stopped this meter, so it is stopped here.
            m_gapsToFirstPaint.stop();
            line += "; no " + m_watched + " painted";
        } else {
            line += "; first " + m_watched + " painted at +" + ms(m_clock.firstPaintAtMs() - m_begunAt)
                    + ", until then longest delivery " + ms(m_clock.longestToFirstPaintMs()) + " ms, worst gap "
                    + ms(m_gapsToFirstPaint.longestMs()) + " ms";
        }
    }
    if (m_clock.longestOwnMs() > 0)
        line += "; the probe's own longest " + ms(m_clock.longestOwnMs()) + " ms";
    write(line + "; resident " + QByteArray::number(BenchSupport::residentKilobytes() / 1024) + " MB; load "
          + BenchSupport::loadAverages());
    const QList<DeliveryClock::Long> &longOnes = m_clock.longOnes();
    // With 55 long deliveries the phase line still says 55, but only the first 40, in the order
    // they finished, get a line.
    for (qsizetype i = 0; i < std::min<qsizetype>(longOnes.size(), 40); ++i)
        write("  over 16 ms: " + describe(longOnes.at(i), m_begunAt));
    m_begunAt = -1;
}

void PhaseLog::write(const QByteArray &line)
{
    m_file.write(line + '\n');
    m_file.flush();
}
