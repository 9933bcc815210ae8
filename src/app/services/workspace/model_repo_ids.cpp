// The workspace's table from model display name to public model repository id.
#include "services/workspace/model_repo_ids.h"

#include <utility>

const QMap<QString, QString> &modelRepoIds()
{
    // In the order the workspace lists them (the map itself is ordered by name).
    static constexpr std::pair<const char *, const char *> rows[] = {
        {"Chatterbox TTS", "ResembleAI/chatterbox"},
        {"Chatterbox Multilingual V3", "ResembleAI/chatterbox-multilingual"},
        {"Breeze TTS 2", "BreezeBlue/Breeze-TTS-2"},
        {"MiniMax-H3 Video+Audio", "MiniMaxAI/MiniMax-H3"},
        {"Wan 2.1 T2V 1.3B", "Wan-AI/Wan2.1-T2V-1.3B-Diffusers"},
        {"Wan 2.1 I2V 14B", "Wan-AI/Wan2.1-I2V-14B-480P-Diffusers"},
        {"Wan 2.1 FLF2V 14B", "Wan-AI/Wan2.1-FLF2V-14B-720P-Diffusers"},
        {"Wan 2.2 Animate 14B", "Wan-AI/Wan2.2-Animate-14B"},
        {"Qwen-Image 2.1", "Qwen/Qwen-Image-2.1"},
        {"FLUX.1 Kontext [dev]", "black-forest-labs/FLUX.1-Kontext-dev"},
        {"SDXL Base 1.0", "stabilityai/stable-diffusion-xl-base-1.0"},
        {"Z-Image Turbo", "Tongyi-MAI/Z-Image-Turbo"},
        {"FASHN VTON 1.5", "fashn-ai/fashn-vton-1.5"},
        {"Real-ESRGAN x4plus", "amd/realesrgan-x4plus"},
        {"Real-ESRGAN Anime 6B", "amd/realesrgan-anime-6b"},
    };
    static const QMap<QString, QString> table = [] {
        QMap<QString, QString> map;
        for (const auto &[name, repository] : rows)
            map.insert(QString::fromUtf8(name), QString::fromUtf8(repository));
        return map;
    }();
    return table;
}
