// The routing of a generation by its kind to the engine client's seven calls.
#include "services/workspace/generation_route.h"

#include <QPointer>

#include "models/generation_request.h"
#include "services/engine/api_service.h"
#include "services/workspace/model_repo_ids.h"
#include "services/workspace/model_switch_queue.h"
#include "services/studio_services.h"

namespace GenerationRoute {

namespace {
// Turns a prompt submission into one engine call. run() settles the kind, refuses a submission
// that lacks a needed input, and then fills that kind's call with the submission's values or
// defaults. The image kind goes on to runImage(), which may first wait for a lease on the engine
// address and switch the model. Failures found here come back as a GenerationResult, while
// exceptions from the client pass through to the caller.
const QString kFirstLastFrameTask = QStringLiteral("flf2v-14B");

bool present(const std::optional<QString> &text)
{
    // An attachment that is set but empty counts as missing.
    return text && !text->isEmpty();
}

QString closedText()
{
    return QStringLiteral("The engine client was closed.");
}
} // namespace

GenerationKind kindFor(const QString &name)
{
    return ModelCatalog::kindOf(name);
}

bool isVideo(GenerationKind kind)
{
    return ModelCatalog::isVideo(kind);
}

bool isAudio(GenerationKind kind)
{
    return ModelCatalog::isAudio(kind);
}

QString wanTask(const QString &modelName)
{
    const QString task = ModelCatalog::traitsOf(modelName).wanTask;
    return task.isEmpty() ? QStringLiteral("t2v-1.3B") : task;
}

std::optional<QString> missingInput(GenerationKind kind, const PromptSubmission &s)
{
    switch (kind) {
    case GenerationKind::enhancer:
        if (!present(s.imageBase64))
            return QStringLiteral("Enhancer requires an image to upscale. Please attach or drop an image.");
        break;
    case GenerationKind::tryOn:
        if (!present(s.imageBase64) || !present(s.garmentBase64))
            return QStringLiteral("Virtual Try-On requires both a Person photo and a Garment photo. "
                                  "Please attach both using the buttons in the bar.");
        break;
    // Either input is enough, so this refuses only when both are missing; try-on above needs both.
    case GenerationKind::characterAnimation:
        if (!present(s.imageBase64) && !present(s.videoBase64))
            return QStringLiteral("Wan 2.2 Animate requires a character image, a motion video, or "
                                  "both. Click the photo or video icon to attach one.");
        break;
    default:
        break;
    }
    return std::nullopt;
}

namespace {
QCoro::Task<GenerationResult> runImage(ApiService &api, PromptSubmission s)
{
    // The client can be destroyed during a wait, which a reference cannot tell; the guard is asked
    // before api is used again after one.
    QPointer<ApiService> guard(&api);
    const bool mock = s.modelName == offlineMockModel;
    const QString negative = s.negativePrompt.trimmed();
    GenerationRequest request;
    request.prompt = s.prompt;
    // A prompt of spaces only trims to empty and so gets the default text; the Wan 2.1 call in
    // run() sends the empty one as it is.
    request.negativePrompt = negative.isEmpty() ? defaultNegativePrompt : negative;
    request.aspectRatio = s.aspectRatio;
    request.steps = s.steps;
    request.guidanceScale = s.guidanceScale;
    request.seed = -1;
    request.imageBase64 = s.imageBase64;
    request.strength = s.strength;

    const std::optional<QString> repoId = modelRepoIdFor(s.modelName);
    // Without a repository id there is no model to switch to, so the request goes out with no
    // lease and no switch.
    if (mock || !repoId)
        co_return co_await api.generateImage(request, mock);

    // The lease, the switch and the request share the client's address: a generation's
    // client has one of its own (GenerationJob), so they reach the same engine.
    const QString address = api.address().baseUrl();
    // Held from before the switch until the image answer is in, so a switch to another model
    // cannot come between and have this prompt drawn by the wrong one.
    ModelSwitchQueue::Lease lease = co_await StudioServices::current().switchQueue().acquire(address, s.modelName);
    if (!guard)
        co_return GenerationResult::failure(closedText());
    // The answer of the switch is not consulted: the request is sent all the same.
    co_await api.switchModel(*repoId);
    if (!guard)
        co_return GenerationResult::failure(closedText());
    // Kept in a local so the lease can be released as soon as the answer is here. api is not
    // touched after this wait, so the guard is not asked again.
    GenerationResult result = co_await api.generateImage(request, false);
    lease.release();
    co_return result;
}
} // namespace

QCoro::Task<GenerationResult> run(ApiService &api, PromptSubmission s)
{
    const GenerationKind kind = s.generationKind();
    // Past this check the inputs that missingInput() asks for are present, which the plain
    // dereferences in the enhancer and try-on cases rely on.
    if (const auto missing = missingInput(kind, s))
        co_return GenerationResult::failure(*missing);
    const QString negative = s.negativePrompt.trimmed();
    // Arguments are named before each wait (GCC 12 destroys some temporaries of a
    // co_await expression twice).
    switch (kind) {
    case GenerationKind::enhancer: {
        const QString image = *s.imageBase64;
        co_return co_await api.enhanceImage(s.faceEnhance.value_or(true), image, s.modelName,
                                            s.upscaleScale.value_or(4));
    }
    case GenerationKind::tryOn: {
        const QString category = s.tryonCategory.value_or(QStringLiteral("tops"));
        const QString photoType = s.garmentPhotoType.value_or(QStringLiteral("model"));
        const QString garment = *s.garmentBase64;
        const QString person = *s.imageBase64;
        co_return co_await api.generateTryOn(category, garment, photoType, person, s.steps, s.guidanceScale);
    }
    case GenerationKind::voice: {
        VoiceRequest voice;
        voice.prompt = s.prompt;
        voice.languageCode = s.language.value_or(QStringLiteral("en"));
        voice.modelName = s.modelName;
        voice.voiceSample = s.audioBase64;
        voice.voiceInstruction = s.instruction;
        voice.referenceTranscript = s.refText;
        voice.cfgWeight = s.guidanceScale;
        voice.exaggeration = s.exaggeration.value_or(0.5);
        // Never the offline mock by choice: only a lost local engine falls back to it.
        co_return co_await api.generateVoice(voice, false);
    }
    case GenerationKind::miniMaxVideo:
        co_return co_await api.generateMiniMaxVideo(s.aspectRatio, s.imageBase64, s.prompt, s.steps);
    case GenerationKind::wan2_1Video: {
        const QString task = wanTask(s.modelName);
        // With the task "t2v-1.3B" an attached end frame is dropped here; with "flf2v-14B" it is
        // passed on.
        const std::optional<QString> endImage = task == kFirstLastFrameTask ? s.endImageBase64 : std::nullopt;
        co_return co_await api.generateWan2_1(s.aspectRatio, endImage, s.imageBase64, negative, s.prompt,
                                              s.guidanceScale, s.steps, task);
    }
    case GenerationKind::characterAnimation: {
        // Empty when only a motion video was attached, which missingInput() allows.
        const QString character = s.imageBase64.value_or(QString());
        co_return co_await api.animateCharacter(character, s.prompt, s.steps, s.videoBase64);
    }
    case GenerationKind::image:
        break;
    }
    // Only the image kind gets here, since the other cases return inside the switch. The
    // submission is not read again and can be moved; runImage() trims the negative prompt itself.
    co_return co_await runImage(api, std::move(s));
}

} // namespace GenerationRoute
