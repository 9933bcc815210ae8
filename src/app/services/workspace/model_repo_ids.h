#pragma once

#include <QList>
#include <QString>

#include <optional>

// The workspace's one table from model display name to public model repository id.
struct ModelRepoId
{
    QString displayName;
    QString repoId;
};

// The 15 rows in their order; "Offline Mock Mode" has none.
const QList<ModelRepoId> &modelRepoIds();

// The repository id of a display name (exact, case-sensitive), if it has a row.
std::optional<QString> modelRepoIdFor(const QString &displayName);
