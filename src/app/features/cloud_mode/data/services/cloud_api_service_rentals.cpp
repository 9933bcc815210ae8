// CloudApiService: renting GPU instances, following and stopping them.
#include "features/cloud_mode/data/services/cloud_api_service.h"

#include <QJsonArray>

#include "features/cloud_mode/data/services/cloud_reply.h"
#include "models/record_read_error.h"
#include "services/net/api_client.h"

namespace {

using CloudReply::logError;

} // namespace

QCoro::Task<std::optional<QJsonObject>>
CloudApiService::rentGpuInstance(QString offerId, QStringList selectedModelIds, int storageGB)
{
    QPointer<CloudApiService> self(this);
    co_await initAuth();
    if (!self)
        co_return std::nullopt;
    if (!isAuthenticated()) {
        m_lastRentError = QStringLiteral("Authentication required. Please log in.");
        co_return std::nullopt;
    }

    const QJsonObject body{{QStringLiteral("offerId"), offerId},
                           {QStringLiteral("storageGB"), storageGB},
                           {QStringLiteral("selectedModelIds"),
                            QJsonArray::fromStringList(selectedModelIds)}};
    auto request = api()->post(QStringLiteral("/gpu/rent"), {}, QJsonValue(body), m_options.rent);
    const HttpReply reply = co_await request;
    if (!self)
        co_return std::nullopt;
    try {
        CloudReply::requireAnswer(reply);
        if (reply.status == 200 || reply.status == 201) {
            auto instance = CloudReply::dataObject(CloudReply::requireBody(reply));
            m_lastRentError.reset();
            co_return instance;
        }
        m_lastRentError = CloudReply::statusMessage(
            reply, QStringLiteral("Failed to rent instance (%1)").arg(reply.status));
        co_return std::nullopt;
    } catch (const RecordReadError &e) {
        m_lastRentError = QStringLiteral("Connection error: ") + e.message();
        logError("rentGpuInstance", e.message());
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<QList<QJsonObject>>> CloudApiService::fetchMyInstances()
{
    QPointer<CloudApiService> self(this);
    co_await initAuth();
    if (!self)
        co_return std::nullopt;
    if (!isAuthenticated())
        co_return QList<QJsonObject>();

    auto request = api()->get(QStringLiteral("/gpu/instances/me"));
    const HttpReply reply = co_await request;
    if (!self)
        co_return std::nullopt;
    co_return CloudReply::readOk<QList<QJsonObject>>(reply, "fetchMyInstances", [](const QJsonObject &body) {
        QList<QJsonObject> instances;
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
    auto request = api()->del(*path, m_options.stop);
    const HttpReply reply = co_await request;
    if (!self)
        co_return std::nullopt;
    try {
        CloudReply::requireAnswer(reply);
        const QJsonObject body = CloudReply::requireBody(reply);
        if (reply.status == 200) {
            auto summary = CloudReply::dataObject(body);
            m_lastStopError.reset();
            co_return summary;
        }
        const QJsonValue message = body.value(QStringLiteral("message"));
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
        logError("stopInstance", e.message());
        co_return std::nullopt;
    }
}
