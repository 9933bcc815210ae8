#include "widgets/downloads/model_download_dialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "widgets/common/material_icons.h"

#include "widgets/downloads/download_palette.h"

using namespace DownloadPalette;

namespace {
const QColor kAmber = QColor::fromRgba(0xFFF5B942);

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
                                         const QString &availableText, bool enoughSpace, bool isDark,
                                         QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ModelDownloadDialog"));
    setModal(true);
    setWindowTitle(QStringLiteral("Download ") + displayName);
    const QColor background = isDark ? QColor::fromRgba(0xFF232B37) : QColor::fromRgba(0xFFF4F2EC);
    const QColor text = isDark ? QColor::fromRgba(0xFFEEF2F4) : QColor::fromRgba(0xFF1B1F24);
    setStyleSheet(QStringLiteral("QDialog { background: %1; } QLabel { color: %2; }")
                      .arg(background.name(), text.name()));

    auto *column = new QVBoxLayout(this);
    auto *title = new QHBoxLayout;
    title->addWidget(MaterialIcons::label(QStringLiteral("download"), 22, this, text));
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
    box->setStyleSheet(QStringLiteral("QFrame#sizeBox { border: 1px solid %1; border-radius: 8px; }")
                           .arg(enoughSpace ? QColor(text.red(), text.green(), text.blue(), 60).name(QColor::HexArgb)
                                            : QColor(kRed.red(), kRed.green(), kRed.blue(), 140).name(QColor::HexArgb)));
    auto *boxColumn = new QVBoxLayout(box);
    auto *required = new QLabel(requiredText + QStringLiteral(" GB"));
    required->setObjectName(QStringLiteral("requiredSize"));
    auto *available = new QLabel(availableText);
    available->setObjectName(QStringLiteral("availableDisk"));
    available->setStyleSheet(QStringLiteral("color: %1;").arg((enoughSpace ? kGreen : kRed).name()));
    boxColumn->addLayout(row(QStringLiteral("Required Size:"), required));
    boxColumn->addLayout(row(QStringLiteral("Available Disk:"), available));
    column->addWidget(box);

    if (!enoughSpace) {
        auto *warning = new QHBoxLayout;
        warning->addWidget(MaterialIcons::label(QStringLiteral("warning"), 18, this, kAmber));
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
    m_start = new QPushButton(QStringLiteral("Start Download"));
    m_start->setObjectName(QStringLiteral("startDownload"));
    m_start->setEnabled(enoughSpace);
    m_start->setDefault(enoughSpace);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_start);
    column->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_start, &QPushButton::clicked, this, &QDialog::accept);
}
