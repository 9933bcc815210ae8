#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// QJsonObject sorts its keys; where the order of an answer's members carries meaning
// this reads it from the text. The names of the members of the object that is the
// value of the top-level member `member`, in the order they are written (a repeated
// name counts once, where it first appears). Empty when the text is not such a
// document.
QStringList jsonMemberOrder(const QByteArray &document, const QString &member);
