// The model display name to repository id table, read from the model catalogue.
#include "services/workspace/model_repo_ids.h"

#include "models/model_catalog.h"

// Derives repository ids from the model catalogue: the full table is built once, on the first
// call, and then shared by reference, while a single name is looked up directly. Both leave out
// entries without a repository id.
const QList<ModelRepoId> &modelRepoIds()
{
    static const QList<ModelRepoId> rows = [] {
        QList<ModelRepoId> list;
        for (const ModelEntry &entry : ModelCatalog::entries()) {
            if (!entry.repoId.isEmpty())
                list.append({entry.name, entry.repoId});
        }
        return list;
    }();
    return rows;
}

std::optional<QString> modelRepoIdFor(const QString &displayName)
{
    const ModelEntry *entry = ModelCatalog::find(displayName);
    if (!entry || entry->repoId.isEmpty())
        return std::nullopt;
    return entry->repoId;
}
