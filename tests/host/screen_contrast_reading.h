// Reads the texts of a picture of the studio against the pixels behind them: the
// contrast ratio (WCAG, relative luminance) every visible text must keep, at least 3:1.
#pragma once

#include <QAbstractButton>
#include <QGraphicsOpacityEffect>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QRegion>
#include <QStringList>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <optional>

#include "host/screenshot/screen_tour.h"
#include "widgets/common/clamped_text.h"
#include "widgets/common/material_icons.h"

namespace ScreenContrast {

inline constexpr double minimumContrast = 3.0;
// Colours this close (largest channel difference) count as one: a text's own pixels.
inline constexpr int tolerance = 16;
// When less than this share of a widget's pixels is left besides its text colour, the
// text is drawn on (nearly) its own colour: the widget's dominant colour is behind it.
inline constexpr double leastBackgroundShare = 0.10;
// Fewer pixels than this of the palette's text colour: the widget draws another colour.
inline constexpr int leastTextPixels = 4;

using Counts = QHash<QRgb, int>;

inline double channel(int value)
{
    const double c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

inline double luminance(const QColor &colour)
{
    return 0.2126 * channel(colour.red()) + 0.7152 * channel(colour.green()) + 0.0722 * channel(colour.blue());
}

inline double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A translucent text colour as it shows over an opaque background.
inline QColor over(const QColor &text, const QColor &background)
{
    const double a = text.alphaF();
    auto mix = [a](int top, int bottom) { return qRound(a * top + (1 - a) * bottom); };
    return QColor(mix(text.red(), background.red()), mix(text.green(), background.green()),
                  mix(text.blue(), background.blue()));
}

inline bool near(QRgb a, const QColor &b, int within = tolerance)
{
    return std::max({std::abs(qRed(a) - b.red()), std::abs(qGreen(a) - b.green()), std::abs(qBlue(a) - b.blue())})
           <= within;
}

inline Counts countColours(const QImage &picture, const QRect &area)
{
    Counts counts;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[picture.pixel(x, y) | 0xFF000000u];
    }
    return counts;
}

inline int countNear(const Counts &counts, const QColor &colour)
{
    int sum = 0;
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it) {
        if (near(it.key(), colour))
            sum += it.value();
    }
    return sum;
}

// The most frequent colour, leaving out those `skip` names; `kept` counts the others.
// Colours are counted in bins of 16 levels a channel, so a gradient (a fill that
// changes a little from pixel to pixel) counts as the few colours it is made of; the
// answer is the most frequent exact colour of the most frequent bin.
// With `binned` false, exact colours only (a text is drawn in one exact colour).
inline std::optional<QColor> dominant(const Counts &counts, const std::function<bool(QRgb)> &skip = {},
                                      int *kept = nullptr, bool binned = true)
{
    const auto bin = [binned](QRgb c) {
        return binned ? int((qRed(c) >> 4) << 8 | (qGreen(c) >> 4) << 4 | (qBlue(c) >> 4)) : int(c & 0xFFFFFF);
    };
    QHash<int, int> bins;
    int sum = 0;
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it) {
        if (skip && skip(it.key()))
            continue;
        sum += it.value();
        bins[bin(it.key())] += it.value();
    }
    if (kept)
        *kept = sum;
    int bestBin = -1;
    int bestBinCount = 0;
    for (auto it = bins.constBegin(); it != bins.constEnd(); ++it) {
        if (it.value() > bestBinCount) {
            bestBin = it.key();
            bestBinCount = it.value();
        }
    }
    if (bestBin < 0)
        return std::nullopt;
    QRgb best = 0;
    int bestCount = 0;
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it) {
        if ((skip && skip(it.key())) || bin(it.key()) != bestBin)
            continue;
        if (it.value() > bestCount) {
            best = it.key();
            bestCount = it.value();
        }
    }
    return QColor(best);
}

// The colour a widget draws its text in when it does not draw its palette's: the most
// frequent colour of the area that does not show on the area's edge, where only the
// background shows.
inline std::optional<QColor> drawnTextColour(const QImage &picture, const QRect &area, const Counts &counts)
{
    QList<QColor> edge;
    auto note = [&](int x, int y) {
        const QColor colour(picture.pixel(x, y));
        if (std::none_of(edge.cbegin(), edge.cend(), [&](const QColor &c) { return near(colour.rgb(), c, 0); }))
            edge.append(colour);
    };
    for (int x = area.left(); x <= area.right(); ++x) {
        note(x, area.top());
        note(x, area.bottom());
    }
    for (int y = area.top(); y <= area.bottom(); ++y) {
        note(area.left(), y);
        note(area.right(), y);
    }
    const auto onEdge = [&edge](QRgb colour) {
        return std::any_of(edge.cbegin(), edge.cend(), [colour](const QColor &c) { return near(colour, c); });
    };
    return dominant(counts, onEdge, nullptr, false);
}

// What the picture shows in `area` of a text whose palette colour is `palette`.
struct Reading
{
    QColor text;       // as it shows: over the background when translucent
    QColor background; // the dominant colour besides the text's own pixels
    bool fromPalette;  // false: the palette's colour is nowhere, the drawn one was measured
};

inline Reading readText(const QImage &picture, const QRect &area, const QColor &palette)
{
    const Counts counts = countColours(picture, area);
    const QColor all = dominant(counts).value_or(QColor(Qt::black));
    Reading reading{over(palette, all), all, true};
    if (countNear(counts, reading.text) < leastTextPixels) {
        if (const std::optional<QColor> drawn = drawnTextColour(picture, area, counts)) {
            reading.text = *drawn;
            reading.fromPalette = false;
        }
    }
    int kept = 0;
    const QColor text = reading.text;
    const std::optional<QColor> behind = dominant(
        counts, [&text](QRgb c) { return near(c, text); }, &kept);
    if (behind && kept >= leastBackgroundShare * area.width() * area.height())
        reading.background = *behind;
    if (reading.fromPalette)
        reading.text = over(palette, reading.background);
    return reading;
}

struct ShownText
{
    QString text;
    QColor colour; // the palette's, possibly translucent
};

inline bool isIconGlyph(const QWidget *widget)
{
    return widget->font().family() == MaterialIcons::family;
}

// What a widget shows as text, and in which colour; none for widgets without text and
// for icon glyphs. Colours come from the polished palette: style sheets set it on polish.
inline std::optional<ShownText> shownText(QWidget *widget)
{
    widget->ensurePolished();
    const QPalette &palette = widget->palette();
    if (auto *label = qobject_cast<QLabel *>(widget)) {
        if (label->text().trimmed().isEmpty() || isIconGlyph(label))
            return std::nullopt;
        return ShownText{label->text(), palette.color(label->foregroundRole())};
    }
    if (auto *text = qobject_cast<ClampedText *>(widget)) {
        if (text->text().trimmed().isEmpty())
            return std::nullopt;
        return ShownText{text->text(), palette.color(text->foregroundRole())};
    }
    if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
        if (button->text().trimmed().isEmpty() || isIconGlyph(button))
            return std::nullopt;
        // A tool button that shows only its icon does not show its text.
        auto *tool = qobject_cast<QToolButton *>(button);
        if (tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull())
            return std::nullopt;
        return ShownText{button->text(), palette.color(button->foregroundRole())};
    }
    if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
        if (!edit->text().isEmpty())
            return ShownText{edit->displayText(), palette.color(QPalette::Text)};
        if (!edit->placeholderText().isEmpty())
            return ShownText{edit->placeholderText(), palette.color(QPalette::PlaceholderText)};
    }
    return std::nullopt;
}

inline QString describe(QWidget *widget, const QString &text)
{
    QString shown = text.simplified();
    if (shown.size() > 48)
        shown = shown.left(45) + QStringLiteral("...");
    return QStringLiteral("%1 \"%2\" \"%3\"")
        .arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName(), shown);
}

inline QString hex(const QColor &colour)
{
    return colour.alpha() == 255 ? colour.name(QColor::HexRgb).toUpper() : colour.name(QColor::HexArgb).toUpper();
}

// What of a window lies over `widget` inside the window: the visible siblings stacked
// above it or above one of its ancestors (a floating composer, a dimming layer, a menu
// card), in the window's coordinates.
inline QRegion coveredInWindow(const QWidget *widget)
{
    QRegion covered;
    const QWidget *window = widget->window();
    for (const QWidget *node = widget; node && node != window; node = node->parentWidget()) {
        const QWidget *parent = node->parentWidget();
        if (!parent)
            break;
        const QObjectList &siblings = parent->children();
        bool above = false;
        for (const QObject *object : siblings) {
            if (object == node) {
                above = true;
                continue;
            }
            const auto *sibling = qobject_cast<const QWidget *>(object);
            if (!above || !sibling || !sibling->isVisible() || sibling->isWindow())
                continue;
            covered += QRect(sibling->mapTo(window, QPoint()), sibling->size());
        }
    }
    return covered;
}

// A widget drawn faded on purpose (a locked or inactive control: an opacity effect
// below one on it or an ancestor) has no contrast to keep, as for disabled controls.
inline bool drawnFaded(const QWidget *widget)
{
    for (const QWidget *node = widget; node; node = node->parentWidget()) {
        const auto *fade = qobject_cast<const QGraphicsOpacityEffect *>(node->graphicsEffect());
        if (fade && fade->isEnabled() && fade->opacity() < 0.99)
            return true;
        if (node->isWindow())
            break;
    }
    return false;
}

// The texts of a visit's picture under the minimum contrast, one line each, and how many
// texts were read.
inline QStringList contrastFailures(const ScreenTour::Visit &visit, const QImage &picture, const QString &row,
                                    int &checked)
{
    const qreal ratio = picture.devicePixelRatio();

    const QList<QWidget *> windows = visit.windows();
    QStringList failures;
    checked = 0;
    for (int i = 0; i < windows.size(); ++i) {
        QWidget *window = windows.at(i);
        const QPoint origin = visit.placeInPicture(window);
        // Windows later in the list lie over this one.
        QRegion covered;
        for (QWidget *above : windows.mid(i + 1))
            covered += QRect(visit.placeInPicture(above), above->size());

        for (QWidget *widget : window->findChildren<QWidget *>()) {
            if (widget->window() != window || !widget->isVisible())
                continue;
            const std::optional<ShownText> text = shownText(widget);
            // Disabled and faded controls are inactive: no contrast to keep (as WCAG says).
            if (!text || !widget->isEnabled() || drawnFaded(widget))
                continue;
            QRegion seen = widget->visibleRegion().translated(widget->mapTo(window, QPoint()));
            seen -= coveredInWindow(widget);
            seen.translate(origin);
            seen -= covered;
            QRect area;
            for (const QRect &part : seen) {
                if (part.width() * part.height() > area.width() * area.height())
                    area = part;
            }
            area = QRectF(QPointF(area.topLeft()) * ratio, QSizeF(area.size()) * ratio).toAlignedRect()
                   & picture.rect();
            if (area.width() < 4 || area.height() < 4)
                continue;
            // A text mostly hidden under an overlay is not what a user reads there.
            const QSize full = widget->size() * ratio;
            if (area.width() * area.height() < 0.6 * full.width() * full.height())
                continue;

            ++checked;
            const Reading reading = readText(picture, area, text->colour);
            const double contrast = contrastRatio(reading.text, reading.background);
            if (contrast < minimumContrast) {
                const QString source = reading.fromPalette
                                           ? (text->colour.alpha() == 255
                                                  ? QString()
                                                  : QStringLiteral(" (palette %1)").arg(hex(text->colour)))
                                           : QStringLiteral(" (drawn; its palette says %1)").arg(hex(text->colour));
                failures.append(QStringLiteral("%1: %2: text %3%4 on %5, contrast %6 (needs %7)")
                                    .arg(row, describe(widget, text->text), hex(reading.text), source,
                                         hex(reading.background), QString::number(contrast, 'f', 2),
                                         QString::number(minimumContrast, 'f', 0)));
            }
        }
    }
    return failures;
}

} // namespace ScreenContrast
