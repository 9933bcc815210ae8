// The title a project gets from the prompt of its first generation.
#include "services/workspace/home_controller.h"

#include <QStringList>

// Turns a prompt into a short title by collapsing whitespace, dropping one stock opening phrase,
// shortening to about 30 characters and capitalising the first letter.
QString HomeController::_deriveTitle(const QString &prompt)
{
    static const QStringList prefixes{
        QStringLiteral("cinematic wide shot of an "),
        QStringLiteral("cinematic wide shot of a "),
        QStringLiteral("cinematic shot of "),
        QStringLiteral("raw candid portrait of an "),
        QStringLiteral("raw candid portrait of a "),
        QStringLiteral("raw photo of an "),
        QStringLiteral("raw photo of a "),
        QStringLiteral("raw photo of "),
        QStringLiteral("photo of an "),
        QStringLiteral("photo of a "),
        QStringLiteral("a photo of "),
        QStringLiteral("an image of "),
        QStringLiteral("picture of "),
    };
    QString text = prompt.simplified();
    const QString lower = text.toLower();
    // The first match wins, so "raw photo of an " must precede "raw photo of ", which would leave
    // the article in the title.
    for (const QString &prefix : prefixes) {
        if (lower.startsWith(prefix)) {
            text = text.mid(prefix.size()).trimmed();
            break;
        }
    }
    if (text.size() > 30) {
        QString head = text.left(30);
        const qsizetype space = head.lastIndexOf(QLatin1Char(' '));
        // Cuts at a word boundary only from index 16 on; with its last space at 9, the head keeps
        // all 30 characters.
        if (space > 15)
            head.truncate(space);
        text = head + QStringLiteral("...");
    }
    if (text.isEmpty())
        return QStringLiteral("Untitled Creation");
    // Needs the empty check above, since it writes to the first character.
    text[0] = text.at(0).toUpper();
    return text;
}
