/*
 * Builds a modal yes-or-no question about removing one model's files and deletes nothing itself.
 * The two buttons only end the dialog as accepted or rejected, and the caller reads that result
 * from the finished signal and does the work.
 */
#include "widgets/downloads/delete_weights_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "widgets/common/plain_label.h"

DeleteWeightsDialog::DeleteWeightsDialog(const QString &displayName, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DeleteWeightsDialog"));
    setModal(true);
    setWindowTitle(QStringLiteral("Delete Model Weights?"));
    // The layout is installed on the dialog, so the labels and buttons created without a parent
    // become its children and are destroyed with it.
    auto *column = new QVBoxLayout(this);
    auto *title = plainLabel(QStringLiteral("Delete Model Weights?"), {.wrap = false});
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    column->addWidget(title);
    auto *text = plainLabel(
        QStringLiteral("This will delete all local weight files for %1 to free up disk space.").arg(displayName),
        {.objectName = QStringLiteral("text")});
    column->addWidget(text);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"));
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_cancel->setProperty("role", "plain");
    m_delete = new QPushButton(QStringLiteral("Delete"));
    m_delete->setObjectName(QStringLiteral("delete"));
    m_delete->setProperty("role", "filled");
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_delete);
    column->addLayout(buttons);
    // Both slots hide the dialog without destroying it, so whoever opened it must also delete it.
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_delete, &QPushButton::clicked, this, &QDialog::accept);
}
