#pragma once

#include <QString>

#include <optional>

#include <QCoro/QCoroTask>

#include "models/generation_result.h"
#include "services/workspace/prompt_submission.h"

class ApiService;

// Which engine call a model name selects, the inputs that call needs, and the call
// itself. The tests on the name are case-sensitive, in the order of the enum.
enum class GenerationKind {
    enhancer,
    tryOn,
    voice,
    miniMaxVideo,
    wan2_1Video,
    characterAnimation,
    image,
};

namespace GenerationRoute {

inline const QString offlineMockModel = QStringLiteral("Offline Mock Mode");
inline const QString defaultNegativePrompt =
    QStringLiteral("low quality, bad anatomy, worst quality, blurry");

GenerationKind kindFor(const QString &modelName);
// Wan 2.1, character animation and MiniMax results are stored as videos.
bool isVideo(GenerationKind kind);
bool isAudio(GenerationKind kind);
// "flf2v-14B", "i2v-14B" or "t2v-1.3B" by the Wan 2.1 model name.
QString wanTask(const QString &modelName);

// The failure text when the submission lacks an input its kind needs; none when
// the call can be made.
std::optional<QString> missingInput(GenerationKind kind, const PromptSubmission &submission);

// Runs the one engine call of the submission's kind on `api` (which must outlive the
// call); a missing input is a failure with its text. The negative prompt is trimmed;
// the FLF2V end frame is sent only to the FLF2V model. The image route answers
// "Offline Mock Mode" with the offline mock (a flag of this request only) and, for a
// model with a repository id, switches the engine's model first while holding the
// address against other models' switches (ModelSwitchQueue).
QCoro::Task<GenerationResult> run(ApiService &api, PromptSubmission submission);

} // namespace GenerationRoute
