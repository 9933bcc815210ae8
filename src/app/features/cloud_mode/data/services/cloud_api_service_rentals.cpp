// CloudApiService: renting GPU instances, following and stopping them.
#include "features/cloud_mode/data/services/cloud_api_service.h"

#include <QJsonArray>

#include <utility>

#include "features/cloud_mode/data/services/cloud_reply.h"
#include "models/record_read_error.h"
#include "services/net/api_client.h"

namespace {

using CloudReply::logError;

} // namespace

// Rents a GPU, reads the user's instances and stops them over HTTP. A rent passes through
// rentOnce, runRent and rentGpuInstance: the last sends the request, runRent turns its result into
// a RentOutcome, and that waits in m_rentOutcome until takeRentOutcome collects it. When
// rentGpuInstance or stopInstance returns nothing, what is known of the reason lies in the
// m_lastRent and m_lastStop members, which later calls overwrite, so they are read straight after
// the call. The object may be destroyed during a wait, so a QPointer is tested before members are
// used again.
QCoro::Task<std::optional<QJsonObject>> CloudApiService::rentGpuInstance(QString offerId, QStringList selectedModelIds,
                                                                         int storageGB)
{
    QPointer<CloudApiService> self(this);
    co_await initAuth();
    if (!self)
        co_return std::nullopt;
    // Cleared before the login check: without a login no request goes out, so that failure must
    // not count as a rent that may have happened.
    m_lastRentLost = false;
    if (!isAuthenticated()) {
        m_lastRentError = QStringLiteral("Authentication required. Please log in.");
        co_return std::nullopt;
    }

    const QJsonObject body{{QStringLiteral("offerId"), offerId},
                           {QStringLiteral("storageGB"), storageGB},
                           {QStringLiteral("selectedModelIds"), QJsonArray::fromStringList(selectedModelIds)}};
    auto request = api()->post(QStringLiteral("/gpu/rent"), {}, QJsonValue(body), m_options.rent);
    const HttpReply reply = co_await request;
    if (!self)
        co_return std::nullopt;
    try {
        CloudReply::requireAnswer(reply);
        if (reply.status == 200 || reply.status == 201) {
            auto instance = CloudReply::dataObject(CloudReply::requireBody(reply));
            m_lastRentError.reset();
            // A success that names no instance tells nothing of what was started.
            m_lastRentLost = !instance;
            co_return instance;
        }
        m_lastRentError = CloudReply::statusMessage(reply,
                                                    QStringLiteral("Failed to rent instance (%1)").arg(reply.status));
        // A server error without a message of its own (a proxy's page) may come after the
        // service rented the GPU; a refusal with its message did not.
        const auto body = CloudReply::bodyObject(reply);
        // A 502 without a text "message" gives true, a 500 with {"message": "No credit"} gives
        // false, and a 409 gives false here whatever it carries.
        m_lastRentLost = reply.status >= 500 && !(body && body->value(QLatin1String("message")).isString());
        co_return std::nullopt;
    } catch (const RecordReadError &e) {
        m_lastRentError = QStringLiteral("Connection error: ") + e.message();
        // The request was already sent when reading its answer failed, so a rent cannot be ruled
        // out.
        m_lastRentLost = true;
        logError("rentGpuInstance", e.message());
        co_return std::nullopt;
    }
}

QCoro::Task<CloudApiService::RentOutcome> CloudApiService::rentOnce(QString offerId, QString gpuName,
                                                                    QStringList selectedModelIds, int storageGB)
{
    // The lambda captures its arguments by value, so it does not depend on the frame of the call
    // that made it.
    const QFuture<RentOutcome> running = m_rent.join([this, offerId, gpuName, selectedModelIds, storageGB] {
        return runRent(offerId, gpuName, selectedModelIds, storageGB);
    });
    co_return co_await running;
}

QCoro::Task<CloudApiService::RentOutcome> CloudApiService::runRent(QString offerId, QString gpuName,
                                                                   QStringList modelIds, int storageGB)
{
    QPointer<CloudApiService> self(this);
    RentOutcome outcome;
    outcome.offerId = offerId;
    outcome.gpuName = gpuName;
    outcome.modelIds = modelIds;
    outcome.storageGB = storageGB;
    m_renting = true;
    // An outcome of an earlier rent that nobody took is dropped here. Flag and outcome are set
    // before the signal, because listeners read renting() from inside it.
    m_rentOutcome.reset();
    emit rentingChanged();
    try {
        outcome.instance = co_await rentGpuInstance(offerId, modelIds, storageGB);
    } catch (...) {
        // Whatever broke, the request may have gone out: the service is asked again.
        outcome.instance.reset();
        if (self)
            m_lastRentLost = true;
    }
    // With the client gone, the outcome carries the request's data but neither an error nor the
    // lost mark, since both are read from members.
    if (!self)
        co_return outcome;
    if (!outcome.instance) {
        outcome.lost = m_lastRentLost;
        outcome.error = m_lastRentError;
    }
    // The outcome is stored and the flag cleared before the signals: a directly connected
    // rentFinished listener calls takeRentOutcome at once and would otherwise find nothing.
    m_rentOutcome = outcome;
    m_renting = false;
    emit rentingChanged();
    emit rentFinished();
    co_return outcome;
}

std::optional<CloudApiService::RentOutcome> CloudApiService::takeRentOutcome()
{
    // The exchange empties the member, so with several listeners the first gets the outcome and
    // the next gets none.
    return std::exchange(m_rentOutcome, std::nullopt);
}

QCoro::Task<std::optional<QList<QJsonObject>>> CloudApiService::fetchMyInstances()
{
    QPointer<CloudApiService> self(this);
    co_await initAuth();
    if (!self)
        co_return std::nullopt;
    // Without a login the answer is an empty list, not nullopt: the controller takes nullopt for
    // an unknown list and keeps asking for it.
    if (!isAuthenticated())
        co_return QList<QJsonObject>();

    auto request = api()->get(QStringLiteral("/gpu/instances/me"));
    const HttpReply reply = co_await request;
    if (!self)
        co_return std::nullopt;
    co_return CloudReply::readOk<QList<QJsonObject>>(reply, "fetchMyInstances", [](const QJsonObject &body) {
        QList<QJsonObject> instances;
        // Elements that are not objects are skipped, so [{...}, null, 3] yields one instance.
        for (const QJsonValue &element : CloudReply::dataList(body)) {
            if (element.isObject())
                instances.append(element.toObject());
        }
        return instances;
    });
}

QCoro::Task<std::optional<QJsonObject>> CloudApiService::fetchInstance(QString id)
{
    QPointer<CloudApiService> self(this);
    const auto path = pathWithId(QStringLiteral("/gpu/instances/"), id);
    // An id that gives no path ends here, before any request is made.
    if (!path) {
        logError("fetchInstance", QStringLiteral("not a usable instance id"));
        co_return std::nullopt;
    }
    auto request = api()->get(*path);
    const HttpReply reply = co_await request;
    if (!self)
        co_return std::nullopt;
    co_return CloudReply::readOk<QJsonObject>(reply, "fetchInstance", &CloudReply::dataObject);
}

QCoro::Task<std::optional<QJsonObject>> CloudApiService::stopInstance(QString id)
{
    QPointer<CloudApiService> self(this);
    const auto path = pathWithId(QStringLiteral("/gpu/instances/"), id);
    if (!path) {
        m_lastStopError = QStringLiteral(
            "Could not reach the server to stop the GPU. Check your connection and try again.");
        logError("stopInstance", QStringLiteral("not a usable instance id"));
        co_return std::nullopt;
    }
    m_lastStopLost = false;
    auto request = api()->del(*path, m_options.stop);
    const HttpReply reply = co_await request;
    if (!self)
        co_return std::nullopt;
    try {
        CloudReply::requireAnswer(reply);
        // The body is required before the status is looked at, so a RecordReadError thrown here
        // marks the stop as lost even when the status is a failure.
        const QJsonObject body = CloudReply::requireBody(reply);
        if (reply.status == 200) {
            auto summary = CloudReply::dataObject(body);
            m_lastStopError.reset();
            co_return summary;
        }
        const QJsonValue message = body.value(QStringLiteral("message"));
        // A text message is taken as it is, and a missing or null one with status 404 gives "Could
        // not stop the GPU (404).". Any other type, such as a number, counts as an unreadable
        // answer and goes to the catch below.
        if (message.isString())
            m_lastStopError = message.toString();
        else if (message.isUndefined() || message.isNull())
            m_lastStopError = QStringLiteral("Could not stop the GPU (%1).").arg(reply.status);
        else
            throw RecordReadError(QStringLiteral("\"message\" is not text"));
        co_return std::nullopt;
    } catch (const RecordReadError &e) {
        m_lastStopError = QStringLiteral(
            "Could not reach the server to stop the GPU. Check your connection and try again.");
        // The request may have reached the service: only its instance list can tell.
        m_lastStopLost = true;
        logError("stopInstance", e.message());
        co_return std::nullopt;
    }
}
