#pragma once

// What a tooltip or another auto-format text shows a user: Qt renders a text that looks like
// markup as rich text, so the text drawn is the document's plain text then.
#include <QString>
#include <QTextDocument>

inline QString shownText(const QString &autoFormatted)
{
    if (!Qt::mightBeRichText(autoFormatted))
        return autoFormatted;
    QTextDocument document;
    document.setHtml(autoFormatted);
    return document.toPlainText();
}
