// Times every outermost event delivery of the loop thread in a program the probe was loaded
// into (through Qt's event-notify callback: no subclass of the application is needed), keeps
// the longest delivery, the longest frame and each delivery over a threshold with its
// receiver, and stamps the first paint of a watched class.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

class QObject;
class QEvent;

class DeliveryClock
{
public:
    // One delivery over the threshold: when it began (ms on the probe's clock), how long it
    // took by the wall clock and by the loop thread's CPU time, and what it was.
    struct Long
    {
        double atMs = 0;
        double ms = 0;
        double cpuMs = 0;
        QByteArray receiver; // class[objectName]
        QByteArray type;
    };

    // Starts timing: only one clock may be installed in a process.
    static DeliveryClock &install(double thresholdMs);
    static DeliveryClock *current();

    // Leaves the deliveries to `receiver` (the probe's own) out of the figures.
    void ignore(const QObject *receiver) { m_ignored = receiver; }
    // Forgets what was measured, and watches for the first paint of `watchedClass` (none when empty).
    void reset(const QByteArray &watchedClass = {});

    double longestMs() const { return m_longest.ms; }
    const Long &longest() const { return m_longest; }
    // The longest delivery of a window's repaint (its update request or expose): one frame.
    const Long &longestFrame() const { return m_longestFrame; }
    int deliveries() const { return m_deliveries; }
    // The longest of the probe's own deliveries left out (they still show in the loop's gaps).
    double longestOwnMs() const { return m_longestOwn; }
    const QList<Long> &longOnes() const { return m_long; }
    // When the watched class first painted (-1 while it has not), and the longest delivery
    // up to the end of the one that held that paint.
    double firstPaintAtMs() const { return m_firstPaintAt; }
    double longestToFirstPaintMs() const { return m_longestToFirstPaint; }
    // Called once with the time of the first watched paint, after the delivery that held it.
    void onFirstPaint(std::function<void(double atMs)> callback) { m_onFirstPaint = std::move(callback); }

    static double nowMs();

private:
    explicit DeliveryClock(double thresholdMs) : m_threshold(thresholdMs) {}
    static bool notified(void **data);
    bool deliver(QObject *receiver, QEvent *event);
    void notePaint(QObject *receiver);

    double m_threshold;
    const QObject *m_ignored = nullptr;
    int m_depth = 0;
    int m_deliveries = 0;
    double m_longestOwn = 0;
    Long m_longest;
    Long m_longestFrame;
    QList<Long> m_long;
    QByteArray m_watched;
    double m_firstPaintAt = -1;
    double m_longestToFirstPaint = -1;
    bool m_paintedInThisDelivery = false;
    std::function<void(double)> m_onFirstPaint;
};
