/*
 * Asks the cloud service for models, sizing recommendations, GPU offers, prices, rental state and
 * health. The requests are coroutines that build an address with marketUrl, await the reply and
 * turn its JSON into a record. The service object may be destroyed during a wait, so they hold a
 * QPointer to it and test that before relying on the object again. Models and recommendations fall
 * back to built-in data when the service gives no usable answer. Separately, initAuth starts the
 * session and moves a token kept in the settings into it.
 */
#include "features/cloud_mode/data/services/cloud_api_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QNetworkRequest>

#include "features/cloud_mode/data/services/cloud_reply.h"
#include "features/cloud_mode/data/models/cloud_model_catalog.h"
#include "features/cloud_mode/data/services/json_member_order.h"
#include "features/cloud_mode/data/services/offline_recommendation.h"
#include "models/json_conversions.h"
#include "models/record_read_error.h"
#include "services/net/api_client.h"
#include "services/session/auth_service.h"
#include "services/library/database_service.h"
#include "services/net/vendor_origin.h"

namespace {

using CloudReply::logError;

// Encodes a value for use in a path or query, so that "&", "=" or "/" inside it is not read as
// part of the address syntax.
QString component(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// Shortest decimal form, always with a fractional part (1 is "1.0").
QString realText(double value)
{
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    // 0.5 already has its point. Exponent forms such as "1e+20", and "inf" and "nan", are left
    // alone, as a ".0" behind them would not be a number.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && !text.contains(QLatin1String("inf"))
        && !text.contains(QLatin1String("nan")))
        text += QStringLiteral(".0");
    return text;
}

} // namespace

// The network manager is a child of the service and is destroyed with it, which is one reason why
// a coroutine must not touch members once its self pointer is null.
CloudApiService::CloudApiService(QUrl baseUrl, const StudioServices &services, QObject *parent)
    : QObject(parent), m_baseUrl(std::move(baseUrl)), m_session(services.authService()), m_services(services),
      m_http(new QNetworkAccessManager(this))
{
}

CloudApiService::~CloudApiService() = default;

AuthService *CloudApiService::session() const
{
    // Can be null, so isAuthenticated and initAuth test the session before using it.
    return m_session.data();
}

DatabaseService *CloudApiService::database() const
{
    return m_services.databaseService();
}

ApiClient *CloudApiService::api()
{
    // Created on first use with the session and the timeout of that moment. Later timeout changes
    // reach it through setOptions.
    if (!_api) {
        _api = new ApiClient(m_baseUrl, session(), this);
        _api->setDefaultTimeout(m_options.rest);
    }
    return _api;
}

bool CloudApiService::isAuthenticated() const
{
    return m_session && m_session->status() == AuthStatus::authenticated;
}

// Gives none for an id that can't form a path segment of its own. An empty id would leave only
// prefix and suffix, and "." and ".." are not changed by percent-encoding and would be resolved as
// steps in the path. With "/items/" and "/like", the id "a b" gives "/items/a%20b/like".
std::optional<QString> CloudApiService::pathWithId(const QString &prefix, const QString &id, const QString &suffix)
{
    if (id.isEmpty() || id == QLatin1String(".") || id == QLatin1String(".."))
        return std::nullopt;
    return prefix + component(id) + suffix;
}

// Both path and encodedQuery must already be encoded, and the path must start with a slash. A path
// in the base address is kept; only its trailing slashes go, so that none is doubled at the joint.
QUrl CloudApiService::marketUrl(const QString &path, const QString &encodedQuery) const
{
    QString base = m_baseUrl.toString(QUrl::FullyEncoded | QUrl::RemoveQuery | QUrl::RemoveFragment);
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    QUrl url(base + path, QUrl::StrictMode);
    if (!encodedQuery.isEmpty())
        url.setQuery(encodedQuery, QUrl::StrictMode);
    return url;
}

QCoro::Task<HttpReply> CloudApiService::marketGet(QUrl url, std::chrono::milliseconds timeout)
{
    // Not a coroutine itself: it starts httpGet and hands its task on to the caller to await.
    return httpGet(m_http, QNetworkRequest(url), timeout);
}

QCoro::Task<void> CloudApiService::initAuth()
{
    QPointer<CloudApiService> self(this);
    // The session can disappear independently of this service, so both pointers are tested after
    // the wait.
    QPointer<AuthService> auth = session();
    if (!auth)
        co_return;
    // Has to finish first, so that the token is offered to a session that has been initialised.
    co_await auth->init();
    if (!self || !auth)
        co_return;
    try {
        co_await adoptLegacyToken();
    } catch (...) {
        // The legacy setting is a convenience: a library that cannot be read changes nothing.
    }
}

// Reads the stored token, hands it to the session and clears the setting, in that order. Clearing
// comes last, so if the adoption throws or this service goes away meanwhile, the stored token is
// still there for a later start.
QCoro::Task<void> CloudApiService::adoptLegacyToken()
{
    QPointer<CloudApiService> self(this);
    QPointer<DatabaseService> db = database();
    if (!db)
        co_return;
    const std::optional<QString> token = co_await db->getSetting(legacyTokenSetting);
    // An empty setting counts as no token, so a run after the clearing ends here.
    if (!self || !token || token->isEmpty())
        co_return;
    if (QPointer<AuthService> auth = session()) {
        co_await auth->adoptLegacyAccessToken(*token);
        if (!self)
            co_return;
    }
    if (!db)
        co_return;
    auto clearing = db->setSetting(legacyTokenSetting, QString());
    co_await clearing;
}

// Gives the service's list in full or the built-in catalogue, never a mixture: one element that
// can't be read discards the models collected before it. The caller is not told which of the two
// it got.
QCoro::Task<QList<CloudModel>> CloudApiService::fetchModels()
{
    QPointer<CloudApiService> self(this);
    auto request = marketGet(marketUrl(QStringLiteral("/models")), m_options.models);
    const HttpReply reply = co_await request;
    if (!self || reply.status != 200)
        co_return cloudModelCatalog();
    try {
        QList<CloudModel> models;
        for (const QJsonValue &element : CloudReply::dataList(CloudReply::requireBody(reply))) {
            if (!element.isObject())
                throw RecordReadError(QStringLiteral("a model is not an object"));
            models.append(CloudModel::fromJson(element.toObject()));
        }
        co_return models;
    } catch (const RecordReadError &) {
        co_return cloudModelCatalog();
    }
}

RecommendationResult CloudApiService::calculateOfflineFallback(const QStringList &modelIds)
{
    return OfflineRecommendation::calculateOfflineFallback(modelIds);
}

// None is returned only for an empty selection. The ids are taken by value because they are needed
// again after the wait, when a reference to the caller's list could be dangling.
QCoro::Task<std::optional<RecommendationResult>> CloudApiService::calculateRecommendations(QStringList modelIds)
{
    if (modelIds.isEmpty())
        co_return std::nullopt;
    QPointer<CloudApiService> self(this);
    QNetworkRequest request(marketUrl(QStringLiteral("/models/recommend")));
    request.setRawHeader("Content-Type", "application/json");
    const QJsonObject body{{QStringLiteral("modelIds"), QJsonArray::fromStringList(modelIds)}};
    auto sending = httpPostJson(m_http, request, QJsonDocument(body).toJson(QJsonDocument::Compact),
                                m_options.recommend);
    const HttpReply reply = co_await sending;
    if (self && reply.status == 200) {
        // Missing data and an unreadable record both fall through to the offline calculation
        // below, which needs nothing but the ids.
        try {
            if (const auto data = CloudReply::dataObject(CloudReply::requireBody(reply)))
                co_return RecommendationResult::fromJson(*data);
        } catch (const RecordReadError &) {
        }
    }
    co_return calculateOfflineFallback(modelIds);
}

QCoro::Task<std::optional<CloudApiService::GpuSeries>> CloudApiService::fetchGpuSeries()
{
    QPointer<CloudApiService> self(this);
    auto request = marketGet(marketUrl(QStringLiteral("/gpu/series")), m_options.gpuSeries);
    const HttpReply reply = co_await request;
    if (!self)
        co_return std::nullopt;
    co_return CloudReply::readOk<GpuSeries>(reply, "fetchGpuSeries", [&reply](const QJsonObject &body) {
        const QJsonObject data = CloudReply::requireData(body);
        // QJsonObject keeps its keys sorted, so the order in which the service sent the series has
        // to be recovered from the raw body. For "data" sent as {"b": [], "a": []}, keys() gives
        // a, b while this list keeps b, a.
        QStringList order = jsonMemberOrder(reply.body, QStringLiteral("data"));
        // Adds at the end whatever key the scan of the raw text did not report, so no series is
        // lost.
        for (const QString &key : data.keys()) {
            if (!order.contains(key))
                order.push_back(key);
        }
        GpuSeries series;
        for (const QString &name : std::as_const(order)) {
            const QJsonValue value = data.value(name);
            // One series that is not a list makes the whole answer unreadable instead of being
            // skipped.
            if (!value.isArray())
                throw RecordReadError(QStringLiteral("series \"%1\" is not a list").arg(name));
            QStringList fragments;
            for (const QJsonValue &element : value.toArray())
                fragments.push_back(JsonConversions::anyAsText(element));
            series.push_back({name, fragments});
        }
        return series;
    });
}

// The ids are joined first and encoded as one value, so the commas are encoded too: "a" and "b"
// with 50 GB give "modelIds=a%2Cb&storageGB=50".
QCoro::Task<std::optional<MarketplaceRecommendedResult>>
CloudApiService::fetchRecommendedGpuOffers(QStringList modelIds, int storageGB)
{
    QPointer<CloudApiService> self(this);
    // Concatenated, not arg()-formatted: encoded text holds "%" sequences.
    const QString query = QStringLiteral("modelIds=") + component(modelIds.join(QLatin1Char(',')))
                          + QStringLiteral("&storageGB=") + QString::number(storageGB);
    auto request = marketGet(marketUrl(QStringLiteral("/gpu/recommended"), query), m_options.recommendedOffers);
    const HttpReply reply = co_await request;
    if (!self)
        co_return std::nullopt;
    co_return CloudReply::readOk<MarketplaceRecommendedResult>(
        reply, "fetchRecommendedGpuOffers",
        [](const QJsonObject &body) { return MarketplaceRecommendedResult::fromJson(CloudReply::requireData(body)); });
}

QCoro::Task<std::optional<LivePricingEstimate>> CloudApiService::estimateStoragePricing(QString offerId, int storageGB,
                                                                                        double hours)
{
    QPointer<CloudApiService> self(this);
    // Offer "42" with 50 GB for 1 hour gives "offerId=42&storageGB=50&hours=1.0"; realText adds
    // the fractional part.
    const QString query = QStringLiteral("offerId=") + component(offerId) + QStringLiteral("&storageGB=")
                          + QString::number(storageGB) + QStringLiteral("&hours=") + component(realText(hours));
    auto request = marketGet(marketUrl(QStringLiteral("/gpu/pricing/estimate"), query), m_options.pricing);
    const HttpReply reply = co_await request;
    if (!self)
        co_return std::nullopt;
    co_return CloudReply::readOk<LivePricingEstimate>(reply, "estimateStoragePricing", [](const QJsonObject &body) {
        return LivePricingEstimate::fromJson(CloudReply::requireData(body));
    });
}

QCoro::Task<std::optional<RentalsStatus>> CloudApiService::fetchRentalsStatus()
{
    QPointer<CloudApiService> self(this);
    auto request = marketGet(marketUrl(QStringLiteral("/gpu/rentals/status")), m_options.rentalsStatus);
    const HttpReply reply = co_await request;
    if (!self)
        co_return std::nullopt;
    co_return CloudReply::readOk<RentalsStatus>(reply, "fetchRentalsStatus", [](const QJsonObject &body) {
        // A body without a data object is read as an empty one, which means rentals are closed.
        // The other readers here use requireData instead.
        return RentalsStatus::fromJson(CloudReply::dataObject(body).value_or(QJsonObject()));
    });
}

// Only the status code counts and the body is not looked at. Any code other than 200 is false, as
// is a service object destroyed during the wait.
QCoro::Task<bool> CloudApiService::checkHealth()
{
    QPointer<CloudApiService> self(this);
    auto request = marketGet(marketUrl(QStringLiteral("/health")), m_options.health);
    const HttpReply reply = co_await request;
    co_return self &&reply.status == 200;
}

void CloudApiService::setOptions(const Options &options)
{
    m_options = options;
    // The client holds its own copy of the timeout, so an existing one has to be told. One that is
    // not yet created takes the value from m_options in api().
    if (_api)
        _api->setDefaultTimeout(options.rest);
}
