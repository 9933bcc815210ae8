#pragma once

#include <QString>

#include "theme/color_roles.h"

class QWidget;

// The short floating notice at the bottom of a window (one per window: a new notice
// replaces the one showing). It hides by itself after its duration. The text is shown as
// plain text: notices quote titles and names that users typed.
class BottomNotice
{
public:
    // `background` is a theme role, read when the notice paints; the text is white.
    static void show(QWidget *context, const QString &text, ColorRole background = ColorRole::accentDeep,
                     int durationMs = 4000);

    // A notice with a Material icon before its text (none: text only) and optionally
    // semi-bold text.
    struct Look
    {
        ColorRole background = ColorRole::accentDeep;
        int durationMs = 4000;
        QString icon;
        ColorRole iconRole = ColorRole::onAccent;
        bool semiBold = false;
    };
    static void show(QWidget *context, const QString &text, const Look &look);

    // The text showing in the window of `context`, or empty.
    static QString currentText(QWidget *context);
    // The icon of the notice showing, or empty.
    static QString currentIcon(QWidget *context);
    // The ground of the notice last shown in the window of `context`.
    static ColorRole currentBackground(QWidget *context);

    // Notices in `part`'s window show above it while it is shown (until it is destroyed).
    static void keepClear(QWidget *part);

    BottomNotice() = delete;
};
