#pragma once

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

// Which generations the pending-video recovery may work on, for the whole run (one in
// the services record): only one without a live request in this run, at most one
// recovery per generation at a time, and each finished engine video (known by its
// timestamp) goes to one generation only.
class VideoRecoveryGate : public QObject
{
public:
    // True when a recovery of `generationId` may start now; it is then in flight
    // until end().
    bool begin(const QString &generationId);
    void end(const QString &generationId);
    bool inFlight(const QString &generationId) const { return m_inFlight.contains(generationId); }

    // Takes the engine video with this timestamp for one generation; false when
    // another generation took it already.
    bool claim(double timestamp);
    bool claimed(double timestamp) const { return m_claimed.contains(timestamp); }

    // The times (epoch seconds) while a video request of this run was out: a finished
    // engine video from then belongs to that request, which gets it in its answer.
    int videoRequestStarted(double now);
    void videoRequestEnded(int request, double now);
    bool madeForThisRun(double timestamp) const;

private:
    struct Window
    {
        double start = 0;
        double end = -1; // -1 while the request is out
    };
    QSet<QString> m_inFlight;
    QSet<double> m_claimed;
    QList<Window> m_requests;
};
