#pragma once

#include <QDateTime>
#include <QString>

// The generating card's simulated progress: estimate, percentage, remaining and elapsed
// texts and the named phase, as a pure function of the elapsed seconds and the kind of
// generation (its video and audio flags, and its model: the catalogue's row, else the
// words of the name).
struct GeneratingProgress
{
    enum class Kind { video, voice, tryOn, other };

    Kind kind = Kind::other;
    int estimateSeconds = 15; // E
    int totalMinutes = 0;     // E / 60, halves away from zero
    double fraction = 0.05;   // 0.05 to 0.98
    int percent = 5;          // fraction × 100, cut toward zero
    QString remainingText;    // "~1m 15s left", "~15s left" or "Finalizing (~1-2m)"
    QString elapsedText;      // "01:05"
    QString phaseIcon;        // a Material Icons ligature
    QString phaseTitle;
    QString phaseDetail;

    bool isVideoKind() const { return kind == Kind::video; }
    // "RENDERING VIDEO" or "GENERATING".
    QString statusText() const;
    // "Elapsed: 00:07".
    QString elapsedLine() const;
    // "Est: ~8s left (Total ~0m)".
    QString estimateLine() const;
    // The information row under the times.
    QString infoText() const;

    static GeneratingProgress at(qint64 elapsedSeconds, const QString &modelName, bool isVideo, bool isAudio);
    // Whole seconds from `timestamp` to `now`, cut toward zero; 0 when the timestamp is later.
    static qint64 elapsedSince(const QDateTime &timestamp, const QDateTime &now);
    // "mm:ss", each at least two digits; the minutes grow past two digits.
    static QString _formatDuration(qint64 seconds);
};
