#pragma once

#include <QString>

#include <optional>

#include "features/cloud_mode/data/models/saved_generation.h"

// The outcome of saving one generation to the personal cloud library.
struct SaveGenerationResponse
{
    bool success = false;
    std::optional<SavedGeneration> data; // the new entry, on success only
    QString message;                     // a sentence for the user
    bool storageFull = false;            // refused: the library's quota is used up
    std::optional<QString> detail;       // the service's explanation of a full storage
    // No readable answer came (none, cut, late, unreadable): the entry may have been made.
    bool lost = false;
};
