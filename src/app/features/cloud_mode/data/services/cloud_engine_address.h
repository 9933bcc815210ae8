#pragma once

#include <QString>
#include <QUrl>

#include "services/studio_services.h"

// Records a cloud instance's gateway: the address becomes the studio's cloud address and
// is stored under "studio_cloud_engine_url" without waiting (a failure to store it is not
// reported). It becomes the active address only while the studio works on a gateway
// already (cloud mode); in local mode requests stay on the local engine until the user
// enters cloud mode (the ready page's "Open Creative Studio Now", the Cloud pill).
namespace CloudEngineAddress {

inline const QString settingKey = QStringLiteral("studio_cloud_engine_url");

// The address is stored in the library of `services`.
void use(const QUrl &address, const StudioServices &services = StudioServices::current());

} // namespace CloudEngineAddress
