#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "features/cloud_mode/data/models/cloud_model.h"
#include "features/cloud_mode/data/models/live_pricing_estimate.h"
#include "features/cloud_mode/data/models/marketplace_offer.h"
#include "features/cloud_mode/data/models/marketplace_recommended_result.h"
#include "features/cloud_mode/data/models/recommendation_result.h"
#include "features/cloud_mode/data/models/rentals_status.h"
#include "features/cloud_mode/data/services/cloud_api_service.h"
#include "features/cloud_mode/data/services/cloud_screen_texts.h"
#include "services/studio_services.h"

// The logic of the cloud GPU page, without widgets: the catalogue, recommendation and
// offers for the selected models, the storage size, the rentals status and the user's
// instances, renting and stopping. The page draws its state and supplies the three
// things only a view can do (a toast, the launch confirmation, the provisioning page).
//
// A launch (guards, price estimate, confirmation, rent request) runs once at a time,
// whichever button started it; answers arriving after the page went away are dropped,
// except the rent's: one rent runs at a time for the whole studio (the cloud client's),
// and its outcome reaches the cloud page shown when it ends, or the next one. A rent
// that ends without a readable answer may still have started a GPU: the instances are
// read again at once, and launching waits for that list.
class CloudManagementController : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        std::chrono::milliseconds storageDebounce{400};
        // While the instance list cannot be read, it is asked for again this often.
        std::chrono::milliseconds instancesRetry{10'000};
        // While GPUs are listed (they bill), the list is read again this often, so their
        // state and charge stay current.
        std::chrono::milliseconds instancesPoll{30'000};
    };
    enum class Notice { info, success, error };

    struct Ui
    {
        std::function<void(Notice, const QString &message, const QString &title)> toast;
        // The launch confirmation: true when the user confirmed.
        std::function<QCoro::Task<bool>(MarketplaceOffer, int storageGB, LivePricingEstimate)> confirmLaunch;
        // Shows the provisioning page; completes when it has closed.
        std::function<QCoro::Task<void>(QString instanceId, QString gpuName, QStringList models)> openProvisioning;
    };

    explicit CloudManagementController(StudioServices services = StudioServices::current(), QObject *parent = nullptr);
    ~CloudManagementController() override;

    const Options &options() const { return m_options; }
    void setOptions(const Options &options) { m_options = options; }
    void setUi(Ui ui) { m_ui = std::move(ui); }

    // The page is shown: the built-in catalogue, then the first load. Once only.
    void start();
    // The built-in catalogue that start() begins with, listed ahead for a page readied
    // hidden (nothing is loaded, no change is told); nothing once started.
    void listBuiltInCatalogue();

    bool loading() const { return m_loading; }
    bool serviceHealthy() const { return m_serviceHealthy; }
    const QList<CloudModel> &models() const { return m_models; }
    const QStringList &selectedModelIds() const { return m_selected; }
    const std::optional<RecommendationResult> &recommendation() const { return m_recommendation; }
    const std::optional<MarketplaceRecommendedResult> &market() const { return m_market; }
    const std::optional<MarketplaceOffer> &selectedOffer() const { return m_selectedOffer; }
    int storageGB() const { return m_storageGB; }
    const std::optional<RentalsStatus> &rentalsStatus() const { return m_rentalsStatus; }
    const QList<QJsonObject> &activeInstances() const { return m_instances; }
    // The last read of the instance list failed (it is read again on a timer): the note
    // that says so, above the last known list or in place of a list never read; or none.
    std::optional<QString> instancesNote() const;
    const QSet<QString> &stoppingIds() const { return m_stopping; }
    // A launch runs (here, or a rent of any page), or the instances are being read again
    // after a rent without an answer: every launch control is busy.
    bool launching() const { return launchBusy() != CloudScreenTexts::LaunchBusy::none; }
    CloudScreenTexts::LaunchBusy launchBusy() const;
    // The note after a rent without an answer (the GPU may have started), or none.
    std::optional<QString> rentLostNote() const;
    // The paused-rentals text, or none while rentals are open.
    std::optional<QString> rentalsPausedMessage() const;
    // "Cloud backend: Connected", "Connecting…" or "Unreachable".
    QString healthText() const;

    QCoro::Task<void> _loadCloudData();
    void _applyMarket(const MarketplaceRecommendedResult &result);
    QCoro::Task<void> _refreshRentalsAndInstances();
    QCoro::Task<void> _onSelectionChanged(QStringList ids);
    void _onStorageChanged(int storageGB);
    void selectOffer(const std::optional<MarketplaceOffer> &offer);
    QCoro::Task<void> _handleLaunchInstance(std::optional<MarketplaceOffer> offer = std::nullopt,
                                            std::optional<int> storageGB = std::nullopt);
    QCoro::Task<void> _stopActiveInstance(QJsonObject instance);
    QCoro::Task<void> _openInstance(QJsonObject instance);

    // The id of an instance map: "_id", else "id", as text.
    static QString instanceIdOf(const QJsonObject &instance);
    // The catalogue name of a model id, else the id.
    QString modelName(const QString &modelId) const;

signals:
    void changed();

private:
    QCoro::Task<void> fetchOffersForStorage(int storageGB);
    QCoro::Task<void> rent(MarketplaceOffer offer, int storageGB);
    // Takes the cloud client's rent outcome, if no page took it yet, and tells the user;
    // `live`: it ended while this page was shown (a new instance's page then opens).
    void deliverRent(bool live);
    // A rent of another page runs, or the instances are read again after a lost one.
    bool launchingElsewhere() const;
    QCoro::Task<void> handleRent(CloudApiService::RentOutcome outcome, bool live);
    // After a stop without a readable answer: the list read again tells what happened.
    void tellLostStop(const QString &id, const QString &gpu);
    void raiseStorage(const RecommendationResult &recommendation);
    // _applyMarket without telling: a load that ends with it tells once, loading over.
    void takeMarket(const MarketplaceRecommendedResult &result);
    void toast(Notice notice, const QString &message, const QString &title);
    void refreshProfile();

    StudioServices m_services;
    Options m_options;
    Ui m_ui;
    bool m_started = false;
    bool m_loading = false;
    bool m_serviceHealthy = false;
    QList<CloudModel> m_models;
    QStringList m_selected;
    std::optional<RecommendationResult> m_recommendation;
    std::optional<MarketplaceRecommendedResult> m_market;
    std::optional<MarketplaceOffer> m_selectedOffer;
    int m_storageGB = 50;
    std::optional<RentalsStatus> m_rentalsStatus;
    QList<QJsonObject> m_instances;
    bool m_instancesRead = false;    // a list was read at least once
    bool m_instancesUnknown = false; // the last read failed
    QTimer m_instancesRetry;
    QSet<QString> m_stopping;
    bool m_launching = false;
    enum class RentCheck { none, checking, checked };
    RentCheck m_rentCheck = RentCheck::none;
    bool m_rentStartedHere = false;
    QTimer m_storageDebounce;
    int m_debouncedStorage = 0;
};
