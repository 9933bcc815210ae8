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

    // fromSeed's scheme made a role at a time (below).
    class Making;

    // Linear blend of every role; brightness switches half way, as the themes do.
    static MaterialColorScheme lerp(const MaterialColorScheme &a, const MaterialColorScheme &b, double t);

    // All role members, for code that treats the roles alike.
    static const QList<QColor MaterialColorScheme::*> &roles();
};

// fromSeed's scheme made a role at a time, for work sliced across turns of the loop:
// each role is a solve of its own (about a millisecond), the whole scheme some 50 ms.
class MaterialColorScheme::Making
{
public:
    Making(quint32 seed, bool dark);
    bool done() const;
    // Makes the next role.
    void makeNext();
    const MaterialColorScheme &scheme() const { return m_scheme; }

private:
    double m_hue = 0;
    MaterialColorScheme m_scheme;
    qsizetype m_next = 0;
};

// The colour with its alpha set to alpha (clamped to 0..1).
QColor withAlpha(QColor color, double alpha);

// Blend of two colours, channel by channel, including alpha.
QColor lerpColor(const QColor &a, const QColor &b, double t);
