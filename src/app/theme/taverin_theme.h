#pragma once

#include <QColor>
#include <QObject>
#include <QPalette>

#include "theme/material_color_scheme.h"

class QWidget;

// Says when the application's theme changed (after every TaverinTheme::apply).
class ThemeNotifier : public QObject
{
    Q_OBJECT
signals:
    void changed();
};

// One theme: the Material 3 colour roles plus the two colours the roles do not cover.
struct ThemeData
{
    MaterialColorScheme colorScheme;
    QColor scaffoldBackground;   // page background behind the screens
    QColor divider;

    bool isDark() const { return colorScheme.dark; }
    // The theme as a Qt palette, for the widgets that draw with the style.
    QPalette palette() const;

    static ThemeData lerp(const ThemeData &a, const ThemeData &b, double t);
};

// The studio's light and dark themes, generated from one seed colour.
class TaverinTheme
{
public:
    static constexpr quint32 seedColor = 0xFF8A42D5;

    static const ThemeData &light();
    static const ThemeData &dark();

    // True when the theme in effect at `context` is dark. Widgets inherit the
    // application's palette, so the palette of `context` tells; without a context the
    // application's theme answers.
    static bool isDark(const QWidget *context);

    // The theme in effect for the whole application (mid-way during a transition)
    // and the object that says when it changed.
    static const ThemeData &current();
    static void apply(const ThemeData &theme);
    static ThemeNotifier *notifier();

    TaverinTheme() = delete;
};
