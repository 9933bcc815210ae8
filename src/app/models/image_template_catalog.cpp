// The built-in image prompt templates and the filter of their gallery.
#include "models/image_template_catalog.h"

namespace {

// Fills a template from positional arguments, which keeps each catalog entry to one call. The
// parameter order isn't the field order: prompt and negativePrompt come last here but sit before
// aspectRatio in the struct. Several neighbouring parameters are strings, so two swapped arguments
// still compile.
ImageTemplate make(QString id, QString title, QString category, QString modelName, QString aspectRatio, int steps,
                   double cfg, double strength, QList<quint32> gradient, QStringList tags, QString description,
                   QString prompt, QString negativePrompt)
{
    ImageTemplate t;
    // The parameters are taken by value and moved from, so each of them can be used only once in
    // this body.
    t.id = std::move(id);
    t.title = std::move(title);
    t.category = std::move(category);
    t.modelName = std::move(modelName);
    t.prompt = std::move(prompt);
    t.negativePrompt = std::move(negativePrompt);
    t.aspectRatio = std::move(aspectRatio);
    // In a call the three numbers stand side by side: 40, 1.0, 0.75 means 40 steps, a cfg of 1.0
    // and a strength of 0.75.
    t.steps = steps;
    t.cfg = cfg;
    t.strength = strength;
    t.gradientColors = std::move(gradient);
    t.tags = std::move(tags);
    t.description = std::move(description);
    return t;
}

// Builds the whole list anew on each call; imageTemplateCatalog() calls it once and keeps the
// result. The order of the entries here is the order that filterImageTemplates() preserves.
QList<ImageTemplate> buildCatalog()
{
    // Some of these texts are also lookup values. The third argument is compared by exact text in
    // the filter and in ImageTemplate::icon(), and the model name is looked up by isTryOnModel(),
    // so rewording one can change an entry's icon, badge or guidance. The colours start with FF,
    // which makes them opaque: 0xFF0C4A6E is red 0C, green 4A and blue 6E.
    return {
        make("qwen_neon_typography_2k", "Qwen 2K Neon Glass Pavilion & Typography", "Architecture & Nature",
             "Qwen-Image 2.1", "16:9", 40, 1.0, 0.75, {0xFF0C4A6E, 0xFF0284C7, 0xFF38BDF8, 0xFFF43F5E},
             {"Qwen 2.1", "2K Resolution", "Typography", "Glass & Neon"},
             "Ultra-crisp 2K architectural rendering featuring flawless integrated typography and glass "
             "transparency.",
             "An ultra-sharp 2K photograph of a minimalist glass pavilion in Tokyo at dusk. Glowing neon "
             "lettering reading \"QWEN IMAGE\" is built into the glass facade, and the city lights reflect "
             "on polished marble and wet asphalt.",
             "blurry letters, illegible text, deformed typography, low resolution, artifacts, noise"),
        make("cyberpunk_neon_portrait", "Cyberpunk Neon Holographic Portrait", "Portrait & Character",
             "FLUX.1 Kontext [dev]", "9:16", 28, 3.5, 0.75, {0xFF0F172A, 0xFF311042, 0xFFD946EF, 0xFF38BDF8},
             {"FLUX.1", "Cyberpunk", "8K Portrait", "Cinematic"},
             "Futuristic character portrait with intricate mechanical eye and neon rim light reflections.",
             "An intimate cinematic portrait of a cybernetic warrior with neon circuit markings glowing under "
             "porcelain skin. Rain reflections, magenta and cyan bokeh, a detailed mechanical eye lens and "
             "studio rim light, 8k.",
             "blur, low quality, plastic skin, distorted anatomy, extra fingers, cartoon, 3d render look"),
        make("luxury_product_watch", "Luxury Emerald Chronograph Turntable", "Product & Commercial", "Z-Image Turbo",
             "1:1", 8, 2.5, 0.7, {0xFF18181B, 0xFF27272A, 0xFF10B981, 0xFF059669},
             {"Commercial", "Product", "Turbo 8-Step", "Basalt"},
             "Ultra-clean commercial studio still life for luxury jewelry, watches, and tech accessories.",
             "A studio hero shot of a brushed-titanium luxury watch with an emerald sunburst dial resting on "
             "dark basalt stone. Ring lighting, water droplets on the sapphire crystal and a shallow depth of "
             "field.",
             "scratched glass, dust, deformed watch hands, cheap plastic, flat lighting, watermark"),
        make("ethereal_anime_floating_islands", "Ethereal Anime Floating Islands", "Anime & Fantasy",
             "FLUX.1 Kontext [dev]", "16:9", 25, 4.0, 0.75, {0xFF1E1B4B, 0xFF4C1D95, 0xFFF59E0B, 0xFFEC4899},
             {"Anime Style", "Fantasy Landscape", "Hand-Painted Film Look", "Volumetric Sun"},
             "Dreamy floating island scenery with cascading waterfalls and radiant sunset cloud banks.",
             "A painterly anime landscape of moss-covered floating islands in a golden sunset. Crystal "
             "waterfalls pour into the clouds, a lone traveller stands on a cliff edge, and white birds fly "
             "through the sun rays.",
             "muddy colors, harsh 3d render, modern artifacts, pixelation, low resolution"),
        make("haute_couture_silk_gown", "Haute Couture Liquid Silk Gown", "Fashion & Try-On", "FASHN VTON 1.5", "9:16",
             25, 4.5, 0.75, {0xFF172554, 0xFF1E40AF, 0xFF93C5FD, 0xFFDBEAFE},
             {"Fashion", "Virtual Try-On", "Silk Gown", "Editorial"},
             "Editorial fashion photography made for outfit testing and virtual try-on garment swaps.",
             "Editorial haute couture photography of a model wearing a liquid-chrome silk gown with dramatic "
             "pleated shoulders, standing in a Paris marble hall under soft skylight.",
             "wrinkled fabric, unnatural seams, warped torso, blurry model, distorted fingers"),
        make("nordic_glass_villa", "Nordic Glass Villa in Snowy Pine Forest", "Architecture", "FLUX.1 Kontext [dev]",
             "16:9", 30, 3.5, 0.75, {0xFF0F172A, 0xFF1E293B, 0xFF0284C7, 0xFFF97316},
             {"Architecture", "Blue Hour", "Minimalist", "Interior"},
             "Contemporary Scandinavian glass architecture bathed in warm hearth light against arctic snow.",
             "Architectural photography of a minimalist black-timber and glass pavilion in a snowy "
             "Scandinavian pine forest at blue hour. Warm light glows from inside, around a stone fireplace.",
             "deformed structure, crooked lines, unnatural perspective, blurry textures, oversaturated bloom"),
        make("macro_bioluminescent_jellyfish", "Macro Deep Sea Bioluminescence", "Nature & Macro", "SDXL Base 1.0",
             "1:1", 32, 6.5, 0.75, {0xFF022C22, 0xFF064E3B, 0xFF06B6D4, 0xFFF43F5E},
             {"Macro 8K", "Bioluminescent", "Nature Documentary", "Deep Sea"},
             "Hyper-detailed abyssal sea life with crystalline tentacles and glowing bioluminescence.",
             "Underwater macro photography of a translucent jellyfish in the black depths of the ocean, with "
             "cyan and coral tentacles, glowing plankton and shimmering caustics.",
             "aquarium glass reflection, noisy background, muddy blur, air bubbles, low contrast"),
        make("futuristic_hologram_deck", "Futuristic Holographic Command Center", "Sci-Fi & 3D", "Z-Image Turbo",
             "16:9", 8, 2.0, 0.7, {0xFF0B0F19, 0xFF1E1B4B, 0xFF06B6D4, 0xFF38BDF8},
             {"Sci-Fi UI", "Isometric", "Turbo", "Hologram"},
             "High-tech sci-fi dashboard with glowing holographic planetary globes and obsidian floors.",
             "An isometric sci-fi command deck with turquoise holographic globes and live telemetry over a "
             "mirror-like obsidian floor, console stations and orange LED strips, in a real-time game engine "
             "render look.",
             "cluttered geometry, flat 2d icons, blurry screens, low poly, noisy shadows"),
        make("kodachrome_1970s_tokyo_street", "Kodachrome 1970s Rainy Tokyo Street", "Cinematic Still",
             "FLUX.1 Kontext [dev]", "4:5", 28, 3.5, 0.75, {0xFF2E1065, 0xFF581C87, 0xFFEA580C, 0xFFFBBF24},
             {"35mm Film", "Kodachrome", "Retro Tokyo", "Film Grain"},
             "Nostalgic 1970s 35mm analog street capture with vibrant neon reflections on rain-slicked "
             "asphalt.",
             "A candid 1970s 35mm street photograph of a rainy Tokyo evening: vintage cars with round "
             "headlights, transparent umbrellas and retro neon signs, with film grain and vintage color "
             "grading.",
             "digital smoothness, oversharpening, modern cars, smartphones, desaturation, plastic look"),
    };
}

// Lowers only the searched text, so the caller must pass a query that is already in lower case:
// "Neon Glass" matches "glass" but not "Glass". An empty query matches any text.
bool contains(const QString &text, const QString &lowerQuery)
{
    return text.toLower().contains(lowerQuery);
}

} // namespace

// Hands out a reference to one shared list, so callers don't pay for a copy and must not expect a
// list of their own.
const QList<ImageTemplate> &imageTemplateCatalog()
{
    // A function-local static is initialised on the first call, exactly once even when several
    // threads arrive together.
    static const QList<ImageTemplate> catalog = buildCatalog();
    return catalog;
}

// The labels double as filter values: filterImageTemplates() compares them with a template's
// category and treats "All" as a special case.
const QStringList &imageTemplateCategories()
{
    // Renaming a label also means changing the matching category texts in buildCatalog() and the
    // keys in ImageTemplate::icon(), since nothing but equal text ties them together.
    static const QStringList categories{
        "All",          "Portrait & Character", "Product & Commercial", "Anime & Fantasy", "Fashion & Try-On",
        "Architecture", "Nature & Macro",       "Sci-Fi & 3D",          "Cinematic Still",
    };
    return categories;
}

// Tests the category first and the text second, then copies the templates that pass, in their
// incoming order. The list passed in isn't changed, and an empty result is an ordinary outcome.
QList<ImageTemplate> filterImageTemplates(const QList<ImageTemplate> &templates, const QString &category,
                                          const QString &query)
{
    // Lowered once for the whole loop, as contains() needs it. Nothing is trimmed here, so a
    // leading space in the query has to be found in the text as well.
    const QString q = query.toLower();
    QList<ImageTemplate> out;
    for (const ImageTemplate &t : templates) {
        // Unlike the text search this comparison is case-sensitive, so "architecture" doesn't
        // select "Architecture".
        if (category != QLatin1String("All") && t.category != category)
            continue;
        // An empty query accepts each template that got past the category test. Otherwise the
        // chain stops at the first field that contains the query. The id, category and negative
        // prompt aren't searched.
        bool matches = q.isEmpty() || contains(t.title, q) || contains(t.prompt, q) || contains(t.description, q)
                       || contains(t.modelName, q);
        // Runs only when no field matched, and stops at the first tag that does. The query "Retro
        // Tokyo" is in none of the searched fields of the Kodachrome entry, so it is found here,
        // at index 2. Tags are tested one by one, so a query can't span two of them.
        for (qsizetype i = 0; !matches && i < t.tags.size(); ++i)
            matches = contains(t.tags.at(i), q);
        if (matches)
            out.append(t);
    }
    return out;
}

QList<quint32> templateFallbackGradient()
{
    // Two colours are the fewest a template can bring without needing this fallback, so the
    // fallback meets that minimum itself.
    return {0xFF1E293B, 0xFF0F172A};
}
