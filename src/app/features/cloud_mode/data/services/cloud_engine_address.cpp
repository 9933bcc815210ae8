#include "features/cloud_mode/data/services/cloud_engine_address.h"

#include <QPointer>

#include <QCoro/QCoroTask>

#include "services/engine/api_service.h"
#include "services/library/database_service.h"
#include "services/net/start_detached.h"

namespace CloudEngineAddress {

namespace {
QCoro::Task<void> store(QPointer<DatabaseService> database, QString address)
{
    try {
        if (database)
            co_await database->setSetting(settingKey, address);
    } catch (...) {
        // Not reported: the address is in use already; only its memory across runs is lost.
    }
}
} // namespace

void use(const QUrl &address, const StudioServices &services)
{
    const QString text = address.toString();
    EngineAddress &engine = services.engineAddress();
    // An address already in use was stored when it came: a stream repeating it (thousands
    // of times a second, when hostile) writes nothing.
    const bool known = engine.cloudUrl() == text;
    engine.setCloudUrl(text);
    // The execution mode is the user's: a studio working on the local engine only learns
    // the gateway; one already on a gateway (cloud mode) follows it to this one.
    if (!ApiService::isLocalAddress(engine.baseUrl()))
        engine.setBaseUrl(text);
    if (!known)
        startDetached(store(services.databaseService(), text), "CloudEngineAddress",
                      "Storing the cloud engine address");
}

} // namespace CloudEngineAddress
