#pragma once

#include <QString>

#include <optional>

#include "models/generation_item.h"

// The cloud-library and mock state of one generation, which the library does not
// store: the workspace keeps it by generation id and puts it back after every reload.
struct GenerationCloudState
{
    bool isCloud = false;
    bool savedToCloud = false;
    std::optional<QString> cloudId;
    std::optional<QString> imageUrl;
    bool isPublic = false;
    std::optional<QString> moderationStatus;
    bool isMock = false;
    bool cloudSaveUnconfirmed = false;

    static GenerationCloudState of(const GenerationItem &item);
    void applyTo(GenerationItem &item) const;

    bool operator==(const GenerationCloudState &) const = default;
};
