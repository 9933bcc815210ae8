// The composer's submit rules: the checks of each mode, the default prompts, the
// request emitted for the workspace and the reset that comes before it.
#include "services/workspace/composer_submit.h"

#include "models/model_catalog.h"
#include "services/common/media_codec.h"
#include "services/workspace/composer_state.h"

namespace {

// Turns a slot into an optional for the request. Emptiness is isNull() on the bytes, so a slot
// holding a non-null array of length zero still counts as attached and yields an engaged optional.
std::optional<QByteArray> bytesOf(const ComposerAttachment &attachment)
{
    return attachment.isEmpty() ? std::nullopt : std::optional<QByteArray>(attachment.bytes);
}

std::optional<QString> nameOf(const ComposerAttachment &attachment)
{
    return attachment.isEmpty() ? std::nullopt : std::optional<QString>(attachment.name);
}

std::optional<QString> base64Of(const ComposerAttachment &attachment)
{
    return attachment.isEmpty() ? std::nullopt : std::optional<QString>(attachment.base64);
}

// Whitespace alone counts as no text: "  hi " becomes "hi", while "   " becomes nullopt, so the
// request can tell an absent text from a given one.
std::optional<QString> trimmedOrNone(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

// Both placeholders are filled by one two-argument arg() call, so a model name that itself
// contains "%1" is inserted literally and not expanded again.
QString notDownloaded(const char *verb, const QString &model)
{
    return QStringLiteral("Cannot %1: Model \"%2\" is not downloaded. Please download it or launch a "
                          "Cloud GPU instance with it.")
        .arg(QLatin1String(verb), model);
}

ComposerValidation failed(const char *message, ComposerMessageKind kind, ComposerPicker picker)
{
    return ComposerValidation{QString::fromUtf8(message), kind, picker};
}

} // namespace

// Returns the first failed check only, so the order decides which message and picker the user
// gets. Availability comes first because no attachment helps a model that cannot run. nullopt
// means that every check passed.
std::optional<ComposerValidation> ComposerState::_validateInputs() const
{
    using Kind = ComposerMessageKind;
    using Picker = ComposerPicker;
    if (!isModelAvailable(m_selectedModel))
        return ComposerValidation{notDownloaded("generate", m_selectedModel), Kind::errorToast, Picker::none};

    const bool photo = !m_referenceImage.isEmpty();
    const bool garment = !m_garment.isEmpty();
    if (_isTryOnMode()) {
        // The case with both missing is tested before the single ones, otherwise the user would be
        // told about the person photo alone. Its picker opens the first slot.
        if (!photo && !garment)
            return failed("Virtual Try-On requires both a Person photo (Slot 1) and a Garment photo (Slot 2).",
                          Kind::warningNotice, Picker::referenceImage);
        if (!photo)
            return failed("Please attach a Person photo (Slot 1) to dress.", Kind::warningNotice,
                          Picker::referenceImage);
        if (!garment)
            return failed("Please attach a Garment photo (Slot 2) for the outfit.", Kind::warningNotice,
                          Picker::garment);
    }
    // The attachments the model needs (the catalogue's row says which).
    const ModelInputNeed needs = ModelCatalog::needsOf(m_selectedModel);
    if (needs == ModelInputNeed::image && !photo)
        return failed("Wan 2.1 I2V (Image-to-Video) requires an input image to animate. Please attach one "
                      "using the photo icon.",
                      Kind::errorNotice, Picker::referenceImage);
    // The start frame is asked for before the end frame, so with both missing two submits are
    // needed to hear of both.
    if (needs == ModelInputNeed::startAndEndFrames) {
        if (!photo)
            return failed("Wan 2.1 FLF2V requires a starting frame image. Please attach one.", Kind::errorNotice,
                          Picker::referenceImage);
        if (m_endImage.isEmpty())
            return failed("Wan 2.1 FLF2V requires an ending frame image. Please attach one.", Kind::errorNotice,
                          Picker::endImage);
    }
    // Either input satisfies this need: a photo without a video passes, and so does a video
    // without a photo.
    if (needs == ModelInputNeed::imageOrVideo && !photo && m_referenceVideo.isEmpty())
        return failed("Wan 2.2 Animate requires a character image or driving motion video. Please attach one.",
                      Kind::errorNotice, Picker::referenceImage);
    return std::nullopt;
}

// The first match wins, from the most specific input to the general one. Try-on with category
// "tops" gives "Virtual try-on outfit swap (tops)" even if a video is attached too. It reads the
// slots, so it has to run before _resetAfterSubmit() empties them.
QString ComposerState::_defaultPrompt() const
{
    if (_isTryOnMode())
        return QStringLiteral("Virtual try-on outfit swap (%1)").arg(m_tryonCategory);
    if (!m_referenceVideo.isEmpty())
        return m_referenceImage.isEmpty() ? QStringLiteral("Animate video motion")
                                          : QStringLiteral("Animate character using driving motion video");
    if (!m_referenceAudio.isEmpty())
        return QStringLiteral("Voice generation sample");
    return QStringLiteral("Animate character with dynamic motion");
}

// Copies the current state into a self-contained request and changes nothing, so the reset that
// follows cannot affect it. The upscale factor and the face option are not set here and keep the
// request's own defaults; _submitEnhancer() fills them.
PromptSubmission ComposerState::_submission(const QString &prompt) const
{
    PromptSubmission s;
    s.prompt = prompt;
    s.negativePrompt = m_negativePromptText.trimmed();
    s.aspectRatio = m_aspectRatio;
    s.modelName = m_selectedModel;
    s.kind = _generationKind();
    // Without a photo the driving video's first frame stands in as the input image.
    if (!m_referenceImage.isEmpty()) {
        s.imageBase64 = m_referenceImage.base64;
        s.imageBytes = m_referenceImage.bytes;
        s.imageName = m_referenceImage.name;
    } else if (!m_videoFirstFrameBytes.isEmpty()) {
        // The first frame is stored as bytes only, so its Base64 text is made here on the calling
        // thread. imageName stays unset, as a frame has no file name.
        s.imageBase64 = QString::fromLatin1(MediaCodec::encodeBase64(m_videoFirstFrameBytes));
        s.imageBytes = m_videoFirstFrameBytes;
    }
    s.strength = m_strength;
    s.steps = int(m_steps);
    s.guidanceScale = m_guidanceScale;

    s.videoBase64 = base64Of(m_referenceVideo);
    s.referenceVideoBytes = bytesOf(m_referenceVideo);
    s.referenceVideoName = nameOf(m_referenceVideo);
    s.audioBase64 = base64Of(m_referenceAudio);
    s.referenceAudioBytes = bytesOf(m_referenceAudio);
    s.referenceAudioName = nameOf(m_referenceAudio);
    s.language = m_language;
    s.exaggeration = m_exaggeration;
    // Unlike the negative prompt, which is sent as a possibly empty string, a blank instruction or
    // reference text is sent as no value.
    s.instruction = trimmedOrNone(m_instructionText);
    s.refText = trimmedOrNone(m_refText);
    s.garmentBase64 = base64Of(m_garment);
    s.garmentBytes = bytesOf(m_garment);
    s.garmentName = nameOf(m_garment);
    s.tryonCategory = m_tryonCategory;
    s.garmentPhotoType = m_garmentPhotoType;
    s.endImageBase64 = base64Of(m_endImage);
    s.endImageBytes = bytesOf(m_endImage);
    s.endImageName = nameOf(m_endImage);
    return s;
}

// Empties only what belongs to a single request. Mode, model, steps, guidance, language, aspect
// ratio and the try-on choices stay for the next one. All fields are set before the one changed(),
// so views never draw a half-reset composer.
void ComposerState::_resetAfterSubmit()
{
    m_promptText.clear();
    m_negativePromptText.clear();
    m_instructionText.clear();
    m_refText.clear();
    m_showNegativePrompt = false;
    m_referenceImage = {};
    m_endImage = {};
    m_garment = {};
    m_referenceVideo = {};
    m_videoFirstFrameBytes = {};
    m_referenceAudio = {};
    m_strength = 0.65;
    emit changed();
}

// Runs in a fixed order: check, build the request, reset, then emit. The enhancer branches off
// first because it has its own checks and keeps its photo.
ComposerSubmitOutcome ComposerState::_submit()
{
    if (_isEnhancerModel())
        return _submitEnhancer();
    ComposerSubmitOutcome outcome;
    // The assignment is intended: it stores the result in the outcome, and the condition then
    // tests whether a failure is present.
    if ((outcome.validation = _validateInputs()))
        return outcome;

    const QString prompt = m_promptText.trimmed();
    // With no prompt and none of these four attachments the outcome stays empty, which isNoOp()
    // reports. An end frame, a negative prompt or an instruction does not count as something to
    // send.
    if (prompt.isEmpty() && m_referenceImage.isEmpty() && m_garment.isEmpty() && m_referenceVideo.isEmpty()
        && m_referenceAudio.isEmpty())
        return outcome;

    outcome.submission = _submission(prompt.isEmpty() ? _defaultPrompt() : prompt);
    // The reset precedes the signal so that a directly connected receiver which refuses the
    // request can refill the fields through restoreRefused(). In the opposite order the reset
    // would wipe what was just restored.
    _resetAfterSubmit();
    emit submitted(*outcome.submission);
    return outcome;
}

// Builds its request from the photo, the scale and the face option; the typed prompt and the
// tuning values are not read. Without a reset, pressing again sends the same photo once more.
ComposerSubmitOutcome ComposerState::_submitEnhancer()
{
    ComposerSubmitOutcome outcome;
    if (!isModelAvailable(m_selectedModel)) {
        outcome.validation = ComposerValidation{notDownloaded("enhance", m_selectedModel),
                                                ComposerMessageKind::errorToast, ComposerPicker::none};
        return outcome;
    }
    // Stricter than the slot's own isEmpty(): bytes of length zero or a missing Base64 text are
    // refused too, since the request carries both forms.
    if (m_referenceImage.bytes.isEmpty() || m_referenceImage.base64.isEmpty()) {
        outcome.validation = failed("Please upload or attach an image to upscale.", ComposerMessageKind::errorNotice,
                                    ComposerPicker::referenceImage);
        return outcome;
    }
    PromptSubmission s;
    // This label takes the place of a prompt: scale 4 gives "AI Upscale 4× (…)" with the model's
    // name in the brackets.
    s.prompt = QStringLiteral("AI Upscale %1× (%2)").arg(m_upscaleScale).arg(m_selectedModel);
    s.negativePrompt = QString();
    s.aspectRatio = QStringLiteral("1:1");
    s.modelName = m_selectedModel;
    s.kind = _generationKind();
    s.imageBase64 = m_referenceImage.base64;
    s.strength = 1.0;
    s.imageBytes = m_referenceImage.bytes;
    s.imageName = m_referenceImage.name;
    s.steps = 20;
    s.guidanceScale = 0.0;
    s.upscaleScale = m_upscaleScale;
    s.faceEnhance = m_faceEnhance;
    // The local request is moved from here, so the signal has to read the copy in the outcome.
    outcome.submission = std::move(s);
    emit submitted(*outcome.submission);
    return outcome;
}
