#pragma once

// The studio's models, one row each: what a model is (its generation kind, repository,
// the attachments it needs), how it starts (tuning defaults), and where it shows (the
// composer's model menus, the side panel's model cards on every page, the studio's
// default models).
#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

// Which engine call a model selects. For a name outside the catalogue the words of the
// name decide (case-sensitive substrings, tested in the order of the enum): "Real-ESRGAN"
// or "Enhance", "FASHN" or "Try-On", "Chatterbox" or "Breeze", "MiniMax"; any other name
// is an image model ("Offline Mock Mode" included).
enum class GenerationKind {
    enhancer,
    tryOn,
    voice,
    miniMaxVideo,
    wan2_1Video,
    characterAnimation,
    image,
};

// The composer's model lists; the composer's modes pick one of them.
enum class ComposerModelList { image, tryOn, motion, video, voice, upscaler };

// The side panel pages, each of which draws its model cards from the catalogue.
enum class ModelCardPage { image, video, voice, enhancer };

// The attachments a model cannot run without.
enum class ModelInputNeed {
    none,
    image,             // an input image to animate
    startAndEndFrames, // a first and a last frame
    imageOrVideo,      // a character image, a driving video or both
    personAndGarment,  // a person photo and a garment photo
    sourceImage,       // the image to upscale
};

// The model the studio starts a project, a studio tab or a side panel page of a kind with;
// `motion` is the composer's first model and the one a template's driving video runs on.
enum class StudioDefault { none, image, video, voice, enhancer, motion };

// The tuning values a model starts with when it is selected; an empty member keeps the
// composer's current value.
struct ModelDefaults
{
    std::optional<qint64> steps;
    std::optional<double> guidanceScale;
    std::optional<double> exaggeration;

    bool operator==(const ModelDefaults &) const = default;
};

// A model's place in one of the composer's model lists (lower comes first).
struct ModelMenuPlace
{
    ComposerModelList list;
    int order;
};

// A model's card on a side panel page: its place on the page (lower comes first), its
// texts and its download control.
struct ModelCard
{
    ModelCardPage page;
    int order;
    QString tag;
    QString desc;
    QString resolution; // empty: no resolution and speed row
    QString speed;
    // The download control on the card: the model id whose files it fetches and the name
    // its dialogs show; an empty id: none (the upscalers' files come through the
    // downloads screen).
    QString downloadId;
    QString downloadName;
    bool cloudOnly = false; // a voice model that runs on a cloud GPU only: a note in place of a control
};

struct ModelEntry
{
    QString name; // the display name: the model's key everywhere
    GenerationKind kind = GenerationKind::image;
    QString repoId;  // the public repository id; empty when the model has none
    QString wanTask; // the Wan 2.1 engine task ("t2v-1.3B", …); empty for other models
    ModelInputNeed needs = ModelInputNeed::none;
    ModelDefaults defaults;
    // The composer's model menus: the subtitle and icon of its entry, and the lists
    // that show it.
    QString subtitle;
    QString icon;
    QList<ModelMenuPlace> menus;
    // The enhancer panel's own model menu: the subtitle there; empty when not listed.
    QString enhancerPanelSubtitle;
    // The note under the composer's tuning sliders; empty: none.
    QString tuningNote;
    std::optional<ModelCard> card;
    StudioDefault defaultFor = StudioDefault::none;
};

// What the studio's tests on a model name answer. For a catalogue row every member
// follows from the row; for any other name from its words (case-sensitive substrings):
// `kind` as GenerationKind says, and the composer's marks as the composer reads a name:
// `video` for "MiniMax", `voice` for "Chatterbox" or "Breeze", `tryOn` for "FASHN",
// `enhancer` for "Real-ESRGAN".
struct ModelTraits
{
    GenerationKind kind = GenerationKind::image;
    bool video = false; // stored and rendered as a video
    bool voice = false;
    bool tryOn = false;
    bool enhancer = false;
    bool miniMax = false;
    QString wanTask; // empty: not a Wan 2.1 model
};

namespace ModelCatalog {

// Every row, in the order of the repository table.
const QList<ModelEntry> &entries();
// The row of a display name (exact, case-sensitive); null when there is none.
const ModelEntry *find(const QString &name);

ModelTraits traitsOf(const QString &name);
GenerationKind kindOf(const QString &name);
// Wan 2.1, character animation and MiniMax generations are stored as videos.
bool isVideo(GenerationKind kind);
bool isAudio(GenerationKind kind);

// The attachments the row's model needs; none for a name outside the catalogue.
ModelInputNeed needsOf(const QString &name);
// The row's tuning defaults; a name outside the catalogue that contains "Real-ESRGAN"
// gets the upscalers' (20 steps, guidance 1.0), any other none.
ModelDefaults defaultsOf(const QString &name);

// The rows a composer list shows, in menu order.
QList<const ModelEntry *> listed(ComposerModelList list);
// The rows the enhancer panel's own menu shows, in catalogue order.
QList<const ModelEntry *> enhancerPanelModels();
// The rows with a card on a side panel page, in card order.
QList<const ModelEntry *> cards(ModelCardPage page);
// The display name of the default model of a kind of project.
QString defaultModel(StudioDefault role);

} // namespace ModelCatalog
