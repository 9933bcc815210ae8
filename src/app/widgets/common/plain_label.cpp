#include "widgets/common/plain_label.h"

#include <QLabel>

QLabel *plainLabel(const QString &text, const char *role)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (role)
        label->setProperty("role", role);
    return label;
}
