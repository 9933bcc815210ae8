// A tab button of the settings dialog, painted from the theme's roles.
#include "widgets/account/settings_tab_button.h"

#include <QPainter>

#include "theme/app_style_sheet.h"
#include "theme/color_roles.h"
#include "theme/material_color_scheme.h"
#include "widgets/common/animated_value.h"
#include "widgets/common/accessible_role.h"
#include "widgets/common/material_icons.h"
#include "widgets/common/focus_ring.h"

namespace {

constexpr int kGlyph = 18;
constexpr int kPadding = 10;

} // namespace

SettingsTabButton::SettingsTabButton(const QString &glyph, const QString &label, QWidget *parent)
    : QPushButton(QString(label).replace(QLatin1Char('&'), QLatin1String("&&")), parent), m_glyph(glyph),
      m_highlight(new AnimatedValue(this, highlightMs, 0.0, QEasingCurve::InOutQuad))
{
    FocusRing::drawnByHand(this); // its painting shows the focus
    setProperty("role", QStringLiteral("settings-tab"));
    // The glyph is drawn by hand; this icon only gives the button its room.
    setIcon(MaterialIcons::icon(glyph, kGlyph, ColorRole::muted));
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setCheckable(true);
    // A page tab that is selected or not, never a push button.
    AccessibleRole::set(this, QAccessible::PageTab);
    setAttribute(Qt::WA_Hover);
}

void SettingsTabButton::setSelected(bool selected)
{
    // Checkable so that accessibility tools hear the selected state (the tab's); a click's
    // own toggle is undone here.
    setChecked(selected);
    if (selected == m_selected)
        return;
    m_selected = selected;
    // Orca does not speak a page tab's selected state: the description says it.
    setAccessibleDescription(selected ? QStringLiteral("Selected") : QString());
    // The sheet reads it for the label's weight.
    AppStyleSheet::setStyleProperty(this, "selected", selected);
    m_highlight->animateTo(selected ? 1.0 : 0.0);
}

void SettingsTabButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal t = m_highlight->value();
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = ThemeShape::buttonRadius;
    painter.setPen(Qt::NoPen);
    if (underMouse() && t < 1.0) {
        QColor hover = themeColor(ColorRole::chip);
        hover.setAlphaF(hover.alphaF() * (1.0 - t));
        painter.setBrush(hover);
        painter.drawRoundedRect(box, radius, radius);
    }
    if (t > 0.0) {
        QColor ground = themeColor(ColorRole::danger);
        ground.setAlphaF(0.12 * t);
        painter.setBrush(ground);
        painter.drawRoundedRect(box, radius, radius);
    }
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(themeColor(ColorRole::primary), 1));
        painter.drawRoundedRect(box, radius, radius);
    }
    const QRectF glyph(kPadding, (height() - kGlyph) / 2.0, kGlyph, kGlyph);
    painter.setFont(MaterialIcons::font(kGlyph));
    painter.setPen(lerpColor(themeColor(ColorRole::muted), themeColor(ColorRole::danger), t));
    painter.drawText(glyph, Qt::AlignCenter, m_glyph);
    painter.setFont(font());
    painter.setPen(lerpColor(themeColor(ColorRole::text), themeColor(ColorRole::danger), t));
    const QRectF label(glyph.right() + 8, 0, width() - glyph.right() - 8 - kPadding, height());
    painter.drawText(label, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextShowMnemonic,
                     fontMetrics().elidedText(text(), Qt::ElideRight, int(label.width()), Qt::TextShowMnemonic));
}
