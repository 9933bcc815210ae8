#include "theme/taverin_theme.h"

#include <QApplication>
#include <QWidget>

namespace {

ThemeData build(bool dark)
{
    ThemeData theme;
    theme.colorScheme = MaterialColorScheme::fromSeed(TaverinTheme::seedColor, dark);
    if (dark) {
        theme.colorScheme.surface = QColor::fromRgba(0xFF232B37);
        theme.colorScheme.surfaceContainerHighest = QColor::fromRgba(0xFF2A3340);
        theme.scaffoldBackground = QColor::fromRgba(0xFF14181F);
        theme.divider = QColor::fromRgba(0x1AFFFFFF);
    } else {
        theme.colorScheme.surface = QColor::fromRgba(0xFFF4F2EC);
        theme.colorScheme.surfaceContainerHighest = QColor(Qt::white);
        theme.scaffoldBackground = QColor::fromRgba(0xFFE9E7E1);
        theme.divider = QColor::fromRgba(0x12000000);
    }
    return theme;
}

ThemeData &currentTheme()
{
    static ThemeData theme = TaverinTheme::dark();
    return theme;
}

ThemeNotifier *themeNotifier()
{
    static ThemeNotifier *notifier = new ThemeNotifier;
    return notifier;
}

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

} // namespace

QPalette ThemeData::palette() const
{
    const MaterialColorScheme &s = colorScheme;
    QPalette p;
    p.setColor(QPalette::Window, scaffoldBackground);
    p.setColor(QPalette::WindowText, s.onSurface);
    p.setColor(QPalette::Base, s.surface);
    p.setColor(QPalette::AlternateBase, s.surfaceContainerHighest);
    p.setColor(QPalette::Text, s.onSurface);
    p.setColor(QPalette::PlaceholderText, s.onSurfaceVariant);
    p.setColor(QPalette::Button, s.surfaceContainerHighest);
    p.setColor(QPalette::ButtonText, s.primary);
    p.setColor(QPalette::BrightText, s.error);
    p.setColor(QPalette::Highlight, s.primary);
    p.setColor(QPalette::HighlightedText, s.onPrimary);
    p.setColor(QPalette::Link, s.primary);
    p.setColor(QPalette::LinkVisited, s.tertiary);
    p.setColor(QPalette::ToolTipBase, s.inverseSurface);
    p.setColor(QPalette::ToolTipText, s.onInverseSurface);
    p.setColor(QPalette::Light, s.surfaceBright);
    p.setColor(QPalette::Midlight, s.outlineVariant);
    p.setColor(QPalette::Mid, s.outline);
    p.setColor(QPalette::Dark, s.surfaceDim);
    p.setColor(QPalette::Shadow, s.shadow);
    // Disabled content: the surface's text at 38 %, as Material does.
    const QColor disabled = withAlpha(s.onSurface, 0.38);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText,
                      QPalette::PlaceholderText, QPalette::HighlightedText})
        p.setColor(QPalette::Disabled, role, disabled);
    p.setColor(QPalette::Disabled, QPalette::Button, withAlpha(s.onSurface, 0.12));
    p.setColor(QPalette::Disabled, QPalette::Highlight, withAlpha(s.onSurface, 0.12));
    return p;
}

ThemeData ThemeData::lerp(const ThemeData &a, const ThemeData &b, double t)
{
    ThemeData result;
    result.colorScheme = MaterialColorScheme::lerp(a.colorScheme, b.colorScheme, t);
    result.scaffoldBackground = lerpColor(a.scaffoldBackground, b.scaffoldBackground, t);
    result.divider = lerpColor(a.divider, b.divider, t);
    return result;
}

const ThemeData &TaverinTheme::light()
{
    static const ThemeData theme = build(false);
    return theme;
}

const ThemeData &TaverinTheme::dark()
{
    static const ThemeData theme = build(true);
    return theme;
}

bool TaverinTheme::isDark(const QWidget *context)
{
    if (!context)
        return current().isDark();
    // Dark themes put light text on a dark page.
    const QPalette &palette = context->palette();
    return palette.color(QPalette::Window).lightnessF()
           < palette.color(QPalette::WindowText).lightnessF();
}

const ThemeData &TaverinTheme::current()
{
    return currentTheme();
}

void TaverinTheme::apply(const ThemeData &theme)
{
    currentTheme() = theme;
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        QApplication::setPalette(theme.palette());
    emit themeNotifier()->changed();
}

ThemeNotifier *TaverinTheme::notifier()
{
    return themeNotifier();
}
