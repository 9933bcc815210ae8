// A try-on slot of the composer: thumbnail or icon tile, numbered title with a check
// mark while filled, the file name, and a close button.
#include "widgets/composer/try_on_slot.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "theme/app_style_sheet.h"
#include "widgets/common/material_icons.h"
#include "widgets/common/plain_label.h"
#include "widgets/composer/attachment_card.h"

// Builds a clickable row that shows either an empty prompt or one photo, and reports input through
// two callbacks instead of acting itself. The constructor lays out the widgets in the empty state,
// and setPhoto later switches between the two states. Mouse and key handlers both end in
// onActivated, while the close button calls onRemove. Neither path changes the shown photo, so the
// owner must call setPhoto to make a pick or a removal visible.
TryOnSlot::TryOnSlot(const QString &title, const QString &iconName, const QString &emptyLine,
                     const QString &closeToolTip, QWidget *parent)
    : QFrame(parent), m_emptyLine(emptyLine)
{
    setObjectName(QStringLiteral("composerTryOnSlot"));
    // Matches the initial m_filled, so a first setPhoto with a null array finds no change and
    // leaves the style alone.
    setProperty("filled", false);
    setAttribute(Qt::WA_StyledBackground);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(title);
    setAccessibleDescription(emptyLine);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(8);
    m_thumb = new AttachmentThumb(36, iconName, ColorRole::muted, this);
    row->addWidget(m_thumb, 0, Qt::AlignVCenter);

    auto *text = new QVBoxLayout;
    text->setSpacing(2);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(4);
    auto *titleLabel = plainLabel(
        title, {.objectName = QStringLiteral("composerTryOnSlotTitle"), .wrap = false, .parent = this});
    m_check = MaterialIcons::label(QStringLiteral("check_circle"), 14, this, QStringLiteral("success"));
    m_check->setAccessibleName(QStringLiteral("Attached"));
    m_check->hide();
    titleRow->addWidget(titleLabel);
    titleRow->addWidget(m_check);
    titleRow->addStretch(1);
    text->addLayout(titleRow);
    m_line = new ElidingLabel(this);
    m_line->setObjectName(QStringLiteral("composerTryOnSlotLine"));
    m_line->setFullText(emptyLine);
    text->addWidget(m_line);
    row->addLayout(text, 1);

    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("composerAttachmentClose"));
    m_close->setProperty("role", "icon-button");
    m_close->setIcon(MaterialIcons::icon(QStringLiteral("close"), 14, ColorRole::muted));
    m_close->setIconSize(QSize(14, 14));
    m_close->setToolTip(closeToolTip);
    m_close->setAccessibleName(closeToolTip);
    m_close->setFocusPolicy(Qt::StrongFocus);
    m_close->hide();
    // The callback is looked up at click time, so the owner may assign it after construction;
    // while it is unset a click does nothing.
    connect(m_close, &QToolButton::clicked, this, [this] {
        if (onRemove)
            onRemove();
    });
    row->addWidget(m_close, 0, Qt::AlignTop);
}

// A null array means empty; a non-null array of zero length still counts as filled. In the empty
// state the given name is ignored and the stored empty line returns.
void TryOnSlot::setPhoto(const QByteArray &bytes, const QString &name)
{
    const bool filled = !bytes.isNull();
    m_thumb->setImageBytes(filled ? bytes : QByteArray());
    m_line->setFullText(filled ? name : m_emptyLine);
    setAccessibleDescription(filled ? name : m_emptyLine);
    // Replacing one photo with another has already updated the picture and the name above; the
    // marks and the style property need work only when the state flips.
    if (filled == m_filled)
        return;
    m_filled = filled;
    m_check->setVisible(filled);
    m_close->setVisible(filled);
    AppStyleSheet::setStyleProperty(this, "filled", filled);
}

void TryOnSlot::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        event->accept();
        return;
    }
    QFrame::mousePressEvent(event);
}

void TryOnSlot::mouseReleaseEvent(QMouseEvent *event)
{
    // The flag is cleared before the callback runs and on the release of any button. Activation
    // needs a left press and a left release inside the slot: pressing, dragging out and letting go
    // does nothing.
    const bool wasPressed = m_pressed;
    m_pressed = false;
    if (event->button() == Qt::LeftButton && wasPressed && rect().contains(event->position().toPoint())) {
        event->accept();
        if (onActivated)
            onActivated();
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

void TryOnSlot::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        if (onActivated)
            onActivated();
        return;
    }
    QFrame::keyPressEvent(event);
}
