#pragma once

#include <QString>
#include <QUrl>

class DatabaseService;

// Points every engine client of the process at a cloud instance's gateway: the address
// becomes ApiService's cloud and active address and is stored under
// "studio_cloud_engine_url" without waiting (a failure to store it is not reported).
namespace CloudEngineAddress {

inline const QString settingKey = QStringLiteral("studio_cloud_engine_url");

// database: none means the process-wide library.
void use(const QUrl &address, DatabaseService *database = nullptr);

} // namespace CloudEngineAddress
