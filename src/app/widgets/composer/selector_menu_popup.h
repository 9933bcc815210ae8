#pragma once

#include <QAbstractButton>
#include <QFrame>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

#include "widgets/composer/selector_menu.h"

// One entry of an open selector menu as it was when the menu opened.
struct SelectorMenuEntryData
{
    MenuOption option;
    bool available = true;                          // false: locked, faded and disabled
    bool current = false;                           // the menu's value
    std::optional<SelectorMenu::StatusBadge> badge; // model form only
};

// One 48 px row of the open menu, drawn by hand: icon, title with its badge, subtitle
// (or the locked note) and the trailing check or download mark.
class SelectorMenuEntry : public QAbstractButton
{
    Q_OBJECT
public:
    SelectorMenuEntry(ColorRole textColor, QWidget *parent);

    void setData(const SelectorMenuEntryData &data);
    const SelectorMenuEntryData &data() const { return m_data; }
    // The second line as shown.
    QString subtitleText() const;
    // "check" for the current available entry, "download" for a locked one, else empty.
    QString trailingMark() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QRect trailingRect() const;

    SelectorMenuEntryData m_data;
    ColorRole m_textColor;
};

// The popup list of a selector menu: a rounded card on the menu ground, outlined in the
// menu's border colour. Arrow keys and Tab move between the enabled entries; Escape or
// a click outside closes it without a choice.
class SelectorMenuPopup : public QFrame
{
    Q_OBJECT
public:
    SelectorMenuPopup(ColorRole textColor, ColorRole borderColor, QWidget *owner);

    // Rows are reused: only a different number of options adds or removes any.
    void setEntries(const QList<SelectorMenuEntryData> &entries);
    QList<SelectorMenuEntry *> entries() const { return m_entries; }

    // Called with the value of a chosen (enabled) entry, after the popup closed.
    std::function<void(const QString &)> onChosen;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void moveFocus(int step);

    ColorRole m_textColor;
    ColorRole m_borderColor;
    QList<SelectorMenuEntry *> m_entries;
};
