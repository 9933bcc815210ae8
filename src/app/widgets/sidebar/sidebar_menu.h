#pragma once

#include <QFrame>
#include <QList>
#include <QString>

class QPushButton;
class QVBoxLayout;

// A small pop-up menu of the side panel (the account menu, a project row's menu): a
// column of entries, each an icon and a label, with optional dividers. Choosing an
// entry closes it and reports the entry's value; closing it any other way reports
// nothing but closed().
class SidebarMenu : public QFrame
{
    Q_OBJECT
public:
    struct Entry
    {
        QString value; // empty: a divider
        QString label;
        QString icon; // Material Icons ligature
        bool destructive = false;
    };

    // `look` is the object name the style sheet styles it by.
    SidebarMenu(const QString &look, const QList<Entry> &entries, QWidget *parent = nullptr);

    // The entry button of a value, for keyboard and tests.
    QPushButton *entry(const QString &value) const;
    QStringList labels() const;

    // Shows the menu with its top left corner at `globalPos`, kept on the screen.
    void popupAt(const QPoint &globalPos);
    // Chooses an entry as a click would.
    void choose(const QString &value);

signals:
    void chosen(const QString &value);
    // Emitted once when the menu hides, after chosen() when an entry was picked.
    void closed(bool choseEntry);

protected:
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QList<QPushButton *> m_entries;
    bool m_chose = false;
    bool m_reported = false;
};
