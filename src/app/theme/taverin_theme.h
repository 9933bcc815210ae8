#pragma once

#include <QColor>
#include <QObject>
#include <QPalette>

#include "theme/color_roles.h"
#include "theme/material_color_scheme.h"

class QWidget;

// Says when the application's theme changed (after every TaverinTheme::apply, and in a
// transition when its palette and sheet are replaced and when it ends).
class ThemeNotifier : public QObject
{
    Q_OBJECT
signals:
    void changed();
    // One of the two themes is made (TaverinTheme::isMade).
    void made();
};

// One theme: the Material 3 colour roles, the two colours they do not cover, and the
// named colours of the views (ColorRole).
struct ThemeData
{
    MaterialColorScheme colorScheme;
    QColor scaffoldBackground; // page background behind the screens
    QColor divider;
    ColorRoleTable roles;

    QColor color(ColorRole role) const { return roles[size_t(role)]; }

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
    // Each theme's colours take some 50 ms to work out: this makes them ahead, a few
    // roles a turn of the loop (TurnSlicer), the dark one first (the now lane), the light
    // one ahead of the toggle. light() and dark() make what is left at once.
    static void prepare();
    static bool isMade(bool dark);

    // True when the theme in effect at `context` is dark. Widgets inherit the
    // application's palette, so the palette of `context` tells; without a context the
    // application's theme answers.
    static bool isDark(const QWidget *context);

    // The theme in effect for the whole application (mid-way through a transition the
    // old one until palette and sheet are replaced, then the new one) and the object
    // that says when it changed. Applying restyles every live widget at once: the
    // palette and the application style sheet are set together (a theme transition
    // spreads the same work over several turns of the event loop, see ThemeRestyle).
    static const ThemeData &current();
    static void apply(const ThemeData &theme);
    // apply()'s restyle without its notice and without ending a restyle under way in
    // slices: palette and sheet replaced together, every polished widget restyled there
    // and then. `restyleAll` restyles them even when the sheet stays the same (after a
    // restyle in slices was stopped half-way, the widgets it left are styled by an
    // earlier sheet).
    static void replaceStyle(const ThemeData &theme, bool restyleAll = false);
    // The turn of a restyle in slices (ThemeRestyle) in which palette and sheet are
    // replaced together, in place: the sheet's style stays, and no widget is restyled by
    // the new sheet there (each keeps what the old one made of it until it is polished
    // again), but for the palette that every widget inherits.
    static void replaceSheetInPlace(const ThemeData &theme);
    static ThemeNotifier *notifier();

    TaverinTheme() = delete;
};
