#include <QtTest>

#include "fixtures/cloud_fixture.h"
#include "fixtures/scoped_engine_address.h"
#include "features/cloud_mode/data/services/cloud_engine_address.h"
#include "features/cloud_mode/data/services/cloud_management_controller.h"
#include "features/cloud_mode/data/services/cloud_screen_texts.h"
#include "services/engine/api_service.h"
#include "services/net/start_detached.h"
#include "services/net/vendor_origin.h"

namespace {

using Notice = CloudManagementController::Notice;

struct Toast
{
    Notice notice;
    QString message;
    QString title;
};

// The cloud GPU page's logic against the fake vendor, with the view's three duties
// recorded: toasts, the launch confirmation (answered by `confirm`) and opened pages.
struct Screen
{
    CloudFixture f;
    ScopedStudioServices installed{f.services()};
    std::unique_ptr<CloudManagementController> c;
    QList<Toast> toasts;
    int confirmations = 0;
    bool confirm = true;
    QList<QStringList> opened; // id, gpu name, models…

    Screen()
    {
        f.shortTimeouts(1500ms);
        AwaitTask::run(f.cloud->initAuth());
        newPage();
    }
    // The page is left and a new cloud page made (its logic, with the same recorders).
    void newPage()
    {
        c.reset();
        c = std::make_unique<CloudManagementController>();
        CloudManagementController::Options options;
        options.storageDebounce = 80ms;
        c->setOptions(options);
        CloudManagementController::Ui ui;
        ui.toast = [this](Notice n, const QString &m, const QString &t) { toasts.push_back({n, m, t}); };
        ui.confirmLaunch = [this](MarketplaceOffer, int, LivePricingEstimate) -> QCoro::Task<bool> {
            ++confirmations;
            co_return confirm;
        };
        ui.openProvisioning = [this](QString id, QString gpu, QStringList models) -> QCoro::Task<void> {
            opened.push_back(QStringList{id, gpu} + models);
            co_return;
        };
        c->setUi(ui);
    }
    void load() { AwaitTask::run(c->_loadCloudData()); }
    bool listed(const QString &id) const
    {
        for (const QJsonObject &instance : c->activeInstances()) {
            if (CloudManagementController::instanceIdOf(instance) == id)
                return true;
        }
        return false;
    }
    // The rent gives up after `limit`.
    void rentTimeout(std::chrono::milliseconds limit)
    {
        CloudApiService::Options options = f.cloud->options();
        options.rent = limit;
        f.cloud->setOptions(options);
    }
    void select(const QStringList &ids) { AwaitTask::run(c->_onSelectionChanged(ids)); }
    MarketplaceOffer offer(const QString &id) const
    {
        for (const auto &o : c->market()->allOffers) {
            if (o.id == id)
                return o;
        }
        return {};
    }
    QString lastTitle() const { return toasts.isEmpty() ? QString() : toasts.last().title; }
};

QJsonObject recommendation(double storageGB)
{
    return QJsonObject{{"selectedModels", QJsonArray{}},
                       {"requirements", QJsonObject{{"maxVramGB", 12}}},
                       {"recommendedStorage", QJsonObject{{"sizeGB", storageGB}}},
                       {"compatibleGPUs", QJsonArray{}}};
}

} // namespace

// The cloud GPU page's rules: loading, the market re-pick, the storage debounce and
// raise, the launch guards and rent outcomes, one launch at a time, stopping and opening
// instances, the rentals banner and the instance list after failed requests.
class TestCloudManagementController : public QObject
{
    Q_OBJECT

private:
    ScopedEngineAddress m_address;

private slots:
    void init() { m_address->setState({}); }

    void startLoadsEverything()
    {
        Screen s;
        QCOMPARE(s.c->storageGB(), 50);
        QCOMPARE(s.c->healthText(), QStringLiteral("Cloud backend: Unreachable"));
        s.c->start();
        QVERIFY(s.c->loading());
        QCOMPARE(s.c->healthText(), QStringLiteral("Cloud backend: Connecting\u2026"));
        QCOMPARE(s.c->models().size(), 13);
        QTRY_VERIFY(!s.c->loading());
        QVERIFY(s.c->serviceHealthy());
        QCOMPARE(s.c->healthText(), QStringLiteral("Cloud backend: Connected"));
        QCOMPARE(s.c->models().size(), 3);
        QVERIFY(s.c->market());
        QCOMPARE(s.c->market()->allOffers.size(), 3);
        QTRY_VERIFY(s.c->rentalsStatus());
        QVERIFY(!s.c->rentalsPausedMessage());
    }

    void selectionShowsTheOfflineRecommendationAtOnce()
    {
        Screen s;
        ScriptedResponse slow = FakeVendorCloud::data(200, recommendation(30));
        slow.delayMs = 200;
        s.f.reply("POST", "/models/recommend", slow);
        auto task = s.c->_onSelectionChanged({"sdxl-base-1.0"});
        QCOMPARE(s.c->recommendation(), std::optional(CloudApiService::calculateOfflineFallback({"sdxl-base-1.0"})));
        QVERIFY(s.c->loading());
        AwaitTask::run(std::move(task));
        QVERIFY(!s.c->loading());
        QCOMPARE(s.c->recommendation()->recommendedStorage.sizeGB, 30.0);
        AwaitTask::run(s.c->_onSelectionChanged({}));
        QVERIFY(!s.c->recommendation());
    }

    // The page is told once as a load starts and once as it ends, its answers (the
    // recommendation, the market) all in and loading over; the instance list read beside
    // a full load tells once more. The page rebuilds on every telling.
    void eachAnswerTellsThePageOnce_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<int>("tellings");
        QTest::newRow("full load") << "load" << 3;
        QTest::newRow("models picked") << "select" << 2;
        QTest::newRow("models cleared") << "clear" << 2;
        QTest::newRow("a new storage size") << "storage" << 2;
    }
    void eachAnswerTellsThePageOnce()
    {
        QFETCH(QString, what);
        QFETCH(int, tellings);
        Screen s;
        s.select({"sdxl-base-1.0"});
        QTRY_VERIFY(!s.c->loading());
        QList<bool> loadingAtEach;
        connect(s.c.get(), &CloudManagementController::changed, this, [&] { loadingAtEach.push_back(s.c->loading()); });
        if (what == QLatin1String("load")) {
            s.load();
            QTRY_VERIFY(s.c->rentalsStatus());
        } else if (what == QLatin1String("select")) {
            s.select({"sdxl-base-1.0", "chatterbox-tts"});
        } else if (what == QLatin1String("clear")) {
            s.select({});
        } else {
            s.c->_onStorageChanged(200);
            QTRY_COMPARE(loadingAtEach.size(), tellings);
        }
        QTest::qWait(120); // deliberate: a telling after the answers would come within this
        QCOMPARE(loadingAtEach.size(), tellings);
        QVERIFY(loadingAtEach.first() == (what != QLatin1String("storage")));
        QVERIFY(!loadingAtEach.last());
    }

    void marketReplacesTheSelectedOfferById()
    {
        Screen s;
        s.select({"sdxl-base-1.0"});
        MarketplaceOffer chosen = s.offer("31002");
        chosen.gpuName = "stale copy";
        s.c->selectOffer(chosen);
        s.load();
        QCOMPARE(s.c->selectedOffer()->gpuName, QStringLiteral("RTX 4090"));
        MarketplaceOffer gone;
        gone.id = "nope";
        gone.gpuName = "Kept";
        s.c->selectOffer(gone);
        s.load();
        QCOMPARE(s.c->selectedOffer()->gpuName, QStringLiteral("Kept"));
    }

    void storageRaise_data()
    {
        QTest::addColumn<double>("recommended");
        QTest::addColumn<int>("expected");
        QTest::newRow("30 keeps 50") << 30.0 << 50;
        QTest::newRow("50 keeps 50") << 50.0 << 50;
        QTest::newRow("100 raises") << 100.0 << 100;
        QTest::newRow("rounded down") << 100.4 << 100;
        QTest::newRow("rounded up") << 100.6 << 101;
    }
    void storageRaise()
    {
        QFETCH(double, recommended);
        QFETCH(int, expected);
        Screen s;
        s.f.reply("POST", "/models/recommend", FakeVendorCloud::data(200, recommendation(recommended)));
        s.select({"sdxl-base-1.0"});
        QCOMPARE(s.c->storageGB(), expected);
        // A later, smaller recommendation never lowers it.
        s.f.reply("POST", "/models/recommend", FakeVendorCloud::data(200, recommendation(10)));
        s.load();
        QCOMPARE(s.c->storageGB(), expected);
    }

    void storageChangesAreCoalesced()
    {
        Screen s;
        s.select({"sdxl-base-1.0"});
        const auto before = s.c->recommendation();
        const int requests = s.f.count("/gpu/recommended");
        s.c->_onStorageChanged(60);
        s.c->_onStorageChanged(70);
        s.c->_onStorageChanged(120);
        QCOMPARE(s.c->storageGB(), 120);
        QVERIFY(!s.c->loading());
        QTRY_COMPARE(s.f.count("/gpu/recommended"), requests + 1);
        QCOMPARE(s.f.last("/gpu/recommended").query.queryItemValue("storageGB"), QStringLiteral("120"));
        QTRY_COMPARE(s.c->market()->allOffers.first().storageGB, std::optional<qint64>(120));
        QTest::qWait(100); // deliberate: past the debounce, no second request
        QCOMPARE(s.f.count("/gpu/recommended"), requests + 1);
        QCOMPARE(s.c->recommendation(), before);
        QVERIFY(!s.c->loading());
    }

    void answerForAnOutdatedSizeIsDropped()
    {
        Screen s;
        s.select({"sdxl-base-1.0"});
        ScriptedResponse slow = FakeVendorCloud::data(200, QJsonObject{{"allOffers", QJsonArray{}}});
        slow.delayMs = 150;
        s.f.reply("GET", "/gpu/recommended", slow);
        s.c->_onStorageChanged(80);
        QTRY_VERIFY(s.f.count("/gpu/recommended") >= 2);
        s.c->_onStorageChanged(90); // before the answer for 80 is in
        QTest::qWait(60);           // deliberate: within the debounce, before the request for 90 goes out
        s.f.server.clearRoutes();   // the next request gets no answer worth keeping
        QTest::qWait(250);          // deliberate: both late answers arrive and change nothing
        QCOMPARE(s.c->market()->allOffers.size(), 3);
    }

    void launchGuards_data()
    {
        QTest::addColumn<bool>("modelSelected");
        QTest::addColumn<bool>("offerGiven");
        QTest::addColumn<bool>("offerSelected");
        QTest::addColumn<bool>("paused");
        QTest::addColumn<QString>("offerId");
        QTest::addColumn<QString>("title"); // empty: the confirmation opens
        QTest::newRow("no model, offer given") << false << true << false << false << "31002"
                                               << "Select Model";
        QTest::newRow("no model, offer given, paused") << false << true << true << true << "31002"
                                                       << "Select Model";
        QTest::newRow("no offer") << true << false << false << true << "31002"
                                  << "Select GPU Offer";
        QTest::newRow("paused") << true << true << false << true << "31002"
                                << "Rentals paused";
        QTest::newRow("selected offer, paused") << true << false << true << true << "31002"
                                                << "Rentals paused";
        QTest::newRow("no price") << true << true << false << false << "gone"
                                  << "Price unavailable";
        QTest::newRow("given offer") << true << true << false << false << "31002"
                                     << "";
        QTest::newRow("selected offer") << true << false << true << false << "31002"
                                        << "";
    }
    void launchGuards()
    {
        QFETCH(bool, modelSelected);
        QFETCH(bool, offerGiven);
        QFETCH(bool, offerSelected);
        QFETCH(bool, paused);
        QFETCH(QString, offerId);
        QFETCH(QString, title);
        Screen s;
        s.confirm = false;
        if (paused) {
            s.f.vendor->rentalsStatus = QJsonObject{{"rentalsEnabled", false}, {"message", "Maintenance tonight."}};
        }
        s.load();
        QTRY_COMPARE(bool(s.c->rentalsPausedMessage()), paused);
        if (modelSelected)
            s.select({"sdxl-base-1.0"});
        MarketplaceOffer offer = s.offer("31002");
        offer.id = offerId;
        if (offerSelected)
            s.c->selectOffer(offer);
        AwaitTask::run(s.c->_handleLaunchInstance(offerGiven ? std::optional(offer) : std::nullopt));
        QCOMPARE(s.lastTitle(), title);
        QCOMPARE(s.confirmations, title.isEmpty() ? 1 : 0);
        if (title == "Rentals paused")
            QCOMPARE(s.toasts.last().message, QStringLiteral("Maintenance tonight."));
        QCOMPARE(s.f.vendor->rentCount, 0);
        QVERIFY(!s.c->launching());
    }

    void rentOutcomes_data()
    {
        QTest::addColumn<ScriptedResponse>("answer");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("offerCleared");
        const QString gone = "This GPU was just rented by someone else. Refreshing live offers for you...";
        QTest::newRow("no_such_ask") << FakeVendorCloud::message(409, "vast: no_such_ask") << "GPU Unavailable" << gone
                                     << true;
        QTest::newRow("just rented") << FakeVendorCloud::message(409, "Offer was just rented") << "GPU Unavailable"
                                     << gone << true;
        QTest::newRow("not available") << FakeVendorCloud::message(409, "GPU not available") << "GPU Unavailable"
                                       << gone << true;
        QTest::newRow("case matters") << FakeVendorCloud::message(409, "NO_SUCH_ASK") << "GPU Launch Failed"
                                      << "NO_SUCH_ASK" << false;
        QTest::newRow("other error") << FakeVendorCloud::message(402, "Insufficient credits") << "GPU Launch Failed"
                                     << "Insufficient credits" << false;
        QTest::newRow("success without id")
            << FakeVendorCloud::data(201, QJsonObject{{"status", "provisioning"}}) << "Instance Provisioned"
            << "\U0001F680 Instance provisioned successfully! Connecting to stream..." << false;
    }
    void rentOutcomes()
    {
        QFETCH(ScriptedResponse, answer);
        QFETCH(QString, title);
        QFETCH(QString, message);
        QFETCH(bool, offerCleared);
        Screen s;
        s.select({"sdxl-base-1.0"});
        s.c->selectOffer(s.offer("31002"));
        s.f.reply("POST", "/gpu/rent", answer);
        const int loads = s.f.count("/health");
        AwaitTask::run(s.c->_handleLaunchInstance());
        QCOMPARE(s.toasts.first().title, QStringLiteral("Requesting GPU"));
        QCOMPARE(s.toasts.first().message, QStringLiteral("Requesting GPU instance (RTX 4090)..."));
        QCOMPARE(s.lastTitle(), title);
        QCOMPARE(s.toasts.last().message, message);
        QCOMPARE(!s.c->selectedOffer(), offerCleared);
        if (offerCleared)
            QTRY_COMPARE(s.f.count("/health"), loads + 1);
        QVERIFY(s.opened.isEmpty());
    }

    void successOpensTheProvisioningPage()
    {
        Screen s;
        s.select({"sdxl-base-1.0", "chatterbox-tts"});
        s.c->selectOffer(s.offer("31002"));
        AwaitTask::run(s.c->_handleLaunchInstance(std::nullopt, 120));
        QCOMPARE(s.f.vendor->rentCount, 1);
        QCOMPARE(s.f.last("/gpu/rent").json().value("storageGB").toInt(), 120);
        QCOMPARE(s.opened, (QList<QStringList>{{"inst-1", "RTX 4090", "sdxl-base-1.0", "chatterbox-tts"}}));
        QCOMPARE(s.toasts.last().notice, Notice::success);
    }

    // A second press from any button while a launch runs starts nothing.
    void oneLaunchAtATime()
    {
        Screen s;
        s.select({"sdxl-base-1.0"});
        s.c->selectOffer(s.offer("31002"));
        ScriptedResponse slow = FakeVendorCloud::data(
            200, QJsonObject{{"offerId", "31002"}, {"storageGB", 50}, {"totalCreditsPerHour", 39.5}});
        slow.delayMs = 100;
        s.f.reply("GET", "/gpu/pricing/estimate", slow);
        auto first = s.c->_handleLaunchInstance();
        QVERIFY(s.c->launching());
        AwaitTask::run(s.c->_handleLaunchInstance(s.offer("31001"), 80));
        AwaitTask::run(s.c->_handleLaunchInstance());
        AwaitTask::run(std::move(first));
        QCOMPARE(s.f.count("/gpu/pricing/estimate"), 1);
        QCOMPARE(s.confirmations, 1);
        QCOMPARE(s.f.vendor->rentCount, 1);
        QVERIFY(!s.c->launching());
        // Once it ended, a new launch may start.
        AwaitTask::run(s.c->_handleLaunchInstance());
        QCOMPARE(s.confirmations, 2);
    }

    // A rent that ends without a readable answer may have started (and billed) a GPU: the
    // instances are listed again at once, the page says the GPU may have started and
    // shows it, and no launch starts until that list is in. A refusal with a status and
    // a message stays a refusal. Each row is one behaviour of the vendor's rent answer.
    void rentWithoutAnAnswer_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("refused");
        using A = FakeVendorCloud::RentAnswer;
        QTest::newRow("answer after the time-out") << int(A::late) << false;
        QTest::newRow("connection cut after the request") << int(A::dropped) << false;
        QTest::newRow("unreadable answer") << int(A::unreadable) << false;
        QTest::newRow("refusal with a message") << -1 << true;
    }
    void rentWithoutAnAnswer()
    {
        QFETCH(int, answer);
        QFETCH(bool, refused);
        Screen s;
        // The answers that come 900 ms late are given up on; a refusal comes in time.
        if (!refused)
            s.rentTimeout(300ms);
        s.select({"sdxl-base-1.0"});
        s.c->selectOffer(s.offer("31002"));
        if (refused) {
            s.f.reply("POST", "/gpu/rent", FakeVendorCloud::message(402, "Insufficient credits"));
        } else {
            s.f.vendor->rentAnswer = FakeVendorCloud::RentAnswer(answer);
            s.f.vendor->rentAnswerDelayMs = 900;
        }
        s.f.vendor->listDelayMs = 300;
        const int listings = s.f.count("/gpu/instances/me");
        AwaitTask::run(s.c->_handleLaunchInstance());
        if (refused) {
            QCOMPARE(s.lastTitle(), QStringLiteral("GPU Launch Failed"));
            QCOMPARE(s.toasts.last().message, QStringLiteral("Insufficient credits"));
            QVERIFY(!s.c->rentLostNote());
            QVERIFY(!s.c->launching());
            QCOMPARE(s.f.count("/gpu/instances/me"), listings);
            return;
        }
        QCOMPARE(s.f.vendor->rentRequests, 1);
        QCOMPARE(s.lastTitle(), QStringLiteral("GPU may have started"));
        QCOMPARE(s.toasts.last().notice, Notice::info);
        QCOMPARE(s.toasts.last().message, CloudScreenTexts::rentLostNote(true));
        // The list is asked for at once; until it is in, every launch waits.
        QTRY_COMPARE(s.f.count("/gpu/instances/me"), listings + 1);
        QCOMPARE(s.c->launchBusy(), CloudScreenTexts::LaunchBusy::checking);
        QCOMPARE(s.c->rentLostNote(), std::optional(CloudScreenTexts::rentLostNote(true)));
        AwaitTask::run(s.c->_handleLaunchInstance());
        QCOMPARE(s.confirmations, 1);
        QTRY_VERIFY(!s.c->launching());
        QVERIFY(s.listed("inst-1"));
        QCOMPARE(s.c->rentLostNote(), std::optional(CloudScreenTexts::rentLostNote(false)));
        QVERIFY(s.opened.isEmpty());
        // One request, one GPU on the service.
        QCOMPARE(s.f.vendor->rentRequests, 1);
        QCOMPARE(s.f.vendor->instances().size(), 1);
    }

    // One rent at a time for the whole studio, and a rent that outlives its page still
    // delivers its outcome: to the cloud page shown when it ends (which opens the new
    // instance's page), or to the next one (which tells and lists it).
    void rentOutlivesItsPage_data()
    {
        QTest::addColumn<bool>("nextPageWhileRenting");
        QTest::newRow("it ends while the next page is shown") << true;
        QTest::newRow("it ends with no page, the next one is told") << false;
    }
    void rentOutlivesItsPage()
    {
        QFETCH(bool, nextPageWhileRenting);
        Screen s;
        s.select({"sdxl-base-1.0"});
        s.c->selectOffer(s.offer("31002"));
        s.rentTimeout(5000ms);
        s.f.vendor->rentAnswer = FakeVendorCloud::RentAnswer::late;
        s.f.vendor->rentAnswerDelayMs = 1500;
        auto launch = s.c->_handleLaunchInstance();
        QTRY_COMPARE(s.f.vendor->rentRequests, 1);
        QCOMPARE(s.c->launchBusy(), CloudScreenTexts::LaunchBusy::renting);
        s.c.reset(); // the tab changes
        s.toasts.clear();
        if (nextPageWhileRenting) {
            s.newPage();
            s.c->start();
            QTRY_VERIFY(!s.c->loading());
            QCOMPARE(s.c->launchBusy(), CloudScreenTexts::LaunchBusy::renting);
            // The new page cannot rent meanwhile.
            s.select({"sdxl-base-1.0"});
            s.c->selectOffer(s.offer("31001"));
            AwaitTask::run(s.c->_handleLaunchInstance());
            QCOMPARE(s.confirmations, 1);
            QTRY_COMPARE(s.lastTitle(), QStringLiteral("Instance Provisioned"));
            QCOMPARE(s.opened, (QList<QStringList>{{"inst-1", "RTX 4090", "sdxl-base-1.0"}}));
        } else {
            QTRY_VERIFY(!s.f.cloud->renting());
            QVERIFY(s.toasts.isEmpty());
            s.newPage();
            s.c->start();
            QCOMPARE(s.lastTitle(), QStringLiteral("Instance Provisioned"));
            QTRY_VERIFY(s.listed("inst-1"));
            QVERIFY(s.opened.isEmpty());
            // Told once only.
            s.newPage();
            s.c->start();
            QTRY_VERIFY(!s.c->loading());
            QCOMPARE(s.toasts.size(), 1);
        }
        QTRY_VERIFY(!s.c->launching());
        QCOMPARE(s.f.vendor->rentRequests, 1);
    }

    // While a launch runs every launch control is busy: the price, then the rent.
    void launchIsBusyWhileItRuns()
    {
        Screen s;
        s.select({"sdxl-base-1.0"});
        s.c->selectOffer(s.offer("31002"));
        ScriptedResponse slow = FakeVendorCloud::data(
            200, QJsonObject{{"offerId", "31002"}, {"storageGB", 50}, {"totalCreditsPerHour", 39.5}});
        slow.delayMs = 150;
        s.f.reply("GET", "/gpu/pricing/estimate", slow);
        s.f.vendor->rentAnswer = FakeVendorCloud::RentAnswer::late;
        s.f.vendor->rentAnswerDelayMs = 150;
        QCOMPARE(s.c->launchBusy(), CloudScreenTexts::LaunchBusy::none);
        auto launch = s.c->_handleLaunchInstance();
        QCOMPARE(s.c->launchBusy(), CloudScreenTexts::LaunchBusy::preparing);
        QTRY_COMPARE(s.c->launchBusy(), CloudScreenTexts::LaunchBusy::renting);
        AwaitTask::run(std::move(launch));
        QCOMPARE(s.c->launchBusy(), CloudScreenTexts::LaunchBusy::none);
    }

    void failedRentalsClearTheBannerFailedInstancesKeepTheList()
    {
        Screen s;
        s.f.vendor->putInstance({{"_id", "inst-9"}, {"status", "running"}, {"gpuType", "RTX 3090"}});
        s.f.vendor->rentalsStatus = QJsonObject{{"rentalsEnabled", false}};
        AwaitTask::run(s.c->_refreshRentalsAndInstances());
        QCOMPARE(s.c->rentalsPausedMessage(), std::optional<QString>("Cloud GPU rentals are paused."));
        QCOMPARE(s.c->activeInstances().size(), 1);
        s.f.reply("GET", "/gpu/rentals/status", FakeVendorCloud::message(500, "boom"));
        s.f.reply("GET", "/gpu/instances/me", FakeVendorCloud::message(500, "boom"));
        AwaitTask::run(s.c->_refreshRentalsAndInstances());
        QVERIFY(!s.c->rentalsPausedMessage());
        QCOMPARE(s.c->activeInstances().size(), 1);
    }

    // An instance list that cannot be read is unknown, not empty: the page says so (a GPU
    // that bills may be missing from it), keeps the last list it read, and reads the list
    // again by itself until it is in.
    void unknownInstanceList_data()
    {
        QTest::addColumn<int>("loss");
        using L = FakeHttpServer::Loss;
        QTest::newRow("502 page") << int(L::gateway);
        QTest::newRow("connection dropped") << int(L::dropped);
        QTest::newRow("unreadable") << int(L::unreadable);
        QTest::newRow("wrong types") << int(L::wrongTypes);
    }
    void unknownInstanceList()
    {
        QFETCH(int, loss);
        Screen s;
        CloudManagementController::Options options = s.c->options();
        options.instancesRetry = 150ms;
        s.c->setOptions(options);
        s.f.vendor->putInstance({{"_id", "inst-9"}, {"status", "running"}, {"gpuType", "RTX 3090"}});
        s.f.server.loseAnswers("GET", s.f.path("/gpu/instances/me"), FakeHttpServer::Loss(loss));
        AwaitTask::run(s.c->_refreshRentalsAndInstances());
        QVERIFY(s.c->activeInstances().isEmpty());
        QVERIFY(s.c->instancesNote() && s.c->instancesNote()->startsWith("Could not load your GPUs."));
        // The list recovers: it is read again without a press, and the note goes.
        const int listings = s.f.count("/gpu/instances/me");
        s.f.server.clearLosses();
        QTRY_VERIFY(s.listed("inst-9"));
        QVERIFY(!s.c->instancesNote());
        QCOMPARE(s.f.count("/gpu/instances/me"), listings + 1);
        // Once known, a failed read keeps the list and says it is the last one read.
        s.f.server.loseAnswers("GET", s.f.path("/gpu/instances/me"), FakeHttpServer::Loss(loss));
        AwaitTask::run(s.c->_refreshRentalsAndInstances());
        QVERIFY(s.listed("inst-9"));
        QVERIFY(s.c->instancesNote() && s.c->instancesNote()->startsWith("Could not refresh your GPUs"));
        QTRY_VERIFY(s.f.count("/gpu/instances/me") >= listings + 3); // still read again
    }

    // A GPU that is up bills: the page reads the list again while GPUs are on it, so the
    // charge shown follows the service's, not the one read when it became ready.
    void listedGpusStayCurrent()
    {
        Screen s;
        CloudManagementController::Options options = s.c->options();
        options.instancesPoll = 100ms;
        s.c->setOptions(options);
        QJsonObject gpu{{"_id", "inst-9"},
                        {"status", "ready"},
                        {"gpuType", "RTX 3090"},
                        {"billing", QJsonObject{{"creditsPerHour", 36.0}, {"creditsCharged", 0}}},
                        {"rentedAtMs", QDateTime::currentMSecsSinceEpoch()}};
        s.f.vendor->putInstance(gpu);
        AwaitTask::run(s.c->_refreshRentalsAndInstances());
        QCOMPARE(CloudScreenTexts::instanceStatusLine(s.c->activeInstances().first()),
                 QStringLiteral("Ready \u00B7 36.00 credits/hr \u00B7 charged 0.00"));
        // An hour later at the service.
        gpu.insert("rentedAtMs", QDateTime::currentMSecsSinceEpoch() - 3'600'000);
        s.f.vendor->putInstance(gpu);
        QTRY_COMPARE(CloudScreenTexts::instanceStatusLine(s.c->activeInstances().first()),
                     QStringLiteral("Ready \u00B7 36.00 credits/hr \u00B7 charged 36.00"));
        // Once none is listed, the page stops reading.
        AwaitTask::run(s.c->_stopActiveInstance(s.c->activeInstances().first()));
        QVERIFY(s.c->activeInstances().isEmpty());
        const int listings = s.f.count("/gpu/instances/me");
        QTest::qWait(300); // deliberate: no list is read while none is listed
        QCOMPARE(s.f.count("/gpu/instances/me"), listings);
    }

    // A stop whose answer is lost, late or unreadable has an unknown outcome: the list is
    // read again before anything is said, and Stop is offered again only when the GPU is
    // still listed. The stop is sent once.
    void stopWithALostAnswer_data()
    {
        QTest::addColumn<int>("loss");
        QTest::addColumn<bool>("applied");   // the service stopped the GPU
        QTest::addColumn<bool>("listFails"); // and the list cannot be read afterwards
        QTest::addColumn<QString>("title");
        using L = FakeHttpServer::Loss;
        QTest::newRow("dropped, stopped") << int(L::dropped) << true << false << "GPU stopped";
        QTest::newRow("late, stopped") << int(L::late) << true << false << "GPU stopped";
        QTest::newRow("unreadable, stopped") << int(L::unreadable) << true << false << "GPU stopped";
        QTest::newRow("502 page, stopped") << int(L::gateway) << true << false << "GPU stopped";
        QTest::newRow("502 page, not stopped") << int(L::gateway) << false << false << "GPU still running";
        QTest::newRow("dropped, list unreadable") << int(L::dropped) << true << true << "Stop not confirmed";
    }
    void stopWithALostAnswer()
    {
        QFETCH(int, loss);
        QFETCH(bool, applied);
        QFETCH(bool, listFails);
        QFETCH(QString, title);
        Screen s;
        s.f.vendor->putInstance({{"_id", "inst-9"}, {"status", "running"}, {"gpuType", "RTX 3090"}, {"rentedAtMs", 0}});
        AwaitTask::run(s.c->_refreshRentalsAndInstances());
        CloudApiService::Options options = s.f.cloud->options();
        options.stop = 300ms;
        s.f.cloud->setOptions(options);
        if (applied)
            s.f.server.loseAnswers("DELETE", s.f.path("/gpu/instances/*"), FakeHttpServer::Loss(loss), 900);
        else
            s.f.reply("DELETE", "/gpu/instances/inst-9",
                      ScriptedResponse::text(502, "<html>502 Bad Gateway</html>", "text/html"));
        if (listFails)
            s.f.server.loseAnswers("GET", s.f.path("/gpu/instances/me"), FakeHttpServer::Loss::unreadable);
        AwaitTask::run(s.c->_stopActiveInstance(s.c->activeInstances().first()));
        QCOMPARE(s.lastTitle(), title);
        QVERIFY(s.c->stoppingIds().isEmpty());
        QCOMPARE(s.f.count("/gpu/instances/inst-9"), 1);
        QCOMPARE(s.f.vendor->instance("inst-9")->value("status").toString(),
                 applied ? QStringLiteral("stopped") : QStringLiteral("running"));
        QCOMPARE(s.listed("inst-9"), !applied || listFails);
        if (listFails)
            QVERIFY(s.c->instancesNote());
    }

    void stopOutcomes()
    {
        Screen s;
        s.f.vendor->putInstance({{"_id", "inst-9"}, {"status", "running"}, {"gpuType", "RTX 3090"}, {"rentedAtMs", 0}});
        AwaitTask::run(s.c->_refreshRentalsAndInstances());
        AwaitTask::run(s.c->_stopActiveInstance({{"gpuType", "RTX 3090"}})); // no id: nothing
        QVERIFY(s.toasts.isEmpty());
        auto stop = s.c->_stopActiveInstance(s.c->activeInstances().first());
        QVERIFY(s.c->stoppingIds().contains("inst-9"));
        AwaitTask::run(std::move(stop));
        QVERIFY(s.c->stoppingIds().isEmpty());
        QCOMPARE(s.lastTitle(), QStringLiteral("GPU stopped"));
        QCOMPARE(s.toasts.last().message, QStringLiteral("RTX 3090 was stopped."));
        QVERIFY(s.c->activeInstances().isEmpty());
        s.f.reply("DELETE", "/gpu/instances/inst-8", FakeVendorCloud::message(500, "Host is busy"));
        AwaitTask::run(s.c->_stopActiveInstance({{"id", "inst-8"}}));
        QCOMPARE(s.lastTitle(), QStringLiteral("Could not stop the GPU"));
        QCOMPARE(s.toasts.last().message, QStringLiteral("Host is busy"));
    }

    void openInstance_data()
    {
        QTest::addColumn<QJsonObject>("instance");
        QTest::addColumn<bool>("ownAddress");
        // Opened from a studio working on a gateway (cloud mode), or on the local engine,
        // which stays the active address: "Details" does not change the mode.
        QTest::addColumn<bool>("cloudMode");
        for (const bool cloud : {true, false}) {
            const QByteArray mode = cloud ? ", cloud mode" : ", local mode";
            QTest::newRow("look-alike host" + mode)
                << QJsonObject{{"_id", "i1"}, {"gatewayUrl", "https://evil.example/gpu/gateway"}} << false << cloud;
            QTest::newRow("none" + mode) << QJsonObject{{"id", "i1"}} << false << cloud;
            QTest::newRow("on the vendor" + mode)
                << QJsonObject{{"_id", "i1"}, {"gatewayUrl", "@origin/gw/i1"}} << true << cloud;
        }
    }
    void openInstance()
    {
        QFETCH(QJsonObject, instance);
        QFETCH(bool, ownAddress);
        QFETCH(bool, cloudMode);
        Screen s;
        if (instance.contains("gatewayUrl"))
            instance["gatewayUrl"] = instance["gatewayUrl"].toString().replace("@origin",
                                                                               s.f.server.origin().toString());
        if (cloudMode)
            m_address->setBaseUrl(VendorOrigin::defaultGatewayUrl().toString() + QStringLiteral("/earlier"));
        const QString before = m_address->baseUrl();
        const int listings = s.f.count("/gpu/instances/me");
        AwaitTask::run(s.c->_openInstance(instance));
        const QString expected = ownAddress ? instance["gatewayUrl"].toString()
                                            : VendorOrigin::defaultGatewayUrl().toString();
        QCOMPARE(m_address->baseUrl(), cloudMode ? expected : before);
        QCOMPARE(m_address->cloudUrl(), std::optional<QString>(expected));
        QTRY_COMPARE(AwaitTask::run(s.f.database->getSetting(CloudEngineAddress::settingKey)),
                     std::optional<QString>(expected));
        QCOMPARE(s.opened, (QList<QStringList>{{"i1", "Cloud GPU"}}));
        QCOMPARE(s.f.count("/gpu/instances/me"), listings + 1);
    }

    void openInstanceWithoutIdDoesNothing()
    {
        Screen s;
        AwaitTask::run(s.c->_openInstance({{"gatewayUrl", "https://x"}}));
        QVERIFY(s.opened.isEmpty());
        QVERIFY(!m_address->cloudUrl());
    }

    void destroyedWhileLoading()
    {
        Screen s;
        ScriptedResponse slow = FakeVendorCloud::data(200, recommendation(100));
        slow.delayMs = 100;
        s.f.reply("POST", "/models/recommend", slow);
        s.c->start();
        startDetached(s.c->_onSelectionChanged({"sdxl-base-1.0"}), "TestCloudManagementController",
                      "Changing the selection");
        s.c->_onStorageChanged(70);
        s.c.reset();
        QTest::qWait(300); // deliberate: past the debounce and the slow answer, for nobody
    }
};

QTEST_GUILESS_MAIN(TestCloudManagementController)
#include "tst_cloud_management_controller.moc"
