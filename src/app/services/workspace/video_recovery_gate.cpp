// The rules that keep pending-video recoveries apart.
#include "services/workspace/video_recovery_gate.h"

#include "services/workspace/generation_job.h"

// Keeps separate records of the recoveries in flight, the engine timestamps already claimed and
// the time windows of this run's video requests. A begin() that returned true must be paired with
// end(), or that generation stays barred from recovery.
bool VideoRecoveryGate::begin(const QString &generationId)
{
    if (GenerationJob::isLive(generationId) || m_inFlight.contains(generationId))
        return false;
    m_inFlight.insert(generationId);
    return true;
}

void VideoRecoveryGate::end(const QString &generationId)
{
    m_inFlight.remove(generationId);
}

bool VideoRecoveryGate::claim(double timestamp)
{
    if (m_claimed.contains(timestamp))
        return false;
    m_claimed.insert(timestamp);
    return true;
}

int VideoRecoveryGate::videoRequestStarted(double now)
{
    m_requests.append(Window{now, -1});
    // The index stays valid as a handle because windows are appended and not removed.
    return int(m_requests.size()) - 1;
}

void VideoRecoveryGate::videoRequestEnded(int request, double now)
{
    if (request >= 0 && request < m_requests.size())
        m_requests[request].end = now;
}

bool VideoRecoveryGate::madeForThisRun(double timestamp) const
{
    // One second either side: the engine's timestamps are whole or fractional seconds.
    for (const Window &window : m_requests) {
        // A window from 100 to 160 matches 99 to 161; an open one has no upper bound.
        if (timestamp >= window.start - 1 && (window.end < 0 || timestamp <= window.end + 1))
            return true;
    }
    return false;
}
