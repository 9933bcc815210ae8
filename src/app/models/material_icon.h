#pragma once

#include <QString>

// A Material Icons glyph by ligature name, with the style the view should draw it in.
struct MaterialIcon
{
    enum class Style { rounded, outlined };

    QString name;
    Style style = Style::rounded;

    bool operator==(const MaterialIcon &) const = default;
};
