#pragma once

#include <QList>
#include <QString>
#include <QToolButton>

#include "models/sidebar_tab.h"

// The side panel's tabs: the constant table of the seven tabs and one top tab tile.
struct SidebarTabEntry
{
    SidebarTab tab;
    QString name;       // the value's name: "history", "voice", …
    QString label;      // the top tile's label
    QString icon;       // the top tile's icon
    QString railIcon;
    QString railTooltip;
};

// The seven tabs in their order: History, Voice, Video, Image, Enhance, Rent GPU, Library.
const QList<SidebarTabEntry> &sidebarTabs();
const SidebarTabEntry &sidebarTabEntry(SidebarTab tab);

// One top tab: its icon above its label; named "sidebar_tab_" and the tab's name. The
// style sheet draws it by its "selected" property. Enter, Return and Space press it.
class SidebarTabTile : public QToolButton
{
    Q_OBJECT
public:
    SidebarTabTile(const SidebarTabEntry &entry, QWidget *parent = nullptr);

    SidebarTab tab() const { return m_tab; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    SidebarTab m_tab;
    QString m_icon;
    bool m_selected = false;
};
