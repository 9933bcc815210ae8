#pragma once

// What one press of the composer's submit comes to: the submission for the workspace
// (which the state also emits), a check of the inputs that failed, or nothing at all.
#include <QString>

#include <optional>

#include "services/workspace/prompt_submission.h"

// How a failed check is shown: an error toast, or a bottom notice in the warning or
// the error colour.
enum class ComposerMessageKind { errorToast, warningNotice, errorNotice };

// The picker a failed check opens so the user can attach what is missing.
enum class ComposerPicker { none, referenceImage, endImage, garment };

struct ComposerValidation
{
    QString message;
    ComposerMessageKind kind = ComposerMessageKind::errorNotice;
    ComposerPicker picker = ComposerPicker::none;

    bool operator==(const ComposerValidation &) const = default;
};

// Exactly one of the two is set, or neither (an empty prompt with nothing attached:
// nothing happens and nothing is said).
struct ComposerSubmitOutcome
{
    std::optional<PromptSubmission> submission;
    std::optional<ComposerValidation> validation;

    bool isNoOp() const { return !submission && !validation; }
};
