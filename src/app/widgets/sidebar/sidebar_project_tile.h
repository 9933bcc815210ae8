#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

#include "models/project_action.h"

class QLineEdit;
class QToolButton;
#include "widgets/sidebar/sidebar_menu.h"

// One project row of the history: the title with its icon, the star of a pinned
// project, a menu of actions on hover, and the inline rename. It reports taps, renames
// and menu choices and never waits for them; the title changes when new inputs come. The
// history reuses a row for one project after another as its list scrolls (release).
class SidebarProjectTile : public QWidget
{
    Q_OBJECT
public:
    static constexpr int rowHeight = 40;

    SidebarProjectTile(QString icon, QString title, bool isPinned, bool isSelected, std::function<void()> onTap,
                       std::function<void(QString)> onRename, std::function<void(ProjectAction)> onAction,
                       QWidget *parent = nullptr);
    ~SidebarProjectTile() override;

    // New inputs. While a rename is in progress the field keeps what the user typed.
    void setInputs(const QString &icon, const QString &title, bool isPinned, bool isSelected);

    QString icon() const { return m_icon; }
    QString title() const { return m_title; }
    bool isPinned() const { return m_isPinned; }
    bool isSelected() const { return m_isSelected; }
    bool isHovered() const { return _isHovered; }
    bool isMenuOpen() const { return _menuOpen; }
    bool isEditing() const { return _isEditing; }
    bool isCommitting() const { return _isCommitting; }
    // The amber star shows (pinned, neither hovered nor with its menu open).
    bool showsStar() const { return m_isPinned && !_isHovered && !_menuOpen; }
    bool showsMenuButton() const;

    // Children made on first use: null until then.
    QLineEdit *editField() const { return _editController; }
    QToolButton *confirmButton() const { return m_confirm; }
    QToolButton *cancelButton() const { return m_cancel; }
    QToolButton *menuButton() const { return m_menuButton; }
    SidebarMenu *menu() const { return m_menu; }

    // Puts the row and its own stops (the rename's field and buttons, the "Project
    // actions" button, those made so far) right after `previous` in the Tab order, and
    // returns the last of them.
    QWidget *followInTabOrder(QWidget *previous);

    // The row stops showing its project, to show another one later: a rename in progress
    // ends unsaved, an open menu closes, a press and the pointer's hover are forgotten.
    void release();

    // Opens the row's action menu beside its button.
    SidebarMenu *openMenu();

    void _startEditing();
    void _cancelEditing();
    void _commitRename();

    std::function<void()> onTap;
    std::function<void(QString)> onRename;
    std::function<void(ProjectAction)> onAction;
    // The row or its "Project actions" button took the focus from Tab or Shift+Tab.
    std::function<void()> onKeyboardFocus;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ensureMenuButton();
    void ensureEditRow();
    void updateChildren();
    void layoutChildren();
    void onMenuChoice(const QString &value);
    void _handleFocusChange(QWidget *old, QWidget *now);
    void reportKeyboardFocus(Qt::FocusReason reason);
    bool contains(const QObject *object) const;

    QString m_icon;
    QString m_title;
    bool m_isPinned = false;
    bool m_isSelected = false;

    bool _isHovered = false;
    bool _menuOpen = false;
    bool _isEditing = false;
    bool _isCommitting = false;
    bool m_pressed = false;
    QLineEdit *_editController = nullptr;
    QWidget *m_editRow = nullptr;
    QToolButton *m_confirm = nullptr;
    QToolButton *m_cancel = nullptr;
    QToolButton *m_menuButton = nullptr;
    QPointer<SidebarMenu> m_menu;
    QMetaObject::Connection m_focusWatch;
};
