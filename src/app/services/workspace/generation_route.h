#pragma once

#include <QString>

#include <optional>

#include <QCoro/QCoroTask>

#include "models/generation_result.h"
#include "models/model_catalog.h"
#include "services/workspace/prompt_submission.h"

class ApiService;

// The engine call of a generation by its kind, the inputs that call needs, and the call
// itself.
namespace GenerationRoute {

inline const QString offlineMockModel = QStringLiteral("Offline Mock Mode");
inline const QString defaultNegativePrompt = QStringLiteral("low quality, bad anatomy, worst quality, blurry");

// The engine call a model name selects (GenerationKind: the catalogue's row, else the
// name's words).
GenerationKind kindFor(const QString &modelName);
// Wan 2.1, character animation and MiniMax results are stored as videos.
bool isVideo(GenerationKind kind);
bool isAudio(GenerationKind kind);
// The Wan 2.1 model's engine task ("flf2v-14B", "i2v-14B"); "t2v-1.3B" for any other name.
QString wanTask(const QString &modelName);

// The failure text when the submission lacks an input its kind needs; none when
// the call can be made.
std::optional<QString> missingInput(GenerationKind kind, const PromptSubmission &submission);

// Runs the one engine call of the submission's kind (the kind it carries, else its
// model name's) on `api` (which must outlive the call), at api's address: a generation
// hands a client whose address stays put (GenerationJob). A missing input is a failure
// with its text. The negative prompt is trimmed; the end frame is sent only to the
// first-and-last-frame task. The image route answers
// "Offline Mock Mode" with the offline mock (a flag of this request only) and, for a
// model with a repository id, switches the engine's model first while holding the
// address against other models' switches (ModelSwitchQueue).
QCoro::Task<GenerationResult> run(ApiService &api, PromptSubmission submission);

} // namespace GenerationRoute
