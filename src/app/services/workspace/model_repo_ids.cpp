// The model display name to repository id table.
#include "services/workspace/model_repo_ids.h"

const QList<ModelRepoId> &modelRepoIds()
{
    static const QList<ModelRepoId> rows{
        {QStringLiteral("Chatterbox TTS"), QStringLiteral("ResembleAI/chatterbox")},
        {QStringLiteral("Chatterbox Multilingual V3"), QStringLiteral("ResembleAI/chatterbox-multilingual")},
        {QStringLiteral("Breeze TTS 2"), QStringLiteral("BreezeBlue/Breeze-TTS-2")},
        {QStringLiteral("MiniMax-H3 Video+Audio"), QStringLiteral("MiniMaxAI/MiniMax-H3")},
        {QStringLiteral("Wan 2.1 T2V 1.3B"), QStringLiteral("Wan-AI/Wan2.1-T2V-1.3B-Diffusers")},
        {QStringLiteral("Wan 2.1 I2V 14B"), QStringLiteral("Wan-AI/Wan2.1-I2V-14B-480P-Diffusers")},
        {QStringLiteral("Wan 2.1 FLF2V 14B"), QStringLiteral("Wan-AI/Wan2.1-FLF2V-14B-720P-Diffusers")},
        {QStringLiteral("Wan 2.2 Animate 14B"), QStringLiteral("Wan-AI/Wan2.2-Animate-14B")},
        {QStringLiteral("Qwen-Image 2.1"), QStringLiteral("Qwen/Qwen-Image-2.1")},
        {QStringLiteral("FLUX.1 Kontext [dev]"), QStringLiteral("black-forest-labs/FLUX.1-Kontext-dev")},
        {QStringLiteral("SDXL Base 1.0"), QStringLiteral("stabilityai/stable-diffusion-xl-base-1.0")},
        {QStringLiteral("Z-Image Turbo"), QStringLiteral("Tongyi-MAI/Z-Image-Turbo")},
        {QStringLiteral("FASHN VTON 1.5"), QStringLiteral("fashn-ai/fashn-vton-1.5")},
        {QStringLiteral("Real-ESRGAN x4plus"), QStringLiteral("amd/realesrgan-x4plus")},
        {QStringLiteral("Real-ESRGAN Anime 6B"), QStringLiteral("amd/realesrgan-anime-6b")},
    };
    return rows;
}

std::optional<QString> modelRepoIdFor(const QString &displayName)
{
    for (const ModelRepoId &row : modelRepoIds()) {
        if (row.displayName == displayName)
            return row.repoId;
    }
    return std::nullopt;
}
