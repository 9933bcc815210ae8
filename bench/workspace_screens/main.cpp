// Moving between the workspace's big screens from the side panel, in a 1440x900 workspace (the
// real DatabaseService in a temporary HOME, one project, no engine): "Rent GPU" (the cloud
// screen), its data answer (the vendor's models, BENCH_OFFERS GPU offers, 40 by default, and
// two instances, answered 250 ms after each request by a peer in a process of its own), the
// catalogue refreshed (another market: offers gone, new and changed, an instance moved on), a
// model ticked (the recommendation, the ranked offers and the storage column), its "Return to
// Studio" (the studio made afresh, on the image tab), and the library page and its close. For
// each move: the longest event delivery of the loop from the click until the new screen (or
// the answer) shows painted (by the wall clock and the loop thread's CPU time), the loop's
// worst gap meanwhile (a 1 ms timer) and the time from the click to the screen (or answer)
// shown. BENCH_ROUNDS moves that many times (3 by default; the first return comes before the
// side panel of the return is made ahead, the later ones after); BENCH_TRACE prints each
// event over 4 ms with its receiver. Prints one line.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "cloud_peer.h"
#include "features/cloud_mode/data/services/cloud_screen_texts.h"

#include "features/cloud_mode/presentation/screens/cloud_management_screen.h"
#include "models/project_item.h"
#include "screens/home/home_screen.h"
#include "screens/library/my_library_screen.h"
#include "services/engine/engine_address.h"
#include "services/library/database_service.h"
#include "services/session/auth_service.h"
#include "services/studio_services.h"
#include "theme/taverin_theme.h"
#include "widgets/common/clamped_text.h"
#include "widgets/composer/prompt_input_bar.h"
#include "widgets/sidebar/app_sidebar.h"
#include "widgets/sidebar/sidebar_tabs.h"
#include "fixtures/fake_keychain.h"
#include "support/await_task.h"
#include "support/bench_support.h"
#include "support/event_timing_app.h"

namespace {

void idle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
}

// One move's figures, the worst over the rounds (the click to the screen: the median).
struct Move
{
    explicit Move(const char *name_) : name(name_) {}
    const char *name;
    double longestEventMs = 0;
    double longestEventCpuMs = 0;
    double worstGapMs = 0;
    std::vector<double> shownMs;
};

// Clicks, then runs the loop until `shown` and the frame that paints it, timing its events.
void measure(BenchSupport::EventTimingApp &app, Move &move, const std::function<void()> &click,
             const std::function<bool()> &shown)
{
    BenchSupport::LoopGapMeter gaps;
    gaps.start();
    app.longestMs = app.longestCpuMs = 0;
    app.traceFrom = BenchSupport::monotonicMs();
    app.armed = true;
    QElapsedTimer clock;
    clock.start();
    click();
    BenchSupport::runTurnsUntil(shown);
    const double shownAt = clock.nsecsElapsed() / 1e6;
    BenchSupport::runTurnsUntil([] { return false; }, 50);
    app.armed = false;
    gaps.stop();
    move.longestEventMs = std::max(move.longestEventMs, app.longestMs);
    move.longestEventCpuMs = std::max(move.longestEventCpuMs, app.longestCpuMs);
    move.worstGapMs = std::max(move.worstGapMs, gaps.longestMs());
    move.shownMs.push_back(shown() ? shownAt : -1);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The cloud screen shows the vendor's last answers whole: the market's first and last offers
// listed, nothing loading, and the second instance as last read.
bool answerShown(CloudManagementScreen *cloud)
{
    if (!cloud || !cloud->isVisible() || cloud->controller()->loading() || !cloud->controller()->market())
        return false;
    const QList<MarketplaceOffer> &offers = cloud->controller()->market()->allOffers;
    for (const MarketplaceOffer *offer : {&offers.first(), &offers.last()}) {
        auto *row = cloud->findChild<QWidget *>(QStringLiteral("offer_") + offer->id);
        if (!row || !row->isVisible())
            return false;
    }
    auto *status = cloud->findChild<ClampedText *>(QStringLiteral("instance_status_inst-2"));
    const QList<QJsonObject> &instances = cloud->controller()->activeInstances();
    return status && status->isVisible() && instances.size() == 2
           && status->text() == CloudScreenTexts::instanceStatusLine(instances.last());
}

} // namespace

int main(int argc, char *argv[])
{
    const int offers = std::max(
        3, qEnvironmentVariableIntValue("BENCH_OFFERS") > 0 ? qEnvironmentVariableIntValue("BENCH_OFFERS") : 40);
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--serve-cloud") == 0) {
            QCoreApplication peer(argc, argv);
            return CloudPeer::serve(offers, 250);
        }
    QTemporaryDir home;
    BenchSupport::useThrowawayHome(home);
    BenchSupport::EventTimingApp app(argc, argv);
    QProcess peer;
    const int port = BenchSupport::startEngineChild(peer, {QStringLiteral("--serve-cloud")});
    if (port <= 0) {
        std::fprintf(stderr, "workspace_screens: the vendor peer did not start\n");
        return 2;
    }
    qputenv("VELMORA_VENDOR_ORIGIN", QByteArray("http://127.0.0.1:") + QByteArray::number(port));
    FakeKeychain keychain;
    keychain.items().insert(AuthService::accessTokenKey, QString::fromLatin1(CloudPeer::accessToken));
    keychain.items().insert(AuthService::refreshTokenKey, QString::fromLatin1(CloudPeer::refreshToken));
    app.trace = qEnvironmentVariableIsSet("BENCH_TRACE");
    const double idleFloor = BenchSupport::idleFloorMs();
    TaverinTheme::apply(TaverinTheme::dark());
    EngineAddress address(EngineAddress::onlyLocal(QStringLiteral("http://127.0.0.1:9")));
    DatabaseService database;
    AwaitTask::run(database.init());
    ProjectItem project;
    project.id = QStringLiteral("7");
    project.title = QStringLiteral("Lighthouses");
    project.createdAt = project.updatedAt = QDateTime::currentDateTime();
    AwaitTask::run(database.insertProject(project));
    ScopedStudioServices services({.database = &database, .address = &address});

    HomeScreen screen(true, {});
    screen.resize(1440, 900);
    screen.show();
    if (!QTest::qWaitForWindowExposed(&screen))
        return 1;
    if (!QTest::qWaitFor([&] { return !screen.controller()->isLoading(); }, 10000)) {
        std::fprintf(stderr, "workspace_screens: the project did not load\n");
        return 1;
    }
    idle(2500); // the side panel's pages are made ahead

    const int rounds = std::max(
        1, qEnvironmentVariableIntValue("BENCH_ROUNDS") > 0 ? qEnvironmentVariableIntValue("BENCH_ROUNDS") : 3);
    Move cloud{"Rent GPU"};
    Move answer{"its data answer"};
    Move refresh{"catalogue refreshed"};
    Move ticked{"model ticked"};
    Move back{"Return to Studio"};
    Move library{"Library"};
    Move close{"Library closed"};
    const auto clickTile = [&](SidebarTab tab) {
        SidebarTabTile *tile = screen.sidebar()->tabTile(tab);
        QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
    };
    for (int round = 0; round < rounds; ++round) {
        measure(
            app, cloud, [&] { clickTile(SidebarTab::cloud); },
            [&] { return screen.cloudScreen() && screen.cloudScreen()->isVisible(); });
        measure(
            app, answer, [] {}, [&] { return answerShown(screen.cloudScreen()); });
        idle(200);
        measure(
            app, refresh,
            [&] {
                auto *button = screen.cloudScreen()->findChild<QAbstractButton *>(QStringLiteral("refreshCatalog"));
                QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
            },
            [&] { return answerShown(screen.cloudScreen()); });
        idle(200);
        measure(
            app, ticked,
            [&] {
                auto *tick = screen.cloudScreen()
                                 ->findChild<QWidget *>(QStringLiteral("model_sdxl-base-1.0"))
                                 ->findChild<QCheckBox *>();
                QTest::mouseClick(tick, Qt::LeftButton, {}, tick->rect().center());
            },
            [&] {
                CloudManagementScreen *cloud = screen.cloudScreen();
                auto *panel = cloud ? cloud->findChild<QWidget *>(QStringLiteral("offerPanel")) : nullptr;
                auto *inspector = cloud ? cloud->findChild<QWidget *>(QStringLiteral("storageInspector")) : nullptr;
                return !cloud->controller()->selectedModelIds().isEmpty() && panel && panel->isVisible() && inspector
                       && inspector->isVisible() && answerShown(cloud);
            });
        idle(round == 0 ? 50 : 2500); // the side panel of the return is made ahead, after the first round
        measure(
            app, back,
            [&] {
                auto *button = screen.cloudScreen()->findChild<QAbstractButton *>(QStringLiteral("returnToStudio"));
                QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
            },
            [&] { return !screen.cloudScreen() && screen.sidebar()->isVisible(); });
        idle(2500);
        measure(
            app, library, [&] { clickTile(SidebarTab::library); },
            [&] { return screen.libraryScreen() && screen.libraryScreen()->isVisible(); });
        idle(500);
        measure(
            app, close, [&] { screen.libraryScreen()->onClose(); },
            [&] { return screen.composer() && screen.composer()->isVisible(); });
        idle(500);
    }

    std::printf("workspace_screens: %d rounds (target: every event <= 16 ms)", rounds);
    std::printf(", %d offers", offers);
    for (Move *move : {&cloud, &answer, &refresh, &ticked, &back, &library, &close}) {
        std::printf("; %s: longest event %.1f ms (loop CPU %.1f ms), worst gap %.1f ms, click to shown median %.1f ms",
                    move->name, move->longestEventMs, move->longestEventCpuMs, move->worstGapMs, median(move->shownMs));
    }
    BenchSupport::printFloorAndEndLine(idleFloor);
    peer.kill();
    peer.waitForFinished();
    return 0;
}
