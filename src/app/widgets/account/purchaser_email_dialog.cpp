// The purchaser e-mail question of the credit sync.
#include "widgets/account/purchaser_email_dialog.h"

#include <QCoro/QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "theme/typography.h"
#include "widgets/common/plain_label.h"

// Shows a one-field form and suspends the caller until QDialog::finished arrives. The Sync button
// and Enter in the field both end in accept(), Cancel in reject(), and only an accepted result
// makes the coroutine read the field. That happens before deleteLater(), because the field goes
// away with the dialog. The text is not checked for the form of an address, so that is left to the
// caller.
QCoro::Task<std::optional<QString>> PurchaserEmailDialog::ask(QWidget *context)
{
    QPointer<PurchaserEmailDialog> dialog = new PurchaserEmailDialog(context);
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    std::optional<QString> email;
    // The dialog can be destroyed while this waits, for instance together with its parent; the
    // pointer is then null and the answer stays empty.
    if (dialog) {
        if (result == QDialog::Accepted)
            email = dialog->enteredEmail();
        dialog->deleteLater();
    }
    co_return email;
}

PurchaserEmailDialog::PurchaserEmailDialog(QWidget *context) : ModalBarrierDialog(context, 420, true)
{
    setObjectName(QStringLiteral("PurchaserEmailDialog"));
    setWindowTitle(QStringLiteral("Sync Gumroad Purchase"));
    auto *title = plainLabel(QStringLiteral("Sync Gumroad Purchase"),
                             {.font = TextRole::dialogTitle, .role = "title", .wrap = false});
    content()->addWidget(title);
    auto *text = plainLabel(QStringLiteral("If you entered a different email address on Gumroad (e.g. personal or "
                                           "PayPal email), enter it below to claim your credits:"),
                            {.font = TextRole::body});
    content()->addWidget(text);
    auto *label = plainLabel(QStringLiteral("Gumroad Purchaser Email"),
                             {.font = TextRole::fieldLabel, .role = "field-label", .wrap = false});
    content()->addWidget(label);
    m_email = new QLineEdit;
    m_email->setObjectName(QStringLiteral("purchaserEmail"));
    m_email->setProperty("role", "account-input");
    m_email->setPlaceholderText(QStringLiteral("e.g. buyer@example.com"));
    m_email->setAccessibleName(QStringLiteral("Gumroad Purchaser Email"));
    label->setBuddy(m_email);
    content()->addWidget(m_email);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setProperty("role", "plain");
    cancel->setAutoDefault(false);
    auto *sync = new QPushButton(QStringLiteral("Sync"));
    sync->setObjectName(QStringLiteral("sync"));
    sync->setProperty("role", "filled");
    // Enter is already handled through returnPressed below. With auto-default on, the same key
    // press could go on to click one of the buttons as well, and that might be Cancel.
    sync->setAutoDefault(false);
    buttons->addWidget(cancel);
    buttons->addWidget(sync);
    content()->addSpacing(4);
    content()->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(sync, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_email, &QLineEdit::returnPressed, this, &QDialog::accept);
    // The field takes the focus so that the user can type or paste at once.
    m_email->setFocus();
}

QString PurchaserEmailDialog::enteredEmail() const
{
    return m_email->text().trimmed();
}
