#pragma once

#include <QMutex>
#include <QStringList>

// Collects the debug console's lines for as long as it lives (one at a time).
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList lines() const;
    // Lines that contain `text`.
    QStringList matching(const QString &text) const;
    bool contains(const QString &text) const { return !matching(text).isEmpty(); }
    QString joined() const { return lines().join(QLatin1Char('\n')); }
    void clear();
};
