// The side panel's pop-up menus: entries with icons, one choice, closed by a click outside.
#include "widgets/sidebar/sidebar_menu.h"

#include <QGuiApplication>
#include <QHideEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "theme/color_roles.h"
#include "widgets/common/focus_ring.h"
#include "widgets/common/material_icons.h"
#include "widgets/common/popup_accessibility.h"
#include "widgets/common/window_backdrop.h"
#include "widgets/common/accessible_role.h"

SidebarMenu::SidebarMenu(const QString &look, const QList<Entry> &entries, QWidget *parent)
    : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
{
    setObjectName(look);
    // A menu serves for one showing: once closed it is deleted, so whoever keeps a pointer to it
    // needs one that turns null, as a QPointer does.
    setAttribute(Qt::WA_DeleteOnClose);
    PopupAccessibility::install();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(2);
    // The object name decides the colours here and the corner radius in resizeEvent(), so renaming
    // the look means changing both places and the style sheet.
    const bool darkMenu = look == QLatin1String("sidebarProjectMenu");
    for (const Entry &e : entries) {
        // Dividers do not go into m_entries, so the arrow keys, labels() and entry() pass over
        // them.
        if (e.value.isEmpty()) {
            auto *line = new QFrame(this);
            line->setObjectName(QStringLiteral("sidebarMenuDivider"));
            line->setFixedHeight(1);
            column->addWidget(line);
            continue;
        }
        // "&" is shown as itself, not taken as a shortcut mark.
        auto *button = new QPushButton(QString(e.label).replace(QLatin1Char('&'), QLatin1String("&&")), this);
        button->setObjectName(QStringLiteral("sidebarMenuEntry"));
        // entry() finds the button by this property.
        button->setProperty("value", e.value);
        button->setProperty("destructive", e.destructive);
        // The project menu is dark in both themes: its red is the bright one there.
        const ColorRole role = e.destructive ? (darkMenu ? ColorRole::accent : ColorRole::sidebarDestructive)
                                             : (darkMenu ? ColorRole::sidebarMenuText : ColorRole::text);
        button->setIcon(MaterialIcons::icon(e.icon, 18, role));
        button->setIconSize(QSize(18, 18));
        // Holds the label with its single "&", which labels() returns; the button's own text has
        // it doubled.
        button->setAccessibleName(e.label);
        AccessibleRole::set(button, QAccessible::MenuItem);
        button->setCursor(Qt::PointingHandCursor);
        button->setFocusPolicy(Qt::StrongFocus);
        // The entry with the keyboard focus is ringed along its rounded shape in its own ink.
        FocusRing::follow(button, ThemeShape::buttonRadius, role);
        // The value is captured as a copy, since `e` belongs to the caller's list, which may be
        // gone when the click comes.
        connect(button, &QPushButton::clicked, this, [this, value = e.value] { choose(value); });
        column->addWidget(button);
        m_entries.append(button);
    }
}

void SidebarMenu::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    // The radii of the two looks' frames.
    WindowBackdrop::shapeRounded(this, rect(), objectName() == QLatin1String("sidebarProjectMenu") ? 10 : 12);
}

QPushButton *SidebarMenu::entry(const QString &value) const
{
    for (QPushButton *b : m_entries)
        if (b->property("value").toString() == value)
            return b;
    return nullptr;
}

QStringList SidebarMenu::labels() const
{
    QStringList out;
    for (QPushButton *b : m_entries)
        out << b->accessibleName();
    return out;
}

void SidebarMenu::popupAt(const QPoint &globalPos)
{
    // The size has to be final here, as the bounds below are worked out from width() and height().
    adjustSize();
    QPoint at = globalPos;
    // A point that lies on no screen gives null, and the position is then used as it came.
    if (const QScreen *screen = QGuiApplication::screenAt(globalPos)) {
        const QRect area = screen->availableGeometry();
        // On an area from 0 to 1919 a menu 200 wide asked for at 1800 moves to 1719. The qMax()
        // keeps the upper bound from falling below the lower one when the menu is larger than the
        // area; the left and top edges then win.
        at.setX(qBound(area.left(), at.x(), qMax(area.left(), area.right() - width())));
        at.setY(qBound(area.top(), at.y(), qMax(area.top(), area.bottom() - height())));
    }
    move(at);
    show();
    // Gives the arrow keys and Enter an entry to start from.
    if (!m_entries.isEmpty())
        m_entries.first()->setFocus(Qt::PopupFocusReason);
}

void SidebarMenu::choose(const QString &value)
{
    if (m_chose)
        return;
    // Set before the signal, so that a slot which closes the menu or chooses again finds the
    // choice already made: the second choice is dropped and closed() reports true.
    m_chose = true;
    emit chosen(value);
    // Closing hides the menu, and hideEvent() then emits closed(), which is how it comes after
    // chosen().
    close();
}

void SidebarMenu::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    // The window under the menu gets the keyboard back (the rename field after "Rename").
    if (QWidget *owner = parentWidget(); owner && owner->window()->isVisible())
        owner->window()->activateWindow();
    // A widget can be hidden more than once before it is deleted; listeners hear of the first
    // time.
    if (!m_reported) {
        m_reported = true;
        emit closed(m_chose);
    }
}

void SidebarMenu::keyPressEvent(QKeyEvent *event)
{
    // The index is -1 when no entry has the focus; Down then goes to the first entry and Enter
    // does nothing.
    const int index = m_entries.indexOf(qobject_cast<QPushButton *>(focusWidget()));
    switch (event->key()) {
    case Qt::Key_Down:
        if (!m_entries.isEmpty())
            m_entries[(index + 1) % m_entries.size()]->setFocus(Qt::TabFocusReason);
        return;
    // The size is added before the remainder is taken because % keeps the sign in C++: from entry
    // 0 of 6, (0 - 1 + 6) % 6 is 5, the last one.
    case Qt::Key_Up:
        if (!m_entries.isEmpty())
            m_entries[(index - 1 + m_entries.size()) % m_entries.size()]->setFocus(Qt::BacktabFocusReason);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (index >= 0)
            m_entries[index]->click();
        return;
    default:
        QFrame::keyPressEvent(event);
    }
}
