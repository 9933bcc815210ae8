// Helpers of the composer tests: a disk-free presence check and model folders that the
// model store counts as downloaded.
#pragma once

#include <QDir>
#include <QFile>
#include <QSet>
#include <QString>

#include "services/workspace/model_presence.h"

namespace ComposerTestSupport {

// A presence memo over a set of canonical ids instead of the disk; `calls` counts checks.
inline void useIds(ModelPresence &presence, const QSet<QString> *present, int *calls = nullptr)
{
    presence.setProbe([present, calls](const QString &canonicalId) {
        if (calls)
            ++*calls;
        return present->contains(canonicalId);
    });
}

// The store's presence rule: a completion stamp and a file over 1 MiB (sparse).
inline bool writeDownloadedModel(const QString &modelsDir, const QString &canonicalId, qint64 bytes = 2 * 1024 * 1024)
{
    QDir folder(modelsDir);
    if (!folder.mkpath(canonicalId) || !folder.cd(canonicalId))
        return false;
    QFile stamp(folder.filePath(QStringLiteral(".download_complete")));
    QFile weights(folder.filePath(QStringLiteral("model.safetensors")));
    return stamp.open(QIODevice::WriteOnly) && weights.open(QIODevice::WriteOnly) && weights.resize(bytes);
}

} // namespace ComposerTestSupport
