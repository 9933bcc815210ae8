/*
 * Gives the current name for a stored model name: exact table entries first, then a search for two
 * substrings, else the name unchanged.
 */
#include "services/library/legacy_model_names.h"

namespace LegacyModelNames {

const QList<QPair<QString, QString>> &renames()
{
    static const QList<QPair<QString, QString>> table{
        {QStringLiteral("SDXL 1.0 (Live RTX 3090)"), QStringLiteral("RealVisXL V4.0")},
        {QStringLiteral("SDXL 0.9 (Research)"), QStringLiteral("SDXL Base 1.0")},
        {QStringLiteral("Stable Diffusion XL"), QStringLiteral("SDXL Base 1.0")},
    };
    return table;
}

QString current(const QString &storedName)
{
    for (const auto &[stored, replacement] : renames()) {
        if (storedName == stored)
            return replacement;
    }
    // Case matters, and only names without an exact entry get here: "Vast A100" becomes "RealVisXL
    // V4.0", "vast A100" stays.
    if (storedName.contains(QLatin1String("RTX 3090")) || storedName.contains(QLatin1String("Vast")))
        return QStringLiteral("RealVisXL V4.0");
    return storedName;
}

} // namespace LegacyModelNames
