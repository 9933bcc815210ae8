// The side panel's tab table and its top tab tiles.
#include "widgets/sidebar/sidebar_tabs.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionToolButton>

#include "theme/app_style_sheet.h"
#include "theme/color_roles.h"
#include "theme/typography.h"
#include "widgets/common/animated_value.h"
#include "widgets/common/material_icons.h"
#include "widgets/common/soft_shadow.h"
#include "widgets/common/state_paint.h"
#include "widgets/common/accessible_role.h"
#include "widgets/common/focus_ring.h"

namespace {

// Holds the fixed table of tabs and draws the tile of one tab by hand. A tile turns being
// selected, hovered and pressed into targets for three animated values, and each step of these
// repaints the tile and its shadow. Both take their geometry from shownBox, so they move together.
// A click does not select a tile by itself: whoever handles it must call setSelected, which also
// puts the button's checked state right again.
constexpr qreal kTabRadius = 10;      // the sheet's $tab
constexpr int kTabPadY = 2;           // the sheet's padding above and below
constexpr qreal kTabRise = 0.03;      // of the tile's height, when hovered
constexpr qreal kTabPressed = 0.96;   // the scale while pressed
constexpr qreal kTabGlowAlpha = 0.18; // the accent glow of the selected tile
constexpr qreal kTabGlowBlur = 10;
constexpr qreal kTabHoverBlur = 6;
constexpr QPointF kTabShadowOffset(0, 2);

} // namespace

// The entries must stand in the order of the SidebarTab values, starting at 0, because
// sidebarTabEntry and the rail's setSelectedTab use the tab's number as the index. The list is
// built on the first call and kept, so references to its entries stay valid.
const QList<SidebarTabEntry> &sidebarTabs()
{
    static const QList<SidebarTabEntry> tabs{
        {SidebarTab::history, QStringLiteral("history"), QStringLiteral("History"), QStringLiteral("forum"),
         QStringLiteral("chat_bubble_outline"), QStringLiteral("History / Chats")},
        {SidebarTab::voice, QStringLiteral("voice"), QStringLiteral("Voice"), QStringLiteral("mic"),
         QStringLiteral("record_voice_over"), QStringLiteral("Voice Studio & Cloning")},
        {SidebarTab::video, QStringLiteral("video"), QStringLiteral("Video"), QStringLiteral("videocam"),
         QStringLiteral("videocam"), QStringLiteral("Video Mode (Wan & MiniMax)")},
        {SidebarTab::image, QStringLiteral("image"), QStringLiteral("Image"), QStringLiteral("photo"),
         QStringLiteral("image"), QStringLiteral("Image Studio (Qwen / FLUX / DiT)")},
        {SidebarTab::enhancer, QStringLiteral("enhancer"), QStringLiteral("Enhance"), QStringLiteral("auto_fix_high"),
         QStringLiteral("auto_fix_high"), QStringLiteral("AI Enhancer (Real-ESRGAN)")},
        {SidebarTab::cloud, QStringLiteral("cloud"), QStringLiteral("Rent GPU"), QStringLiteral("cloud_queue"),
         QStringLiteral("cloud_queue"), QStringLiteral("Rent GPU (Halvex Cloud GPU)")},
        {SidebarTab::library, QStringLiteral("library"), QStringLiteral("Library"),
         QStringLiteral("collections_bookmark"), QStringLiteral("collections_bookmark"),
         QStringLiteral("My Library (Cloud Saves & Posts)")},
    };
    return tabs;
}

// The index is not checked for range: `tab` must be a value that has an entry in the table.
const SidebarTabEntry &sidebarTabEntry(SidebarTab tab)
{
    return sidebarTabs()[int(tab)];
}

// Both colours of the icon are made once here, since paintEvent draws the two over each other
// while the selection fades.
SidebarTabTile::SidebarTabTile(const SidebarTabEntry &entry, QWidget *parent)
    : QToolButton(parent), m_tab(entry.tab), m_plainIcon(MaterialIcons::icon(entry.icon, 17, ColorRole::sidebarIcon)),
      m_selectedIcon(MaterialIcons::icon(entry.icon, 17, ColorRole::accentDeep)),
      m_highlight(new AnimatedValue(this, changeMs)), m_hover(new AnimatedValue(this, changeMs)),
      m_press(new AnimatedValue(this, pressMs))
{
    FocusRing::drawnByHand(this); // its painting shows the focus
    setObjectName(QStringLiteral("sidebar_tab_") + entry.name);
    setProperty("role", QStringLiteral("sidebar-tab"));
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setText(entry.label);
    setToolTip(entry.label);
    setAccessibleName(entry.label);
    setIconSize(QSize(17, 17));
    setFont(Typography::font(TextRole::captionMedium));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setCheckable(true);
    // A page tab that is selected or not, never a check box that is checked.
    AccessibleRole::set(this, QAccessible::PageTab);
    // The extra riseRoom is an empty strip above the resting tile. A hovered tile rises into it;
    // without the strip its top would be cut off at the widget's edge.
    setFixedHeight(tileHeight + riseRoom);
    setIcon(m_plainIcon);
    setProperty("selected", false);
    for (AnimatedValue *value : {m_highlight, m_hover, m_press})
        value->onValue = [this](qreal) { stepped(); };
    // The glow of the selected tile and the faint shadow of a hovered one, around the
    // tile as drawn (risen, shrunk), painted by the parent beneath the tile.
    m_shadow = new ShadowBehind(this, QMargins(14, 14, 14, 14), [this] {
        // The values are read each time the shadows are asked for, not captured, so they follow
        // the animation. Halfway through a selection the glow has 0.18 * 0.5 = 0.09 of its colour.
        const QRectF box = shownBox();
        const qreal s = m_highlight->value();
        const qreal h = m_hover->value();
        return QList<SoftShadow>{
            {box, kTabRadius, StatePaint::faded(themeColor(ColorRole::sidebarTabShadow), h), kTabHoverBlur,
             kTabShadowOffset},
            {box, kTabRadius, StatePaint::faded(themeColor(ColorRole::accentDeep), kTabGlowAlpha * s), kTabGlowBlur,
             kTabShadowOffset},
        };
    });
    // QAbstractButton also emits released when a held pointer leaves the hit area, and pressed
    // when it returns, so the shrinking follows the pointer.
    connect(this, &QAbstractButton::pressed, this, [this] { m_press->animateTo(1.0); });
    connect(this, &QAbstractButton::released, this, [this] { m_press->animateTo(0.0); });
}

void SidebarTabTile::setSelected(bool selected)
{
    // Checkable so that accessibility tools hear the selected state (the tab's); a click's
    // own toggle is undone here.
    setChecked(selected);
    // The checked state is set before this return on purpose: a click on the selected tile has
    // just unchecked it while m_selected is still true, and returning earlier would leave it
    // unchecked.
    if (selected == m_selected)
        return;
    m_selected = selected;
    setIcon(selected ? m_selectedIcon : m_plainIcon);
    setFont(Typography::font(selected ? TextRole::captionBold : TextRole::captionMedium));
    // Orca does not speak a page tab's selected state: the description says it.
    setAccessibleDescription(selected ? QStringLiteral("Selected") : QString());
    AppStyleSheet::setStyleProperty(this, "selected", selected);
    m_highlight->animateTo(selected ? 1.0 : 0.0);
    // A selected tile does not rise, so the hover target is worked out again, after m_selected has
    // its new value.
    followHover();
}

// Shrinks the resting tile about its centre and lifts it by a share of its resting height. A tile
// 50 high that is fully pressed and hovered is 50 * 0.96 = 48 high, with its centre 50 * 0.03 =
// 1.5 higher.
QRectF SidebarTabTile::shownBox() const
{
    const QRectF rest(0, riseRoom, width(), height() - riseRoom);
    const qreal scale = 1.0 - (1.0 - kTabPressed) * m_press->value();
    const QSizeF size = rest.size() * scale;
    QRectF box(QPointF(0, 0), size);
    box.moveCenter(rest.center() - QPointF(0, kTabRise * rest.height() * m_hover->value()));
    return box;
}

void SidebarTabTile::followHover()
{
    m_hover->animateTo(m_hovered && !m_selected ? 1.0 : 0.0);
}

void SidebarTabTile::stepped()
{
    update();
    // The parent paints the shadow, so updating the tile alone would leave the shadow at its
    // previous step.
    if (m_shadow)
        m_shadow->update();
}

void SidebarTabTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = m_highlight->value();
    const qreal h = m_hover->value();
    // The tile at rest, then moved and shrunk onto the box shown now.
    const QRectF rest(0, riseRoom, width(), height() - riseRoom);
    const QRectF box = shownBox();
    // The steps apply to a point in reverse order: the resting centre goes to the origin, is
    // scaled, then moves to the centre of the shown box. Everything below can therefore use
    // resting coordinates.
    painter.translate(box.center());
    painter.scale(box.width() / rest.width(), box.height() / rest.height());
    painter.translate(-rest.center());

    const QColor hoverFill = StatePaint::faded(themeColor(ColorRole::sidebarHoverFill), h);
    const QColor fill = StatePaint::crossFade(hoverFill, themeColor(ColorRole::sidebarTabFill), s);
    const bool focused = hasFocus();
    const QColor border = focused ? themeColor(ColorRole::accentDeep)
                                  : StatePaint::faded(themeColor(ColorRole::accentDeep), 0.55 * s);
    StatePaint::box(painter, rest, kTabRadius, fill, border, focused ? 2.0 : 1.0);

    // The icon and the label as a tool button lays them out (the icon over the label,
    // inside the border and the sheet's padding), the plain ones fading out as the
    // selected ones (accent icon, bold label) fade in.
    QStyleOptionToolButton option;
    initStyleOption(&option);
    // This matches the border's width drawn above, so the content stays clear of it: 1 + 2 = 3
    // pixels at top and bottom, or 2 + 2 = 4 with the focus.
    const int frame = focused ? 2 : 1;
    const QRect inside = rest.toRect().adjusted(frame, frame + kTabPadY, -frame, -frame - kTabPadY);
    int shiftX = 0;
    int shiftY = 0;
    if (option.state & (QStyle::State_Sunken | QStyle::State_On)) {
        shiftX = style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this);
        shiftY = style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this);
    }
    const qreal ratio = painter.device()->devicePixelRatio();
    QPalette ink = palette();
    ink.setColor(QPalette::ButtonText, themeColor(ColorRole::text));
    auto pass = [&](const QIcon &icon, TextRole role, qreal opacity) {
        if (opacity <= 0.0)
            return;
        painter.setOpacity(opacity);
        const QPixmap glyph = icon.pixmap(inside.size().boundedTo(iconSize()), ratio, QIcon::Normal,
                                          isChecked() ? QIcon::On : QIcon::Off);
        QRect iconRect = inside;
        // The pixmap's height counts device pixels, hence the division. A glyph 34 high at ratio 2
        // takes 34 / 2 + 4 = 21 pixels, and the label's area starts 20 below the top of `inside`.
        iconRect.setHeight(int(glyph.height() / glyph.devicePixelRatio()) + 4);
        QRect textRect = inside.adjusted(0, iconRect.height() - 1, 0, -1);
        style()->drawItemPixmap(&painter, iconRect.translated(shiftX, shiftY), Qt::AlignCenter, glyph);
        const QFont face = Typography::font(role);
        painter.setFont(face);
        textRect.translate(shiftX, shiftY);
        const QString label = QFontMetrics(face).elidedText(text(), Qt::ElideRight, textRect.width());
        style()->drawItemText(&painter, textRect, Qt::AlignCenter | Qt::TextHideMnemonic, ink, isEnabled(), label,
                              QPalette::ButtonText);
    };
    // The opacities add up to 1: at s = 0.25 the plain pass has 0.75 and the selected one 0.25. At
    // rest one of them is 0 and is skipped.
    pass(m_plainIcon, TextRole::captionMedium, 1.0 - s);
    pass(m_selectedIcon, TextRole::captionBold, s);
}

// The hit area is the resting tile without the strip above it. It does not follow the rise or the
// shrinking, so it stays still under the pointer during an animation.
bool SidebarTabTile::hitButton(const QPoint &pos) const
{
    return QRect(0, riseRoom, width(), height() - riseRoom).contains(pos);
}

void SidebarTabTile::enterEvent(QEnterEvent *event)
{
    QToolButton::enterEvent(event);
    // This is recorded for a selected tile too, so that followHover can raise it if the selection
    // moves away while the pointer is still over it.
    m_hovered = true;
    followHover();
}

void SidebarTabTile::leaveEvent(QEvent *event)
{
    QToolButton::leaveEvent(event);
    m_hovered = false;
    followHover();
}

void SidebarTabTile::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // click() emits pressed and released as well, so the press animation is started and turned
        // back. Other keys, Space among them, are left to QToolButton.
        click();
        return;
    }
    QToolButton::keyPressEvent(event);
}
