#pragma once

#include <QString>

#include <optional>

#include "features/cloud_mode/data/models/saved_generation.h"

enum class PublishVerdict { approved, pendingReview, rejected, error };

// The outcome of one publish request and its moderation verdict.
struct PublishResult
{
    PublishVerdict verdict = PublishVerdict::error;
    QString message;                     // a sentence for the user
    std::optional<SavedGeneration> data; // the entry as the service now holds it
};
