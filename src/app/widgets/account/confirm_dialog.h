// A yes-or-no question in a dismissible dialog card (a click outside counts as no).
#pragma once

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include "widgets/account/modal_barrier_dialog.h"

class QPushButton;

class ConfirmDialog : public ModalBarrierDialog
{
    Q_OBJECT
public:
    struct Content
    {
        QString title;
        QString icon;     // a Material icon name beside the title, or none
        QString iconTone; // "danger", "warning", …
        QStringList paragraphs;
        QString note; // small italics on at most two lines, or none
        QString cancelText = QStringLiteral("Cancel");
        QString confirmText;
    };

    // True only when the confirm button was pressed.
    static QCoro::Task<bool> ask(QWidget *context, Content content);

    ConfirmDialog(const Content &question, QWidget *context = nullptr);

    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *confirmButton() const { return m_confirm; }

private:
    QPushButton *m_cancel = nullptr;
    QPushButton *m_confirm = nullptr;
};
