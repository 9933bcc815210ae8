#include "widgets/downloads/model_download_dialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "widgets/common/material_icons.h"

namespace {

QHBoxLayout *row(const QString &caption, QLabel *value)
{
    auto *line = new QHBoxLayout;
    line->addWidget(new QLabel(caption));
    line->addStretch(1);
    line->addWidget(value);
    return line;
}
} // namespace

ModelDownloadDialog::ModelDownloadDialog(const QString &displayName, const QString &requiredText,
                                         const QString &availableText, bool enoughSpace,
                                         QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ModelDownloadDialog"));
    setModal(true);
    setWindowTitle(QStringLiteral("Download ") + displayName);

    auto *column = new QVBoxLayout(this);
    auto *title = new QHBoxLayout;
    title->addWidget(MaterialIcons::label(QStringLiteral("download"), 22, this));
    auto *titleText = new QLabel(QStringLiteral("Download ") + displayName);
    titleText->setObjectName(QStringLiteral("title"));
    QFont bold = titleText->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    titleText->setFont(bold);
    title->addWidget(titleText, 1);
    column->addLayout(title);
    column->addWidget(new QLabel(QStringLiteral("Weights will be downloaded to your local engine models directory.")));

    auto *box = new QFrame;
    box->setObjectName(QStringLiteral("sizeBox"));
    box->setProperty("role", "framed");
    if (!enoughSpace)
        box->setProperty("tone", "danger");
    auto *boxColumn = new QVBoxLayout(box);
    auto *required = new QLabel(requiredText + QStringLiteral(" GB"));
    required->setObjectName(QStringLiteral("requiredSize"));
    auto *available = new QLabel(availableText);
    available->setObjectName(QStringLiteral("availableDisk"));
    available->setProperty("tone", enoughSpace ? "success" : "danger");
    boxColumn->addLayout(row(QStringLiteral("Required Size:"), required));
    boxColumn->addLayout(row(QStringLiteral("Available Disk:"), available));
    column->addWidget(box);

    if (!enoughSpace) {
        auto *warning = new QHBoxLayout;
        warning->addWidget(MaterialIcons::label(QStringLiteral("warning"), 18, this, QStringLiteral("warning")));
        auto *warningText = new QLabel(
            QStringLiteral("Insufficient disk space to stage this model safely. Please free disk space."));
        warningText->setObjectName(QStringLiteral("spaceWarning"));
        warningText->setWordWrap(true);
        warning->addWidget(warningText, 1);
        column->addLayout(warning);
    }

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"));
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_cancel->setProperty("role", "plain");
    m_start = new QPushButton(QStringLiteral("Start Download"));
    m_start->setObjectName(QStringLiteral("startDownload"));
    m_start->setProperty("role", "filled");
    m_start->setEnabled(enoughSpace);
    m_start->setDefault(enoughSpace);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_start);
    column->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_start, &QPushButton::clicked, this, &QDialog::accept);
}
