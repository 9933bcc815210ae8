#pragma once

#include <QColor>
#include <QString>

class QWidget;

// The short floating notice at the bottom of a window (one per window: a new notice
// replaces the one showing). It hides by itself after its duration.
class BottomNotice
{
public:
    static void show(QWidget *context, const QString &text, const QColor &background,
                     int durationMs = 4000);
    // The red background of failure notices.
    static QColor errorColor() { return QColor::fromRgba(0xFFD32F2F); }

    // The text showing in the window of `context`, or empty.
    static QString currentText(QWidget *context);

    BottomNotice() = delete;
};
