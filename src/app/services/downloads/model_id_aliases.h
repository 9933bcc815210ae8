#pragma once

#include <QHash>
#include <QString>

// The constant table from every name a caller may hold for a model (display name,
// public repository id, canonical id; all lower case) to the model's canonical id.
namespace ModelIdAliases {

const QHash<QString, QString> &_idMapping();

// A canonical id can name a folder: lower-case letters, digits, '.', '-' and '_',
// beginning with a letter or digit, never ".."; or one of the catalogue's own names
// that have no repository id and are looked for under their name as written
// ("Lightricks LTX-Video").
bool isCanonicalForm(const QString &id);

} // namespace ModelIdAliases
