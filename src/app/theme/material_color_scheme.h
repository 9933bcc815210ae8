#pragma once

#include <QColor>
#include <QList>

// The Material Design 3 colour roles of one theme.
struct MaterialColorScheme
{
    bool dark = false;

    QColor primary, onPrimary, primaryContainer, onPrimaryContainer, inversePrimary;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
    QColor error, onError, errorContainer, onErrorContainer;
    QColor surface, onSurface, surfaceVariant, onSurfaceVariant;
    QColor surfaceDim, surfaceBright;
    QColor surfaceContainerLowest, surfaceContainerLow, surfaceContainer;
    QColor surfaceContainerHigh, surfaceContainerHighest;
    QColor inverseSurface, onInverseSurface;
    QColor outline, outlineVariant, shadow, scrim, surfaceTint;
    QColor primaryFixed, primaryFixedDim, onPrimaryFixed, onPrimaryFixedVariant;
    QColor secondaryFixed, secondaryFixedDim, onSecondaryFixed, onSecondaryFixedVariant;
    QColor tertiaryFixed, tertiaryFixedDim, onTertiaryFixed, onTertiaryFixedVariant;

    // Every role generated from `seed` by the tonal rules of Material 3 (the default
    // "tonal spot" scheme at standard contrast) for the given brightness.
    static MaterialColorScheme fromSeed(quint32 seed, bool dark);

    // Linear blend of every role; brightness switches half way, as the themes do.
    static MaterialColorScheme lerp(const MaterialColorScheme &a, const MaterialColorScheme &b, double t);

    // All role members, for code that treats the roles alike.
    static const QList<QColor MaterialColorScheme::*> &roles();
};

// The colour with its alpha set to alpha (clamped to 0..1).
QColor withAlpha(QColor color, double alpha);

// Blend of two colours, channel by channel, including alpha.
QColor lerpColor(const QColor &a, const QColor &b, double t);
