/*
 * Converts statuses to their stored names and back. The reverse lookup compares against name(), so
 * the spellings live in one place.
 */
#include "models/generation_status.h"

namespace GenerationStatuses {

QString name(GenerationStatus status)
{
    switch (status) {
    case GenerationStatus::generating:
        return QStringLiteral("generating");
    case GenerationStatus::completed:
        return QStringLiteral("completed");
    case GenerationStatus::failed:
        return QStringLiteral("failed");
    }
    return QStringLiteral("failed");
}

std::optional<GenerationStatus> fromName(const QString &text)
{
    // A new status has to be added to this list too, or its name isn't recognised.
    for (const auto status : {GenerationStatus::generating, GenerationStatus::completed, GenerationStatus::failed}) {
        if (text == name(status))
            return status;
    }
    return std::nullopt;
}

} // namespace GenerationStatuses
