#pragma once

#include <QString>
#include <QUrl>

#include "services/common/studio_services.h"

// Points every engine client of the process at a cloud instance's gateway: the address
// becomes ApiService's cloud and active address and is stored under
// "studio_cloud_engine_url" without waiting (a failure to store it is not reported).
namespace CloudEngineAddress {

inline const QString settingKey = QStringLiteral("studio_cloud_engine_url");

// The address is stored in the library of `services`.
void use(const QUrl &address, const StudioServices &services = StudioServices::current());

} // namespace CloudEngineAddress
