// The dimmed layer and centred card of the account and library dialogs.
#include "widgets/account/modal_barrier_dialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "theme/color_roles.h"
#include "widgets/common/focus_return.h"
#include "widgets/common/window_backdrop.h"

namespace {
constexpr int kMargin = 24;
} // namespace

ModalBarrierDialog::ModalBarrierDialog(QWidget *context, int maxCardWidth, bool barrierDismissible,
                                       const QString &cardName)
    : QDialog(context ? context->window() : nullptr, Qt::Dialog | Qt::FramelessWindowHint),
      m_window(context ? context->window() : nullptr), m_dismissible(barrierDismissible)
{
    WindowBackdrop::prepare(this);
    setModal(true);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    outer->addStretch(1);
    m_card = new QFrame;
    m_card->setObjectName(cardName);
    m_card->setMaximumWidth(maxCardWidth);
    // As tall as its texts need at its width, which can be more than its size hint.
    m_card->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_content = new QVBoxLayout(m_card);
    m_content->setContentsMargins(24, 22, 24, 20);
    m_content->setSpacing(12);
    // Centred by stretches, not by an alignment: an aligned item is asked for its height
    // at the layout's whole width, so the card's wrapped texts were given one line each
    // and cut off.
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    row->addWidget(m_card);
    row->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(1);
    // The card takes its greatest width when the window has room for it.
    m_card->setMinimumWidth(std::min(maxCardWidth, 320));
    if (m_window)
        m_window->installEventFilter(this);
    cover();
}

QPoint ModalBarrierDialog::outsidePoint() const
{
    return {4, 4};
}

void ModalBarrierDialog::done(int result)
{
    m_inDone = true;
    QPointer<ModalBarrierDialog> self(this);
    QDialog::done(result);
    if (self)
        m_inDone = false;
}

void ModalBarrierDialog::cover()
{
    if (m_window) {
        setGeometry(m_window->geometry());
        // Only while shown: a picture of the window sends the window's children, this
        // dialog among them, the resizes they wait for, and while it is made (this runs
        // from the constructor) its content is not there yet.
        if (isVisible())
            m_behind = WindowBackdrop::behind(m_window);
        const int room = m_window->width() - 2 * kMargin;
        m_card->setFixedWidth(std::max(0, std::min(m_card->maximumWidth(), room)));
    } else {
        m_card->setFixedWidth(m_card->maximumWidth());
    }
}

void ModalBarrierDialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (!m_behind.isNull())
        painter.drawPixmap(rect(), m_behind);
    if (m_window)
        painter.fillRect(rect(), themeColor(ColorRole::accountScrim));
}

void ModalBarrierDialog::showEvent(QShowEvent *event)
{
    // The window as it is when the dialog opens lies beneath the dim layer.
    if (m_window)
        m_behind = WindowBackdrop::behind(m_window);
    // The control that had the focus when it opened has it again when it closes.
    QWidget *opener = QApplication::focusWidget();
    if (opener && !isAncestorOf(opener) && opener != this)
        FocusReturn::onClose(this, opener);
    QDialog::showEvent(event);
}

void ModalBarrierDialog::mousePressEvent(QMouseEvent *event)
{
    if (!m_card->geometry().contains(event->position().toPoint())) {
        event->accept();
        if (m_dismissible)
            reject();
        return;
    }
    QDialog::mousePressEvent(event);
}

void ModalBarrierDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && !m_dismissible) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ModalBarrierDialog::closeEvent(QCloseEvent *event)
{
    if (!m_dismissible && !m_inDone) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

bool ModalBarrierDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        cover();
    return QDialog::eventFilter(watched, event);
}
