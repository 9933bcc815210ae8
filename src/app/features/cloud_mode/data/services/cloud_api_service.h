#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <optional>

#include <QCoro/QCoroTask>

#include "features/cloud_mode/data/models/cloud_model.h"
#include "features/cloud_mode/data/models/live_pricing_estimate.h"
#include "features/cloud_mode/data/models/marketplace_recommended_result.h"
#include "features/cloud_mode/data/models/my_generations_response.h"
#include "features/cloud_mode/data/models/publish_result.h"
#include "features/cloud_mode/data/models/recommendation_result.h"
#include "features/cloud_mode/data/models/rentals_status.h"
#include "features/cloud_mode/data/models/save_generation_response.h"
#include "models/cloud_user_profile.h"
#include "services/studio_services.h"
#include "services/net/http_call.h"
#include "services/net/single_flight.h"

class ApiClient;
class AuthService;
class DatabaseService;

// The studio's client of the vendor's cloud API: the model catalogue and sizing
// recommendation, the GPU market and prices, rentals and the user's instances, the
// profile, the personal cloud library and publishing.
//
// Failures are values: none, an empty list, a fallback (the built-in catalogue, the
// offline recommendation) or a fixed sentence; rent, stop and profile updates also
// leave their last error text for the screens. The public market requests go straight
// to the service without a token; everything of the signed-in user goes through the
// vendor REST client (bearer token, one renewal after a 401). Ids are sent as one
// percent-encoded path segment each.
class CloudApiService : public QObject
{
    Q_OBJECT
public:
    // An ordered map: series name and the GPU-name fragments of the series, in the
    // order the service lists them.
    using GpuSeries = QList<QPair<QString, QStringList>>;

    // The client's tunables: its per-request time-outs, which tests shrink.
    struct Options
    {
        std::chrono::milliseconds models{6000};
        std::chrono::milliseconds recommend{6000};
        std::chrono::milliseconds gpuSeries{6000};
        std::chrono::milliseconds recommendedOffers{15000};
        std::chrono::milliseconds pricing{8000};
        std::chrono::milliseconds rentalsStatus{8000};
        std::chrono::milliseconds health{4000};
        std::chrono::milliseconds rest{15000}; // every request through the REST client
        std::chrono::milliseconds rent{45000};
        std::chrono::milliseconds stop{30000};
        std::chrono::milliseconds save{25000};
        std::chrono::milliseconds publish{20000};
    };

    // The end of a rent started with rentOnce: the new instance, or why there is none.
    struct RentOutcome
    {
        QString offerId;
        QString gpuName;
        QStringList modelIds;
        int storageGB = 0;
        std::optional<QJsonObject> instance;
        // No readable answer came (time-out, broken connection, unreadable answer): the
        // service may have started and billed the GPU all the same.
        bool lost = false;
        std::optional<QString> error; // lastRentError at the end, when there is no instance
    };

    static inline const QString legacyTokenSetting = QStringLiteral("cloud_auth_token");
    static constexpr int libraryPageSize = 24;

    // A client on the session and library of `services` (the studio's is on the vendor
    // base address, made by the services builder).
    explicit CloudApiService(QUrl baseUrl, const StudioServices &services = StudioServices::current(),
                             QObject *parent = nullptr);
    ~CloudApiService() override;

    // The session and library the client works with.
    AuthService *session() const;
    DatabaseService *database() const;

    QUrl baseUrl() const { return m_baseUrl; }
    const Options &options() const { return m_options; }
    void setOptions(const Options &options);

    std::optional<QString> lastRentError() const { return m_lastRentError; }
    std::optional<QString> lastStopError() const { return m_lastStopError; }
    // The last stop ended without a readable answer: the GPU may have stopped or not.
    bool lastStopLost() const { return m_lastStopLost; }
    // The last unpublish got no answer, or a gateway's (502, 503, 504): it may have been
    // made or not.
    bool lastUnpublishLost() const { return m_lastUnpublishLost; }
    std::optional<QString> lastProfileError() const { return m_lastProfileError; }
    // The last rent ended without a readable answer (see RentOutcome::lost).
    bool lastRentLost() const { return m_lastRentLost; }

    // Session preparation of every signed-in operation: the session's start-up, then a
    // token kept by earlier versions under "cloud_auth_token" is handed over and the
    // setting emptied. Never fails.
    QCoro::Task<void> initAuth();
    bool isAuthenticated() const;

    // Market (no token).
    QCoro::Task<QList<CloudModel>> fetchModels();
    QCoro::Task<std::optional<RecommendationResult>> calculateRecommendations(QStringList modelIds);
    // The studio's own recommendation from the built-in catalogue, at once.
    static RecommendationResult calculateOfflineFallback(const QStringList &modelIds);
    QCoro::Task<std::optional<GpuSeries>> fetchGpuSeries();
    QCoro::Task<std::optional<MarketplaceRecommendedResult>> fetchRecommendedGpuOffers(QStringList modelIds,
                                                                                       int storageGB);
    QCoro::Task<std::optional<LivePricingEstimate>> estimateStoragePricing(QString offerId, int storageGB,
                                                                           double hours = 1.0);
    QCoro::Task<std::optional<RentalsStatus>> fetchRentalsStatus();
    QCoro::Task<bool> checkHealth();

    // Rentals and instances (signed in).
    QCoro::Task<std::optional<QJsonObject>> rentGpuInstance(QString offerId, QStringList selectedModelIds,
                                                            int storageGB);
    // One rent at a time for the whole studio: starts rentGpuInstance unless a rent runs
    // (then it awaits that one). The rent goes on to its end when the caller goes away;
    // its outcome is announced by rentFinished and kept until a page takes it.
    QCoro::Task<RentOutcome> rentOnce(QString offerId, QString gpuName, QStringList selectedModelIds, int storageGB);
    // A rent started with rentOnce is running.
    bool renting() const { return m_renting; }
    // The outcome of the last rent, once: none when there was none or it was taken.
    std::optional<RentOutcome> takeRentOutcome();
    // An empty list when signed out; none when the service could not tell.
    QCoro::Task<std::optional<QList<QJsonObject>>> fetchMyInstances();
    QCoro::Task<std::optional<QJsonObject>> fetchInstance(QString id);
    // The billing summary ("creditsCharged", "creditsRefunded").
    QCoro::Task<std::optional<QJsonObject>> stopInstance(QString id);

    // Profile, personal library and publishing (signed in).
    QCoro::Task<std::optional<CloudUserProfile>> fetchCurrentUser();
    // Only the given texts are sent (an empty text is given); the flag always is.
    QCoro::Task<bool> updateProfile(bool isPublicProfile, std::optional<QString> displayName = std::nullopt,
                                    std::optional<QString> avatarUrl = std::nullopt,
                                    std::optional<QString> bio = std::nullopt);
    QCoro::Task<MyGenerationsResponse> fetchMyGenerations(std::optional<QString> mediaType, int page);
    // mediaBase64 is the media's Base64 text; the request body holds it once.
    QCoro::Task<SaveGenerationResponse> saveGeneration(QByteArray mediaBase64, QString mediaType, QString extension,
                                                       QString prompt, QString negativePrompt, QString modelId,
                                                       QJsonObject settings);
    // After a save whose answer was lost: the entry of that save among the newest of the
    // library (same media type, prompt, model and settings), an empty inner value when
    // there is none, and none when the library could not be read.
    QCoro::Task<std::optional<std::optional<SavedGeneration>>>
    findSavedGeneration(QString mediaType, QString prompt, QString modelId, QJsonObject settings);
    // The library's entry of that id as the service holds it now, read page by page: an
    // empty inner value when the library has none, none when it could not be read.
    QCoro::Task<std::optional<std::optional<SavedGeneration>>> findGenerationById(QString id);
    QCoro::Task<bool> deleteGeneration(QString id);
    QCoro::Task<bool> unpublishGeneration(QString id);
    QCoro::Task<PublishResult> publishGeneration(QString id);

    // prefix + the id as one percent-encoded path segment + suffix. None for an id that
    // cannot be one segment ("", "." and "..", which addresses resolve away).
    static std::optional<QString> pathWithId(const QString &prefix, const QString &id, const QString &suffix = {});

signals:
    // renting() changed.
    void rentingChanged();
    // A rent started with rentOnce ended; its outcome waits in takeRentOutcome().
    void rentFinished();

private:
    QCoro::Task<RentOutcome> runRent(QString offerId, QString gpuName, QStringList modelIds, int storageGB);
    ApiClient *api();
    // baseUrl + path (+ an encoded query) for the public requests.
    QUrl marketUrl(const QString &path, const QString &encodedQuery = {}) const;
    QCoro::Task<HttpReply> marketGet(QUrl url, std::chrono::milliseconds timeout);
    QCoro::Task<void> adoptLegacyToken();

    QUrl m_baseUrl;
    QPointer<ApiClient> _api;
    std::optional<QString> m_lastRentError;
    bool m_lastRentLost = false;
    bool m_renting = false;
    SingleFlight<RentOutcome> m_rent;
    std::optional<RentOutcome> m_rentOutcome;
    std::optional<QString> m_lastStopError;
    bool m_lastStopLost = false;
    bool m_lastUnpublishLost = false;
    std::optional<QString> m_lastProfileError;
    QPointer<AuthService> m_session;
    StudioServices m_services;
    QNetworkAccessManager *m_http = nullptr;
    Options m_options;
};
