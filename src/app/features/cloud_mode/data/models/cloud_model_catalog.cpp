/*
 * Holds the built-in model list as one constant for the whole process, so callers share a
 * reference instead of building copies.
 */
#include "features/cloud_mode/data/models/cloud_model_catalog.h"

const QList<CloudModel> &cloudModelCatalog()
{
    // Built on the first call. Each row fills CloudModel's fields by position, so reordering the
    // struct's strings or its two numbers would still compile but misplace values. The numbers are
    // the size, then the VRAM needed, both in GB: "qwen-image-2.1" is 33 GB in size and needs 16
    // GB of VRAM.
    static const QList<CloudModel> catalog{
        {"sdxl-base-1.0", "SDXL Base 1.0", "image", "stabilityai/stable-diffusion-xl-base-1.0", 6.9, 12},
        {"flux-kontext-dev", "FLUX.1 Kontext [dev]", "image", "black-forest-labs/FLUX.1-Kontext-dev", 24, 24},
        {"qwen-image-2.1", "Qwen-Image 2.1", "image", "Qwen/Qwen-Image-2.1", 33, 16},
        {"z-image-turbo", "Z-Image Turbo", "image", "Tongyi-MAI/Z-Image-Turbo", 6.2, 12},
        {"wan-2.1-t2v-1.3b", "Wan 2.1 T2V 1.3B", "video", "Wan-AI/Wan2.1-T2V-1.3B-Diffusers", 3.5, 12},
        {"wan-2.1-i2v-14b", "Wan 2.1 I2V 14B", "video", "Wan-AI/Wan2.1-I2V-14B-480P-Diffusers", 28, 24},
        {"wan-2.2-animate-14b", "Wan 2.2 Animate 14B", "motion", "Wan-AI/Wan2.2-Animate-14B", 28, 24},
        {"minimax-h3", "MiniMax-H3 Video+Audio", "video", "MiniMaxAI/MiniMax-H3", 144, 32},
        {"chatterbox-tts", "Chatterbox TTS", "voice", "ResembleAI/chatterbox", 1.2, 4},
        {"fashn-vton-1.5", "FASHN VTON 1.5", "vton", "fashn-ai/fashn-vton-1.5", 2.1, 8},
        {"realesrgan-x4plus", "Real-ESRGAN x4plus", "enhancer", "amd/realesrgan-x4plus", 0.15, 4},
        {"breeze-tts-2", "Breeze TTS 2", "voice", "BreezeBlue/Breeze-TTS-2", 7.7, 8},
        {"instantid", "InstantID Face-Lock", "image", "InstantX/InstantID", 4.6, 12},
    };
    return catalog;
}
