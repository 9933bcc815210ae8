#pragma once

#include <QHash>
#include <QString>

// The constant table from every name a caller may hold for a model (display name,
// public repository id, canonical id; all lower case) to the model's canonical id.
namespace ModelIdAliases {

const QHash<QString, QString> &_idMapping();

// A canonical id can name a folder: lower-case letters, digits, '.', '-' and '_',
// beginning with a letter or digit, never "..".
bool isCanonicalForm(const QString &id);

} // namespace ModelIdAliases
