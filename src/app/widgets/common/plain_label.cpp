#include "widgets/common/plain_label.h"

#include <QLabel>
#include <QTextDocument>

QLabel *plainLabel(const QString &text, const PlainLabelLook &look)
{
    auto *label = new QLabel(text, look.parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(look.wrap);
    if (look.font)
        label->setFont(Typography::font(*look.font));
    if (!look.objectName.isEmpty())
        label->setObjectName(look.objectName);
    if (!look.role.isEmpty())
        label->setProperty("role", look.role);
    if (!look.tone.isEmpty())
        label->setProperty("tone", look.tone);
    return label;
}

QLabel *plainLabel(const QString &text, const char *role)
{
    return plainLabel(text, PlainLabelLook{.role = QString::fromLatin1(role)});
}

QString plainToolTip(const QString &text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}
