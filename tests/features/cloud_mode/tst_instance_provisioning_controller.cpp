/*
 * Drives the provisioning controller of one rented GPU against a fake vendor server and its status
 * stream. Updates reach the controller in two ways, from the stream and from polling, and many
 * tests skip the network by calling the handlers for them directly. Others call start() and wait
 * for real requests, using short intervals so that timers fire within milliseconds. The engine
 * address is shared by all tests and reset before each one, while a Page builds and tears down
 * everything else.
 */
#include <QtTest>

#include <QSignalSpy>

#include <optional>

#include "fixtures/cloud_fixture.h"
#include "fixtures/held_route.h"
#include "fixtures/scoped_engine_address.h"
#include "services/net/start_detached.h"
#include "support/fake_status_socket_server.h"
#include "features/cloud_mode/data/services/cloud_engine_address.h"
#include "features/cloud_mode/data/services/instance_provisioning_controller.h"
#include "features/cloud_mode/data/services/instance_status_client.h"
#include "services/engine/api_service.h"
#include "services/net/vendor_origin.h"

// Lets a state be a table column and be fetched by type.
Q_DECLARE_METATYPE(ProvisioningState)

namespace {

// One provisioning page's logic against the fake vendor and its status stream.
struct Page
{
    // Members are destroyed in reverse order: the installed services go first and the fixture
    // last, so the stream and the services never outlive the fixture they were made from.
    CloudFixture f;
    std::unique_ptr<InstanceStatusClient> stream;
    std::unique_ptr<InstanceProvisioningController> controller;
    std::optional<ScopedStudioServices> installed;

    explicit Page(const QString &instanceId = QStringLiteral("inst-1"),
                  const QStringList &models = {QStringLiteral("sdxl-base-1.0"), QStringLiteral("chatterbox-tts")})
    {
        f.shortTimeouts(1500ms);
        // Sign-in has to finish before the session for the stream is taken from the fixture.
        AwaitTask::run(f.cloud->initAuth());
        stream = std::make_unique<InstanceStatusClient>(
            InstanceStatusClient::Session::from(f.auth.get(), f.cloud.get()));
        StudioServices services = f.services();
        services.status = stream.get();
        // The controller is given no services as arguments, so they are installed before it is
        // built.
        installed.emplace(services);
        controller = std::make_unique<InstanceProvisioningController>(instanceId, "RTX 4090", models);
        // The waits in the tests are worked out from these numbers: 150 ms covers two polls, and a
        // ready page closes after 120 ms. Changing them means checking the waits too.
        InstanceProvisioningController::Options options;
        options.pollInterval = 60ms;
        options.autoNavigationDelay = 120ms;
        options.elapsedTick = 1000ms;
        controller->setOptions(options);
    }
    ~Page()
    {
        // The controller goes first, so that nothing reacts while the stream disconnects. The
        // disconnect is awaited because it needs the stream and the fixture alive.
        controller.reset();
        AwaitTask::run(stream->disconnect());
    }
    // Entries of extra are inserted last, so one named "status" or "_id" would replace the value
    // set here.
    void putInstance(const QString &status, const QJsonObject &extra = {})
    {
        QJsonObject entry{{"_id", controller->instanceId()}, {"status", status}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            entry.insert(it.key(), it.value());
        f.vendor->putInstance(entry);
    }
    int polls() const { return f.count("/gpu/instances/" + controller->instanceId()); }
};

// Has the shape of a stream message, a status word beside a details object. A polled instance has
// its fields at the top level instead, and is passed to _applyInstance.
QJsonObject update(const QString &status, const QJsonObject &details = {})
{
    return QJsonObject{{"status", status}, {"details", details}};
}

} // namespace

// The provisioning page's logic: status words to states, stream and poll fallback,
// the gateway address on every update, auto-close, early access, stop, and a page that
// goes away while requests run.
class TestInstanceProvisioningController : public QObject
{
    Q_OBJECT

private:
    // One object for the whole test class. Without the reset in init(), which Qt Test calls before
    // each slot and each table row, an address set by one test would break those that expect none.
    ScopedEngineAddress m_address;

private slots:
    void init() { m_address->setState({}); }

    void statusWords_data()
    {
        QTest::addColumn<bool>("polled");
        QTest::addColumn<QString>("word");
        QTest::addColumn<ProvisioningState>("expected");
        // Words match without regard to case, and "running" means the same as "ready". An unknown
        // or empty word counts as provisioning.
        QTest::newRow("stream running") << false << "running" << ProvisioningState::ready;
        QTest::newRow("stream Running") << false << "Running" << ProvisioningState::ready;
        QTest::newRow("stream READY") << false << "READY" << ProvisioningState::ready;
        QTest::newRow("stream downloading") << false << "downloading_model" << ProvisioningState::downloadingModel;
        QTest::newRow("stream failed") << false << "FAILED" << ProvisioningState::failed;
        QTest::newRow("stream error") << false << "error" << ProvisioningState::failed;
        QTest::newRow("stream stopped") << false << "STOPPED" << ProvisioningState::failed;
        QTest::newRow("stream other") << false << "BOOTING" << ProvisioningState::provisioning;
        QTest::newRow("stream empty") << false << "" << ProvisioningState::provisioning;
        // The two sources differ on this word: "error" from the stream is a failure, while from a
        // poll it leaves the page provisioning.
        QTest::newRow("polled error") << true << "error" << ProvisioningState::provisioning;
        QTest::newRow("polled Running") << true << "Running" << ProvisioningState::ready;
        QTest::newRow("polled downloading") << true << "downloading_model" << ProvisioningState::downloadingModel;
        QTest::newRow("polled stopped") << true << "stopped" << ProvisioningState::failed;
        QTest::newRow("polled failed") << true << "failed" << ProvisioningState::failed;
        QTest::newRow("polled upper-case name") << true << "DOWNLOADING_MODEL" << ProvisioningState::downloadingModel;
    }
    void statusWords()
    {
        QFETCH(bool, polled);
        QFETCH(QString, word);
        QFETCH(ProvisioningState, expected);
        Page page;
        // start() is not called, so no poll or stream message can change the state between this
        // call and the check.
        if (polled)
            page.controller->_applyInstance(QJsonObject{{"status", word}});
        else
            page.controller->_handleStatusUpdate(update(word));
        QCOMPARE(page.controller->state(), expected);
    }

    void stateFollowsTheLatestWord()
    {
        Page page;
        auto &c = *page.controller;
        // States are not one-way: a later word may lead back from downloading to provisioning, and
        // from failed to ready.
        c._handleStatusUpdate(update("DOWNLOADING_MODEL"));
        c._handleStatusUpdate(update("PROVISIONING"));
        QCOMPARE(c.state(), ProvisioningState::provisioning);
        c._handleStatusUpdate(update("FAILED", {{"message", "No GPU left"}}));
        QCOMPARE(c.state(), ProvisioningState::failed);
        QCOMPARE(c._getTitleText(), QStringLiteral("Launch Failed"));
        // The subtitle of a failed page joins the failure message and the billing summary, here
        // for a charge of 0.
        QCOMPARE(c._getSubtitleText(), QStringLiteral("No GPU left Nothing was charged."));
        c._handleStatusUpdate(update("READY"));
        QCOMPARE(c.state(), ProvisioningState::ready);
        // This failure brings no message of its own, so the one from the earlier failure is kept,
        // even though the page was ready in between.
        c._handleStatusUpdate(update("ERROR"));
        QCOMPARE(c.errorMessage(), std::optional<QString>("No GPU left"));
    }

    void failureMessages_data()
    {
        QTest::addColumn<QJsonObject>("instance");
        QTest::addColumn<QString>("expected");
        // Two entries, so that the row "last log" can tell the last message from the first.
        const QJsonArray logs{QJsonObject{{"message", "Rental accepted"}}, QJsonObject{{"message", "Host went away"}}};
        // The sources are tried in order: the failure reason in the progress, then the last log
        // entry, then a fixed sentence. This row has both of the first two, and the reason wins.
        QTest::newRow("failure reason") << QJsonObject{{"status", "stopped"},
                                                       {"progress", QJsonObject{{"failureReason", "Out of stock"}}},
                                                       {"provisioningLogs", logs}}
                                        << "Out of stock";
        QTest::newRow("last log") << QJsonObject{{"status", "stopped"}, {"provisioningLogs", logs}} << "Host went away";
        QTest::newRow("neither") << QJsonObject{{"status", "failed"}} << "The GPU stopped before it was ready.";
        // A last log entry without a message counts as no message, so the fixed sentence is shown
        // and not an empty one.
        QTest::newRow("log entry without message")
            << QJsonObject{{"status", "failed"}, {"provisioningLogs", QJsonArray{QJsonObject{{"x", 1}}}}}
            << "The GPU stopped before it was ready.";
    }
    void failureMessages()
    {
        QFETCH(QJsonObject, instance);
        QFETCH(QString, expected);
        Page page;
        page.controller->_applyInstance(instance);
        QCOMPARE(page.controller->errorMessage(), std::optional<QString>(expected));
    }

    void detailsFillThePage()
    {
        Page page;
        auto &c = *page.controller;
        // The page starts with one item for each model id given to the constructor, before any
        // update has come.
        QCOMPARE(c.modelItems().size(), 2);
        c._handleStatusUpdate(
            update("DOWNLOADING_MODEL",
                   {{"deviceName", "RTX 4090 · 24 GB"},
                    {"progress", QJsonObject{{"message", "Streaming"},
                                             {"models", QJsonArray{QJsonObject{{"modelId", "a"}, {"status", "READY"}},
                                                                   QJsonObject{{"modelId", "b"}}}}}},
                    {"elapsedSeconds", 42.7},
                    {"billing", QJsonObject{{"creditsCharged", 0.25}, {"creditsRefunded", 0.1}}}}));
        QCOMPARE(c.deviceName(), std::optional<QString>("RTX 4090 · 24 GB"));
        QCOMPARE(c.stepMessage(), std::optional<QString>("Streaming"));
        // Seconds are cut, not rounded: 42.7 becomes 42.
        QCOMPARE(c.elapsedSeconds(), 42);
        QCOMPARE(c.creditsCharged(), 0.25);
        QCOMPARE(c.creditsRefunded(), 0.1);
        QCOMPARE(c.modelItems().size(), 2);
        // The status word of an item is stored in lower case, whatever the message used.
        QCOMPARE(c.modelItems().first().status, QStringLiteral("ready"));
        // "a" is ready and "b", sent without a status, is not. That gives the "1 of 2" below and
        // makes "a" the model that can be opened early while the download goes on.
        QCOMPARE(c._earlyReadyModel()->modelId, QStringLiteral("a"));
        QCOMPARE(c._getSubtitleText(),
                 QStringLiteral("1 of 2 models ready. You can jump in early or wait for all models."));
        // An empty list keeps the items; direct credits win over the billing map's.
        c._handleStatusUpdate(update(
            "DOWNLOADING_MODEL",
            {{"models", QJsonArray{}}, {"creditsCharged", 0.5}, {"billing", QJsonObject{{"creditsCharged", 9.0}}}}));
        QCOMPARE(c.modelItems().size(), 2);
        QCOMPARE(c.creditsCharged(), 0.5);
        // "models" wins over the progress's list.
        c._handleStatusUpdate(update(
            "DOWNLOADING_MODEL", {{"models", QJsonArray{QJsonObject{{"modelId", "only"}}}},
                                  {"progress", QJsonObject{{"models", QJsonArray{QJsonObject{{"modelId", "x"}},
                                                                                 QJsonObject{{"modelId", "y"}}}}}}}));
        QCOMPARE(c.modelItems().size(), 1);
        QCOMPARE(c.modelItems().first().modelId, QStringLiteral("only"));
    }

    void noModelsStayEmpty()
    {
        // Without model ids there are no items to start from, and a progress message alone must
        // not create one.
        Page page("inst-1", {});
        page.controller->_handleStatusUpdate(
            update("DOWNLOADING_MODEL", {{"progress", QJsonObject{{"message", "x"}}}}));
        QVERIFY(page.controller->modelItems().isEmpty());
        QVERIFY(!page.controller->_earlyReadyModel());
    }

    void unreadableDetailsAreDropped()
    {
        Page page;
        // Details of the wrong type drop the whole message: even the valid READY is not applied,
        // and no address is set. Empty details are different, as they still set the default
        // gateway.
        page.controller->_handleStatusUpdate(QJsonObject{{"status", "READY"}, {"details", "oops"}});
        QCOMPARE(page.controller->state(), ProvisioningState::provisioning);
        QVERIFY(!m_address->cloudUrl());
    }

    void everyUpdateSetsTheGateway_data()
    {
        QTest::addColumn<QJsonObject>("details");
        QTest::addColumn<bool>("ownAddress");
        // The studio works on a gateway already (cloud mode); else on the local engine,
        // which stays the active address: the mode is the user's.
        QTest::addColumn<bool>("cloudMode");
        // Each address case runs in both modes, which gives eight rows.
        for (const bool cloud : {true, false}) {
            const QByteArray mode = cloud ? ", cloud mode" : ", local mode";
            QTest::newRow("no address" + mode) << QJsonObject{} << false << cloud;
            QTest::newRow("look-alike host" + mode)
                << QJsonObject{{"gatewayUrl", "http://127.0.0.1.evil.example/gpu/gateway"}} << false << cloud;
            QTest::newRow("vendor origin" + mode)
                << QJsonObject{{"gatewayUrl", "@origin/ai-api/api/v1/gpu/gateway/inst-1"}} << true << cloud;
            QTest::newRow("engine url on the origin" + mode)
                << QJsonObject{{"pythonEngineUrl", "@origin/engine/inst-1"}} << true << cloud;
        }
    }
    void everyUpdateSetsTheGateway()
    {
        QFETCH(QJsonObject, details);
        QFETCH(bool, ownAddress);
        QFETCH(bool, cloudMode);
        Page page;
        const QString origin = page.f.server.origin().toString();
        // The address of the fake server is known once a Page exists, so the table holds "@origin"
        // and it is filled in here.
        for (auto it = details.begin(); it != details.end(); ++it)
            it.value() = it.value().toString().replace("@origin", origin);
        // An address under the default gateway puts the studio in cloud mode before the update
        // comes.
        if (cloudMode)
            m_address->setBaseUrl(VendorOrigin::defaultGatewayUrl().toString() + QStringLiteral("/earlier"));
        // Read before the update: in local mode the active address must still be this one
        // afterwards.
        const QString local = m_address->baseUrl();
        page.controller->_handleStatusUpdate(update("PROVISIONING", details));
        // The rows hold at most one key, so the first value is the address sent.
        const QString expected = ownAddress ? details.begin().value().toString()
                                            : VendorOrigin::defaultGatewayUrl().toString();
        QCOMPARE(m_address->cloudUrl(), std::optional<QString>(expected));
        // In cloud mode the active address moves along with the cloud address. In local mode just
        // the cloud address changes.
        QCOMPARE(m_address->baseUrl(), cloudMode ? expected : local);
        // The address is stored in the background, so the database is asked again until the value
        // is there.
        QTRY_COMPARE(AwaitTask::run(page.f.database->getSetting(CloudEngineAddress::settingKey)),
                     std::optional<QString>(expected));
    }

    // An address already in use is not stored again: a stream repeating it thousands of
    // times a second writes the library once, not once an update.
    void aRepeatedGatewayIsStoredOnce()
    {
        Page page;
        const QString gateway = page.f.server.origin().toString() + "/ai-api/api/v1/gpu/gateway/inst-1";
        page.controller->_handleStatusUpdate(update("PROVISIONING", {{"gatewayUrl", gateway}}));
        QTRY_COMPARE(AwaitTask::run(page.f.database->getSetting(CloudEngineAddress::settingKey)),
                     std::optional<QString>(gateway));
        // A second write of the same address could not be seen in the database. Replacing the
        // value by another one makes such a write visible, as it would put the gateway back.
        AwaitTask::run(page.f.database->setSetting(CloudEngineAddress::settingKey, "written elsewhere"));
        for (int i = 0; i < 50; ++i)
            page.controller->_handleStatusUpdate(update("PROVISIONING", {{"gatewayUrl", gateway}}));
        QTest::qWait(50); // deliberate: a store would have been started by now
        QCOMPARE(AwaitTask::run(page.f.database->getSetting(CloudEngineAddress::settingKey)),
                 std::optional<QString>("written elsewhere"));
        QCOMPARE(m_address->cloudUrl(), std::optional<QString>(gateway));
    }

    // A poll carries the gateway too, so stream and poll name the same address.
    void pollsCarryTheGateway()
    {
        Page page;
        const QString gateway = page.f.server.origin().toString() + "/ai-api/api/v1/gpu/gateway/inst-1";
        // Both addresses are present, and gatewayUrl wins over pythonEngineUrl.
        page.controller->_applyInstance({{"status", "provisioning"},
                                         {"gatewayUrl", gateway},
                                         {"pythonEngineUrl", page.f.server.origin().toString() + "/raw"}});
        QCOMPARE(m_address->cloudUrl(), std::optional<QString>(gateway));
    }

    void startPollsOnceThenUntilTheStreamOpens()
    {
        Page page;
        page.putInstance("provisioning", {{"progress", QJsonObject{{"message", "Allocating"}}}});
        page.controller->start();
        // Checked before the event loop runs again: polling begins with start() itself and does
        // not wait for the stream to fail.
        QVERIFY(page.controller->isPolling());
        QTRY_VERIFY(page.controller->socketConnected());
        QVERIFY(!page.controller->isPolling());
        QTRY_VERIFY(page.polls() >= 1);
        QTest::qWait(100); // deliberate: a poll in flight ends
        // The count is taken after the pause, so a poll sent just before the stream opened is not
        // mistaken for a new one.
        const int polls = page.polls();
        QTest::qWait(150); // deliberate: over two poll intervals, no poll
        QCOMPARE(page.polls(), polls);
    }

    // The first poll is answered late, with the instance as it was when asked, after the
    // stream told the page something newer: the page keeps the stream's state (a ready page
    // its Open button and the close that follows). A poll asked after that update counts.
    void aPollAskedBeforeTheStreamsLatestUpdateIsDropped_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<ProvisioningState>("state");
        QTest::newRow("ready") << "READY" << ProvisioningState::ready;
        QTest::newRow("downloading a model") << "DOWNLOADING_MODEL" << ProvisioningState::downloadingModel;
    }
    void aPollAskedBeforeTheStreamsLatestUpdateIsDropped()
    {
        QFETCH(QString, word);
        QFETCH(ProvisioningState, state);
        Page page;
        // Holds the answers back until the test gives them, which fixes the order of events: poll
        // asked, stream update, poll answered.
        HeldRoute polls;
        polls.install(page.f.server, page.f.path("/gpu/instances/inst-1"), "GET");
        auto options = page.controller->options();
        // A minute is far longer than the test, so a ready page cannot close during the wait
        // below.
        options.autoNavigationDelay = 60000ms;
        page.controller->setOptions(options);
        QSignalSpy closed(page.controller.get(), &InstanceProvisioningController::closeRequested);
        page.controller->start();
        // The poll has to be on its way before the stream speaks; otherwise it would be newer than
        // the update and rightly count.
        QVERIFY(polls.waitFor(1));
        QTRY_VERIFY(page.controller->socketConnected());
        page.f.vendor->stream()->sendStatus(word, {}, "inst-1");
        QTRY_COMPARE(page.controller->state(), state);

        polls.answer(FakeVendorCloud::data(200, QJsonObject{{"_id", "inst-1"}, {"status", "provisioning"}}));
        QTest::qWait(200); // deliberate: the late answer arrives and changes nothing
        QCOMPARE(page.controller->state(), state);
        // A ready page must still have its close pending. Had the late "provisioning" been
        // applied, both the state and the pending close would have been lost.
        QCOMPARE(page.controller->autoNavigationPending(), state == ProvisioningState::ready);
        QCOMPARE(closed.count(), 0);

        if (state == ProvisioningState::ready)
            return; // a ready page polls no more
        // Reporting the stream as lost starts polling again. That poll is asked after the stream's
        // last update, so its "failed" is applied.
        page.controller->_handleConnectionChanged(false);
        QVERIFY(polls.waitFor(1));
        polls.answer(FakeVendorCloud::data(200, QJsonObject{{"_id", "inst-1"}, {"status", "failed"}}));
        QTRY_COMPARE(page.controller->state(), ProvisioningState::failed);
    }

    void closedStreamFallsBackToPolling()
    {
        Page page;
        page.putInstance("provisioning");
        page.controller->start();
        QTRY_VERIFY(page.controller->socketConnected());
        const int before = page.polls();
        // Even a normal close falls back to polling, as the page still needs news of the GPU.
        page.f.vendor->stream()->closeAll(QWebSocketProtocol::CloseCodeNormal);
        QTRY_VERIFY(!page.controller->socketConnected());
        QVERIFY(page.controller->isPolling());
        // Two more polls, not one, show that polling repeats at its interval.
        QTRY_VERIFY(page.polls() >= before + 2);
        // A poll that finds no instance shows the reachability note, the next good one
        // the live-updates note.
        page.f.reply("GET", "/gpu/instances/inst-1", FakeVendorCloud::message(500, "down"));
        QTRY_COMPARE(page.controller->connectionNote(),
                     std::optional<QString>(InstanceProvisioningController::unreachableNote));
        page.f.server.on("GET", page.f.path("/gpu/instances/inst-1"), [](const RecordedRequest &) {
            return FakeVendorCloud::data(200, QJsonObject{{"_id", "inst-1"}, {"status", "provisioning"}});
        });
        QTRY_COMPARE(page.controller->connectionNote(),
                     std::optional<QString>(InstanceProvisioningController::liveUpdatesNote));
        // The stream reporting open again clears the note and stops polling.
        page.controller->_handleConnectionChanged(true);
        QVERIFY(!page.controller->isPolling());
        QVERIFY(!page.controller->connectionNote());
    }

    void clientErrorShowsTheNoteAndPolls()
    {
        Page page;
        // The error text itself is not shown: the note is a fixed sentence, so an address inside
        // the error does not reach the page.
        page.controller->_handleClientError("socket error at ws://secret");
        QCOMPARE(page.controller->connectionNote(),
                 std::optional<QString>(InstanceProvisioningController::liveUpdatesNote));
        QVERIFY(page.controller->isPolling());
        // Failed ends polling, and losing the stream afterwards does not start it again.
        page.controller->_handleStatusUpdate(update("FAILED"));
        QVERIFY(!page.controller->isPolling());
        page.controller->_handleConnectionChanged(false);
        QVERIFY(!page.controller->isPolling()); // no polling in failed
    }

    void readyClosesAfterTheLastReady()
    {
        Page page;
        QSignalSpy closed(page.controller.get(), &InstanceProvisioningController::closeRequested);
        page.controller->_handleStatusUpdate(update("READY"));
        // The first ready would close the page at 120 ms, which is about 60 ms after the second.
        // The second has to restart the delay, so the close comes about 120 ms after it.
        QTest::qWait(60); // deliberate: the second ready comes later than the first
        page.controller->_handleStatusUpdate(update("RUNNING"));
        QElapsedTimer sinceSecond;
        sinceSecond.start();
        QTRY_COMPARE(closed.size(), 1);
        // 10 ms less than the delay, which leaves room for a timer that fires a little early.
        QVERIFY(sinceSecond.elapsed() >= 110);
        // An automatic close sends true and true. closingValues() shows the other cases: a model
        // id and true for an early jump, no value and false for leaving.
        QCOMPARE(closed.first().at(0), QVariant(true));
        QCOMPARE(closed.first().at(1), QVariant(true));
        // Nothing arrives after the page closed.
        page.controller->_handleStatusUpdate(update("FAILED"));
        QCOMPARE(page.controller->state(), ProvisioningState::ready);
        QTest::qWait(150); // deliberate: no second close
        QCOMPARE(closed.size(), 1);
    }

    void closingValues()
    {
        {
            Page page;
            QSignalSpy closed(page.controller.get(), &InstanceProvisioningController::closeRequested);
            // Ready starts the pending close, so the early jump has something to cancel. If it did
            // not, the signal would come a second time after 120 ms.
            page.controller->_handleStatusUpdate(update("READY"));
            page.controller->_jumpInEarly(ModelProvisioningItem::queued("sdxl-base-1.0"));
            QCOMPARE(closed.size(), 1);
            QCOMPARE(closed.first().at(0), QVariant(QStringLiteral("sdxl-base-1.0")));
            QCOMPARE(closed.first().at(1), QVariant(true));
            QVERIFY(!page.controller->autoNavigationPending());
            QTest::qWait(200); // deliberate: the pending navigation does not close again
            QCOMPARE(closed.size(), 1);
        }
        {
            Page page;
            QSignalSpy closed(page.controller.get(), &InstanceProvisioningController::closeRequested);
            page.controller->leave();
            QCOMPARE(closed.size(), 1);
            // Leaving names no result, so the first argument is an invalid variant and not false
            // or an empty text.
            QVERIFY(!closed.first().at(0).isValid());
            QCOMPARE(closed.first().at(1), QVariant(false));
        }
    }

    void stopSucceeds()
    {
        Page page;
        page.putInstance("provisioning", {{"billing", QJsonObject{{"creditsPerHour", 1.0}}}, {"rentedAtMs", 0}});
        page.controller->start();
        QTRY_VERIFY(page.controller->socketConnected());
        // Brings polling back while the stream is still open, so that the test can see the stop
        // end both.
        page.controller->_handleClientError({});
        QVERIFY(page.controller->isPolling());
        page.f.reply("DELETE", "/gpu/instances/inst-1",
                     FakeVendorCloud::data(200, QJsonObject{{"creditsCharged", 1.5}, {"creditsRefunded", 1.5}}));
        auto first = page.controller->stop();
        // The task has not been awaited yet, so the flag is set before the answer comes. That is
        // what makes the second press below return without a request.
        QVERIFY(page.controller->stopping());
        AwaitTask::run(page.controller->stop()); // a second press does nothing
        AwaitTask::run(std::move(first));
        int deletes = 0;
        // Polls go to the same path with GET, so the requests are told apart by their method.
        for (const auto &r : page.f.server.requests(page.f.path("/gpu/instances/inst-1")))
            deletes += r.method == "DELETE";
        QCOMPARE(deletes, 1);
        QVERIFY(page.controller->stoppedByUser());
        // A stop by the user uses the failed state too. stoppedByUser() is what turns the title
        // from "Launch Failed" to "GPU Stopped".
        QCOMPARE(page.controller->state(), ProvisioningState::failed);
        QCOMPARE(page.controller->_getTitleText(), QStringLiteral("GPU Stopped"));
        QCOMPARE(page.controller->_getSubtitleText(),
                 QStringLiteral("You stopped this GPU. 1.50 credits were charged and refunded in full."));
        QVERIFY(!page.controller->isPolling());
        // Waits until the server sees no open stream, as the disconnect reaches it with a delay.
        QVERIFY(page.f.vendor->stream()->waitForOpenCount(0));
        // After a stop that worked, later updates are ignored, so a late READY cannot bring the
        // page back. A failed stop leaves updates working, as failedStopKeepsThePageLive() shows.
        page.controller->_handleStatusUpdate(update("READY"));
        QCOMPARE(page.controller->state(), ProvisioningState::failed);
    }

    void failedStopKeepsThePageLive_data()
    {
        QTest::addColumn<ScriptedResponse>("answer");
        QTest::addColumn<QString>("note");
        QTest::newRow("service message") << FakeVendorCloud::message(500, "Host is busy") << "Host is busy";
    }
    void failedStopKeepsThePageLive()
    {
        QFETCH(ScriptedResponse, answer);
        QFETCH(QString, note);
        Page page;
        page.putInstance("provisioning");
        page.f.reply("DELETE", "/gpu/instances/inst-1", answer);
        // Polling runs before the stop is pressed, so the check after it can show that the failure
        // did not end it.
        page.controller->_handleConnectionChanged(false);
        QVERIFY(page.controller->isPolling());
        // The note the failed stop shows, read as the stop ends: a poll answered in the
        // same turn of the loop may already have replaced it when the stop's task returns.
        bool stopRan = false;
        std::optional<QString> noteAtStopEnd;
        // A change while stopping marks the start, and the first change after it the end. The note
        // is taken just once; an absent one is stored as empty text, so a later change cannot fill
        // it in.
        connect(page.controller.get(), &InstanceProvisioningController::changed, this, [&] {
            if (page.controller->stopping())
                stopRan = true;
            else if (stopRan && !noteAtStopEnd)
                noteAtStopEnd = page.controller->connectionNote().value_or(QString());
        });
        AwaitTask::run(page.controller->stop());
        QVERIFY(!page.controller->stopping());
        QVERIFY(!page.controller->stoppedByUser());
        QCOMPARE(page.controller->state(), ProvisioningState::provisioning);
        QVERIFY(noteAtStopEnd);
        QVERIFY2(noteAtStopEnd->contains(note), qPrintable(*noteAtStopEnd));
        QVERIFY(page.controller->isPolling());
        const int polls = page.polls();
        // At least two polls beyond the count show that polling goes on and was not merely
        // finishing a request.
        QTRY_VERIFY(page.polls() > polls + 1);
        page.controller->_handleStatusUpdate(update("READY"));
        QCOMPARE(page.controller->state(), ProvisioningState::ready);
    }

    void pageDestroyedMidFlight()
    {
        Page page;
        // The late poll would make the page ready, so an answer that was still handled would have
        // a visible effect.
        ScriptedResponse late = FakeVendorCloud::data(200, QJsonObject{{"_id", "inst-1"}, {"status", "ready"}});
        late.delayMs = 150;
        page.f.reply("GET", "/gpu/instances/inst-1", late);
        ScriptedResponse lateStop = FakeVendorCloud::data(200, QJsonObject{{"creditsCharged", 1.0}});
        lateStop.delayMs = 150;
        page.f.reply("DELETE", "/gpu/instances/inst-1", lateStop);
        page.controller->_handleConnectionChanged(false);
        // Nobody awaits this stop, so its task is still running when the controller is destroyed.
        startDetached(page.controller->stop(), "TestInstanceProvisioningController", "Stopping");
        // Waits for the requests to reach the server; destroying the controller earlier would not
        // test answers on their way.
        QTRY_COMPARE(page.f.server.requests().size() >= 2, true);
        page.controller.reset();
        // Longer than the 150 ms both answers are delayed by, so they come while the rest of the
        // page still exists.
        QTest::qWait(200); // deliberate: the late answers arrive for nobody
        QVERIFY(!m_address->cloudUrl());
    }

    void formatElapsed_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("expected");
        QTest::newRow("0") << 0 << "0:00";
        QTest::newRow("59") << 59 << "0:59";
        QTest::newRow("61") << 61 << "1:01";
        QTest::newRow("3599") << 3599 << "59:59";
        // From one hour on the seconds are dropped: 3725 is 1 h, 2 min and 5 s and reads "1h 02m".
        // Hours are not turned into days, so 90000 gives 25h.
        QTest::newRow("3600") << 3600 << "1h 00m";
        QTest::newRow("3725") << 3725 << "1h 02m";
        QTest::newRow("90000") << 90000 << "25h 00m";
    }
    void formatElapsed()
    {
        QFETCH(int, seconds);
        QFETCH(QString, expected);
        QCOMPARE(InstanceProvisioningController::_formatElapsed(seconds), expected);
    }

    void billingSummary_data()
    {
        QTest::addColumn<double>("charged");
        QTest::addColumn<double>("refunded");
        QTest::addColumn<QString>("expected");
        QTest::newRow("nothing") << 0.0 << 0.0 << "Nothing was charged.";
        QTest::newRow("refunded in full") << 1.5 << 1.5 << "1.50 credits were charged and refunded in full.";
        // A difference of 0.004 is under half a cent and would not show with two decimals, so it
        // counts as a full refund.
        QTest::newRow("refund within half a cent") << 1.5 << 1.496 << "1.50 credits were charged and refunded in full.";
        QTest::newRow("charged only") << 1.5 << 0.0 << "Charged 1.50 credits.";
        QTest::newRow("partly refunded") << 2.0 << 0.5 << "Charged 2.00 credits, refunded 0.50.";
        // A refund without a charge still names both amounts, as it is neither "nothing" nor a
        // full refund.
        QTest::newRow("refund without charge") << 0.0 << 0.3 << "Charged 0.00 credits, refunded 0.30.";
    }
    void billingSummary()
    {
        QFETCH(double, charged);
        QFETCH(double, refunded);
        QFETCH(QString, expected);
        QCOMPARE(InstanceProvisioningController::_billingSummary(charged, refunded), expected);
    }

    void itemNames_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("badge");
        // Known models are found by their repo id too, in any mix of capitals.
        QTest::newRow("repo id any case") << "AMD/RealESRGAN-x4plus"
                                          << "Real-ESRGAN 4x+"
                                          << "Upscaler";
        // An unknown id is split at "-" and "_" and its words are capitalised. Its badge falls
        // back to "Image Gen".
        QTest::newRow("unknown id in words") << "my_custom-model"
                                             << "My Custom Model"
                                             << "Image Gen";
        // The empty part between the two hyphens is kept, which gives two blanks in the name.
        QTest::newRow("double blank survives") << "a--b"
                                               << "A  B"
                                               << "Image Gen";
        QTest::newRow("instantid") << "instantid"
                                   << "Instantid"
                                   << "Image Gen";
        QTest::newRow("voice") << "breeze-tts-2"
                               << "Breeze TTS 2"
                               << "Voice AI";
        QTest::newRow("video") << "wan-2.2-animate-14b"
                               << "Wan 2.2 Animate 14B"
                               << "Video Gen";
        QTest::newRow("try-on") << "fashn-vton-1.5"
                                << "FASHN VTON 1.5"
                                << "Virtual Try-On";
    }
    void itemNames()
    {
        QFETCH(QString, id);
        QFETCH(QString, name);
        QFETCH(QString, badge);
        // Made from the bare id, so both name and badge have to be worked out from it.
        const auto item = ModelProvisioningItem::queued(id);
        QCOMPARE(item.displayName(), name);
        QCOMPARE(item.categoryBadge(), badge);
    }

    void itemFromMap()
    {
        const auto item = ModelProvisioningItem::fromMap({{"modelId", "x"},
                                                          {"status", "DOWNLOADING"},
                                                          {"progressPercent", 42.5},
                                                          {"error", "disk"},
                                                          {"loadedInVram", "true"}});
        QCOMPARE(item.status, QStringLiteral("downloading"));
        QCOMPARE(item.progressPercent, 42.5);
        QCOMPARE(item.error, std::optional<QString>("disk"));
        // The text "true" is not a JSON boolean and reads as false.
        QVERIFY(!item.loadedInVram);
        // An empty map still gives a usable item: queued, with an empty id.
        const auto empty = ModelProvisioningItem::fromMap({});
        QCOMPARE(empty.status, QStringLiteral("queued"));
        QCOMPARE(empty.modelId, QString());
        // The text carries the type's name before the state, so code that compares or shows it
        // must expect both parts.
        QCOMPARE(provisioningStateText(ProvisioningState::downloadingModel),
                 QStringLiteral("ProvisioningState.downloadingModel"));
    }
};

// The controller's timers and sockets need an event loop but no window, so an application without
// a GUI is enough.
QTEST_GUILESS_MAIN(TestInstanceProvisioningController)
#include "tst_instance_provisioning_controller.moc"
