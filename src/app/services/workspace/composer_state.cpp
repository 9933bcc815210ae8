// The composer's headless state: modes, models and their defaults, availability,
// template loading and the studio tab it follows.
#include "services/workspace/composer_state.h"

#include <QTimer>

#include <algorithm>

#include "models/camera_capture_result.h"
#include "models/image_template.h"
#include "models/model_catalog.h"
#include "models/video_template.h"
#include "services/common/media_codec.h"
#include "services/engine/api_service.h"
#include "services/net/start_detached.h"
#include "services/workspace/model_presence.h"
#include "services/workspace/model_repo_ids.h"

namespace {

// Keeps the composer's texts, attachments, tuning values, mode and model, and emits changed() so
// that views can redraw. Templates and menu choices are checked against two sources, the engine's
// fetched list and the model presence. The constructor starts the first fetch, and later answers
// replace the list and may move the selection off a model that does not run. Studio tabs are
// mapped onto modes and models, and a refused submission can be put back into the slots still
// empty.
bool runsOnEngine(const QMap<QString, AvailableModelInfo> &models, const QString &key)
{
    const auto it = models.constFind(key);
    // Being listed is not enough: the engine may name a model that is neither downloaded nor
    // active.
    return it != models.constEnd() && (it->isDownloaded || it->isActive);
}

QString imageModeFor(const QString &modelName)
{
    return ModelCatalog::traitsOf(modelName).tryOn ? QStringLiteral("Virtual Try-On") : QStringLiteral("Image Mode");
}

QString templateRefusal(const QString &modelName)
{
    return QStringLiteral("Template requires \"%1\" which is not downloaded. Please download it first.").arg(modelName);
}

} // namespace

ComposerState::ComposerState(ApiService *apiService, StudioTab studioTab, const StudioServices &services,
                             QObject *parent)
    : QObject(parent), m_apiService(apiService), m_presence(services.modelPresence()), m_studioTab(std::move(studioTab))
{
    // Availability marks follow downloads: a record that moves a model to another
    // status reloads the engine's list and redraws.
    connect(m_presence, &ModelPresence::statusChanged, this, [this] {
        // The fetch answers later, so changed() is also emitted at once for the marks that read
        // the presence directly.
        startFetch();
        emit changed();
    });
    connect(m_presence, &ModelPresence::changed, this, &ComposerState::changed);
    startFetch();
    // Deferred to the event loop, so whoever creates the state can connect to its signals before
    // the first tab is applied. The lambda reads m_studioTab when it runs, so a tab set in between
    // is the one used, and the context object cancels it if the state is gone.
    QTimer::singleShot(0, this, [this] {
        if (m_studioTab)
            applyStudioTab(m_studioTab);
    });
}

ComposerState::~ComposerState() = default;

// Setting an equal value is silent, so a view that writes back the value it was just shown does
// not start a signal loop.
template<typename T>
void ComposerState::assign(T &field, const T &value)
{
    if (field == value)
        return;
    field = value;
    emit changed();
}

void ComposerState::setPromptText(const QString &text)
{
    assign(m_promptText, text);
}
void ComposerState::setNegativePromptText(const QString &text)
{
    assign(m_negativePromptText, text);
}
void ComposerState::setInstructionText(const QString &text)
{
    assign(m_instructionText, text);
}
void ComposerState::setRefText(const QString &text)
{
    assign(m_refText, text);
}
void ComposerState::setShowNegativePrompt(bool shown)
{
    assign(m_showNegativePrompt, shown);
}
void ComposerState::setShowTuning(bool shown)
{
    assign(m_showTuning, shown);
}
void ComposerState::setTemplateNotice(const std::optional<QString> &notice)
{
    assign(m_templateNotice, notice);
}
void ComposerState::setUpscaleScale(int scale)
{
    assign(m_upscaleScale, scale);
}
void ComposerState::setFaceEnhance(bool enabled)
{
    assign(m_faceEnhance, enabled);
}
void ComposerState::setTryonCategory(const QString &category)
{
    assign(m_tryonCategory, category);
}
void ComposerState::setGarmentPhotoType(const QString &photoType)
{
    assign(m_garmentPhotoType, photoType);
}
void ComposerState::setStrength(double strength)
{
    assign(m_strength, strength);
}
void ComposerState::setSteps(qint64 steps)
{
    assign(m_steps, steps);
}
void ComposerState::setGuidanceScale(double guidanceScale)
{
    assign(m_guidanceScale, guidanceScale);
}
void ComposerState::setExaggeration(double exaggeration)
{
    assign(m_exaggeration, exaggeration);
}
void ComposerState::setLanguage(const QString &language)
{
    assign(m_language, language);
}
void ComposerState::setAspectRatio(const QString &aspectRatio)
{
    assign(m_aspectRatio, aspectRatio);
}
void ComposerState::setReferenceImage(const ComposerAttachment &attachment)
{
    // Cleared outside assign(), because an equal attachment returns early there and the flag must
    // still go. Only attachReferenceImage() can mark a picture as the enhancer's.
    m_referenceForEnhancer = false;
    assign(m_referenceImage, attachment);
}
void ComposerState::setEndImage(const ComposerAttachment &attachment)
{
    assign(m_endImage, attachment);
}
void ComposerState::setGarment(const ComposerAttachment &attachment)
{
    assign(m_garment, attachment);
}
void ComposerState::setReferenceAudio(const ComposerAttachment &attachment)
{
    assign(m_referenceAudio, attachment);
}

// Sets both fields before the one signal, so no listener sees a new video with the old first
// frame. Unlike assign(), it emits even when nothing differs.
void ComposerState::setReferenceVideo(const ComposerAttachment &attachment, const QByteArray &firstFrame)
{
    m_referenceVideo = attachment;
    m_videoFirstFrameBytes = firstFrame;
    emit changed();
}

const QList<MenuOption> &ComposerState::_modelsForMode(const QString &mode)
{
    return ComposerOptions::modelsForMode(mode);
}

bool ComposerState::_isWan21T2V() const
{
    return _traits().wanTask == QLatin1String("t2v-1.3B");
}
bool ComposerState::_isWan21I2V() const
{
    return _traits().wanTask == QLatin1String("i2v-14B");
}
bool ComposerState::_isWan21FLF2V() const
{
    return _traits().wanTask == QLatin1String("flf2v-14B");
}
bool ComposerState::_isWan21Model() const
{
    // Any non-empty task counts, so a Wan task other than the three tested above would also be a
    // Wan 2.1 model here.
    return !_traits().wanTask.isEmpty();
}
bool ComposerState::_isMiniMaxModel() const
{
    return _traits().miniMax;
}
bool ComposerState::_isVideoModel() const
{
    return _traits().video;
}
bool ComposerState::_isVoiceModel() const
{
    return _traits().voice;
}
bool ComposerState::_isTryOnModel() const
{
    return _traits().tryOn;
}
bool ComposerState::_isTryOnMode() const
{
    return ComposerOptions::isTryOnMode(m_selectedMode, m_selectedModel);
}

bool ComposerState::_isEnhancerModel() const
{
    return ComposerOptions::isEnhancerMode(m_selectedMode, m_selectedModel);
}

// Looked up afresh on each call, so the kind tests follow m_selectedModel without a cache to
// refresh.
ModelTraits ComposerState::_traits() const
{
    return ModelCatalog::traitsOf(m_selectedModel);
}

GenerationKind ComposerState::_generationKind() const
{
    return _traits().kind;
}

// Emits nothing; the caller emits once its other fields are set. A default the catalogue leaves
// empty keeps the current value, so the result can depend on the model selected before.
void ComposerState::_applyModelDefaults(const QString &modelName)
{
    const ModelDefaults defaults = ModelCatalog::defaultsOf(modelName);
    if (defaults.steps)
        m_steps = *defaults.steps;
    if (defaults.guidanceScale)
        m_guidanceScale = *defaults.guidanceScale;
    if (defaults.exaggeration)
        m_exaggeration = *defaults.exaggeration;
}

// Tries the cheapest answer first: the mock mode, the engine's list by display name, then by repo
// id, and last the presence. The engine's map holds labels and ids alike, so both lookups use the
// same map.
bool ComposerState::isModelAvailable(const QString &modelName) const
{
    if (modelName == QLatin1String("Offline Mock Mode"))
        return true;
    if (runsOnEngine(m_availableModels, modelName))
        return true;
    // A model without a repo id skips this block and is judged by its display name alone.
    if (const std::optional<QString> repoId = modelRepoIdFor(modelName)) {
        if (runsOnEngine(m_availableModels, *repoId))
            return true;
        if (m_presence && m_presence->isDownloaded(*repoId))
            return true;
    }
    return m_presence && m_presence->isDownloaded(modelName);
}

void ComposerState::setMode(const QString &mode)
{
    // Once the engine's list is in, a model it says does not run is not taken (the list's
    // next reload would move off it, and its warning would show until then): the mode's
    // first model that runs, as the mode menu picks. Before the list, nothing is known to
    // run and the model follows the mode as it lists them.
    if (!m_availableModels.isEmpty()) {
        chooseMode(mode);
        return;
    }
    m_selectedMode = mode;
    const QList<MenuOption> &options = _modelsForMode(mode);
    // A model the new mode also lists is kept; otherwise the first row is taken without asking
    // whether it runs.
    const bool listed = std::any_of(options.cbegin(), options.cend(),
                                    [this](const MenuOption &option) { return option.value == m_selectedModel; });
    if (!listed && !options.isEmpty())
        m_selectedModel = options.first().value;
    // Applied even when the model did not change, so switching mode puts the model's own tuning
    // back over edited values.
    _applyModelDefaults(m_selectedModel);
    emit changed();
}

// Takes the model without an availability check, unlike chooseModel(). The mode follows the model:
// a try-on model selects "Virtual Try-On", any other "Image Mode".
void ComposerState::setImageModel(const QString &modelName)
{
    m_selectedModel = modelName;
    m_selectedMode = imageModeFor(modelName);
    _applyModelDefaults(modelName);
    emit changed();
}

// Also the way applyStudioTab() enters the video tab, so the model may be one that is not
// downloaded yet.
void ComposerState::setVideoModel(const QString &modelName)
{
    m_selectedModel = modelName;
    m_selectedMode = QStringLiteral("Video Mode");
    _applyModelDefaults(modelName);
    emit changed();
}

void ComposerState::setVoiceModel(const QString &modelName)
{
    m_selectedModel = modelName;
    m_selectedMode = QStringLiteral("Voice Studio");
    _applyModelDefaults(modelName);
    emit changed();
}

void ComposerState::setEnhancerModel(const QString &modelName)
{
    m_selectedModel = modelName;
    m_selectedMode = QStringLiteral("AI Enhancer");
    _applyModelDefaults(modelName);
    emit changed();
}

// Keeps the selected model only if the mode lists it and it runs. With rows A, B and C where only
// B runs, a selection of A moves to B; if none runs, the selection becomes A, the first row.
void ComposerState::chooseMode(const QString &mode)
{
    m_selectedMode = mode;
    const QList<MenuOption> &options = _modelsForMode(mode);
    bool keep = false;
    for (const MenuOption &option : options) {
        if (option.value == m_selectedModel) {
            // The search stops at the first matching row, since only the selected model's own
            // availability matters here.
            keep = isModelAvailable(m_selectedModel);
            break;
        }
    }
    if (!keep && !options.isEmpty()) {
        const auto available = std::find_if(options.cbegin(), options.cend(), [this](const MenuOption &option) {
            return isModelAvailable(option.value);
        });
        m_selectedModel = available != options.cend() ? available->value : options.first().value;
    }
    _applyModelDefaults(m_selectedModel);
    emit changed();
}

void ComposerState::chooseModel(const QString &modelName)
{
    // A refusal leaves model, mode and tuning untouched and only tells the user.
    if (!isModelAvailable(modelName)) {
        emit toast(
            QStringLiteral("Model \"%1\" is not downloaded. Please download it before selecting.").arg(modelName),
            ComposerToastType::info);
        return;
    }
    m_selectedModel = modelName;
    _applyModelDefaults(modelName);
    emit changed();
}

// All or nothing: the availability check comes before the first assignment, so a refused template
// changes no field. The tuning comes from the template, and the model's defaults are not applied.
void ComposerState::applyImageTemplate(const ImageTemplate &imageTemplate)
{
    if (!isModelAvailable(imageTemplate.modelName)) {
        emit toast(templateRefusal(imageTemplate.modelName), ComposerToastType::info);
        return;
    }
    m_promptText = imageTemplate.prompt;
    // A template without a negative prompt leaves the text already there, and its visibility, as
    // they are.
    if (!imageTemplate.negativePrompt.isEmpty()) {
        m_negativePromptText = imageTemplate.negativePrompt;
        m_showNegativePrompt = true;
    }
    m_selectedModel = imageTemplate.modelName;
    m_selectedMode = imageModeFor(imageTemplate.modelName);
    m_aspectRatio = imageTemplate.aspectRatio;
    m_steps = imageTemplate.steps;
    m_guidanceScale = imageTemplate.cfg;
    m_strength = imageTemplate.strength;
    m_showTuning = true;
    // Assigned in both cases, so the notice of an earlier template does not stay beside one that
    // needs none.
    m_templateNotice = ModelCatalog::traitsOf(imageTemplate.modelName).tryOn
                           ? std::optional<QString>(imageTemplate.attachmentGuidance())
                           : std::nullopt;
    emit changed();
}

// Follows the same steps as applyImageTemplate(), but the mode is "Video Mode" for every model,
// and the notice depends on the template needing an attachment, not on the model's traits.
void ComposerState::applyVideoTemplate(const VideoTemplate &videoTemplate)
{
    if (!isModelAvailable(videoTemplate.modelName)) {
        emit toast(templateRefusal(videoTemplate.modelName), ComposerToastType::info);
        return;
    }
    m_promptText = videoTemplate.prompt;
    if (!videoTemplate.negativePrompt.isEmpty()) {
        m_negativePromptText = videoTemplate.negativePrompt;
        m_showNegativePrompt = true;
    }
    m_selectedModel = videoTemplate.modelName;
    m_selectedMode = QStringLiteral("Video Mode");
    m_aspectRatio = videoTemplate.aspectRatio;
    m_steps = videoTemplate.steps;
    m_guidanceScale = videoTemplate.cfg;
    m_strength = 0.7; // the template's own strength is not used for video
    m_showTuning = true;
    m_templateNotice = videoTemplate.requiresAttachment() ? std::optional<QString>(videoTemplate.attachmentGuidance())
                                                          : std::nullopt;
    emit changed();
}

// No tab, or an unknown one, accepts whatever is selected, so applyStudioTab() then leaves the
// selection alone.
bool ComposerState::modeBelongsToTab(const StudioTab &tab) const
{
    if (!tab)
        return true;
    const QString &mode = m_selectedMode;
    // The image tab needs both a fitting mode and a model of no other kind, while the other tabs
    // accept either. "Image Mode" with a video model therefore belongs to the video tab, not to
    // this one.
    if (*tab == QLatin1String("image"))
        return (mode == QLatin1String("Image Mode") || mode == QLatin1String("Virtual Try-On")
                || mode == QLatin1String("Text to Image"))
               && !_isVideoModel() && !_isVoiceModel() && !_isEnhancerModel();
    if (*tab == QLatin1String("video"))
        return mode == QLatin1String("Video Mode") || mode == QLatin1String("Motion Animate") || _isVideoModel();
    if (*tab == QLatin1String("voice"))
        return mode == QLatin1String("Voice Studio") || _isVoiceModel();
    if (*tab == QLatin1String("enhancer"))
        return mode == QLatin1String("AI Enhancer") || _isEnhancerModel();
    return true;
}

void ComposerState::applyStudioTab(const StudioTab &tab)
{
    // A picture attached for the enhancer does not follow the user to another tab. It is dropped
    // before the early return below, since the mode may already fit the new tab. Having no tab
    // keeps it.
    if (tab && *tab != QLatin1String("enhancer") && m_referenceForEnhancer) {
        m_referenceForEnhancer = false;
        if (!m_referenceImage.isEmpty()) {
            m_referenceImage = {};
            emit changed();
        }
    }
    // Also guards the dereferences below: an empty tab always belongs, so it returns here.
    if (modeBelongsToTab(tab))
        return;
    // setMode() finds no list for this name and uses the image models; modeBelongsToTab() accepts
    // the same string, so the tab counts as applied.
    if (*tab == QLatin1String("image"))
        setMode(QStringLiteral("Text to Image"));
    else if (*tab == QLatin1String("video"))
        setVideoModel(ModelCatalog::defaultModel(StudioDefault::video));
    else if (*tab == QLatin1String("voice"))
        setVoiceModel(ModelCatalog::defaultModel(StudioDefault::voice));
    else if (*tab == QLatin1String("enhancer"))
        setEnhancerModel(ModelCatalog::defaultModel(StudioDefault::enhancer));
}

// Repeating the current tab does nothing, so a model chosen since then is not reset by it.
void ComposerState::setStudioTab(const StudioTab &tab)
{
    if (tab == m_studioTab)
        return;
    m_studioTab = tab;
    applyStudioTab(tab);
}

void ComposerState::restoreRefused(const PromptSubmission &submission)
{
    // What the user typed or attached since the press stays; the rest comes back.
    if (m_promptText.trimmed().isEmpty() && m_negativePromptText.trimmed().isEmpty()) {
        m_promptText = submission.prompt;
        m_negativePromptText = submission.negativePrompt;
        if (!m_negativePromptText.isEmpty())
            m_showNegativePrompt = true;
    }
    // Fills a slot only when it is empty and the submission has both the bytes and their base64
    // text. A missing name becomes an empty one.
    const auto giveBack = [](ComposerAttachment &slot, const std::optional<QByteArray> &bytes,
                             const std::optional<QString> &name, const std::optional<QString> &base64) {
        if (slot.isEmpty() && bytes && base64)
            slot = ComposerAttachment{*bytes, name.value_or(QString()), *base64};
    };
    // The name tells a real picture from a video's first frame: image bytes without a name must
    // not land in the picture slot.
    if (submission.imageName)
        giveBack(m_referenceImage, submission.imageBytes, submission.imageName, submission.imageBase64);
    giveBack(m_endImage, submission.endImageBytes, submission.endImageName, submission.endImageBase64);
    giveBack(m_garment, submission.garmentBytes, submission.garmentName, submission.garmentBase64);
    giveBack(m_referenceAudio, submission.referenceAudioBytes, submission.referenceAudioName, submission.audioBase64);
    if (m_referenceVideo.isEmpty() && submission.referenceVideoBytes && submission.videoBase64) {
        // The emptiness test above is made before this call fills the slot, so the first frame is
        // restored only together with its video and never over a newer one.
        giveBack(m_referenceVideo, submission.referenceVideoBytes, submission.referenceVideoName,
                 submission.videoBase64);
        // Without a picture of its own, the request's image was the video's first frame.
        if (!submission.imageName && submission.imageBytes)
            m_videoFirstFrameBytes = *submission.imageBytes;
    }
    emit changed();
}

// Mode, model, tuning values, reference audio and reference video stay as they are; only the
// texts, the pictures, the enhancer mark and the notice go.
void ComposerState::clearInputs()
{
    m_promptText.clear();
    m_negativePromptText.clear();
    m_instructionText.clear();
    m_refText.clear();
    m_showNegativePrompt = false;
    m_referenceImage = {};
    m_referenceForEnhancer = false;
    m_endImage = {};
    m_garment = {};
    m_templateNotice.reset();
    emit changed();
}

// The arguments are taken by value because the coroutine can suspend, and references to the
// caller's data might not outlive that.
QCoro::Task<ComposerAttachment> ComposerAttachment::fromBytes(QByteArray bytes, QString name)
{
    const bool large = bytes.size() > MediaCodec::kOffLoopThreshold;
    // Named first: a temporary inside the co_await would be destroyed twice (GCC 12).
    auto encode = [bytes] { return QString::fromLatin1(MediaCodec::encodeBase64(bytes)); };
    // The lambda holds its own copy of the bytes, which shares their data, so the local ones are
    // still there to be moved into the result.
    QString base64 = co_await MediaCodec::runOffLoopIf(large, std::move(encode));
    if (bytes.isNull())
        bytes = QByteArray(""); // an empty file is still an attachment
    co_return ComposerAttachment{std::move(bytes), std::move(name), std::move(base64)};
}

void ComposerState::attachReferenceImage(const ComposerAttachment &attachment)
{
    m_referenceImage = attachment;
    // Read later by applyStudioTab(), which drops a marked picture when the user moves to another
    // tab.
    m_referenceForEnhancer = m_selectedMode == QLatin1String("AI Enhancer") || _isEnhancerModel();
    if (_isWan21I2V())
        m_templateNotice.reset();
    emit changed();
}

// Returns false and changes nothing when the capture failed or holds no bytes.
bool ComposerState::attachWebcamCapture(const CameraCaptureResult &capture)
{
    if (!capture.success || !capture.imageBytes || capture.imageBytes->isEmpty())
        return false;
    const QByteArray &bytes = *capture.imageBytes;
    // Base64 text the capture already brings is reused; it is encoded here only when absent or
    // empty.
    const QString base64 = capture.imageBase64 && !capture.imageBase64->isEmpty()
                               ? *capture.imageBase64
                               : QString::fromLatin1(MediaCodec::encodeBase64(bytes));
    // Goes through attachReferenceImage() so that a webcam picture gets the same enhancer mark and
    // notice handling as a file.
    attachReferenceImage(ComposerAttachment{bytes, QStringLiteral("Webcam: ") + capture.fileName, base64});
    return true;
}

// Moves to the motion mode and its default model whatever was selected, without an availability
// check. The model is set before its defaults are looked up.
void ComposerState::attachTemplateVideo(const ComposerAttachment &attachment, const QByteArray &firstFrame)
{
    m_referenceVideo = attachment;
    m_videoFirstFrameBytes = firstFrame;
    m_selectedModel = ModelCatalog::defaultModel(StudioDefault::motion);
    m_selectedMode = QStringLiteral("Motion Animate");
    _applyModelDefaults(m_selectedModel);
    emit changed();
}

void ComposerState::attachReferenceAudio(const ComposerAttachment &attachment)
{
    m_referenceAudio = attachment;
    // A voice model already chosen in "Voice Studio" is kept; only coming from another mode
    // selects the default one.
    if (m_selectedMode != QLatin1String("Voice Studio")) {
        m_selectedMode = QStringLiteral("Voice Studio");
        m_selectedModel = ModelCatalog::defaultModel(StudioDefault::voice);
    }
    emit changed();
}

// The strength goes back to 0.65 only on request, so a caller can remove the picture and keep the
// user's value.
void ComposerState::removeReferenceImage(bool resetStrength)
{
    m_referenceImage = {};
    m_referenceForEnhancer = false;
    if (resetStrength)
        m_strength = 0.65;
    emit changed();
}

void ComposerState::removeGarment()
{
    m_garment = {};
    emit changed();
}

// The first frame belongs to the video, so both go before the signal.
void ComposerState::removeReferenceVideo()
{
    m_referenceVideo = {};
    m_videoFirstFrameBytes = {};
    emit changed();
}

void ComposerState::removeReferenceAudio()
{
    m_referenceAudio = {};
    emit changed();
}

void ComposerState::refreshModels()
{
    if (m_presence)
        m_presence->refresh();
    startFetch();
}

// Does not wait for the answer: the caller goes on with the old list, and changed() tells when a
// new one is in.
void ComposerState::startFetch()
{
    startDetached(_fetchAvailableModels(), "ComposerState", "Fetching the models");
}

QCoro::Task<void> ComposerState::_fetchAvailableModels()
{
    try {
        // The state can be destroyed while the request is pending, so after the co_await this
        // pointer is tested before any member is touched.
        QPointer<ComposerState> self(this);
        QPointer<ApiService> api = m_apiService;
        if (!api)
            co_return;
        // Taken before the wait, so numbers follow the order of the requests, not of the answers.
        // If request 2 answers first, m_appliedSequence becomes 2 and the answer to request 1 is
        // dropped; if request 2 fails, that of request 1 still applies.
        const quint64 sequence = ++m_fetchSequence;
        const QList<AvailableModelInfo> models = co_await api->getAvailableModels();
        // An empty answer counts as no answer: the earlier list stays, and setMode() goes on
        // treating a list that never came as unknown.
        if (!self || models.isEmpty())
            co_return;
        // Reloads overlap; an answer older than one already applied is stale.
        if (sequence < m_appliedSequence)
            co_return;
        m_appliedSequence = sequence;

        QMap<QString, AvailableModelInfo> byKey;
        for (const AvailableModelInfo &model : models)
            byKey.insert(model.label, model);
        // A second pass, so that where one model's id equals another's label, the id wins.
        for (const AvailableModelInfo &model : models)
            byKey.insert(model.id, model);
        m_availableModels = byKey;

        // Runs after the new map is in place, since isModelAvailable() reads it. The first running
        // model of the current mode is taken with its defaults; if none runs, the selection stays.
        if (!isModelAvailable(m_selectedModel)) {
            for (const MenuOption &option : _currentModeModels()) {
                if (isModelAvailable(option.value)) {
                    m_selectedModel = option.value;
                    _applyModelDefaults(option.value);
                    break;
                }
            }
        }
        // Emitted even when the selection stayed, because availability marks may differ with the
        // new list.
        emit changed();
    } catch (...) {
        // A failed reload keeps the list and the model.
    }
}
