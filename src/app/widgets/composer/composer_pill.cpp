// The composer's hand-drawn pill button.
#include "widgets/composer/composer_pill.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>

#include "widgets/common/material_icons.h"
#include "widgets/common/focus_ring.h"

namespace {
// Draws a pill-shaped button and handles its hover, its keys and the tooltip of its dot. A setter
// stores the new value, then either repaints or, where the width may differ, calls changed() so
// that the layout asks for the size again. sizeHint(), dotRect() and paintEvent() walk the same
// row from left to right: padding, leading icon, text, dot, trailing icon. A change in spacing
// must be made in all three, or the size, the drawing and the tooltip area drift apart.
constexpr int pillHeight = 30;
constexpr int padding = 12;
constexpr int iconPx = 14;
constexpr int arrowPx = 16;
constexpr int dotPx = 7;
constexpr int iconGap = 6;
constexpr int arrowGap = 4;

// Multiplies the colour's own alpha instead of replacing it. The factor may be above 1 to
// strengthen a translucent colour, and the clamp keeps the result valid: alpha 0.5 times 1.6 gives
// 0.8, while alpha 0.8 stops at 1.0 rather than 1.28.
QColor faded(QColor colour, qreal opacity)
{
    colour.setAlphaF(float(std::clamp(colour.alphaF() * opacity, 0.0, 1.0)));
    return colour;
}
} // namespace

ComposerPill::ComposerPill(QWidget *parent) : QAbstractButton(parent)
{
    FocusRing::drawnByHand(this); // its painting shows the focus
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ComposerPill::changed()
{
    // The size policy is fixed, so the pill gets a new width only once the layout is told that
    // sizeHint() has changed.
    updateGeometry();
    update();
}

void ComposerPill::setLeadingIcon(const QString &name)
{
    if (name != m_leading) {
        m_leading = name;
        changed();
    }
}

void ComposerPill::setTrailingIcon(const QString &name)
{
    if (name != m_trailing) {
        m_trailing = name;
        changed();
    }
}

void ComposerPill::setLabel(const QString &text)
{
    if (text != QAbstractButton::text()) {
        setText(text);
        changed();
    }
}

void ComposerPill::setHighlighted(bool highlighted)
{
    if (highlighted != m_highlighted) {
        m_highlighted = highlighted;
        update();
    }
}

void ComposerPill::setBorder(ColorRole role, qreal opacity)
{
    if (role != m_borderRole || opacity != m_borderOpacity) {
        m_borderRole = role;
        m_borderOpacity = opacity;
        update();
    }
}

void ComposerPill::setIconRole(ColorRole role)
{
    if (role != m_iconRole) {
        m_iconRole = role;
        update();
    }
}

void ComposerPill::setDot(std::optional<ColorRole> role, bool glow)
{
    if (role != m_dotRole || glow != m_dotGlow) {
        // A dot that appears or goes away alters the width; a new colour or glow needs just a
        // repaint. Compare before m_dotRole is overwritten.
        const bool resized = role.has_value() != m_dotRole.has_value();
        m_dotRole = role;
        m_dotGlow = glow;
        if (resized)
            changed();
        else
            update();
    }
}

void ComposerPill::setDotToolTip(const QString &text)
{
    m_dotToolTip = text;
}

QFont ComposerPill::textFont() const
{
    QFont f = font();
    f.setPixelSize(12);
    f.setWeight(QFont::DemiBold);
    return f;
}

// With 60 px of text, both icons and a dot: 24 + 60 + 20 + 13 + 20 = 137 px.
QSize ComposerPill::sizeHint() const
{
    int width = padding * 2 + QFontMetrics(textFont()).horizontalAdvance(text());
    if (!m_leading.isEmpty())
        width += iconPx + iconGap;
    if (m_dotRole)
        width += iconGap + dotPx;
    if (!m_trailing.isEmpty())
        width += arrowGap + arrowPx;
    return QSize(width, pillHeight);
}

QRect ComposerPill::dotRect() const
{
    if (!m_dotRole)
        return {};
    int x = padding + QFontMetrics(textFont()).horizontalAdvance(text()) + iconGap;
    if (!m_leading.isEmpty())
        x += iconPx + iconGap;
    return QRect(x, (pillHeight - dotPx) / 2, dotPx, dotPx);
}

void ComposerPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inside the edge, a 1 px outline covers whole pixels and stays within the
    // widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = box.height() / 2;
    const QColor accent = themeColor(ColorRole::accent);
    QColor fill = m_highlighted ? faded(accent, 0.16) : themeColor(ColorRole::chip);
    if (underMouse() || isDown())
        fill = m_highlighted ? faded(accent, 0.24) : faded(themeColor(ColorRole::chip), 1.6);
    QColor outline = m_highlighted ? faded(accent, 0.7) : faded(themeColor(m_borderRole), m_borderOpacity);
    // Focus wins over both the highlight and the border role, so it shows in either state.
    if (hasFocus())
        outline = themeColor(ColorRole::primary);
    p.setPen(QPen(outline, hasFocus() ? 1.5 : 1.0));
    p.setBrush(fill);
    p.drawRoundedRect(box, radius, radius);

    const QColor iconColour = m_highlighted ? accent : themeColor(m_iconRole);
    int x = padding;
    if (!m_leading.isEmpty()) {
        p.setFont(MaterialIcons::font(iconPx));
        p.setPen(iconColour);
        p.drawText(QRect(x, 0, iconPx, pillHeight), Qt::AlignCenter, m_leading);
        x += iconPx + iconGap;
    }
    const QFont f = textFont();
    const int textWidth = QFontMetrics(f).horizontalAdvance(text());
    p.setFont(f);
    p.setPen(themeColor(ColorRole::text));
    // The extra pixel is slack for the drawing; x moves on by the measured width alone, which
    // keeps it in step with dotRect().
    p.drawText(QRect(x, 0, textWidth + 1, pillHeight), Qt::AlignVCenter | Qt::AlignLeft, text());
    x += textWidth;
    if (m_dotRole) {
        const QRectF dot = dotRect();
        const QColor dotColour = themeColor(*m_dotRole);
        p.setPen(Qt::NoPen);
        if (m_dotGlow) {
            p.setBrush(faded(dotColour, 0.3));
            p.drawEllipse(dot.adjusted(-2, -2, 2, 2));
        }
        p.setBrush(dotColour);
        p.drawEllipse(dot);
        x += iconGap + dotPx;
    }
    if (!m_trailing.isEmpty()) {
        x += arrowGap;
        p.setFont(MaterialIcons::font(arrowPx));
        p.setPen(iconColour);
        p.drawText(QRect(x, 0, arrowPx, pillHeight), Qt::AlignCenter, m_trailing);
    }
}

bool ComposerPill::event(QEvent *event)
{
    // Returning true keeps the base class from showing the pill's own tooltip over the dot's. The
    // 3 px margin makes the 7 px dot a 13 px target.
    if (event->type() == QEvent::ToolTip && m_dotRole && !m_dotToolTip.isEmpty()) {
        auto *help = static_cast<QHelpEvent *>(event);
        if (dotRect().adjusted(-3, -3, 3, 3).contains(help->pos())) {
            QToolTip::showText(help->globalPos(), m_dotToolTip, this);
            return true;
        }
    }
    // paintEvent() reads underMouse(), so the fill has to be redrawn when the pointer comes or
    // goes.
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave)
        update();
    return QAbstractButton::event(event);
}

void ComposerPill::keyPressEvent(QKeyEvent *event)
{
    // The base class clicks on Space; this adds both Enter keys.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}
