// The small dialog that asks for the e-mail address a credit purchase was made with.
#pragma once

#include <QString>

#include <optional>

#include <QCoro/QCoroTask>

#include "widgets/account/modal_barrier_dialog.h"

class QLineEdit;

// "Sync Gumroad Purchase": a purchaser e-mail field with "Cancel" and "Sync".
class PurchaserEmailDialog : public ModalBarrierDialog
{
    Q_OBJECT
public:
    // The field's text trimmed at both ends after "Sync" (possibly empty); none after
    // "Cancel" or a click outside.
    static QCoro::Task<std::optional<QString>> ask(QWidget *context);

    explicit PurchaserEmailDialog(QWidget *context = nullptr);

    QLineEdit *emailField() const { return m_email; }
    QString enteredEmail() const;

private:
    QLineEdit *m_email = nullptr;
};
