// The "Storage Full" card of a refused cloud save.
#include "widgets/feed/storage_full_dialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "theme/typography.h"
#include "widgets/common/material_icons.h"
#include "widgets/common/plain_label.h"

// Builds a card with an icon and title, the reason and a Dismiss button, and shows it without
// blocking the caller. The text is settled at construction: the given detail, or fallbackDetail
// when there is none. Dismiss ends the dialog through accept, which emits finished, and the static
// open relies on that signal to delete it.
StorageFullDialog::StorageFullDialog(const std::optional<QString> &detail, QWidget *context)
    : ModalBarrierDialog(context, 420, true), m_detail(detail ? *detail : fallbackDetail)
{
    setObjectName(QStringLiteral("StorageFullDialog"));
    setWindowTitle(QStringLiteral("Storage Full"));

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    QLabel *icon = MaterialIcons::label(QStringLiteral("disc_full"), 24);
    icon->setObjectName(QStringLiteral("storageFullIcon"));
    header->addWidget(icon);
    auto *title = plainLabel(QStringLiteral("Storage Full"),
                             {.font = TextRole::dialogTitle, .objectName = QStringLiteral("title"), .wrap = false});
    header->addWidget(title, 1);
    content()->addLayout(header);

    auto *text = plainLabel(m_detail, {.font = TextRole::body, .objectName = QStringLiteral("detail")});
    content()->addWidget(text);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_dismiss = new QPushButton(QStringLiteral("Dismiss"));
    m_dismiss->setObjectName(QStringLiteral("dismiss"));
    m_dismiss->setAccessibleName(QStringLiteral("Dismiss"));
    m_dismiss->setProperty("role", "plain");
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then press
    // this one.
    m_dismiss->setAutoDefault(false);
    buttons->addWidget(m_dismiss);
    content()->addSpacing(4);
    content()->addLayout(buttons);
    connect(m_dismiss, &QPushButton::clicked, this, &QDialog::accept);
}

StorageFullDialog *StorageFullDialog::open(QWidget *context, const std::optional<QString> &detail)
{
    auto *dialog = new StorageFullDialog(detail, context);
    connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
    // The class name is needed because the static open hides QDialog's own. It returns at once, so
    // the caller's pointer is good until the dialog has finished and deleted itself.
    dialog->QDialog::open();
    return dialog;
}
