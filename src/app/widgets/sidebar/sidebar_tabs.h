#pragma once

#include <QIcon>
#include <QList>
#include <QRectF>
#include <QString>
#include <QToolButton>

#include "models/sidebar_tab.h"

class AnimatedValue;
class ShadowBehind;

// The side panel's tabs: the constant table of the seven tabs and one top tab tile.
struct SidebarTabEntry
{
    SidebarTab tab;
    QString name;  // the value's name: "history", "voice", …
    QString label; // the top tile's label
    QString icon;  // the top tile's icon
    QString railIcon;
    QString railTooltip;
};

// The seven tabs in their order: History, Voice, Video, Image, Enhance, Rent GPU, Library.
const QList<SidebarTabEntry> &sidebarTabs();
const SidebarTabEntry &sidebarTabEntry(SidebarTab tab);

// One top tab: its icon above its label; named "sidebar_tab_" and the tab's name. Enter,
// Return and Space press it. It paints its own looks and moves between them: selected
// (accent tint, accent border, accent icon, bold label and an accent glow), hovered while
// not selected (a faint fill and shadow, risen by 3 % of its height) and plain, each
// change over 200 ms on an ease-out cubic curve; a press shrinks it to 0.96 over 100 ms.
// The shadows are painted by its parent (see ShadowBehind). Its widget is `riseRoom`
// taller than the tile it draws, the room for the rise above it.
class SidebarTabTile : public QToolButton
{
    Q_OBJECT
public:
    SidebarTabTile(const SidebarTabEntry &entry, QWidget *parent = nullptr);

    static constexpr int tileHeight = 46;
    static constexpr int riseRoom = 2;
    static constexpr int changeMs = 200;
    static constexpr int pressMs = 100;

    SidebarTab tab() const { return m_tab; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

    // 0 plain, 1 selected: the fill, border, icon, label and glow between the two.
    AnimatedValue *highlight() const { return m_highlight; }
    // 0 resting, 1 hovered while not selected: the faint fill and shadow and the rise.
    AnimatedValue *hover() const { return m_hover; }
    // 0 released, 1 pressed: the shrink.
    AnimatedValue *press() const { return m_press; }
    // The tile as drawn now (risen and shrunk as the values say), in its own coordinates.
    QRectF shownBox() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    // A press counts on the tile, not in the room above it.
    bool hitButton(const QPoint &pos) const override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void followHover();
    void stepped();

    SidebarTab m_tab;
    QIcon m_plainIcon;
    QIcon m_selectedIcon;
    bool m_selected = false;
    bool m_hovered = false;
    AnimatedValue *m_highlight = nullptr;
    AnimatedValue *m_hover = nullptr;
    AnimatedValue *m_press = nullptr;
    ShadowBehind *m_shadow = nullptr;
};
