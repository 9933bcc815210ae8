// Copying the in-memory cloud state between a generation and the workspace's map.
#include "services/workspace/generation_cloud_state.h"

// Both directions list the same eight fields by hand: of() fills the aggregate by position, so its
// order must follow the member order in the header, and applyTo() overwrites each field, clearing
// optionals the state holds empty.
GenerationCloudState GenerationCloudState::of(const GenerationItem &item)
{
    return GenerationCloudState{item.isCloud,  item.savedToCloud,     item.cloudId, item.imageUrl,
                                item.isPublic, item.moderationStatus, item.isMock,  item.cloudSaveUnconfirmed};
}

void GenerationCloudState::applyTo(GenerationItem &item) const
{
    item.isCloud = isCloud;
    item.savedToCloud = savedToCloud;
    item.cloudId = cloudId;
    item.imageUrl = imageUrl;
    item.isPublic = isPublic;
    item.moderationStatus = moderationStatus;
    item.isMock = isMock;
    item.cloudSaveUnconfirmed = cloudSaveUnconfirmed;
}
