// The workspace controller's start-up, execution mode, health tick and pending-video
// recovery against the fake engine and the fake vendor; ticks are driven by hand.
#include <QtTest>

#include <functional>
#include <tuple>

#include <QFile>

#include "fixtures/held_route.h"
#include "fixtures/library_holders.h"
#include "fixtures/workspace_fixture.h"
#include "services/net/gateway_address.h"
#include "services/workspace/generation_job.h"
#include "services/workspace/video_recovery_gate.h"
#include "services/studio_services.h"
#include "support/generated_media.h"

using namespace std::chrono_literals;

// The macro lets the enum travel in a QVariant, which QtTest needs for the startMode and mode
// columns that addColumn declares and QFETCH reads.
Q_DECLARE_METATYPE(StudioExecutionMode)

namespace {
// Builds the row as a process that stopped half-way leaves it: still generating, with no error
// text, seed or video path set. No field here says picture, speech or video, so the model name is
// what lets start-up tell them apart. The time matters to the recovery, which measures the age of
// an engine video against it.
GenerationItem earlierRun(const QString &id, const QString &projectId, const QString &model,
                          const QDateTime &time = QDateTime::currentDateTime())
{
    GenerationItem item;
    item.id = id;
    item.projectId = projectId;
    item.prompt = QStringLiteral("left over");
    item.aspectRatio = QStringLiteral("16:9");
    item.modelName = model;
    item.timestamp = time;
    item.status = GenerationStatus::generating;
    return item;
}

// Waits for the insert to finish, so the project is already in the library when a test adds
// generations that name its id.
void storeProject(WorkspaceFixture &f, const QString &id)
{
    const ProjectItem project{id, QStringLiteral("Film"), false, QDateTime::currentDateTime(),
                              QDateTime::currentDateTime()};
    AwaitTask::run(f.database->insertProject(project));
}

// Seconds since the epoch with the milliseconds kept as a fraction, the form of the engine's
// "timestamp" field. 1500 ms becomes 1.5; whole-number division would lose the half second.
double nowSeconds()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}
} // namespace

// QtTest runs the private slots as tests, and a slot ending in _data supplies the rows of the slot
// it is named after. Each test builds its own WorkspaceFixture in its body, so every row starts
// with a new one. Controller tasks are either run to their end with AwaitTask::run or kept in a
// variable while the test changes something around them.
class TestHomeHealth : public QObject
{
    Q_OBJECT
private slots:
    // Every event of the mode and address table.
    void modeAndAddress_data()
    {
        // The first five columns describe the situation and the other six the expected outcome.
        // The event is "open", "local", "cloud" or "tick".
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("storedMode");    // "" none
        QTest::addColumn<QString>("storedGateway"); // "-" none, "gw" the vendor gateway, else as written
        // Read for switch and tick rows only; an "open" row takes its mode from the stored
        // setting.
        QTest::addColumn<StudioExecutionMode>("startMode");
        QTest::addColumn<QString>("instance"); // tick: "ready", "stopped", "none", "fail", "foreign"
        QTest::addColumn<StudioExecutionMode>("mode");
        QTest::addColumn<QString>("base");           // "local", "gw", "default"
        QTest::addColumn<QString>("cloud");          // "none", "gw", "default"
        QTest::addColumn<QString>("modeSetting");    // "" unchanged
        QTest::addColumn<QString>("gatewaySetting"); // "-" unchanged
        QTest::addColumn<bool>("cloudTab");
        const auto L = StudioExecutionMode::local;
        const auto C = StudioExecutionMode::cloud;
        QTest::newRow("open cloud with gateway") << "open"
                                                 << "cloud"
                                                 << "gw" << L << "" << C << "gw"
                                                 << "gw"
                                                 << "cloud"
                                                 << "gw" << false;
        // The stored cloud mode survives without a gateway: the mode is cloud, yet the base
        // address stays on the local engine and no cloud address is known. Opening this way does
        // not select the cloud tab, unlike the user's switch in "switch cloud, no gateway".
        QTest::newRow("open cloud no gateway") << "open"
                                               << "cloud"
                                               << "-" << L << "" << C << "local"
                                               << "none"
                                               << "cloud"
                                               << "-" << false;
        QTest::newRow("open local") << "open"
                                    << "local"
                                    << "gw" << L << "" << L << "local"
                                    << "gw"
                                    << "local"
                                    << "gw" << false;
        // Without a stored mode the controller stays local and writes none, but the stored gateway
        // is still picked up as the cloud address.
        QTest::newRow("open no mode") << "open"
                                      << ""
                                      << "gw" << L << "" << L << "local"
                                      << "gw"
                                      << ""
                                      << "gw" << false;
        // An empty stored gateway means "no gateway", the same outcome as a missing one, and
        // opening leaves the empty string in the settings.
        QTest::newRow("open empty gateway") << "open"
                                            << "cloud"
                                            << "" << L << "" << C << "local"
                                            << "none"
                                            << "cloud"
                                            << "" << false;
        // An address on another host is not used: base and cloud address both become the default
        // gateway. Only the value in use is replaced; the setting keeps the text it had.
        QTest::newRow("open foreign gateway") << "open"
                                              << "cloud"
                                              << "https://evil.example/gpu/gateway" << L << "" << C << "default"
                                              << "default"
                                              << "cloud"
                                              << "https://evil.example/gpu/gateway" << false;
        QTest::newRow("switch local") << "local"
                                      << ""
                                      << "gw" << C << "" << L << "local"
                                      << "gw"
                                      << "local"
                                      << "gw" << false;
        QTest::newRow("switch cloud, gateway") << "cloud"
                                               << ""
                                               << "gw" << L << "" << C << "gw"
                                               << "gw"
                                               << "cloud"
                                               << "gw" << false;
        // The one row that expects the cloud tab: choosing cloud with no known gateway takes the
        // user there, while the base address stays local.
        QTest::newRow("switch cloud, no gateway") << "cloud"
                                                  << ""
                                                  << "-" << L << "" << C << "local"
                                                  << "none"
                                                  << "cloud"
                                                  << "-" << true;
        // A tick that finds a running instance stores its gateway even in local mode. The base
        // address does not move, so the gateway is merely ready for a later switch.
        QTest::newRow("tick ready while local") << "tick"
                                                << ""
                                                << "-" << L << "ready" << L << "local"
                                                << "gw"
                                                << ""
                                                << "gw" << false;
        QTest::newRow("tick ready while cloud") << "tick"
                                                << ""
                                                << "-" << C << "ready" << C << "gw"
                                                << "gw"
                                                << ""
                                                << "gw" << false;
        // Here the setting does change: what the tick stores is the checked address, so the
        // default is written and not the one the instance gave.
        QTest::newRow("tick foreign gateway") << "tick"
                                              << ""
                                              << "-" << C << "foreign" << C << "default"
                                              << "default"
                                              << ""
                                              << "default" << false;
        // A listing that succeeds without a running instance withdraws the known gateway. The
        // setting becomes an empty string, the base falls back to the local engine, and the mode
        // remains cloud.
        QTest::newRow("tick none ready") << "tick"
                                         << ""
                                         << "gw" << C << "stopped" << C << "local"
                                         << "none"
                                         << ""
                                         << "" << false;
        QTest::newRow("tick no instances") << "tick"
                                           << ""
                                           << "gw" << C << "none" << C << "local"
                                           << "none"
                                           << ""
                                           << "" << false;
        // A failed listing says nothing about the instances, so the known gateway stays in use and
        // stored. Treating it like an empty list would drop a working gateway on a brief fault.
        QTest::newRow("tick listing fails") << "tick"
                                            << ""
                                            << "gw" << C << "fail" << C << "gw"
                                            << "gw"
                                            << ""
                                            << "gw" << false;
    }
    void modeAndAddress()
    {
        QFETCH(QString, event);
        QFETCH(QString, storedMode);
        QFETCH(QString, storedGateway);
        QFETCH(StudioExecutionMode, startMode);
        QFETCH(QString, instance);
        QFETCH(StudioExecutionMode, mode);
        QFETCH(QString, base);
        QFETCH(QString, cloud);
        QFETCH(QString, modeSetting);
        QFETCH(QString, gatewaySetting);
        QFETCH(bool, cloudTab);
        WorkspaceFixture f;
        const QString gw = f.gateway();
        const QString fallback = GatewayAddress::defaultGateway();
        // Turns the short names of the table into addresses. "none" gives nullopt, which suits the
        // comparison with cloudUrl(); the places that dereference the result must not be given
        // "none". Any other text passes through unchanged, which is how the foreign address and
        // the empty string reach the settings.
        const auto address = [&](const QString &name) -> std::optional<QString> {
            if (name == QLatin1String("none"))
                return std::nullopt;
            if (name == QLatin1String("local"))
                return f.engineUrl();
            if (name == QLatin1String("gw"))
                return gw;
            if (name == QLatin1String("default"))
                return fallback;
            return name;
        };
        if (!storedMode.isEmpty())
            AwaitTask::run(f.database->setSetting(HomeController::executionModeSetting, storedMode));
        // "-" leaves the setting absent, while an empty string is written as a value, so the two
        // cases stay distinct.
        if (storedGateway != QLatin1String("-"))
            AwaitTask::run(f.database->setSetting(HomeController::cloudEngineSetting, *address(storedGateway)));

        if (event == QLatin1String("open")) {
            f.loaded();
        } else {
            // Start from the given mode with the stored gateway known.
            AwaitTask::run(f.controller->_loadInitialData());
            // Switch and tick rows store no mode, so the load above leaves the controller local
            // and only cloud needs this step. It also writes "cloud" to the settings, which the
            // check of the stored mode below has to allow for.
            if (startMode == StudioExecutionMode::cloud)
                AwaitTask::run(f.controller->_setExecutionMode(StudioExecutionMode::cloud, true));
            if (event == QLatin1String("tick")) {
                if (instance == QLatin1String("ready") || instance == QLatin1String("stopped"))
                    f.vendor->putInstance(
                        {{"_id", "i1"}, {"status", instance == "ready" ? "running" : "stopped"}, {"gatewayUrl", gw}});
                // This instance reports "ready" where the one above reports "running"; both words
                // must count as usable, or this row would end without a cloud address.
                if (instance == QLatin1String("foreign"))
                    f.vendor->putInstance(
                        {{"_id", "i1"}, {"status", "ready"}, {"gatewayUrl", "http://198.51.100.7:8080/engine"}});
                // The scripted 500 makes the listing itself fail, as opposed to "none", where no
                // instance is added and the listing is answered.
                if (instance == QLatin1String("fail"))
                    f.reply("GET", "/gpu/instances/me", scripted(500, R"({"message":"down"})"));
                AwaitTask::run(f.controller->_checkHealth());
            } else {
                const auto target = event == QLatin1String("cloud") ? StudioExecutionMode::cloud
                                                                    : StudioExecutionMode::local;
                AwaitTask::run(f.controller->_setExecutionMode(target));
            }
        }
        QCOMPARE(f.controller->executionMode(), mode);
        QCOMPARE(f.address->baseUrl(), *address(base));
        // Both sides are optionals, so "none" demands that no cloud address is set; an empty
        // string would not pass.
        QCOMPARE(f.address->cloudUrl(), address(cloud));
        const auto storedModeNow = AwaitTask::run(f.database->getSetting(HomeController::executionModeSetting));
        // An empty expectation means the event left the setting alone. For a tick row started in
        // cloud mode that is "cloud", written by the preparation; otherwise it is storedMode.
        // "tick none ready" has no stored mode and starts in cloud, so it expects "cloud".
        QCOMPARE(storedModeNow.value_or(QString()),
                 modeSetting.isEmpty() ? (
                     event == "tick" && startMode == StudioExecutionMode::cloud ? QStringLiteral("cloud") : storedMode)
                                       : modeSetting);
        const auto gatewayNow = AwaitTask::run(f.database->getSetting(HomeController::cloudEngineSetting));
        if (gatewaySetting == QLatin1String("-"))
            QVERIFY(!gatewayNow);
        else
            QCOMPARE(gatewayNow.value_or("<none>"), *address(gatewaySetting));
        // Tick rows are left out because their preparation may itself switch to cloud without a
        // gateway, and that already opens the cloud tab.
        if (event != QLatin1String("tick"))
            QCOMPARE(f.controller->selectedTab() == SidebarTab::cloud, cloudTab);
    }

    // The controller starts local with no stored mode, so a plain request for local is a repeat
    // and must leave no trace. With true as second argument the same request goes through.
    void choosingTheActiveModeDoesNothing()
    {
        WorkspaceFixture f;
        f.loaded();
        QSignalSpy changed(f.controller.get(), &HomeController::executionModeChanged);
        QSignalSpy refresh(f.controller.get(), &HomeController::composerModelsRefreshRequested);
        AwaitTask::run(f.controller->_setExecutionMode(StudioExecutionMode::local));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(refresh.count(), 0);
        // The setting is still absent, so the repeated choice returned before the write and not
        // just before the signals.
        QVERIFY(!AwaitTask::run(f.database->getSetting(HomeController::executionModeSetting)));
        // Forced, the active mode is written to the settings and the composer is asked once to
        // refresh its models.
        AwaitTask::run(f.controller->_setExecutionMode(StudioExecutionMode::local, true));
        QCOMPARE(AwaitTask::run(f.database->getSetting(HomeController::executionModeSetting)), QStringLiteral("local"));
        QCOMPARE(refresh.count(), 1);
    }

    // Offline only after two failed engine checks in a row; a success resets the count.
    void twoFailureThreshold_data()
    {
        // Each character drives one tick, and the digit at the same position in "online" is the
        // state after that tick.
        QTest::addColumn<QString>("answers"); // o = answers, x = fails
        QTest::addColumn<QString>("online");  // after each tick: 1 online, 0 offline
        QTest::newRow("first failure keeps online") << "ox"
                                                    << "11";
        // The first x brings the failure count to 1 and the engine stays online; the second brings
        // it to 2 and it goes offline, giving 110.
        QTest::newRow("second failure goes offline") << "oxx"
                                                     << "110";
        // Two failures in total but never in a row: the count goes 0, 1, 0, 1, 0, so the threshold
        // of 2 is not reached.
        QTest::newRow("success between resets") << "oxoxo"
                                                << "11111";
        QTest::newRow("back online at once") << "oxxo"
                                             << "1101";
        // The allowance of one failure only protects an engine that was online. One that has not
        // answered yet is offline after the first failure too, and a single success brings it
        // online.
        QTest::newRow("offline from the start") << "xxo"
                                                << "001";
    }
    void twoFailureThreshold()
    {
        QFETCH(QString, answers);
        QFETCH(QString, online);
        WorkspaceFixture f(false);
        QString seen;
        for (const QChar answer : answers) {
            // The body says "ok" in both cases, so only the HTTP status tells an answer from a
            // failure.
            f.engine.replyJson("GET", "/health", answer == 'o' ? 200 : 503, {{"status", "ok"}});
            AwaitTask::run(f.controller->_checkHealth());
            seen += f.controller->engineOnline() ? '1' : '0';
        }
        QCOMPARE(seen, online);
        // The counter must equal the number of failures since the last success. For "oxx" that is
        // 3 - 0 - 1 = 2, for "ox" 2 - 0 - 1 = 1, and after a closing o it is 0.
        QCOMPARE(f.controller->healthFailures(),
                 answers.endsWith('o') ? 0 : answers.size() - answers.lastIndexOf('o') - 1);
    }

    // Profile every third tick, instances while offline, without a gateway or every
    // fourth tick, the model list on even ticks or while it is empty.
    void tickThrottles()
    {
        WorkspaceFixture f;
        // The running instance gives tick 1 a gateway. Without it the missing gateway would make
        // every later tick ask for the instances, and the four-tick rhythm would not show.
        f.vendor->putInstance({{"_id", "i1"}, {"status", "running"}, {"gatewayUrl", f.gateway()}});
        // Position n stands for tick n, so the profile is expected at ticks 3 and 6.
        const QString wantProfile = QStringLiteral("00100100");
        // Tick 1: engine not yet online and no gateway; then every fourth.
        const QString wantInstances = QStringLiteral("10010001");
        // Tick 1 asks because the list is still empty, ticks 2, 4, 6 and 8 because they are even.
        // The odd ticks from 3 on find a filled list and ask nothing.
        const QString wantModels = QStringLiteral("11010101");
        // The counters return running totals. Their common std::function type lets the helper in
        // the loop take any of the three, as each lambda has a type of its own.
        const std::function<int()> profileCalls = [&] { return f.server.count(f.path("/users/me")); };
        const std::function<int()> instanceCalls = [&] { return f.count("/gpu/instances/me"); };
        const std::function<int()> modelCalls = [&] { return f.engine.count("/models/available"); };
        QString profile, instances, models;
        for (int tick = 1; tick <= 8; ++tick) {
            // The totals are read before the tick, so calls from the set-up or from earlier ticks
            // do not count for this one.
            const int p = profileCalls();
            const int i = instanceCalls();
            const int m = modelCalls();
            AwaitTask::run(f.controller->_checkHealth());
            QTest::qWait(20); // deliberate: a call the tick should not make has time to show
            // A call the tick makes may land later on a busy machine: it is waited for, so
            // it is not counted as the next tick's.
            const auto seen = [tick](const std::function<int()> &calls, int before, const QString &want) {
                // The expectation decides only how long to wait, not what is recorded. A wanted
                // call that does not come within 5 s is still written as 0, and an unwanted one as
                // 1, so the comparison after the loop can fail either way.
                if (want.at(tick - 1) == QLatin1Char('1'))
                    std::ignore = QTest::qWaitFor([&] { return calls() > before; }, 5000);
                return calls() > before ? QLatin1Char('1') : QLatin1Char('0');
            };
            profile += seen(profileCalls, p, wantProfile);
            instances += seen(instanceCalls, i, wantInstances);
            models += seen(modelCalls, m, wantModels);
        }
        QCOMPARE(f.controller->tickCount(), 8);
        QCOMPARE(profile, wantProfile);
        QCOMPARE(instances, wantInstances);
        QCOMPARE(models, wantModels);
    }

    void noVendorNoAccountCalls()
    {
        WorkspaceFixture f;
        f.reply("GET", "/health", scripted(503, "{}"));
        // Taken before the ticks, so a profile call made by the set-up does not count against
        // them.
        const int profiles = f.server.count(f.path("/users/me"));
        // Four ticks cover the cases that would otherwise bring account calls: the missing gateway
        // from tick 1, the profile at tick 3 and the instances at tick 4.
        for (int tick = 0; tick < 4; ++tick)
            AwaitTask::run(f.controller->_checkHealth());
        QTest::qWait(20); // deliberate: no account call follows
        QVERIFY(!f.controller->cloudOnline());
        QCOMPARE(f.count("/gpu/instances/me"), 0);
        QCOMPARE(f.server.count(f.path("/users/me")), profiles);
        // The vendor being down must not touch the engine's state, which has its own check.
        QVERIFY(f.controller->engineOnline());
    }

    // A timer tick that finds a tick running is skipped and not counted; the tick
    // of a mode switch always runs.
    void overlappingTicks()
    {
        WorkspaceFixture f(false);
        ScriptedResponse slow = scripted(200, R"({"status":"ok"})");
        // The delay keeps the first tick open long enough for the timer calls and the mode switch
        // to arrive during it.
        slow.delayMs = 200;
        f.reply("GET", "/health", slow);
        // The task begins at the call, not at the await, which is why tickRunning() holds on the
        // next line.
        auto first = f.controller->_checkHealth();
        QVERIFY(f.controller->tickRunning());
        f.controller->onHealthTimer();
        f.controller->onHealthTimer();
        // Local is already the active mode, so the switch has to be forced; otherwise it would
        // return without a tick.
        auto modeSwitch = f.controller->_setExecutionMode(StudioExecutionMode::local, true);
        AwaitTask::run(std::move(first));
        AwaitTask::run(std::move(modeSwitch));
        // The end of the switch's task is not taken as the end of its tick, so the test waits for
        // the running flag to clear before it counts.
        QVERIFY(WorkspaceFixture::waitUntil([&] { return !f.controller->tickRunning(); }));
        // Four attempts, two ticks: the first and the switch's. Had the skipped timer calls been
        // counted, the throttles that work by tick number would shift.
        QCOMPARE(f.controller->tickCount(), 2);
        // With nothing running, the same timer call is no longer skipped and the count moves from
        // 2 to 3.
        f.controller->onHealthTimer();
        QVERIFY(WorkspaceFixture::waitUntil([&] { return !f.controller->tickRunning(); }));
        QCOMPARE(f.controller->tickCount(), 3);
    }

    void timerRunsTicks()
    {
        WorkspaceFixture f(false);
        // The interval is changed before open(), so the timer starts with 50 ms.
        HomeController::Options options = f.controller->options();
        options.healthInterval = 50ms;
        f.controller->setOptions(options);
        f.controller->open();
        QVERIFY(WorkspaceFixture::waitUntil([&] { return f.controller->tickCount() >= 3; }));
        QVERIFY(!f.controller->isLoading());
        f.controller->dispose();
        const int ticks = f.controller->tickCount();
        QTest::qWait(100); // deliberate: two intervals without a tick
        // One more tick is tolerated, for one that was already on its way when the controller was
        // disposed. A timer left running could add two in this time.
        QVERIFY(f.controller->tickCount() <= ticks + 1);
    }

    // Start-up: unfinished non-video generations of an earlier run become failed;
    // video ones wait for the recovery.
    void interruptedAtStartup()
    {
        WorkspaceFixture f;
        storeProject(f, "10");
        // A picture, a speech and a video model. The three rows otherwise match apart from id and
        // moment, so the outcome depends on the model.
        AwaitTask::run(f.database->insertGeneration(earlierRun("11", "10", "SDXL Base 1.0")));
        AwaitTask::run(f.database->insertGeneration(earlierRun("12", "10", "Chatterbox TTS")));
        AwaitTask::run(f.database->insertGeneration(earlierRun("13", "10", "Wan 2.1 T2V 1.3B")));
        f.loaded();
        const auto items = f.controller->generationItems();
        QCOMPARE(items.size(), 3);
        for (const auto &item : items) {
            // Items are told apart by id, so the test does not rely on the order of the list.
            if (item->id == QLatin1String("13")) {
                QCOMPARE(item->status, GenerationStatus::generating);
            } else {
                QCOMPARE(item->status, GenerationStatus::failed);
                QCOMPARE(item->errorMessage, HomeController::interruptedText);
            }
        }
    }

    // The workspace goes (signed out, another one opened, the window closed) while its
    // start-up waits for a library another program holds: the marking stops without
    // touching the gone workspace, and the next opening finds every unfinished generation
    // as it should: the picture interrupted, the video left to the recovery, which ends it
    // as interrupted when the engine has none.
    void closedWhileStartUpWaitsForTheLibrary()
    {
        WorkspaceFixture f;
        storeProject(f, "60");
        // Both rows go in before the other program takes the library, since a write made
        // afterwards would have to wait for it.
        AwaitTask::run(f.database->insertGeneration(earlierRun("61", "60", "SDXL Base 1.0")));
        AwaitTask::run(f.database->insertGeneration(earlierRun("62", "60", "Wan 2.1 T2V 1.3B")));
        f.database->setOptions({.busyBound = 50ms, .busyRetry = 10ms});
        SqliteHolder holder;
        if (!holder.hold(f.database->databasePath()))
            QSKIP("the sqlite3 program is not installed");
        QSignalSpy waiting(f.database.get(), &DatabaseService::waitingForLibrary);
        auto opening = f.controller->_loadInitialData();
        // Reads go on beside the lock; the picture's mark waits for it.
        QVERIFY(WorkspaceFixture::waitUntil([&] { return waiting.count() == 1; }));
        // Destroys the controller while its start-up is suspended in the database. The task lives
        // on in the variable and resumes below, where any use of the controller would be a use of
        // freed memory.
        f.controller.reset();
        // The lock must go before the await that follows, because the pending write cannot finish
        // while it is held.
        holder.release();
        AwaitTask::run(std::move(opening));

        // Set before the new controller exists, so its recovery is told that the engine has no
        // video and ends the generation instead of waiting.
        f.engine.replyJson("GET", "/video/status", 200, {{"has_video", false}, {"status", "idle"}});
        f.newController();
        f.loaded();
        // A missing row is reported as completed without text, which none of the checks below
        // expects, so a lost generation fails the test.
        const auto status = [&](const QString &id) {
            for (const GenerationItem &item : f.stored("60")) {
                if (item.id == id)
                    return std::make_pair(item.status, item.errorMessage);
            }
            return std::make_pair(GenerationStatus::completed, std::optional<QString>());
        };
        QCOMPARE(status("61"),
                 std::make_pair(GenerationStatus::failed, std::optional(HomeController::interruptedText)));
        // Loading has already failed the picture but leaves the video generating; it takes a tick
        // to start the recovery that settles it.
        QCOMPARE(status("62").first, GenerationStatus::generating);
        AwaitTask::run(f.controller->_checkHealth());
        // The recovery may outlast the tick that started it, so the stored row is polled.
        QVERIFY(WorkspaceFixture::waitUntil([&] { return status("62").first == GenerationStatus::failed; }));
        QCOMPARE(status("62").second, std::optional(HomeController::interruptedText));
        FakeEngineRoutes::install(f.engine);
    }

    // The library goes (with the services a test made) while the start-up waits for another
    // program to let it go: the start-up ends there, reading nothing of the gone library,
    // and a workspace opened on the library again loads its projects.
    void libraryGoneWhileStartUpWaitsForIt()
    {
        WorkspaceFixture f;
        storeProject(f, "65");
        // A bound this long keeps the start-up waiting while the library is taken away, so it ends
        // because the library went and not because its time ran out.
        f.database->setOptions({.busyBound = 10s, .busyRetry = 10ms});
        SqliteHolder holder;
        if (!holder.hold(f.database->databasePath()))
            QSKIP("the sqlite3 program is not installed");
        auto opening = f.controller->_loadInitialData();
        // Shows that the start-up is suspended at this point; if it had already finished, the next
        // step would prove nothing.
        QVERIFY(!opening.isReady());
        // The holder still has the lock when the database is destroyed and the task awaited, so
        // the task has to end through the destruction itself.
        f.database.reset();
        AwaitTask::run(std::move(opening));
        // An ended start-up is not a finished one: isLoading() stays true, so the empty project
        // list does not pass for an empty library.
        QVERIFY(f.controller->isLoading());
        QVERIFY(f.controller->projectItems().isEmpty());
        holder.release();

        // Opens the same directory again now that the lock is gone. init() has to finish before
        // the new controller reads from it.
        f.database = std::make_unique<DatabaseService>(f.home.filePath("library"));
        AwaitTask::run(f.database->init());
        f.newController();
        f.loaded();
        QVERIFY(!f.controller->isLoading());
        QCOMPARE(f.controller->currentProject()->id, QStringLiteral("65"));
    }

    // The workspace and the services record it was made with go while a recovered video
    // waits for a library another program holds (the workspace opened again on a new
    // record): the video is stored once the library is let go, and the gone record's gate
    // is left alone.
    void closedWhileARecoveredVideoWaitsForTheLibrary()
    {
        WorkspaceFixture f;
        storeProject(f, "70");
        AwaitTask::run(f.database->insertGeneration(earlierRun("71", "70", "Wan 2.1 T2V 1.3B")));
        // The video is dated 29.25 s before now (-30 + 0.75). The generation was made a moment
        // ago, so this is inside the 60 s by which a video may precede it.
        const double stamp = nowSeconds() - 30 + 0.75;
        f.engine.replyJson("GET", "/video/status", 200,
                           {{"has_video", true}, {"status", "completed"}, {"timestamp", stamp}, {"seed", 77}});
        f.engine.reply("GET", "/video/latest", ScriptedResponse::text(200, GeneratedMedia::mp4(), "video/mp4"));
        // Loading comes before the lock, so the item is available and the recovery's write, not
        // the start-up, is what waits.
        f.loaded();
        f.database->setOptions({.busyBound = 50ms, .busyRetry = 10ms});
        SqliteHolder holder;
        if (!holder.hold(f.database->databasePath()))
            QSKIP("the sqlite3 program is not installed");
        QSignalSpy waiting(f.database.get(), &DatabaseService::waitingForLibrary);
        // Called directly instead of through a tick, so the test holds the task and can await it
        // after its controller is gone.
        auto recovery = f.controller->_recoverPendingVideo(f.controller->generationItems().first());
        QVERIFY(WorkspaceFixture::waitUntil([&] { return waiting.count() == 1; }));
        // Replaces the controller while the recovery is suspended on its write. The recovery must
        // complete from what it holds itself.
        f.newController();
        holder.release();
        AwaitTask::run(std::move(recovery));

        f.loaded();
        const GenerationItem done = f.stored("70").first();
        QCOMPARE(done.status, GenerationStatus::completed);
        // earlierRun sets no seed, so 77 can only come from the engine's status answer, which
        // shows that the recovered result was stored.
        QCOMPARE(done.seed, 77);
        QVERIFY(done.videoPath && QFile::exists(*done.videoPath));
        QCOMPARE(f.controller->generationItems().first()->status, GenerationStatus::completed);
        FakeEngineRoutes::install(f.engine);
    }

    // The recovery takes a finished engine video for an earlier run's video generation.
    void recoveryCompletesVideo()
    {
        WorkspaceFixture f;
        storeProject(f, "20");
        AwaitTask::run(f.database->insertGeneration(earlierRun("21", "20", "Wan 2.1 T2V 1.3B")));
        // 29.75 s before now, again inside the 60 s limit.
        const double stamp = nowSeconds() - 30 + 0.25;
        f.engine.replyJson("GET", "/video/status", 200,
                           {{"has_video", true}, {"status", "completed"}, {"timestamp", stamp}, {"seed", 4242}});
        f.engine.reply("GET", "/video/latest", ScriptedResponse::text(200, GeneratedMedia::mp4(), "video/mp4"));
        f.loaded();
        // The tick finds the waiting video by itself here; the recovery it starts is followed
        // through the stored row.
        AwaitTask::run(f.controller->_checkHealth());
        QVERIFY(
            WorkspaceFixture::waitUntil([&] { return f.stored("20").first().status == GenerationStatus::completed; }));
        const GenerationItem done = f.stored("20").first();
        QCOMPARE(done.seed, 4242);
        QVERIFY(done.videoPath && QFile::exists(*done.videoPath));
        // The gate remembers the video by its timestamp. This claim is what keeps a second
        // generation from taking the same engine video.
        QVERIFY(StudioServices::current().recoveryGate().claimed(stamp));
        // The stored row may be ready before the item on screen, so this comparison retries.
        QTRY_COMPARE(f.controller->generationItems().first()->status, GenerationStatus::completed);
        FakeEngineRoutes::install(f.engine);
    }

    // What the recovery does not take: a video too old for the generation, one that
    // another generation took, one while the engine has none.
    void recoveryRefuses_data()
    {
        QTest::addColumn<double>("age"); // seconds before the generation's creation
        QTest::addColumn<bool>("hasVideo");
        QTest::addColumn<bool>("claimedBefore");
        // Each row has one reason for refusal. Here it is the age: for a generation created at
        // second 1000 the video is dated 938.5, before the limit of 940.
        QTest::newRow("older than 60 s") << 61.5 << true << false;
        QTest::newRow("no video") << 0.0 << false << false;
        // 10.5 s would be recent enough, so only the earlier claim can stop the recovery.
        QTest::newRow("taken by another") << 10.5 << true << true;
    }
    void recoveryRefuses()
    {
        QFETCH(double, age);
        QFETCH(bool, hasVideo);
        QFETCH(bool, claimedBefore);
        WorkspaceFixture f;
        storeProject(f, "30");
        const QDateTime created = QDateTime::currentDateTime();
        // The creation time is passed in, so the age is counted from the same moment that is
        // stored in the row.
        AwaitTask::run(f.database->insertGeneration(earlierRun("31", "30", "Wan 2.1 T2V 1.3B", created)));
        // Static, so it grows across the rows: 0.001, 0.002, 0.003. No row then repeats the
        // timestamp of another, as the gate tells videos apart by it. A few milliseconds do not
        // move a row across the 60 s limit.
        static double unique = 0;
        const double stamp = double(created.toMSecsSinceEpoch()) / 1000.0 - age + (unique += 0.001);
        // Claims the video as another generation would. A true result means nobody had claimed it
        // before.
        if (claimedBefore)
            QVERIFY(StudioServices::current().recoveryGate().claim(stamp));
        f.engine.replyJson("GET", "/video/status", 200,
                           {{"has_video", hasVideo}, {"status", "completed"}, {"timestamp", stamp}});
        f.engine.reply("GET", "/video/latest", ScriptedResponse::text(200, GeneratedMedia::mp4(), "video/mp4"));
        f.loaded();
        AwaitTask::run(f.controller->_recoverPendingVideo(f.controller->generationItems().first()));
        // A video stands ready for download, so a count of 0 shows that the refusal came from the
        // status alone and nothing was fetched.
        QCOMPARE(f.engine.count("/video/latest"), 0);
        const GenerationItem item = f.stored("30").first();
        // A refusal is final: the generation fails as interrupted and does not keep waiting,
        // unlike the case where the engine gives no status.
        QCOMPARE(item.status, GenerationStatus::failed);
        QCOMPARE(item.errorMessage, HomeController::interruptedText);
        FakeEngineRoutes::install(f.engine);
    }

    // Engine not telling (no status) keeps the generation waiting for a later tick.
    void recoveryWaitsWhileUnknown()
    {
        WorkspaceFixture f;
        storeProject(f, "40");
        AwaitTask::run(f.database->insertGeneration(earlierRun("41", "40", "Wan 2.1 T2V 1.3B")));
        f.engine.replyJson("GET", "/video/status", 500, {{"detail", "busy"}});
        f.loaded();
        // The awaited task ends although the status is unknown, so the recovery gives up for now
        // and leaves another attempt to a later tick.
        AwaitTask::run(f.controller->_recoverPendingVideo(f.controller->generationItems().first()));
        QCOMPARE(f.stored("40").first().status, GenerationStatus::generating);
        FakeEngineRoutes::install(f.engine);
    }

    // At most one recovery per generation at a time; none for a generation whose
    // request is live in this run.
    void recoveryGates()
    {
        WorkspaceFixture f;
        storeProject(f, "50");
        AwaitTask::run(f.database->insertGeneration(earlierRun("51", "50", "Wan 2.1 T2V 1.3B")));
        ScriptedResponse slow = ScriptedResponse::json(200, QJsonObject{{"has_video", false}, {"status", "running"}});
        // Keeps the first recovery waiting for its answer while the second call and the tick try
        // the same generation.
        slow.delayMs = 150;
        f.engine.reply("GET", "/video/status", slow);
        f.loaded();
        const auto item = f.controller->generationItems().first();
        // Both recoveries start before either is awaited; awaiting the first at once would leave
        // nothing for the second to overlap with.
        auto first = f.controller->_recoverPendingVideo(item);
        auto second = f.controller->_recoverPendingVideo(item);
        AwaitTask::run(f.controller->_checkHealth());
        AwaitTask::run(std::move(first));
        AwaitTask::run(std::move(second));
        // Three attempts, by the two calls and the tick, but one request: the later ones found the
        // first still running.
        QCOMPARE(f.engine.count("/video/status"), 1);
        FakeEngineRoutes::install(f.engine);

        // A live video request of this run: the tick leaves it to its own answer.
        WorkspaceFixture g;
        g.loaded();
        // This tick fetches the model list. The test waits for it, as the submission below names a
        // model from it.
        AwaitTask::run(g.controller->_checkHealth());
        QVERIFY(WorkspaceFixture::waitUntil([&] { return !g.controller->availableModels().isEmpty(); }));
        // The held route keeps the video request unanswered, so the generation is live in this run
        // and shows as generating, just like one left over from an earlier run.
        HeldRoute held;
        held.install(g.engine, "/wan2_1");
        auto task = g.controller->_handlePromptSubmit(WorkspaceFixture::submission("Wan 2.1 T2V 1.3B"));
        // Ticking before the request reaches the engine would test a different moment, so its
        // arrival is awaited first.
        QVERIFY(held.waitFor(1));
        const int before = g.engine.count("/video/status");
        AwaitTask::run(g.controller->_checkHealth());
        // Calling the recovery directly as well shows that it refuses a live generation itself and
        // does not depend on the tick to filter it out.
        AwaitTask::run(g.controller->_recoverPendingVideo(g.controller->generationItems().first()));
        QCOMPARE(g.engine.count("/video/status"), before);
        held.answer(ScriptedResponse::text(200, FakeEngineRoutes::videoAnswerBody(GeneratedMedia::mp4())));
        AwaitTask::run(std::move(task));
        QCOMPARE(g.controller->generationItems().first()->status, GenerationStatus::completed);
        // Its video now belongs to this run: an earlier run's generation does not get it.
        QVERIFY(StudioServices::current().recoveryGate().madeForThisRun(nowSeconds()));
        FakeEngineRoutes::install(g.engine);
    }

    void gatewayAddressRule_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("kept");
        // This row and the next have different paths on the vendor's host and both are kept, while
        // a correct path on another host is refused: the host decides.
        QTest::newRow("vendor gateway") << "VENDOR/ai-api/api/v1/gpu/gateway" << true;
        QTest::newRow("vendor, trailing slash") << "VENDOR/gpu/gateway/" << true;
        QTest::newRow("other host with gateway path") << "http://198.51.100.7/gpu/gateway" << false;
        // The local host appears only in the query. A search for it in the text would accept this
        // address, so the rule has to look at the parsed host.
        QTest::newRow("host name inside text") << "http://evil.example/?127.0.0.1" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("garbage") << "::not a url" << false;
    }
    void gatewayAddressRule()
    {
        QFETCH(QString, address);
        QFETCH(bool, kept);
        WorkspaceFixture f;
        // The fake vendor's origin is known only once the fixture runs, so the table holds a
        // placeholder that is filled in here.
        address.replace("VENDOR", f.server.origin().toString());
        const QString result = GatewayAddress::checked(address);
        if (kept) {
            // A kept address may lose its trailing slash, so it is compared as a prefix:
            // ".../gpu/gateway/" gives ".../gpu/gateway". The next check makes sure that no slash
            // remains to double up when a path is appended.
            QVERIFY(address.startsWith(result));
            QVERIFY(!result.endsWith('/'));
        } else {
            // A refused address, the empty one included, yields the default gateway and not an
            // empty string.
            QCOMPARE(result, GatewayAddress::defaultGateway());
        }
        // The instance may carry its address as "pythonEngineUrl" as well as the "gatewayUrl" used
        // by the tick rows, and it passes through the same rule. An instance without any address
        // gives the default.
        QCOMPARE(GatewayAddress::fromInstance({{"pythonEngineUrl", address}}), result);
        QCOMPARE(GatewayAddress::fromInstance({}), GatewayAddress::defaultGateway());
    }
};

// Runs the tests with a QCoreApplication: timers and network replies get their event loop, and no
// display is needed.
QTEST_GUILESS_MAIN(TestHomeHealth)
#include "tst_home_health.moc"
