#pragma once

#include <QList>
#include <QPair>
#include <QString>

// Model display names that older versions of the studio stored, and the names
// that replace them.
namespace LegacyModelNames {
// (stored name, replacement), in the order the renames run.
const QList<QPair<QString, QString>> &renames();
// The name to show for a stored name: a legacy name becomes its replacement, any
// other name with "RTX 3090" or "Vast" in it becomes "RealVisXL V4.0".
QString current(const QString &storedName);
} // namespace LegacyModelNames
