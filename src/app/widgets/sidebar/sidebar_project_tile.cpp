// One project row of the side panel's history, with its action menu and inline rename.
#include "widgets/sidebar/sidebar_project_tile.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolButton>

#include "theme/color_roles.h"
#include "theme/typography.h"
#include "widgets/common/material_icons.h"
#include "widgets/sidebar/sidebar_menu.h"
#include "widgets/common/focus_ring.h"

namespace {

constexpr int kRadius = 10;
// Also part of the edit row's left margin, so that the rename field starts where the painted title
// does.
constexpr int kIconSize = 18;

// These strings have to equal the entry values in openMenu(), since onMenuChoice() finds the
// action by comparing them.
QString actionValue(ProjectAction action)
{
    switch (action) {
    case ProjectAction::share:
        return QStringLiteral("share");
    case ProjectAction::rename:
        return QStringLiteral("rename");
    case ProjectAction::pin:
        return QStringLiteral("pin");
    case ProjectAction::archive:
        return QStringLiteral("archive");
    case ProjectAction::delete_:
        return QStringLiteral("delete");
    case ProjectAction::moveToProject:
        return QStringLiteral("moveToProject");
    }
    return {};
}

QToolButton *smallButton(const QString &glyph, ColorRole role, const QString &name, const char *look, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(look));
    b->setIcon(MaterialIcons::icon(glyph, 16, role));
    b->setIconSize(QSize(16, 16));
    // paintEvent() counts on this width of 26 when it keeps the title clear of the menu button.
    b->setFixedSize(26, 26);
    b->setAccessibleName(name);
    b->setFocusPolicy(Qt::StrongFocus);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

} // namespace

SidebarProjectTile::SidebarProjectTile(QString icon, QString title, bool isPinned, bool isSelected,
                                       std::function<void()> onTap, std::function<void(QString)> onRename,
                                       std::function<void(ProjectAction)> onAction, QWidget *parent)
    : QWidget(parent), onTap(std::move(onTap)), onRename(std::move(onRename)), onAction(std::move(onAction)),
      m_icon(std::move(icon)), m_title(std::move(title)), m_isPinned(isPinned), m_isSelected(isSelected)
{
    FocusRing::drawnByHand(this); // its painting shows the focus
    setObjectName(QStringLiteral("SidebarProjectTile"));
    setFixedHeight(rowHeight);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(m_title);
    setAccessibleDescription(m_isSelected ? QStringLiteral("Current project") : QString());
}

SidebarProjectTile::~SidebarProjectTile()
{
    // The application object outlives the row, and tearing down the children can move the focus;
    // the handler must not run on a row that is half destroyed.
    QObject::disconnect(m_focusWatch);
    // Closing emits closed(), whose handler calls updateChildren() on this row, so it has to
    // happen while the members still exist.
    if (m_menu)
        m_menu->close();
}

void SidebarProjectTile::setInputs(const QString &icon, const QString &title, bool isPinned, bool isSelected)
{
    // Compared before m_title is overwritten below.
    const bool titleChanged = title != m_title;
    // The same values again cost no relayout and no repaint, so the owner can pass its state in as
    // often as it likes.
    if (icon == m_icon && !titleChanged && isPinned == m_isPinned && isSelected == m_isSelected)
        return;
    m_icon = icon;
    m_title = title;
    m_isPinned = isPinned;
    m_isSelected = isSelected;
    // While editing, a new title leaves the field alone.
    if (titleChanged && !_isEditing && _editController)
        _editController->setText(title);
    setAccessibleName(m_title);
    setAccessibleDescription(m_isSelected ? QStringLiteral("Current project") : QString());
    updateChildren();
    update();
}

// Asked by updateChildren() for the button itself and by paintEvent() for the room left to the
// title, so the two agree. The button's own focus counts as well, or tabbing from the row to the
// button would hide it.
bool SidebarProjectTile::showsMenuButton() const
{
    if (_isEditing)
        return false;
    const bool focused = hasFocus() || (m_menuButton && m_menuButton->hasFocus());
    return _isHovered || _menuOpen || focused;
}

// Rows that are not hovered, focused or opened do without the button, which keeps a long history
// light. Once made, it stays and is just shown or hidden.
void SidebarProjectTile::ensureMenuButton()
{
    if (m_menuButton)
        return;
    m_menuButton = smallButton(QStringLiteral("more_horiz"), ColorRole::sidebarIcon, QStringLiteral("Project actions"),
                               "sidebarTileMenuButton", this);
    // The button's focus changes do not reach the row's own focus handlers; eventFilter() picks
    // them up.
    m_menuButton->installEventFilter(this);
    connect(m_menuButton, &QToolButton::clicked, this, [this] { openMenu(); });
    // Made when the row first takes the focus: Tab goes from the row to its button, which
    // shows while either has the focus, and on to the next row.
    QWidget::setTabOrder(this, m_menuButton);
    // The row may have had its last resize already, so the new button is placed now instead of
    // waiting for the next one.
    layoutChildren();
}

// Chains the row behind `previous`, then the rename field, confirm, cancel and the menu button,
// and returns the last of them. The caller passes that result as `previous` for the next row,
// which keeps a row's parts together in the tab order.
QWidget *SidebarProjectTile::followInTabOrder(QWidget *previous)
{
    QWidget::setTabOrder(previous, this);
    QWidget *last = this;
    for (QWidget *stop : {static_cast<QWidget *>(_editController), static_cast<QWidget *>(m_confirm),
                          static_cast<QWidget *>(m_cancel), static_cast<QWidget *>(m_menuButton)}) {
        // The parts are made on demand, so those still null are left out of the chain.
        if (!stop)
            continue;
        QWidget::setTabOrder(last, stop);
        last = stop;
    }
    return last;
}

// Takes the row back to rest: no rename, no menu, no hover and no half-made click.
void SidebarProjectTile::release()
{
    if (_isEditing)
        _cancelEditing();
    if (m_menu)
        m_menu->close();
    _menuOpen = false;
    // Cleared after the menu is closed, because the closed() handler sets the hover again from the
    // position of the mouse.
    _isHovered = false;
    m_pressed = false;
    updateChildren();
    update();
}

// Builds the field and its two buttons at the first rename and keeps them hidden for later ones.
// _editController, m_confirm and m_cancel are null until then, which is why other methods test
// them.
void SidebarProjectTile::ensureEditRow()
{
    if (m_editRow)
        return;
    m_editRow = new QWidget(this);
    m_editRow->setObjectName(QStringLiteral("sidebarTileEditRow"));
    auto *row = new QHBoxLayout(m_editRow);
    // 10 + 18 + 8 = 36 is the x at which paintEvent() starts the title, so the text does not jump
    // when editing begins.
    row->setContentsMargins(10 + kIconSize + 8, 0, 6, 0);
    row->setSpacing(4);
    _editController = new QLineEdit(m_editRow);
    _editController->setObjectName(QStringLiteral("sidebarRenameField"));
    _editController->setAccessibleName(QStringLiteral("Project title"));
    _editController->setFrame(false);
    _editController->setText(m_title);
    // Lets eventFilter() take Enter and Escape before the field does.
    _editController->installEventFilter(this);
    row->addWidget(_editController, 1);
    m_confirm = smallButton(QStringLiteral("check"), ColorRole::accentDeep, QStringLiteral("Confirm rename"),
                            "sidebarRenameConfirm", m_editRow);
    // The press comes before the focus loss it causes is handled.
    connect(m_confirm, &QToolButton::pressed, this, [this] { _isCommitting = true; });
    connect(m_confirm, &QToolButton::clicked, this, [this] { _commitRename(); });
    row->addWidget(m_confirm);
    m_cancel = smallButton(QStringLiteral("close"), ColorRole::sidebarIcon, QStringLiteral("Cancel rename"),
                           "sidebarRenameCancel", m_editRow);
    // A click here moves the focus inside the row, which _handleFocusChange() lets pass, so the
    // rename is still open when this handler ends it.
    connect(m_cancel, &QToolButton::clicked, this, [this] { _cancelEditing(); });
    row->addWidget(m_cancel);
    m_editRow->hide();
    layoutChildren();
}

void SidebarProjectTile::layoutChildren()
{
    if (m_menuButton)
        m_menuButton->move(width() - m_menuButton->width() - 6, (height() - m_menuButton->height()) / 2);
    if (m_editRow)
        m_editRow->setGeometry(rect());
}

void SidebarProjectTile::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

// Brings the child widgets in line with the state flags. Code that changes _isEditing, _isHovered,
// _menuOpen or the focus has to call it afterwards, along with update() for the painted part.
void SidebarProjectTile::updateChildren()
{
    if (showsMenuButton())
        ensureMenuButton();
    if (m_menuButton)
        m_menuButton->setVisible(showsMenuButton());
    if (m_editRow)
        m_editRow->setVisible(_isEditing);
    setCursor(_isEditing ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

// Returns null during a rename and the menu already there if one exists, so a caller has to expect
// both.
SidebarMenu *SidebarProjectTile::openMenu()
{
    if (_isEditing)
        return nullptr;
    if (m_menu)
        return m_menu;
    // The popup is placed beside the button, which may not have been made yet when the call comes
    // from outside.
    ensureMenuButton();
    const QList<SidebarMenu::Entry> entries{
        {QStringLiteral("share"), QStringLiteral("Share"), QStringLiteral("share")},
        {QStringLiteral("rename"), QStringLiteral("Rename"), QStringLiteral("edit")},
        {QStringLiteral("pin"), m_isPinned ? QStringLiteral("Unpin chat") : QStringLiteral("Pin chat"),
         m_isPinned ? QStringLiteral("star_outline") : QStringLiteral("push_pin")},
        {QStringLiteral("archive"), QStringLiteral("Archive"), QStringLiteral("archive")},
        {QStringLiteral("delete"), QStringLiteral("Delete"), QStringLiteral("delete_outline"), true},
        {QStringLiteral("moveToProject"), QStringLiteral("Move to project"), QStringLiteral("folder")},
    };
    m_menu = new SidebarMenu(QStringLiteral("sidebarProjectMenu"), entries, this);
    m_menu->setAccessibleName(QStringLiteral("Project menu"));
    connect(m_menu, &SidebarMenu::chosen, this, &SidebarProjectTile::onMenuChoice);
    // After a choice onMenuChoice() has already reset the flags and perhaps begun a rename, so
    // just a menu dismissed without one is handled here.
    connect(m_menu, &SidebarMenu::closed, this, [this](bool chose) {
        if (!chose) {
            _menuOpen = false;
            _isHovered = underMouse();
            updateChildren();
            update();
        }
    });
    // Set before the popup takes the mouse: the row gets a leave event then, and this flag is what
    // keeps its button and its hover fill.
    _menuOpen = true;
    updateChildren();
    update();
    // The menu's top left corner goes 4 pixels to the right of the button, level with its top.
    m_menu->popupAt(m_menuButton->mapToGlobal(QPoint(m_menuButton->width() + 4, 0)));
    return m_menu;
}

// Runs from chosen(), so the menu is still open at this point. Rename stays within the row; the
// other actions go to onAction, and a value that matches none does nothing.
void SidebarProjectTile::onMenuChoice(const QString &value)
{
    _menuOpen = false;
    _isHovered = underMouse();
    updateChildren();
    update();
    if (value == actionValue(ProjectAction::rename)) {
        _startEditing();
        return;
    }
    for (ProjectAction a : {ProjectAction::share, ProjectAction::pin, ProjectAction::archive, ProjectAction::delete_,
                            ProjectAction::moveToProject}) {
        if (value == actionValue(a)) {
            if (onAction)
                onAction(a);
            return;
        }
    }
}

// Opens the rename with the current title and starts two watches that _cancelEditing() ends: one
// on focus changes and one on events anywhere in the application. They need to be paired, or a row
// that is not being edited would go on filtering every event.
void SidebarProjectTile::_startEditing()
{
    ensureEditRow();
    _isCommitting = false;
    _isEditing = true;
    _menuOpen = false;
    _editController->setText(m_title);
    // A rename started while one is open must not connect a second time, as the disconnect would
    // then end just one of the two.
    if (!m_focusWatch)
        m_focusWatch = connect(qApp, &QApplication::focusChanged, this, &SidebarProjectTile::_handleFocusChange);
    qApp->installEventFilter(this);
    updateChildren();
    update();
    QPointer<SidebarProjectTile> self(this);
    // Waits for the event loop because after "Rename" the menu is still open: it closes when the
    // choice has been handled and then activates the window. The rename may have ended or the row
    // been hidden in the meantime, hence the test.
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->_isEditing || !self->isVisible())
            return;
        self->_editController->setFocus(Qt::OtherFocusReason);
        // With the whole title selected, typing replaces it.
        self->_editController->setSelection(0, int(self->_editController->text().size()));
    });
}

// The common end of a rename, used by _commitRename() too: restores the field, drops both watches
// and hides the edit row.
void SidebarProjectTile::_cancelEditing()
{
    if (_editController)
        _editController->setText(m_title);
    // Read before updateChildren() hides the edit row, since a hidden field loses the focus.
    const bool hadFocus = _editController && _editController->hasFocus();
    // Cleared ahead of the hiding below, so that the focus change it causes does not count as
    // leaving a rename.
    _isEditing = false;
    _isCommitting = false;
    QObject::disconnect(m_focusWatch);
    m_focusWatch = {};
    qApp->removeEventFilter(this);
    updateChildren();
    // The row takes the focus back from the field so the keyboard user stays in place; if the
    // focus has already gone elsewhere, it is left there.
    if (hadFocus)
        setFocus(Qt::OtherFocusReason);
    update();
}

void SidebarProjectTile::_commitRename()
{
    // Covers a second call after the rename has ended, for instance a click that arrives late.
    if (!_isEditing)
        return;
    // Stays set while onRename runs, so that a focus change caused by the callback does not cancel
    // the rename under it.
    _isCommitting = true;
    const QString t = _editController->text().trimmed();
    // Blank and unchanged titles end the rename without a callback. Spaces at the ends do not
    // count as a change: " Plan " with the title "Plan" is not reported.
    if (!t.isEmpty() && t != m_title) {
        if (onRename)
            onRename(t);
    }
    // The row shows the old title until the new one is passed in.
    _editController->setText(m_title);
    _cancelEditing();
}

// Walks the QObject parents, so the row itself, its edit row and buttons, and also its pop-up menu
// count as inside, although the menu is a window of its own.
bool SidebarProjectTile::contains(const QObject *object) const
{
    for (const QObject *o = object; o; o = o->parent())
        if (o == this)
            return true;
    return false;
}

void SidebarProjectTile::_handleFocusChange(QWidget *old, QWidget *now)
{
    // Focus that moves to the row's own buttons keeps the rename (keyboard users tab to
    // them); focus that leaves the row cancels it unless a commit is under way. A window
    // that loses activation (now is none) keeps it for when the user comes back.
    const bool fromRow = old && m_editRow && (old == m_editRow || m_editRow->isAncestorOf(old));
    // A focus change that did not start in the edit row, such as the one that first brings the
    // focus to the field, leaves the rename open.
    if (!_isEditing || _isCommitting || !now || !fromRow || contains(now))
        return;
    _cancelEditing();
}

// Serves three sources: the rename field, the menu button and, during a rename, the whole
// application, so `watched` can be any object. True is returned just for the keys used up here;
// everything else travels on to its target.
bool SidebarProjectTile::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _editController && event->type() == QEvent::KeyPress) {
        // Handled here: the field lets Enter travel on to the row, which would open it.
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Escape) {
            _cancelEditing();
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            _commitRename();
            return true;
        }
    }
    if (watched == m_menuButton && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        if (event->type() == QEvent::FocusIn)
            reportKeyboardFocus(static_cast<QFocusEvent *>(event)->reason());
        // Postponed so that showsMenuButton() is asked once the focus has settled; after a move
        // between the row and its button one of them has it and the button stays.
        QTimer::singleShot(0, this, [this] { updateChildren(); });
        return false;
    }
    // A press anywhere outside the row cancels a rename in progress.
    if (_isEditing && !_isCommitting && event->type() == QEvent::MouseButtonPress && watched->isWidgetType()
        && !contains(watched)) {
        // The press is not consumed and reaches its target first. That may already have ended the
        // rename through the focus change, so the state is tested again.
        QTimer::singleShot(0, this, [this] {
            if (_isEditing && !_isCommitting)
                _cancelEditing();
        });
    }
    return false;
}

void SidebarProjectTile::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    _isHovered = true;
    updateChildren();
    update();
}

void SidebarProjectTile::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    _isHovered = false;
    updateChildren();
    update();
}

void SidebarProjectTile::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    updateChildren();
    update();
    reportKeyboardFocus(event->reason());
}

// Tells the owner just of focus that came by Tab or Shift+Tab. Clicks and the focus
// _cancelEditing() hands back carry other reasons and are not reported.
void SidebarProjectTile::reportKeyboardFocus(Qt::FocusReason reason)
{
    if ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) && onKeyboardFocus)
        onKeyboardFocus();
}

void SidebarProjectTile::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    // Postponed as in eventFilter(): Tab from the row leads to its menu button, which must not be
    // hidden on the way.
    QTimer::singleShot(0, this, [this] { updateChildren(); });
    update();
}

void SidebarProjectTile::mousePressEvent(QMouseEvent *event)
{
    // Arms the click; during a rename it stays unarmed, so clicks on the row do not open the
    // project.
    m_pressed = event->button() == Qt::LeftButton && !_isEditing;
    event->accept();
}

void SidebarProjectTile::mouseReleaseEvent(QMouseEvent *event)
{
    // A tap needs press and release of the left button on this row; letting go outside it calls
    // the click off.
    const bool tap = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // Reset before the callback, which is the last step, so the handler touches no member after
    // onTap has run.
    m_pressed = false;
    if (tap && onTap)
        onTap();
}

void SidebarProjectTile::keyPressEvent(QKeyEvent *event)
{
    // Keys the field did not use come up to the row; during a rename they must not open the
    // project or its menu.
    if (_isEditing) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (onTap)
            onTap();
        return;
    case Qt::Key_Menu:
        openMenu();
        return;
    case Qt::Key_F2:
        _startEditing();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void SidebarProjectTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side puts the one pixel border on pixel centres, so it is drawn
    // sharp and not cut at the edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill(Qt::transparent);
    QColor border(Qt::transparent);
    QColor accent = themeColor(ColorRole::accentDeep);
    // The order is the precedence: a row being renamed looks so even when selected, and a selected
    // row does not change its fill under the mouse.
    if (_isEditing) {
        fill = themeColor(ColorRole::sidebarEditFill);
        border = accent;
        border.setAlphaF(0.5f);
    } else if (m_isSelected) {
        fill = themeColor(ColorRole::sidebarSelectedFill);
        border = accent;
        border.setAlphaF(0.35f);
    } else if (_isHovered || _menuOpen) {
        fill = themeColor(ColorRole::sidebarHoverFill);
    }
    // Replaces the softened border with the full accent, on a plain row too. During a rename the
    // field has the focus, so the half-strength border stays.
    if (hasFocus())
        border = accent;
    // A transparent border means the row is in none of the bordered states, and no outline is
    // drawn.
    p.setPen(border.alpha() ? QPen(border, 1) : Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(box, kRadius, kRadius);

    int x = 10;
    const int mid = height() / 2;
    // The marker is a bar 3 wide and 16 high, centred on the row and left of the icon, which
    // starts at 10.
    if (m_isSelected && !_isEditing) {
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        p.drawRoundedRect(QRectF(3, mid - 8, 3, 16), 1.5, 1.5);
    }
    // The glyphs are the pictures MaterialIcons keeps: shaping their ligatures again for
    // every row painted was about a quarter of the row's paint.
    const qreal ratio = devicePixelRatioF();
    p.drawPixmap(QPoint(x, mid - kIconSize / 2),
                 MaterialIcons::pixmap(m_icon, kIconSize,
                                       (m_isSelected || _isEditing) ? accent : themeColor(ColorRole::sidebarIcon),
                                       ratio));
    // The edit row's widgets cover the rest; a title painted here would show behind the field.
    if (_isEditing)
        return;
    x += kIconSize + 8;

    int right = width() - 8;
    // The button takes the place of the star. In a row 260 wide the title may reach to 252 with
    // neither, to 224 with the button (6 margin, 26 button, 4 gap) and to 231 with the star (15
    // glyph, 6 gap).
    if (showsMenuButton())
        right = width() - 6 - 26 - 4;
    else if (showsStar()) {
        // Where the glyph centred in the row's middle 16 pixels fell: a pixel below mid - 8.
        p.drawPixmap(QPoint(right - 15, mid - 7),
                     MaterialIcons::pixmap(QStringLiteral("star"), 15, themeColor(ColorRole::sidebarStar), ratio));
        right -= 15 + 6;
    }
    QFont font = Typography::font(m_isSelected ? TextRole::bodyBold : TextRole::bodyMedium);
    p.setFont(font);
    p.setPen(m_isSelected ? themeColor(ColorRole::sidebarSelectedTitle) : themeColor(ColorRole::sidebarRowTitle));
    // In a very narrow row `right` can lie left of x; the width is then 0 and not negative.
    const QRect titleRect(x, 0, qMax(0, right - x), height());
    p.drawText(titleRect, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(font).elidedText(m_title, Qt::ElideRight, titleRect.width()));
}
