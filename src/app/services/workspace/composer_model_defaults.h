#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// The tuning values a model starts with when it is selected; an empty member keeps the
// composer's current value.
struct ComposerModelDefaults
{
    std::optional<qint64> steps;
    std::optional<double> guidanceScale;
    std::optional<double> exaggeration;

    // Exact display names, then any name containing "Real-ESRGAN"; other names (and
    // "Offline Mock Mode") have no defaults.
    static ComposerModelDefaults forModel(const QString &modelName);

    bool operator==(const ComposerModelDefaults &) const = default;
};
