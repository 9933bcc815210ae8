#pragma once

#include <QString>

#include <optional>

enum class GenerationStatus { generating, completed, failed };

namespace GenerationStatuses {
// The stored name: "generating", "completed" or "failed".
QString name(GenerationStatus status);
// The status with exactly this name, if any.
std::optional<GenerationStatus> fromName(const QString &name);
} // namespace GenerationStatuses
