/*
 * Keeps the state behind the cloud GPU page and changes it through coroutines that ask the cloud
 * client, store the answers in members and emit changed() so that the view reads them again. A
 * launch goes from _handleLaunchInstance through price and confirmation to rent(); its result
 * comes back separately, by the client's rentFinished signal, to deliverRent and handleRent. Reads
 * of the instance list go through _refreshRentalsAndInstances, which also sets the timer for the
 * next one. After a wait, a QPointer tells whether the controller still exists before its members
 * are touched.
 */
#include "features/cloud_mode/data/services/cloud_management_controller.h"

#include <QJsonArray>
#include <QPointer>

#include <cmath>

#include "features/cloud_mode/data/models/cloud_model_catalog.h"
#include "features/cloud_mode/data/services/cloud_api_service.h"
#include "features/cloud_mode/data/services/cloud_engine_address.h"
#include "services/net/gateway_address.h"
#include "services/net/start_detached.h"
#include "services/session/auth_service.h"

namespace {

// Numbers are written with up to 17 significant digits, enough to tell any two doubles apart:
// 12345 becomes "12345". Types other than text and number give an empty string, which callers
// handling instance ids treat as no id.
QString idText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 17);
    return {};
}

} // namespace

CloudManagementController::CloudManagementController(StudioServices services, QObject *parent)
    : QObject(parent), m_services(services)
{
    // Single-shot, and started anew by each storage change, so a run of changes ends in one fetch
    // for the last size.
    m_storageDebounce.setSingleShot(true);
    connect(&m_storageDebounce, &QTimer::timeout, this, [this] {
        startDetached(fetchOffersForStorage(m_debouncedStorage), "CloudManagementController", "Fetching the offers");
    });
    // An unknown list is no empty list: a GPU that bills may be on it, so it is asked for
    // until it is read; a list with GPUs on it is read again while they bill.
    m_instancesRetry.setSingleShot(true);
    // The timer does not repeat by itself: _refreshRentalsAndInstances starts it again once an
    // answer is in, with a delay that suits the result, so a slow answer does not pile up further
    // timed reads.
    connect(&m_instancesRetry, &QTimer::timeout, this, [this] {
        startDetached(_refreshRentalsAndInstances(), "CloudManagementController", "Reading the instances again");
    });
    if (CloudApiService *client = m_services.cloudService()) {
        // launchBusy() reads the client's renting() flag, so a rent started by another page
        // changes this page's state as well.
        connect(client, &CloudApiService::rentingChanged, this, &CloudManagementController::changed);
        // The page shown when a rent ends tells its outcome, whichever page started it.
        connect(client, &CloudApiService::rentFinished, this, [this] {
            // Taking the outcome removes it from the client, so a page that was readied but not
            // started must leave it for others, unless the rent is its own.
            if (m_started || m_rentStartedHere)
                deliverRent(true);
        });
    }
}

CloudManagementController::~CloudManagementController() = default;

void CloudManagementController::start()
{
    if (m_started)
        return;
    // Has to come before m_started is set, because listBuiltInCatalogue does nothing afterwards.
    listBuiltInCatalogue();
    m_started = true;
    startDetached(_loadCloudData(), "CloudManagementController", "Loading the cloud data");
    // A rent that ended after its page went away is told here; its instance is listed.
    deliverRent(false);
}

void CloudManagementController::listBuiltInCatalogue()
{
    if (!m_started)
        m_models = builtInCloudModels();
}

CloudScreenTexts::LaunchBusy CloudManagementController::launchBusy() const
{
    using CloudScreenTexts::LaunchBusy;
    const CloudApiService *client = m_services.cloudService();
    // The order decides what is shown when several states hold. m_launching stays true while
    // _handleLaunchInstance waits for its own rent, so renting is tested before it; otherwise that
    // rent would show as preparing.
    if (m_rentCheck == RentCheck::checking)
        return LaunchBusy::checking;
    if (client && client->renting())
        return LaunchBusy::renting;
    return m_launching ? LaunchBusy::preparing : LaunchBusy::none;
}

std::optional<QString> CloudManagementController::rentLostNote() const
{
    // The note outlasts the check: it stays in its "checked" form until the next rent() sets the
    // state back to none.
    if (m_rentCheck == RentCheck::none)
        return std::nullopt;
    return CloudScreenTexts::rentLostNote(m_rentCheck == RentCheck::checking);
}

std::optional<QString> CloudManagementController::rentalsPausedMessage() const
{
    // An unknown status counts as open, so a failed status read does not block launching.
    if (!m_rentalsStatus || m_rentalsStatus->rentalsEnabled)
        return std::nullopt;
    return m_rentalsStatus->message.value_or(QStringLiteral("Cloud GPU rentals are paused."));
}

QString CloudManagementController::healthText() const
{
    // Tested before m_loading, so a backend found healthy stays "Connected" during later loads.
    if (m_serviceHealthy)
        return QStringLiteral("Cloud backend: Connected");
    return m_loading ? QStringLiteral("Cloud backend: Connecting\u2026") : QStringLiteral("Cloud backend: Unreachable");
}

QString CloudManagementController::instanceIdOf(const QJsonObject &instance)
{
    // A null "_id" falls back to "id": {"_id": null, "id": 7} gives "7". An "_id" of an unsuitable
    // type does not fall back and gives an empty id.
    const QJsonValue id = instance.contains(QLatin1String("_id")) && !instance.value(QLatin1String("_id")).isNull()
                              ? instance.value(QLatin1String("_id"))
                              : instance.value(QLatin1String("id"));
    return idText(id);
}

QString CloudManagementController::modelName(const QString &modelId) const
{
    for (const CloudModel &model : m_models) {
        if (model.modelId == modelId)
            return model.displayName;
    }
    return modelId;
}

void CloudManagementController::toast(Notice notice, const QString &message, const QString &title)
{
    // The view's functions are optional; with no toast set, the message is dropped.
    if (m_ui.toast)
        m_ui.toast(notice, message, title);
}

void CloudManagementController::refreshProfile()
{
    startDetached(m_services.authService()->refreshProfile(), "CloudManagementController", "Refreshing the profile");
}

void CloudManagementController::raiseStorage(const RecommendationResult &recommendation)
{
    const double recommended = recommendation.recommendedStorage.sizeGB;
    // The size is only raised, so a larger choice of the user stays: from 50, a recommendation of
    // 72.6 gives 73 and one of 40 leaves 50.
    if (recommended > m_storageGB)
        m_storageGB = int(std::lround(recommended));
}

QCoro::Task<void> CloudManagementController::_loadCloudData()
{
    QPointer<CloudManagementController> self(this);
    m_loading = true;
    emit changed();
    // Runs on its own, so m_loading does not wait for the rentals and instances.
    startDetached(_refreshRentalsAndInstances(), "CloudManagementController", "Refreshing the rentals and instances");
    CloudApiService *client = m_services.cloudService();
    const QStringList ids = m_selected;
    const int storage = m_storageGB;
    try {
        // QCoro tasks start running when they are called, so creating all four before the first
        // co_await lets the requests run side by side. Awaiting each one as it is made would add
        // up their times.
        auto health = client->checkHealth();
        auto models = client->fetchModels();
        auto recommendation = client->calculateRecommendations(ids);
        auto offers = client->fetchRecommendedGpuOffers(ids, storage);
        const bool healthy = co_await std::move(health);
        const QList<CloudModel> fetched = co_await std::move(models);
        const auto recommended = co_await std::move(recommendation);
        const auto market = co_await std::move(offers);
        if (!self)
            co_return;
        m_serviceHealthy = healthy;
        // An empty list keeps the models already shown, at first the built-in ones.
        if (!fetched.isEmpty())
            m_models = fetched;
        if (recommended) {
            m_recommendation = recommended;
            raiseStorage(*recommended);
        }
        if (market)
            takeMarket(*market);
    } catch (...) {
        if (!self)
            co_return;
    }
    // Also reached after an exception, so a failed load does not leave the page loading; what it
    // showed before stays.
    m_loading = false;
    emit changed();
}

void CloudManagementController::_applyMarket(const MarketplaceRecommendedResult &result)
{
    takeMarket(result);
    emit changed();
}

void CloudManagementController::takeMarket(const MarketplaceRecommendedResult &result)
{
    m_market = result;
    // The selection is a copy, so it is replaced by the new offer with the same id to keep its
    // data current. If the result no longer has that id, the old copy stays selected.
    if (m_selectedOffer) {
        for (const MarketplaceOffer &offer : result.allOffers) {
            if (offer.id == m_selectedOffer->id) {
                m_selectedOffer = offer;
                break;
            }
        }
    }
}

QCoro::Task<void> CloudManagementController::_refreshRentalsAndInstances()
{
    QPointer<CloudManagementController> self(this);
    CloudApiService *client = m_services.cloudService();
    std::optional<RentalsStatus> status;
    std::optional<QList<QJsonObject>> instances;
    try {
        auto statusTask = client->fetchRentalsStatus();
        auto instancesTask = client->fetchMyInstances();
        // An exception from the status request skips the next line too, so the instances then
        // count as unknown and are asked for again.
        status = co_await std::move(statusTask);
        instances = co_await std::move(instancesTask);
    } catch (...) {
    }
    if (!self)
        co_return;
    // The status is replaced even by nothing, which lifts a pause shown before, whereas a failed
    // instance read keeps the last known list.
    m_rentalsStatus = status;
    if (instances) {
        m_instances = *instances;
        m_instancesRead = true;
    }
    m_instancesUnknown = !instances;
    // With the default options a failed read is repeated after 10 seconds and a list with GPUs
    // after 30. A list read as empty stops the timer until something else asks for a refresh.
    if (m_instancesUnknown)
        m_instancesRetry.start(m_options.instancesRetry);
    else if (!m_instances.isEmpty())
        m_instancesRetry.start(m_options.instancesPoll);
    else
        m_instancesRetry.stop();
    emit changed();
}

std::optional<QString> CloudManagementController::instancesNote() const
{
    if (!m_instancesUnknown)
        return std::nullopt;
    if (!m_instancesRead)
        return QStringLiteral("Could not load your GPUs. A GPU you rented may still be running; trying again…");
    return QStringLiteral("Could not refresh your GPUs: this is the last list that was read; trying again…");
}

QCoro::Task<void> CloudManagementController::_onSelectionChanged(QStringList ids)
{
    QPointer<CloudManagementController> self(this);
    m_selected = ids;
    // The offline estimate gives the page a recommendation at once; the service's answer replaces
    // it below if there is one. With nothing selected there is none to show meanwhile.
    m_recommendation = ids.isEmpty()
                           ? std::nullopt
                           : std::optional<RecommendationResult>(CloudApiService::calculateOfflineFallback(ids));
    m_loading = true;
    emit changed();
    CloudApiService *client = m_services.cloudService();
    const int storage = m_storageGB;
    try {
        auto recommendation = client->calculateRecommendations(ids);
        auto offers = client->fetchRecommendedGpuOffers(ids, storage);
        const auto recommended = co_await std::move(recommendation);
        const auto market = co_await std::move(offers);
        if (!self)
            co_return;
        if (recommended) {
            m_recommendation = recommended;
            raiseStorage(*recommended);
        }
        if (market)
            takeMarket(*market);
    } catch (...) {
        if (!self)
            co_return;
    }
    m_loading = false;
    emit changed();
}

void CloudManagementController::_onStorageChanged(int storageGB)
{
    // The new size is told at once, while the offers for it follow after the debounce.
    m_storageGB = storageGB;
    emit changed();
    m_debouncedStorage = storageGB;
    // Starting a running timer begins its delay again: with the default 400 ms, changes at 0, 100
    // and 200 ms lead to one fetch at about 600 ms.
    m_storageDebounce.start(m_options.storageDebounce);
}

QCoro::Task<void> CloudManagementController::fetchOffersForStorage(int storageGB)
{
    QPointer<CloudManagementController> self(this);
    const QStringList ids = m_selected;
    std::optional<MarketplaceRecommendedResult> market;
    try {
        market = co_await m_services.cloudService()->fetchRecommendedGpuOffers(ids, storageGB);
    } catch (...) {
    }
    // An answer for a size that is no longer set is dropped: offers asked for at 100 GB do not
    // replace the market once the size is 200. A failed fetch keeps the offers shown.
    if (!self || !market || m_storageGB != storageGB)
        co_return;
    _applyMarket(*market);
}

void CloudManagementController::selectOffer(const std::optional<MarketplaceOffer> &offer)
{
    m_selectedOffer = offer;
    emit changed();
}

bool CloudManagementController::launchingElsewhere() const
{
    // Leaves out m_launching, unlike launching(): _handleLaunchInstance calls this while it holds
    // that flag itself, and would otherwise refuse its own launch.
    const CloudApiService *client = m_services.cloudService();
    return (client && client->renting()) || m_rentCheck == RentCheck::checking;
}

QCoro::Task<void> CloudManagementController::_handleLaunchInstance(std::optional<MarketplaceOffer> givenOffer,
                                                                   std::optional<int> givenStorage)
{
    // One launch at a time, from any button, until its rent answer (or the instance
    // list after a lost one) is in; one rent at a time in the whole studio.
    if (launching())
        co_return;
    // An offer handed in wins over the selected one and does not become the selection.
    const std::optional<MarketplaceOffer> offer = givenOffer ? givenOffer : m_selectedOffer;
    if (m_selected.isEmpty()) {
        toast(Notice::info, QStringLiteral("Please select at least one AI model before renting."),
              QStringLiteral("Select Model"));
        co_return;
    }
    if (!offer) {
        toast(Notice::info, QStringLiteral("Please click to select a GPU offer first."),
              QStringLiteral("Select GPU Offer"));
        co_return;
    }
    if (const auto paused = rentalsPausedMessage()) {
        toast(Notice::info, *paused, QStringLiteral("Rentals paused"));
        co_return;
    }
    const int storage = givenStorage.value_or(m_storageGB);
    QPointer<CloudManagementController> self(this);
    // Set before the first co_await, so a second click during the price request is turned away by
    // the guard at the top.
    m_launching = true;
    emit changed();
    try {
        const QString offerId = offer->id;
        const auto estimate = co_await m_services.cloudService()->estimateStoragePricing(offerId, storage, 1.0);
        if (!self)
            co_return;
        // Without an hourly total there is nothing for the user to confirm, so the launch ends
        // here.
        if (!estimate || !estimate->totalCreditsPerHour) {
            toast(Notice::info,
                  QStringLiteral("Could not get a price for this GPU right now. Try again or choose another offer."),
                  QStringLiteral("Price unavailable"));
        } else {
            // Stays false when the view supplies no confirmation, so nothing is rented without the
            // user's yes.
            bool confirmed = false;
            if (m_ui.confirmLaunch) {
                const MarketplaceOffer chosen = *offer;
                const LivePricingEstimate quote = *estimate;
                confirmed = co_await m_ui.confirmLaunch(chosen, storage, quote);
            }
            if (!self)
                co_return;
            // The dialog may have been open for long, and another page may have started a rent
            // meanwhile, so this is asked again just before renting.
            if (confirmed && !launchingElsewhere())
                co_await rent(*offer, storage);
            if (!self)
                co_return;
        }
    } catch (...) {
        if (!self)
            co_return;
    }
    // Refusals, a cancelled dialog and exceptions arrive here as well; a flag left set would keep
    // the launch controls busy.
    m_launching = false;
    emit changed();
}

QCoro::Task<void> CloudManagementController::rent(MarketplaceOffer offer, int storageGB)
{
    toast(Notice::info, QStringLiteral("Requesting GPU instance (") + offer.gpuName + QStringLiteral(")..."),
          QStringLiteral("Requesting GPU"));
    QPointer<CloudManagementController> self(this);
    m_rentCheck = RentCheck::none;
    // Set before rentOnce, because the client emits rentFinished before this coroutine resumes,
    // and the handler needs the flag to accept the outcome on a page that was not started.
    m_rentStartedHere = true;
    emit changed();
    // The rent belongs to the cloud client: it goes on when this page goes away, and its
    // outcome reaches the page shown when it ends (deliverRent).
    co_await m_services.cloudService()->rentOnce(offer.id, offer.gpuName, m_selected, storageGB);
    if (self)
        m_rentStartedHere = false;
}

void CloudManagementController::deliverRent(bool live)
{
    CloudApiService *client = m_services.cloudService();
    if (!client)
        return;
    if (auto outcome = client->takeRentOutcome())
        startDetached(handleRent(std::move(*outcome), live), "CloudManagementController", "Handling a rent");
}

QCoro::Task<void> CloudManagementController::handleRent(CloudApiService::RentOutcome outcome, bool live)
{
    QPointer<CloudManagementController> self(this);
    if (outcome.instance) {
        refreshProfile();
        toast(Notice::success, QStringLiteral("\U0001F680 Instance provisioned successfully! Connecting to stream..."),
              QStringLiteral("Instance Provisioned"));
        const QString id = instanceIdOf(*outcome.instance);
        // Told on a later page, the instance is in the list that page loads as it starts.
        if (live && !id.isEmpty() && m_ui.openProvisioning) {
            auto page = m_ui.openProvisioning(id, outcome.gpuName, outcome.modelIds);
            Q_UNUSED(page) // the page's result is not used; the launch ends when it shows
        }
        co_return;
    }
    if (outcome.lost) {
        // The service may have started and billed the GPU: its list is read again at
        // once, and launching waits for it.
        m_rentCheck = RentCheck::checking;
        emit changed();
        toast(Notice::info, CloudScreenTexts::rentLostNote(true), QStringLiteral("GPU may have started"));
        co_await _refreshRentalsAndInstances();
        if (!self)
            co_return;
        m_rentCheck = RentCheck::checked;
        emit changed();
        co_return;
    }
    // An error that is missing or empty gets the general text, so the toast is not blank.
    const QString message = outcome.error && !outcome.error->isEmpty()
                                ? *outcome.error
                                : QStringLiteral("Failed to rent instance. Check your balance or authentication.");
    // A taken offer is recognised by the wording of the message, and the match is case-sensitive:
    // "Offer not available" matches, "Not available" does not. Other wording ends in the general
    // failure toast.
    if (message.contains(QLatin1String("just rented")) || message.contains(QLatin1String("not available"))
        || message.contains(QLatin1String("no_such_ask"))) {
        // The selection is cleared before the reload, because takeMarket keeps a selected offer
        // that the new list no longer has.
        m_selectedOffer.reset();
        emit changed();
        startDetached(_loadCloudData(), "CloudManagementController", "Loading the cloud data");
        toast(Notice::error,
              QStringLiteral("This GPU was just rented by someone else. Refreshing live offers for you..."),
              QStringLiteral("GPU Unavailable"));
    } else {
        toast(Notice::error, message, QStringLiteral("GPU Launch Failed"));
    }
}

QCoro::Task<void> CloudManagementController::_stopActiveInstance(QJsonObject instance)
{
    const QString id = instanceIdOf(instance);
    // The ids in m_stopping act as a lock for each GPU: a second stop of the same one is ignored,
    // while different GPUs can be stopped side by side.
    if (id.isEmpty() || m_stopping.contains(id))
        co_return;
    const QJsonValue gpuType = instance.value(QLatin1String("gpuType"));
    const QString gpu = gpuType.isUndefined() || gpuType.isNull() ? QStringLiteral("GPU") : idText(gpuType);
    QPointer<CloudManagementController> self(this);
    m_stopping.insert(id);
    emit changed();
    CloudApiService *client = m_services.cloudService();
    // The client may go away during the wait independently of this controller, and its error
    // members are read afterwards.
    QPointer<CloudApiService> clientGuard(client);
    std::optional<QJsonObject> result;
    try {
        result = co_await client->stopInstance(id);
    } catch (...) {
    }
    if (!self)
        co_return;
    m_stopping.remove(id);
    emit changed();
    const bool lost = !result && clientGuard && clientGuard->lastStopLost();
    if (lost) {
        // The service may have stopped it: its list tells, before Stop is offered again.
        m_stopping.insert(id);
        emit changed();
        // The id is in m_stopping again during this read, so a further stop of the same GPU is
        // ignored until the list is in.
        co_await _refreshRentalsAndInstances();
        if (!self)
            co_return;
        m_stopping.remove(id);
        emit changed();
        tellLostStop(id, gpu);
        co_return;
    }
    if (!result) {
        // Read before the next wait, since another stop could overwrite the client's error.
        const auto error = clientGuard ? clientGuard->lastStopError() : std::nullopt;
        toast(Notice::info, error && !error->isEmpty() ? *error : QStringLiteral("Try again in a moment."),
              QStringLiteral("Could not stop the GPU"));
    } else {
        refreshProfile();
        toast(Notice::success, gpu + QStringLiteral(" was stopped."), QStringLiteral("GPU stopped"));
    }
    // The list is read again after a refused stop too, so the page shows the state the service
    // reports.
    co_await _refreshRentalsAndInstances();
}

void CloudManagementController::tellLostStop(const QString &id, const QString &gpu)
{
    // Tested first, because after a failed read m_instances still holds the older list, which says
    // nothing about this stop.
    if (m_instancesUnknown) {
        toast(Notice::info,
              QStringLiteral("The answer to the stop was lost and your GPUs could not be read: %1 may have stopped or "
                             "may still be running. The list is read again shortly.")
                  .arg(gpu),
              QStringLiteral("Stop not confirmed"));
        return;
    }
    for (const QJsonObject &instance : std::as_const(m_instances)) {
        // An entry without a "status" counts as still running, since only the text "stopped" rules
        // it out.
        if (instanceIdOf(instance) == id && instance.value(QLatin1String("status")) != QLatin1String("stopped")) {
            toast(Notice::info,
                  QStringLiteral("The answer to the stop was lost and %1 is still listed as running. Stop it "
                                 "again if you want it stopped.")
                      .arg(gpu),
                  QStringLiteral("GPU still running"));
            return;
        }
    }
    // Reached when the fresh list no longer has the GPU or lists it as stopped; either one stands
    // in for the lost answer.
    refreshProfile();
    toast(Notice::success, gpu + QStringLiteral(" was stopped."), QStringLiteral("GPU stopped"));
}

QCoro::Task<void> CloudManagementController::_openInstance(QJsonObject instance)
{
    const QString id = instanceIdOf(instance);
    if (id.isEmpty())
        co_return;
    // The gateway is recorded before the page opens, so it is already known while that page is
    // shown.
    CloudEngineAddress::use(gatewayAddressOf(instance), m_services);
    const QJsonValue gpuType = instance.value(QLatin1String("gpuType"));
    const QString gpu = gpuType.isUndefined() || gpuType.isNull() ? QStringLiteral("Cloud GPU") : idText(gpuType);
    QStringList models;
    // A missing "modelsRequested" gives an empty array and so an empty list of models.
    for (const QJsonValue &entry : instance.value(QLatin1String("modelsRequested")).toArray())
        models.push_back(idText(entry));
    QPointer<CloudManagementController> self(this);
    if (m_ui.openProvisioning) {
        try {
            co_await m_ui.openProvisioning(id, gpu, models);
        } catch (...) {
        }
    }
    if (!self)
        co_return;
    // The wait above ends when the provisioning page closes; the GPU's state may have changed
    // meanwhile, so the list is read again, also after the page failed with an exception.
    co_await _refreshRentalsAndInstances();
}
