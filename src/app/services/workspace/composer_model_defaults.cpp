// The default steps, guidance and exaggeration of each composer model.
#include "services/workspace/composer_model_defaults.h"

#include <QHash>

// Looks up the starting steps, guidance and exaggeration by display name. An exact table match is
// tried first, then a substring test, and any other name gets an empty record.
ComposerModelDefaults ComposerModelDefaults::forModel(const QString &modelName)
{
    // Built once, on the first call. Values stand in member order: steps, guidance, exaggeration.
    // "Chatterbox TTS" has no steps, guidance 0.5 and exaggeration 0.5.
    static const QHash<QString, ComposerModelDefaults> table{
        {QStringLiteral("FASHN VTON 1.5"), {30, 1.5, std::nullopt}},
        {QStringLiteral("Wan 2.1 T2V 1.3B"), {30, 5.0, std::nullopt}},
        {QStringLiteral("Wan 2.1 I2V 14B"), {30, 5.0, std::nullopt}},
        {QStringLiteral("Wan 2.1 FLF2V 14B"), {30, 5.0, std::nullopt}},
        {QStringLiteral("Wan 2.2 Animate 14B"), {4, 1.0, std::nullopt}},
        {QStringLiteral("MiniMax-H3 Video+Audio"), {30, 6.0, std::nullopt}},
        {QStringLiteral("Chatterbox TTS"), {std::nullopt, 0.5, 0.5}},
        {QStringLiteral("Chatterbox Multilingual V3"), {std::nullopt, 0.5, 0.5}},
        {QStringLiteral("Breeze TTS 2"), {std::nullopt, 4.0, 0.5}},
        {QStringLiteral("Qwen-Image 2.1"), {40, 1.0, std::nullopt}},
        {QStringLiteral("FLUX.1 Kontext [dev]"), {16, 3.5, std::nullopt}},
        {QStringLiteral("Z-Image Turbo"), {9, 0.0, std::nullopt}},
        {QStringLiteral("SDXL Base 1.0"), {30, 7.0, std::nullopt}},
    };
    const auto it = table.constFind(modelName);
    if (it != table.constEnd())
        return it.value();
    // Reached only after the exact lookup fails, so a table row would win over this substring
    // rule.
    if (modelName.contains(QLatin1String("Real-ESRGAN")))
        return {20, 1.0, std::nullopt};
    return {};
}
