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
    // No readable answer came, and the library did not show the entry public since: the
    // outcome is not known, or the entry is still private.
    bool lost = false;
};
