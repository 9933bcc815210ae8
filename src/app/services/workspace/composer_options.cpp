// The composer's constant menu tables: modes, the models of each mode and the options.
#include "services/workspace/composer_options.h"

namespace {

MenuOption option(const char *value, const char *subtitle, const char *icon)
{
    return MenuOption{QString::fromUtf8(value), QString::fromUtf8(subtitle),
                      MaterialIcon{QString::fromLatin1(icon)}};
}

const QList<MenuOption> &imageModels()
{
    static const QList<MenuOption> list{
        option("Qwen-Image 2.1", "Unified 7B DiT · Native 2K", "auto_awesome"),
        option("SDXL Base 1.0", "Base Model", "image"),
        option("FLUX.1 Kontext [dev]", "Img2Img / Edit (12B)", "edit"),
        option("Z-Image Turbo", "Fast 6B DiT · 8 steps", "bolt"),
        option("Offline Mock Mode", "Test Only", "science"),
    };
    return list;
}

const QList<MenuOption> &tryOnModels()
{
    static const QList<MenuOption> list{
        option("FASHN VTON 1.5", "Virtual Try-On (972M)", "checkroom"),
    };
    return list;
}

const QList<MenuOption> &motionModels()
{
    static const QList<MenuOption> list{
        option("Wan 2.2 Animate 14B", "Character Animation (14B)", "directions_run"),
        option("MiniMax-H3 Video+Audio", "Omni Video+Audio (33B params)", "movie"),
        option("Wan 2.1 T2V 1.3B", "Fast Text-to-Video (1.3B)", "videocam"),
        option("Wan 2.1 I2V 14B", "Image-to-Video (14B)", "animation"),
        option("Wan 2.1 FLF2V 14B", "First & Last Frame (14B)", "compare"),
    };
    return list;
}

const QList<MenuOption> &videoModels()
{
    static const QList<MenuOption> list{
        option("Wan 2.1 T2V 1.3B", "Fast Text-to-Video (1.3B)", "videocam"),
        option("Wan 2.1 I2V 14B", "Image-to-Video (14B)", "animation"),
        option("Wan 2.1 FLF2V 14B", "First & Last Frame (14B)", "compare"),
        option("Wan 2.2 Animate 14B", "Character Animation (14B)", "directions_run"),
        option("MiniMax-H3 Video+Audio", "Omni Video+Audio (33B params)", "movie"),
    };
    return list;
}

const QList<MenuOption> &voiceModels()
{
    static const QList<MenuOption> list{
        option("Chatterbox TTS", "Resemble AI Voice (500M)", "record_voice_over"),
        option("Chatterbox Multilingual V3", "23+ Languages TTS", "translate"),
        option("Breeze TTS 2", "BreezeBlue Voice Design (3.4B)", "graphic_eq"),
    };
    return list;
}

const QList<MenuOption> &upscalerModels()
{
    static const QList<MenuOption> list{
        option("Real-ESRGAN x4plus", "4× Photo & Art Super-Res", "hd"),
        option("Real-ESRGAN Anime 6B", "4× Anime & 2D Art", "brush"),
    };
    return list;
}

} // namespace

namespace ComposerOptions {

const QList<MenuOption> &composerModes()
{
    static const QList<MenuOption> list{
        option("Image Mode", "Single frame", "image"),
        option("Virtual Try-On", "Outfit & Garment Swap", "checkroom"),
        option("Motion Animate", "Video & Motion (Wan / MiniMax)", "directions_run"),
        option("Video Mode", "Multi frame", "movie"),
        option("Voice Studio", "TTS & Voice Cloning", "mic"),
        option("AI Enhancer", "Super-Resolution 4×", "auto_fix_high"),
    };
    return list;
}

const QList<MenuOption> &modelsForMode(const QString &mode)
{
    if (mode == QLatin1String("Virtual Try-On"))
        return tryOnModels();
    if (mode == QLatin1String("Motion Animate"))
        return motionModels();
    if (mode == QLatin1String("Video Mode"))
        return videoModels();
    if (mode == QLatin1String("Voice Studio") || mode == QLatin1String("Voice Mode"))
        return voiceModels();
    if (mode == QLatin1String("AI Enhancer") || mode == QLatin1String("Enhancer"))
        return upscalerModels();
    return imageModels();
}

const QList<MenuOption> &enhancerMenuOptions()
{
    static const QList<MenuOption> list{
        option("Real-ESRGAN x4plus", "4× Photo & Art (Official)", "hd"),
        option("Real-ESRGAN Anime 6B", "4× Anime & 2D Art", "brush"),
    };
    return list;
}

const QList<MenuOption> &aspectRatioOptions()
{
    static const QList<MenuOption> list{
        option("16:9", "Landscape", "crop_16_9"),
        option("9:16", "Portrait", "crop_portrait"),
        option("1:1", "Square", "crop_square"),
        option("4:5", "Social", "crop_5_4"),
    };
    return list;
}

const QList<MenuOption> &tryOnCategoryOptions()
{
    static const QList<MenuOption> list{
        option("tops", "Tops (Shirts/Jackets)", "checkroom"),
        option("bottoms", "Bottoms (Pants/Skirts)", "straighten"),
        option("one-pieces", "One-Pieces (Dresses/Suits)", "woman"),
    };
    return list;
}

const QList<MenuOption> &garmentPhotoTypeOptions()
{
    static const QList<MenuOption> list{
        option("model", "Worn by Model", "person"),
        option("flat-lay", "Flat-Lay Product Shot", "layers"),
    };
    return list;
}

const QList<MenuOption> &voiceLanguageOptions()
{
    static const QList<MenuOption> list{
        option("en", "English", "language"),
        option("es", "Spanish (Español)", "language"),
        option("fr", "French (Français)", "language"),
        option("de", "German (Deutsch)", "language"),
        option("zh", "Chinese (中文)", "language"),
        option("ja", "Japanese (日本語)", "language"),
        option("ko", "Korean (한국어)", "language"),
        option("it", "Italian (Italiano)", "language"),
        option("pt", "Portuguese (Português)", "language"),
        option("hi", "Hindi (हिन्दी)", "language"),
        option("ar", "Arabic (العربية)", "language"),
        option("ru", "Russian (Русский)", "language"),
        option("nl", "Dutch (Nederlands)", "language"),
        option("tr", "Turkish (Türkçe)", "language"),
        option("sv", "Swedish (Svenska)", "language"),
        option("pl", "Polish (Polski)", "language"),
    };
    return list;
}

} // namespace ComposerOptions
