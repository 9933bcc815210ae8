// The rows of the model catalogue and the readings of a model name.
#include "models/model_catalog.h"

#include <algorithm>

namespace {

using List = ComposerModelList;
using Need = ModelInputNeed;
using Page = ModelCardPage;

// The files a voice card's download control fetches (the Chatterbox models share one
// download): their model id and the name the download dialogs show.
struct ModelFiles
{
    const char *id;
    const char *name;
};

// A row being written: name, kind and repository first, then what the model has.
class Row
{
public:
    // The name has to be known from the start because card() later copies it into the download
    // fields. A row without a repository, such as the offline mock, leaves repoId empty.
    Row(const char *name, GenerationKind kind, const char *repoId = "")
    {
        m_entry.name = QString::fromUtf8(name);
        m_entry.kind = kind;
        m_entry.repoId = QString::fromUtf8(repoId);
    }
    Row &wanTask(const char *task)
    {
        m_entry.wanTask = QString::fromLatin1(task);
        return *this;
    }
    Row &needs(Need needs)
    {
        m_entry.needs = needs;
        return *this;
    }
    // Position decides meaning in the braces: steps, guidance, exaggeration. A guidance of 0.0, as
    // Z-Image Turbo has, is a value to apply and differs from std::nullopt, which leaves the
    // composer's setting alone.
    Row &defaults(ModelDefaults defaults)
    {
        m_entry.defaults = defaults;
        return *this;
    }
    Row &menu(const char *subtitle, const char *icon, QList<ModelMenuPlace> places)
    {
        m_entry.subtitle = QString::fromUtf8(subtitle);
        m_entry.icon = QString::fromLatin1(icon);
        m_entry.menus = std::move(places);
        return *this;
    }
    Row &enhancerPanel(const char *subtitle)
    {
        m_entry.enhancerPanelSubtitle = QString::fromUtf8(subtitle);
        return *this;
    }
    Row &tuningNote(const char *note)
    {
        m_entry.tuningNote = QString::fromUtf8(note);
        return *this;
    }
    // A card on the image or video page: its control fetches the model's own files.
    Row &card(Page page, int order, const char *tag, const char *desc, const char *resolution, const char *speed)
    {
        ModelCard &card = placeCard(page, order, tag, desc);
        card.resolution = QString::fromUtf8(resolution);
        card.speed = QString::fromUtf8(speed);
        // The row's display name doubles as the download id here, so renaming a row also changes
        // which id its card asks for. Voice cards take theirs from ModelFiles instead, since two
        // rows share one download.
        card.downloadId = m_entry.name;
        card.downloadName = m_entry.name;
        return *this;
    }
    // A card on the voice page whose control fetches `files`.
    Row &voiceCard(int order, const char *tag, const char *desc, const ModelFiles &files)
    {
        ModelCard &card = placeCard(Page::voice, order, tag, desc);
        card.downloadId = files.id;
        card.downloadName = files.name;
        return *this;
    }
    // A card on the voice page of a model that runs on a cloud GPU only.
    Row &cloudVoiceCard(int order, const char *tag, const char *desc)
    {
        placeCard(Page::voice, order, tag, desc).cloudOnly = true;
        return *this;
    }
    // A card on the enhancer page: no download control.
    Row &upscalerCard(int order, const char *tag, const char *desc, const char *resolution, const char *speed)
    {
        ModelCard &card = placeCard(Page::enhancer, order, tag, desc);
        card.resolution = QString::fromUtf8(resolution);
        card.speed = QString::fromUtf8(speed);
        return *this;
    }
    Row &defaultFor(StudioDefault role)
    {
        m_entry.defaultFor = role;
        return *this;
    }
    // Lets a finished chain stand directly in the list that rows() returns. The setters hand back
    // a reference to a temporary Row, so the entry is copied out before that temporary goes at the
    // end of the full expression.
    operator ModelEntry() const { return m_entry; }

private:
    ModelCard &placeCard(Page page, int order, const char *tag, const char *desc)
    {
        // The initialisers follow the member order of ModelCard; the four empty ones are
        // resolution, speed, downloadId and downloadName, which the callers fill where they apply.
        // Assigning replaces an earlier card, so a row holds at most one, and the returned
        // reference points into m_entry.
        m_entry.card = ModelCard{page, order, QString::fromUtf8(tag), QString::fromUtf8(desc), {}, {}, {}, {}, false};
        return *m_entry.card;
    }

    ModelEntry m_entry;
};

// Table order matters in three ways: find() and defaultModel() take the first match,
// enhancerPanelModels() shows rows as they stand, and equal order numbers in a list or page fall
// back to it. Otherwise the order numbers rule: the image menu runs Qwen-Image, SDXL, FLUX,
// Z-Image, mock (1 to 5), although FLUX is written before SDXL. A new row needs a name of its own,
// or find() never reaches it.
QList<ModelEntry> rows()
{
    const ModelDefaults wan21{30, 5.0, std::nullopt};
    // defaultsOf() repeats these numbers for Real-ESRGAN names that have no row, so the two places
    // need to change together.
    const ModelDefaults upscaler{20, 1.0, std::nullopt};
    const ModelFiles chatterbox{"chatterbox-tts", "Chatterbox (English + Multilingual)"};
    return {
        Row("Chatterbox TTS", GenerationKind::voice, "ResembleAI/chatterbox")
            .defaults({std::nullopt, 0.5, 0.5})
            .menu("Resemble AI Voice (500M)", "record_voice_over", {{List::voice, 1}})
            .voiceCard(1, "English", "Resemble AI Voice · 500M · Ultra Low Latency", chatterbox)
            .defaultFor(StudioDefault::voice),
        Row("Chatterbox Multilingual V3", GenerationKind::voice, "ResembleAI/chatterbox-multilingual")
            .defaults({std::nullopt, 0.5, 0.5})
            .menu("23+ Languages TTS", "translate", {{List::voice, 2}})
            .voiceCard(2, "23 languages", "Resemble AI · 23+ Languages · High Expressiveness", chatterbox),
        Row("Breeze TTS 2", GenerationKind::voice, "BreezeBlue/Breeze-TTS-2")
            .defaults({std::nullopt, 4.0, 0.5})
            .menu("BreezeBlue Voice Design (3.4B)", "graphic_eq", {{List::voice, 3}})
            .cloudVoiceCard(3, "Cloud only", "BreezeBlue Voice Design · 3.4B · Cinematic Tone"),
        Row("MiniMax-H3 Video+Audio", GenerationKind::miniMaxVideo, "MiniMaxAI/MiniMax-H3")
            .defaults({30, 6.0, std::nullopt})
            .menu("Omni Video+Audio (33B params)", "movie", {{List::motion, 2}, {List::video, 5}})
            .card(Page::video, 4, "Omni 33B (144GB)",
                  "Joint multimodal diffusion generating synchronized soundscapes & video", "720p + Audio",
                  "Full Production"),
        Row("Wan 2.1 T2V 1.3B", GenerationKind::wan2_1Video, "Wan-AI/Wan2.1-T2V-1.3B-Diffusers")
            .wanTask("t2v-1.3B")
            .defaults(wan21)
            .menu("Fast Text-to-Video (1.3B)", "videocam", {{List::motion, 3}, {List::video, 1}})
            .card(Page::video, 1, "Fast 1.3B DiT", "Text-to-Video with natural cinematic camera motion at 480p/720p",
                  "480p / 720p", "Fast (~15s)")
            .defaultFor(StudioDefault::video),
        Row("Wan 2.1 I2V 14B", GenerationKind::wan2_1Video, "Wan-AI/Wan2.1-I2V-14B-480P-Diffusers")
            .wanTask("i2v-14B")
            .needs(Need::image)
            .defaults(wan21)
            .menu("Image-to-Video (14B)", "animation", {{List::motion, 4}, {List::video, 2}})
            .card(Page::video, 2, "Flagship 14B DiT",
                  "High-fidelity Image-to-Video diffusion bringing static artwork to life", "720p HD",
                  "Quality (~45s)"),
        Row("Wan 2.1 FLF2V 14B", GenerationKind::wan2_1Video, "Wan-AI/Wan2.1-FLF2V-14B-720P-Diffusers")
            .wanTask("flf2v-14B")
            .needs(Need::startAndEndFrames)
            .defaults(wan21)
            .menu("First & Last Frame (14B)", "compare", {{List::motion, 5}, {List::video, 3}}),
        Row("Wan 2.2 Animate 14B", GenerationKind::characterAnimation, "Wan-AI/Wan2.2-Animate-14B")
            .needs(Need::imageOrVideo)
            .defaults({4, 1.0, std::nullopt})
            .menu("Character Animation (14B)", "directions_run", {{List::motion, 1}, {List::video, 4}})
            .card(Page::video, 3, "Pose-Driven", "Pose-driven character dance & animation from reference video + image",
                  "720p HD", "Smooth (24fps)")
            .defaultFor(StudioDefault::motion),
        Row("Qwen-Image 2.1", GenerationKind::image, "Qwen/Qwen-Image-2.1")
            .defaults({40, 1.0, std::nullopt})
            .menu("Unified 7B DiT · Native 2K", "auto_awesome", {{List::image, 1}})
            .tuningNote("Qwen-Image 2.1 (7B): Unified generation & editing DiT with 2K resolution & transparent RGBA.")
            .card(Page::image, 1, "New 7B DiT",
                  "Unified 7B single-stream DiT for generation & editing with native 2K and transparent RGBA",
                  "Up to 2048px", "Fast (~8s)"),
        Row("FLUX.1 Kontext [dev]", GenerationKind::image, "black-forest-labs/FLUX.1-Kontext-dev")
            .defaults({16, 3.5, std::nullopt})
            .menu("Img2Img / Edit (12B)", "edit", {{List::image, 3}})
            .tuningNote("FLUX.1 Kontext (12B): Optimized for instruction-guided image-to-image editing.")
            .card(Page::image, 2, "Flagship 12B",
                  "State-of-the-art flow transformer with contextual conditioning & precise typography", "Up to 2048px",
                  "Quality (~20s)")
            .defaultFor(StudioDefault::image),
        Row("SDXL Base 1.0", GenerationKind::image, "stabilityai/stable-diffusion-xl-base-1.0")
            .defaults({30, 7.0, std::nullopt})
            .menu("Base Model", "image", {{List::image, 2}})
            .card(Page::image, 4, "SDXL Base",
                  "Classic high-dynamic-range open diffusion base model with wide LoRA compatibility", "1024x1024",
                  "Standard (~12s)"),
        Row("Z-Image Turbo", GenerationKind::image, "Tongyi-MAI/Z-Image-Turbo")
            .defaults({9, 0.0, std::nullopt})
            .menu("Fast 6B DiT · 8 steps", "bolt", {{List::image, 4}})
            .tuningNote("Z-Image Turbo (6B): 8-step distilled model. Keep CFG at 0 \u2014 guidance is baked in.")
            .card(Page::image, 3, "8-Step RF",
                  "Ultra-fast distilled Rectified Flow delivering photorealism in sub-second inference", "1024x1024",
                  "Fast (~4s)"),
        Row("FASHN VTON 1.5", GenerationKind::tryOn, "fashn-ai/fashn-vton-1.5")
            .needs(Need::personAndGarment)
            .defaults({30, 1.5, std::nullopt})
            .menu("Virtual Try-On (972M)", "checkroom", {{List::tryOn, 1}})
            .card(Page::image, 5, "Virtual Try-On",
                  "Virtual try-on replacing outfits & garments while maintaining exact pose & identity",
                  "High-Res VTON", "Specialized (~18s)"),
        Row("Real-ESRGAN x4plus", GenerationKind::enhancer, "amd/realesrgan-x4plus")
            .needs(Need::sourceImage)
            .defaults(upscaler)
            .menu("4× Photo & Art Super-Res", "hd", {{List::upscaler, 1}})
            .enhancerPanel("4× Photo & Art (Official)")
            .upscalerCard(1, "Official 4×",
                          "Practical blind super-resolution with high-order degradation for photos & AI art",
                          "4× Super-Res (up to 4K)", "Fast (~3s)")
            .defaultFor(StudioDefault::enhancer),
        Row("Real-ESRGAN Anime 6B", GenerationKind::enhancer, "amd/realesrgan-anime-6b")
            .needs(Need::sourceImage)
            .defaults(upscaler)
            .menu("4× Anime & 2D Art", "brush", {{List::upscaler, 2}})
            .enhancerPanel("4× Anime & 2D Art")
            .upscalerCard(2, "Anime 6B",
                          "Compact 6-block model designed for anime illustrations & crisp clean 2D lineart",
                          "4× Super-Res", "Ultra-Fast (~1.5s)"),
        // The offline mock answers on the image route with a placeholder; it has no
        // repository and no defaults.
        Row("Offline Mock Mode", GenerationKind::image).menu("Test Only", "science", {{List::image, 5}}),
        // Shown on the video page only; the engine has no call of its own for it, so a
        // request goes the image route.
        Row("Lightricks LTX-Video", GenerationKind::image)
            .card(Page::video, 5, "Real-Time 0.9.1",
                  "Low-latency video diffusion with extreme camera trajectory precision", "720p 30fps", "Real-Time"),
    };
}

// QString::contains is case-sensitive by default, so "minimax" does not match "MiniMax". The words
// passed in must stay within Latin-1.
bool has(const QString &name, const char *part)
{
    return name.contains(QLatin1String(part));
}

// The engine route's reading of a name that has no row.
GenerationKind kindByWords(const QString &name)
{
    // The first hit wins, so a name with words of two groups takes the earlier one: "FASHN
    // Enhance" is an enhancer, not a try-on model.
    if (has(name, "Real-ESRGAN") || has(name, "Enhance"))
        return GenerationKind::enhancer;
    if (has(name, "FASHN") || has(name, "Try-On"))
        return GenerationKind::tryOn;
    if (has(name, "Chatterbox") || has(name, "Breeze"))
        return GenerationKind::voice;
    if (has(name, "MiniMax"))
        return GenerationKind::miniMaxVideo;
    // No words lead to wan2_1Video or characterAnimation; those kinds come from rows alone. An
    // unlisted "Wan 2.1 T2V 5B" is therefore read as an image model.
    return GenerationKind::image;
}

} // namespace

namespace ModelCatalog {

const QList<ModelEntry> &entries()
{
    // Built on the first call, with initialisation that C++ makes thread-safe, and const from then
    // on. The ModelEntry pointers that the other functions return point into this list, so they
    // stay valid until static destruction and callers must not free them.
    static const QList<ModelEntry> table = rows();
    return table;
}

const ModelEntry *find(const QString &name)
{
    const QList<ModelEntry> &table = entries();
    const auto it = std::find_if(table.cbegin(), table.cend(), [&name](const ModelEntry &e) { return e.name == name; });
    return it == table.cend() ? nullptr : &*it;
}

ModelTraits traitsOf(const QString &name)
{
    ModelTraits traits;
    // A row settles the marks by its kind, whatever words its name holds: "Lightricks LTX-Video"
    // gets video false because its row has the image kind.
    if (const ModelEntry *entry = find(name)) {
        traits.kind = entry->kind;
        traits.video = isVideo(entry->kind);
        traits.voice = entry->kind == GenerationKind::voice;
        traits.tryOn = entry->kind == GenerationKind::tryOn;
        traits.enhancer = entry->kind == GenerationKind::enhancer;
        traits.miniMax = entry->kind == GenerationKind::miniMaxVideo;
        traits.wanTask = entry->wanTask;
        return traits;
    }
    // Without a row, the kind and the marks are worked out separately and may disagree. "Try-On
    // Studio" has kind tryOn but tryOn false, because the mark looks for "FASHN" alone; "MiniMax
    // Breeze" has kind voice, yet miniMax, video and voice are all true. wanTask stays empty.
    traits.kind = kindByWords(name);
    traits.miniMax = has(name, "MiniMax");
    traits.video = traits.miniMax;
    traits.voice = has(name, "Chatterbox") || has(name, "Breeze");
    traits.tryOn = has(name, "FASHN");
    traits.enhancer = has(name, "Real-ESRGAN");
    return traits;
}

GenerationKind kindOf(const QString &name)
{
    const ModelEntry *entry = find(name);
    return entry ? entry->kind : kindByWords(name);
}

bool isVideo(GenerationKind kind)
{
    // A new video kind has to be added here too, since traitsOf() takes its video mark for a row
    // from this test.
    return kind == GenerationKind::wan2_1Video || kind == GenerationKind::characterAnimation
           || kind == GenerationKind::miniMaxVideo;
}

bool isAudio(GenerationKind kind)
{
    // miniMaxVideo is left out although its model produces sound: it counts as video, so no kind
    // passes both tests.
    return kind == GenerationKind::voice;
}

ModelInputNeed needsOf(const QString &name)
{
    const ModelEntry *entry = find(name);
    return entry ? entry->needs : ModelInputNeed::none;
}

ModelDefaults defaultsOf(const QString &name)
{
    if (const ModelEntry *entry = find(name))
        return entry->defaults;
    // The two listed upscalers have already returned above; this serves other names such as
    // "Real-ESRGAN x2". A name with just "Enhance" is of the enhancer kind but gets no defaults.
    if (has(name, "Real-ESRGAN"))
        return {20, 1.0, std::nullopt};
    return {};
}

QList<const ModelEntry *> listed(ComposerModelList list)
{
    // The rank is kept beside the row because it belongs to the menu place, not the model: Wan 2.1
    // T2V 1.3B is third for motion and first for video.
    QList<QPair<int, const ModelEntry *>> places;
    // The loop variable must stay a reference: the address stored below has to be that of the
    // table's element, and a copy would be gone after its pass.
    for (const ModelEntry &entry : entries()) {
        for (const ModelMenuPlace &place : entry.menus) {
            if (place.list == list)
                places.append({place.order, &entry});
        }
    }
    // For motion the loop collects MiniMax 2, T2V 3, I2V 4, FLF2V 5 and Animate 1, which sorts to
    // Animate, MiniMax, T2V, I2V, FLF2V. Being stable, the sort keeps table order for equal ranks.
    std::stable_sort(places.begin(), places.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<const ModelEntry *> shown;
    for (const auto &place : std::as_const(places))
        shown.append(place.second);
    return shown;
}

QList<const ModelEntry *> enhancerPanelModels()
{
    QList<const ModelEntry *> shown;
    for (const ModelEntry &entry : entries()) {
        // The subtitle doubles as the membership flag, so clearing it takes the model off the
        // panel. No order numbers apply here: x4plus comes before Anime 6B because its row does.
        if (!entry.enhancerPanelSubtitle.isEmpty())
            shown.append(&entry);
    }
    return shown;
}

QList<const ModelEntry *> cards(ModelCardPage page)
{
    QList<const ModelEntry *> shown;
    for (const ModelEntry &entry : entries()) {
        // Testing the optional first keeps the dereference valid for rows without a card, such as
        // Wan 2.1 FLF2V 14B, and it lets the sort below dereference each collected card unchecked.
        if (entry.card && entry.card->page == page)
            shown.append(&entry);
    }
    // The video page collects orders 4, 1, 2, 3, 5 and ends up as T2V, I2V, Animate, MiniMax,
    // LTX-Video.
    std::stable_sort(shown.begin(), shown.end(),
                     [](const ModelEntry *a, const ModelEntry *b) { return a->card->order < b->card->order; });
    return shown;
}

QString defaultModel(StudioDefault role)
{
    for (const ModelEntry &entry : entries()) {
        // The first row with the role wins, so a role should sit on one row. Moving defaultFor()
        // to another row changes the studio's default.
        if (entry.defaultFor == role)
            return entry.name;
    }
    return QString();
}

} // namespace ModelCatalog
