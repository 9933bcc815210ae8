/*
 * Builds a confirmation card in one pass, from texts and a verdict that the caller has already
 * worked out; the free disk space is not measured here and no download is started. The enoughSpace
 * flag alone decides the frame's tone, the tone of the free-space value, the warning row and the
 * state of the start button, so these cannot disagree. The two buttons just end the dialog as
 * rejected or accepted, which leaves the caller to act on the result.
 */
#include "widgets/downloads/model_download_dialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "theme/typography.h"
#include "widgets/common/material_icons.h"
#include "widgets/common/plain_label.h"

namespace {

// Wrapping is off here, which suits the short captions and values; the longer texts below switch
// it on for themselves with setWordWrap.
QLabel *plainText(const QString &text, TextRole role)
{
    return plainLabel(text, {.font = role, .wrap = false});
}

// The stretch between caption and value pushes the value to the right edge. The row has no parent
// until the caller adds it to another layout, which then takes it and its labels over.
QHBoxLayout *sizeRow(const QString &caption, QLabel *value)
{
    auto *line = new QHBoxLayout;
    line->addWidget(plainText(caption, TextRole::body));
    line->addStretch(1);
    line->addWidget(value);
    return line;
}

} // namespace

ModelDownloadDialog::ModelDownloadDialog(const QString &displayName, const QString &requiredText,
                                         const QString &availableText, bool enoughSpace, QWidget *parent)
    : ModalBarrierDialog(parent, 440, true)
{
    setObjectName(QStringLiteral("ModelDownloadDialog"));
    setWindowTitle(QStringLiteral("Download ") + displayName);

    auto *title = new QHBoxLayout;
    title->setSpacing(10);
    title->addWidget(MaterialIcons::label(QStringLiteral("download"), 22));
    auto *titleText = plainText(QStringLiteral("Download ") + displayName, TextRole::dialogTitle);
    titleText->setObjectName(QStringLiteral("title"));
    titleText->setProperty("role", "title");
    titleText->setWordWrap(true);
    title->addWidget(titleText, 1);
    content()->addLayout(title);
    auto *where = plainText(QStringLiteral("Weights will be downloaded to your local engine models directory."),
                            TextRole::body);
    where->setWordWrap(true);
    content()->addWidget(where);

    auto *box = new QFrame;
    box->setObjectName(QStringLiteral("sizeBox"));
    box->setProperty("role", "framed");
    // The tone property stays unset when there is room, so a style rule for the danger tone does
    // not match.
    if (!enoughSpace)
        box->setProperty("tone", "danger");
    auto *boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(12, 10, 12, 10);
    boxColumn->setSpacing(6);
    // The unit is added to the required size alone: "12.5" becomes "12.5 GB". The available text
    // is shown as given, so the caller has to put its unit in.
    auto *required = plainText(requiredText + QStringLiteral(" GB"), TextRole::body);
    required->setObjectName(QStringLiteral("requiredSize"));
    auto *available = plainText(availableText, TextRole::body);
    available->setObjectName(QStringLiteral("availableDisk"));
    available->setProperty("tone", enoughSpace ? "success" : "danger");
    boxColumn->addLayout(sizeRow(QStringLiteral("Required Size:"), required));
    boxColumn->addLayout(sizeRow(QStringLiteral("Available Disk:"), available));
    content()->addWidget(box);

    if (!enoughSpace) {
        auto *warning = new QHBoxLayout;
        warning->setSpacing(8);
        warning->addWidget(MaterialIcons::label(QStringLiteral("warning"), 18, nullptr, QStringLiteral("warning")), 0,
                           Qt::AlignTop);
        auto *warningText = plainText(
            QStringLiteral("Insufficient disk space to stage this model safely. Please free disk space."),
            TextRole::body);
        warningText->setObjectName(QStringLiteral("spaceWarning"));
        warningText->setWordWrap(true);
        warning->addWidget(warningText, 1);
        content()->addLayout(warning);
    }

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"));
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_cancel->setProperty("role", "plain");
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter would then press
    // Cancel while it has the focus.
    m_cancel->setAutoDefault(false);
    m_start = new QPushButton(QStringLiteral("Start Download"));
    m_start->setObjectName(QStringLiteral("startDownload"));
    m_start->setProperty("role", "filled");
    // Without enough space the button is neither clickable nor the dialog's default, so it cannot
    // accept the dialog.
    m_start->setEnabled(enoughSpace);
    m_start->setDefault(enoughSpace);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_start);
    content()->addSpacing(4);
    content()->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_start, &QPushButton::clicked, this, &QDialog::accept);
}
