#pragma once

#include <QList>

#include "features/cloud_mode/data/models/cloud_model.h"

// The 13 models the studio knows without asking the cloud service, in display order.
const QList<CloudModel> &cloudModelCatalog();

// The same list under the name the screens use.
inline const QList<CloudModel> &builtInCloudModels()
{
    return cloudModelCatalog();
}
