// A spinner drawn with the theme's accent over its track colour.
#include "widgets/common/themed_spinner.h"

#include <QPainter>

#include <algorithm>

// Paints a full track ring first and then lets the base class draw its arc over it, both with a
// stroke of a tenth of the diameter but at least 2.
ThemedSpinner::ThemedSpinner(int diameter, QWidget *parent) : CircularProgressIndicator(parent), m_diameter(diameter)
{
    setColorRole(ColorRole::accent);
    setStrokeWidth(std::max(2.0, diameter / 10.0));
    setAccessibleName(QStringLiteral("Loading"));
    setFixedSize(diameter, diameter);
}

void ThemedSpinner::paintEvent(QPaintEvent *event)
{
    {
        // The inner block destroys this painter before the base class paints, since a widget takes
        // one active painter at a time.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal stroke = std::max(2.0, m_diameter / 10.0);
        // The accent's own track colour, else the arc's colour, faint.
        const ColorRole arc = colorRole().value_or(ColorRole::accent);
        QColor track = themeColor(arc == ColorRole::accent ? ColorRole::accentTrack : arc);
        if (arc != ColorRole::accent)
            track.setAlphaF(0.22f);
        painter.setPen(QPen(track, stroke));
        // The pen is centred on the outline, so a 40 pixel spinner with stroke 4 insets by 2 to
        // stay uncut.
        const qreal inset = stroke / 2.0;
        painter.drawEllipse(QRectF(rect()).adjusted(inset, inset, -inset, -inset));
    }
    CircularProgressIndicator::paintEvent(event);
}
