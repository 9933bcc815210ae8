// The "Storage Full" card a result bubble opens when the cloud library refuses a save.
#pragma once

#include <QString>

#include <optional>

#include "widgets/account/modal_barrier_dialog.h"

class QPushButton;

// Tells why the save was refused; a click outside or "Dismiss" closes it.
class StorageFullDialog : public ModalBarrierDialog
{
    Q_OBJECT
public:
    static inline const QString fallbackDetail = QStringLiteral("Storage full — free up space or delete old saves");

    // `detail`: the service's explanation, or none for the standard sentence.
    StorageFullDialog(const std::optional<QString> &detail, QWidget *context);

    // Opens it over the window of `context` without waiting; it deletes itself when closed.
    static StorageFullDialog *open(QWidget *context, const std::optional<QString> &detail);

    QString detailText() const { return m_detail; }
    QPushButton *dismissButton() const { return m_dismiss; }

private:
    QString m_detail;
    QPushButton *m_dismiss = nullptr;
};
