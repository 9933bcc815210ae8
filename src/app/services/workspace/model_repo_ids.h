#pragma once

#include <QMap>
#include <QString>

// The workspace's constant table from a model's display name to its public model
// repository id: 15 rows ("Offline Mock Mode" has none).
const QMap<QString, QString> &modelRepoIds();
