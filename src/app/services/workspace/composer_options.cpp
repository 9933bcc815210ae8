// The composer's constant menu tables: modes, the models of each mode (from the model
// catalogue) and the options.
#include "services/workspace/composer_options.h"

#include "models/model_catalog.h"

namespace {

// Builds the composer's menu tables as function-local statics, so each is made at its first use
// and the returned references stay valid while the program runs. Fixed menus are written out here,
// while the model menus are turned from catalogue entries into the same kind of row. The mode
// string picks the model list, and the try-on and enhancer tests combine that string with the
// catalogue's traits of the model. Mode strings are compared exactly, including case.
bool isEnhancerModeValue(const QString &mode)
{
    return mode == QLatin1String("AI Enhancer") || mode == QLatin1String("Enhancer");
}

MenuOption option(const char *value, const char *subtitle, const char *icon)
{
    // Value and subtitle are read as UTF-8 because some hold characters such as "×" or "Español";
    // the icon names are plain ASCII.
    return MenuOption{QString::fromUtf8(value), QString::fromUtf8(subtitle), MaterialIcon{QString::fromLatin1(icon)}};
}

// A voice language: every one shows the same globe.
MenuOption language(const char *code, const char *name)
{
    return option(code, name, "language");
}

// The subtitle is passed apart from the entry because the enhancer panel shows another one than
// the mode's model list.
MenuOption menuOption(const ModelEntry &entry, const QString &subtitle)
{
    return MenuOption{entry.name, subtitle, MaterialIcon{entry.icon}};
}

// The catalogue's rows of one list, made once.
const QList<MenuOption> &models(ComposerModelList list)
{
    const auto build = [](ComposerModelList which) {
        QList<MenuOption> options;
        for (const ModelEntry *entry : ModelCatalog::listed(which))
            options.append(menuOption(*entry, entry->subtitle));
        return options;
    };
    // The order must match the numeric values of ComposerModelList, because the return below uses
    // the enumerator as the index. A new list needs its row at that same position.
    static const QList<MenuOption> lists[] = {
        build(ComposerModelList::image), build(ComposerModelList::tryOn), build(ComposerModelList::motion),
        build(ComposerModelList::video), build(ComposerModelList::voice), build(ComposerModelList::upscaler),
    };
    return lists[int(list)];
}

} // namespace

namespace ComposerOptions {

const QList<MenuOption> &composerModes()
{
    // The values are the strings modelsForMode compares with. Renaming "Motion Animate" here alone
    // would make that mode fall through to the image models.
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
        return models(ComposerModelList::tryOn);
    if (mode == QLatin1String("Motion Animate"))
        return models(ComposerModelList::motion);
    if (mode == QLatin1String("Video Mode"))
        return models(ComposerModelList::video);
    if (mode == QLatin1String("Voice Studio") || mode == QLatin1String("Voice Mode"))
        return models(ComposerModelList::voice);
    if (isEnhancerModeValue(mode))
        return models(ComposerModelList::upscaler);
    // "Image Mode" has no branch of its own and ends here with the unknown values.
    return models(ComposerModelList::image);
}

const QList<MenuOption> &enhancerMenuOptions()
{
    // The lambda runs once, so later calls do not ask the catalogue again.
    static const QList<MenuOption> list = [] {
        QList<MenuOption> options;
        for (const ModelEntry *entry : ModelCatalog::enhancerPanelModels())
            options.append(menuOption(*entry, entry->enhancerPanelSubtitle));
        return options;
    }();
    return list;
}

bool isTryOnMode(const QString &mode, const QString &model)
{
    // A try-on model counts in any mode, and the try-on mode counts with any model.
    return mode == QLatin1String("Virtual Try-On") || ModelCatalog::traitsOf(model).tryOn;
}

bool isEnhancerMode(const QString &mode, const QString &model)
{
    // Both enhancer spellings count through the same helper that modelsForMode uses, so the panel
    // and the upscaler list agree on the mode.
    return ModelCatalog::traitsOf(model).enhancer || isEnhancerModeValue(mode);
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
        language("en", "English"),
        language("es", "Spanish (Español)"),
        language("fr", "French (Français)"),
        language("de", "German (Deutsch)"),
        language("zh", "Chinese (中文)"),
        language("ja", "Japanese (日本語)"),
        language("ko", "Korean (한국어)"),
        language("it", "Italian (Italiano)"),
        language("pt", "Portuguese (Português)"),
        language("hi", "Hindi (हिन्दी)"),
        language("ar", "Arabic (العربية)"),
        language("ru", "Russian (Русский)"),
        language("nl", "Dutch (Nederlands)"),
        language("tr", "Turkish (Türkçe)"),
        language("sv", "Swedish (Svenska)"),
        language("pl", "Polish (Polski)"),
    };
    return list;
}

} // namespace ComposerOptions
