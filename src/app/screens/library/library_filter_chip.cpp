// A media filter chip of the personal library, painted from the theme's roles.
#include "screens/library/library_filter_chip.h"

#include <QPainter>
#include <QStyle>

#include "theme/app_style_sheet.h"
#include "theme/color_roles.h"
#include "widgets/common/animated_value.h"
#include "widgets/common/state_paint.h"

namespace {
constexpr qreal kChipRadius = 14; // the sheet's $chip
// The sheet's padding inside the outline.
constexpr int kChipPadX = 14;
constexpr int kChipPadY = 5;
} // namespace

LibraryFilterChip::LibraryFilterChip(const QString &label, QWidget *parent)
    : QPushButton(label, parent), m_highlight(new AnimatedValue(this, changeMs))
{
    setObjectName(QStringLiteral("chip-") + label);
    setProperty("role", "filter-chip");
    setProperty("selected", false);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

void LibraryFilterChip::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    // The sheet sets the bold label, which gives the chip its width.
    AppStyleSheet::setStyleProperty(this, "selected", selected);
    m_highlight->animateTo(selected ? 1.0 : 0.0);
}

void LibraryFilterChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const qreal t = m_highlight->value();
    const QColor hover = underMouse() ? themeColor(ColorRole::chip) : QColor(0, 0, 0, 0);
    const QColor fill = StatePaint::crossFade(hover, themeColor(ColorRole::card), t);
    const QColor border = StatePaint::crossFade(themeColor(ColorRole::cardBorder), themeColor(ColorRole::accent), t);
    StatePaint::box(painter, QRectF(rect()), kChipRadius, fill, border, 1.0);

    // The label: the plain one fading out as the bold one fades in.
    const QRect label = rect().adjusted(1 + kChipPadX, 1 + kChipPadY, -1 - kChipPadX, -1 - kChipPadY);
    painter.setPen(StatePaint::crossFade(themeColor(ColorRole::muted), themeColor(ColorRole::text), t));
    QFont face = font();
    for (const bool bold : {false, true}) {
        const qreal opacity = bold ? t : 1.0 - t;
        if (opacity <= 0.0)
            continue;
        face.setBold(bold);
        painter.setFont(face);
        painter.setOpacity(opacity);
        painter.drawText(label, Qt::AlignCenter, text());
    }
}
