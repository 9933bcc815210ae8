#pragma once

#include <QString>

#include "theme/color_roles.h"

class QWidget;

// The short floating notice at the bottom of a window (one per window: a new notice
// replaces the one showing). It hides by itself after its duration.
class BottomNotice
{
public:
    // `background` is a theme role, read when the notice paints; the text is white.
    static void show(QWidget *context, const QString &text, ColorRole background = ColorRole::accentDeep,
                     int durationMs = 4000);

    // The text showing in the window of `context`, or empty.
    static QString currentText(QWidget *context);

    BottomNotice() = delete;
};
