#pragma once

#include <QList>
#include <QString>

#include <optional>

// A model display name with its public repository id (a catalogue row that has one).
struct ModelRepoId
{
    QString displayName;
    QString repoId;
};

// The catalogue rows that have a repository id, in catalogue order; "Offline Mock Mode"
// has none.
const QList<ModelRepoId> &modelRepoIds();

// The repository id of a display name (exact, case-sensitive), if it has a row.
std::optional<QString> modelRepoIdFor(const QString &displayName);
