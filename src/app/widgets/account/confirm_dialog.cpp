// The confirmation card of publishing, deleting and unpublishing.
#include "widgets/account/confirm_dialog.h"

#include <QCoro/QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "theme/typography.h"
#include "widgets/common/clamped_text.h"
#include "widgets/common/material_icons.h"
#include "widgets/common/plain_label.h"

// Puts a yes-or-no question and resumes the caller with the answer, without blocking the event
// loop. ask() creates and opens the dialog, then waits for its finished signal; the constructor
// lays out the card, and its two buttons end in reject() or accept(), whose result code ask()
// turns into the answer.
QCoro::Task<bool> ConfirmDialog::ask(QWidget *context, Content content)
{
    QPointer<ConfirmDialog> dialog = new ConfirmDialog(content, context);
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    // The dialog may have been destroyed during the wait, which leaves the pointer null.
    // deleteLater() is used because this can resume inside the dialog's own finished signal.
    if (dialog)
        dialog->deleteLater();
    co_return result == QDialog::Accepted;
}

ConfirmDialog::ConfirmDialog(const Content &question, QWidget *context) : ModalBarrierDialog(context, 440, true)
{
    setObjectName(QStringLiteral("ConfirmDialog"));
    setWindowTitle(question.title);
    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    if (!question.icon.isEmpty())
        header->addWidget(MaterialIcons::label(question.icon, 24, nullptr, question.iconTone));
    auto *title = plainLabel(question.title,
                             {.font = TextRole::dialogTitle, .role = "title", .objectName = QStringLiteral("title")});
    header->addWidget(title, 1);
    content()->addLayout(header);
    for (const QString &paragraph : question.paragraphs) {
        auto *text = plainLabel(paragraph, {.font = TextRole::body});
        content()->addWidget(text);
    }
    if (!question.note.isEmpty()) {
        auto *note = new ClampedText(question.note);
        note->setObjectName(QStringLiteral("note"));
        note->setProperty("role", "muted");
        note->setMaxLines(2);
        // A role carries only size and weight, so the italics are added to a copy of its font.
        QFont italic = Typography::font(TextRole::hint);
        italic.setItalic(true);
        note->setFont(italic);
        content()->addWidget(note);
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // A single "&" in a button's text marks a shortcut key. Doubling it makes "Save & close" show
    // as written, while the accessible name keeps the plain text.
    m_cancel = new QPushButton(QString(question.cancelText).replace(QLatin1Char('&'), QStringLiteral("&&")));
    m_cancel->setAccessibleName(question.cancelText);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_cancel->setProperty("role", "plain");
    // Buttons in a dialog are auto-default unless told otherwise; with this off on both, Enter
    // pressed elsewhere in the card picks neither answer.
    m_cancel->setAutoDefault(false);
    m_confirm = new QPushButton(QString(question.confirmText).replace(QLatin1Char('&'), QStringLiteral("&&")));
    m_confirm->setAccessibleName(question.confirmText);
    m_confirm->setObjectName(QStringLiteral("confirm"));
    m_confirm->setProperty("role", "filled");
    m_confirm->setAutoDefault(false);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    content()->addSpacing(4);
    content()->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &QDialog::accept);
}
