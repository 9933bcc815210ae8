// The built-in video prompt templates and the filter of their gallery.
#include "models/video_template_catalog.h"

namespace {

// Fills a template from positional arguments. Their order differs from the struct's: prompt and
// negativePrompt come last here but stand before aspectRatio in VideoTemplate. Many neighbouring
// parameters are QStrings, so two swapped arguments still compile and just put text in the wrong
// field.
VideoTemplate make(QString id, QString title, QString category, QString modelName, QString aspectRatio, int steps,
                   double cfg, QString durationLabel, int fps, QString cameraMotion, QList<quint32> gradient,
                   QStringList tags, QString description, QString prompt, QString negativePrompt)
{
    VideoTemplate t;
    // The parameters are taken by value, so strings and lists can be moved into the struct instead
    // of being copied again.
    t.id = std::move(id);
    t.title = std::move(title);
    t.category = std::move(category);
    t.modelName = std::move(modelName);
    t.prompt = std::move(prompt);
    t.negativePrompt = std::move(negativePrompt);
    t.aspectRatio = std::move(aspectRatio);
    t.steps = steps;
    t.cfg = cfg;
    // No parameter sets the strength, so the built-in templates share 0.7; one that needs another
    // value needs a new parameter here.
    t.strength = 0.7;
    // Plain text that is not worked out from fps, so a label such as "4.5s" and a rate such as 24
    // are changed separately.
    t.durationLabel = std::move(durationLabel);
    t.fps = fps;
    t.cameraMotion = std::move(cameraMotion);
    // Each colour is one number with alpha in the top byte: 0xFF0F172A is opaque (FF) with red 0F,
    // green 17 and blue 2A. Leaving out the leading FF would give alpha 0, which is fully
    // transparent.
    t.gradientColors = std::move(gradient);
    t.tags = std::move(tags);
    t.description = std::move(description);
    return t;
}

// Lists the templates in the order the gallery keeps, since the filter does not sort. Each
// category has to be spelled exactly like a label in videoTemplateCategories(), or the template
// turns up under "All" alone. Each model name is what VideoTemplate passes to
// ModelCatalog::needsOf(), so its spelling decides which need is looked up.
QList<VideoTemplate> buildCatalog()
{
    // Neighbouring string literals are joined without a separator, so a piece that breaks between
    // two words carries the space itself, as in "glass towers " followed by "and holographic".
    return {
        make("drone_cyberpunk_city", "Neon Cyberpunk Drone Flyover", "Cinematic Drone", "Wan 2.1 T2V 1.3B", "16:9", 30,
             5.0, "4.5s", 24, "Dynamic Forward FPV Dive", {0xFF0F172A, 0xFF1E1B4B, 0xFF3B82F6, 0xFF06B6D4},
             {"FPV Drone", "4K HDR", "Cyberpunk", "Raytracing"},
             "Futuristic night skyline flythrough with glowing neon reflections and volumetric fog.",
             "A sweeping FPV drone flight over a neon cyberpunk city at midnight. Rain-slicked glass towers "
             "and holographic billboards glow through the mist while flying transit vehicles pass, and the "
             "camera tilts smoothly downward.",
             "flicker, jittery movement, sudden morphing, artifacts, low resolution, blurry edges, distorted "
             "lines, static frame"),
        make("luxury_product_spin", "Luxury Watch 360° Studio Spin", "Commercial 360", "Wan 2.1 I2V 14B", "1:1", 32,
             4.5, "5.0s", 30, "360° Smooth Turntable Orbit", {0xFF18181B, 0xFF27272A, 0xFFF59E0B, 0xFFD97706},
             {"Product Showcase", "Macro 4K", "Studio Lighting"},
             "Ultra-clean commercial turntable rotation for luxury items, watches, and tech products.",
             "A studio turntable shot of an obsidian chronograph watch turning a full 360 degrees. The gold "
             "bezel catches the rim light and the gears move visibly against a dark slate background, in slow "
             "motion.",
             "distorted details, wobbly rotation, scratches, flickering light, sudden zoom, deformed watch "
             "hands, low quality"),
        make("anime_sakura_fight", "Anime Shonen Energy Surge", "Anime & VFX", "Wan 2.1 T2V 1.3B", "16:9", 28, 6.0,
             "3.5s", 24, "Dynamic Whip Pan & Orbit", {0xFF1E1B4B, 0xFF4C1D95, 0xFFEC4899, 0xFFF43F5E},
             {"Anime Style", "VFX Burst", "Action Ramp"},
             "Fast-paced stylized anime combat rush with lightning aura and falling cherry blossoms.",
             "A high-energy anime action scene: a silver-haired warrior channels azure sparks into a glowing "
             "katana amid swirling sakura petals. Whip-pan orbit, speed ramps and saturated colors.",
             "muddy colors, dropped frames, uncanny 3d, blurry drawing, flickering lines, bad anatomy"),
        make("character_walk_fashion", "Haute Couture Runway Walk", "Fashion & Character", "Wan 2.2 Animate 14B",
             "9:16", 25, 4.0, "4.0s", 24, "Steadicam Backward Tracking Shot",
             {0xFF172554, 0xFF1D4ED8, 0xFF60A5FA, 0xFF93C5FD}, {"Vertical 9:16", "Runway Strut", "Cloth Physics"},
             "Made for short vertical fashion clips, walking animations and dynamic model poses.",
             "A full-body shot of a fashion model walking towards the camera on a lit Paris runway in a "
             "flowing metallic silk gown. Realistic cloth motion, press flashes and telephoto bokeh.",
             "limping, deformed limbs, disjointed limbs, morphing garment texture, floating feet, unnatural "
             "gait"),
        make("nature_timelapse_aurora", "Arctic Fjord Aurora Borealis", "Nature & Wildlife", "MiniMax-H3 Video+Audio",
             "16:9", 35, 5.5, "6.0s", 30, "Slow Motion Pan-Right", {0xFF064E3B, 0xFF047857, 0xFF10B981, 0xFF06B6D4},
             {"MiniMax Audio", "Time-lapse", "Aurora 8K"},
             "Celestial northern lights time-lapse with synchronized arctic atmospheric soundscape.",
             "An 8k time-lapse of green and violet northern lights dancing over a mirror-still arctic fjord "
             "framed by snowy peaks, with synchronized ambient wind sound.",
             "compression banding, pixelated stars, static aurora, camera shake, blown highlights"),
        make("macro_water_splash_flower", "Slow-Mo Water Droplet Bloom", "Visual FX / Macro", "Wan 2.1 I2V 14B", "16:9",
             30, 4.5, "4.0s", 60, "Ultra Slow-Mo Static Macro", {0xFF450A0A, 0xFF991B1B, 0xFFEF4444, 0xFFF87171},
             {"Phantom Cam 1000fps", "Fluid Dynamics", "Macro 8K"},
             "Hypnotic high-speed macro fluid explosion and droplet refraction.",
             "An ultra slow-motion capture at 1000 frames per second of a water droplet striking a crimson "
             "rose petal. A splash crown rises, tiny bubbles refract the studio lights and the surface "
             "tension shows in fine detail.",
             "flat textures, noisy water, low frame rate stutter, digital distortion, unnatural splash "
             "physics"),
        make("abyssal_bioluminescent_leviathan", "Deep Ocean Bioluminescence", "Nature & Wildlife", "Wan 2.1 T2V 1.3B",
             "16:9", 32, 5.0, "5.0s", 24, "Slow Submersible Dolly Forward",
             {0xFF022C22, 0xFF064E3B, 0xFF0E7490, 0xFF38BDF8},
             {"Deep Ocean", "Bioluminescence", "Volumetric", "8K Cinema"},
             "Majestic deep sea wildlife glowing with otherworldly bioluminescent patterns.",
             "Deep-sea footage of a huge bioluminescent creature gliding through an abyssal trench. Cyan "
             "tendrils pulse with light while marine snow drifts through the submarine headlights and "
             "caustics ripple across the rocks.",
             "murky blur, noise, jerky motion, low detail, muddy lighting, oversaturated bloom"),
        make("cyberpunk_vehicle_chase", "Cyberpunk Hovercar Pursuit", "Action & Vehicle", "Wan 2.1 T2V 1.3B", "16:9",
             30, 5.5, "4.0s", 30, "Low-Angle High-Speed Chase Tracking",
             {0xFF311042, 0xFF701A75, 0xFFD946EF, 0xFFF43F5E},
             {"Vehicle Chase", "Cyberpunk", "High Speed", "Night Neon"},
             "Adrenaline-fueled futuristic vehicle pursuit through neon-drenched skyways.",
             "A high-speed chase of two neon hovercars weaving between skyscrapers, with taillight streaks and "
             "sparks flying off energy barriers, filmed by a low tracking camera skimming a wet highway.",
             "motion blur smear, deformed vehicles, static wheels, jittery shake, low poly models"),
        make("neural_hologram_interface", "Holographic Neural Matrix", "Tech & Sci-Fi", "Wan 2.1 I2V 14B", "16:9", 28,
             5.0, "4.5s", 24, "Slow Arc Orbit with Rack Focus", {0xFF0F172A, 0xFF1E293B, 0xFF0284C7, 0xFF38BDF8},
             {"Hologram", "Sci-Fi UI", "Quantum Lab", "Macro VFX"},
             "Interactive floating holographic data visualization with rich volumetric depth.",
             "A scientist handles a floating 3D holographic brain network in a dark lab. Golden electric arcs "
             "and rotating data nodes light up the face, with a shallow depth of field and an anamorphic "
             "blue flare.",
             "flat 2d graphics, blurry holograms, noisy shadows, distorted fingers, flickering"),
    };
}

// Lowers the text but not the query, so the caller must pass the query in lower case: "fpv" is
// found in "FPV Drone", while "FPV" would not be.
bool contains(const QString &text, const QString &lowerQuery)
{
    return text.toLower().contains(lowerQuery);
}

} // namespace

// Hands out a reference to one shared, constant list, so repeated calls copy nothing and
// references to its entries stay valid while the program runs.
const QList<VideoTemplate> &videoTemplateCatalog()
{
    // Built on the first call, which C++ guards against two threads initialising it at once.
    static const QList<VideoTemplate> catalog = buildCatalog();
    return catalog;
}

// Apart from "All", which no template carries as its category, the labels are compared with
// VideoTemplate::category letter by letter. A new category therefore has to be added both here and
// in buildCatalog().
const QStringList &videoTemplateCategories()
{
    static const QStringList categories{
        "All",
        "Cinematic Drone",
        "Commercial 360",
        "Anime & VFX",
        "Fashion & Character",
        "Nature & Wildlife",
        "Visual FX / Macro",
        "Action & Vehicle",
        "Tech & Sci-Fi",
    };
    return categories;
}

// Keeps a template when both the category and the query accept it, and returns copies in their
// original order. Description, model name and negative prompt are not searched. With the built-in
// list, "Nature & Wildlife" and an empty query give two templates, while the same category with
// "fpv" gives none.
QList<VideoTemplate> filterVideoTemplates(const QList<VideoTemplate> &templates, const QString &category,
                                          const QString &query)
{
    // Lowered once here, as contains() expects, rather than again for each template.
    const QString q = query.toLower();
    QList<VideoTemplate> out;
    for (const VideoTemplate &t : templates) {
        // The comparison is case-sensitive, and a category that no template has gives an empty
        // list.
        if (category != QLatin1String("All") && t.category != category)
            continue;
        // An empty query accepts the template at once; otherwise the search stops at the first
        // field that contains it.
        bool matches = q.isEmpty() || contains(t.title, q) || contains(t.prompt, q) || contains(t.cameraMotion, q);
        // Tags are tried only while nothing has matched. For "hologram", the title "Holographic
        // Neural Matrix" does not contain the word, but that template's first tag "Hologram" does,
        // so the loop ends after one step.
        for (qsizetype i = 0; !matches && i < t.tags.size(); ++i)
            matches = contains(t.tags.at(i), q);
        if (matches)
            out.append(t);
    }
    return out;
}
