// Signing in as the user does, in the studio's root view (1440 × 900): from the press of
// "Sign In" to the first bubble of the project painted in the feed and to its first
// picture painted, the longest event delivery of the loop meanwhile (by the wall clock and
// by the loop thread's CPU time) and the loop's worst gap (a 1 ms timer), then the same
// until the workspace is whole (every part made, the slicer idle); beside the idle loop's
// worst gap and the load. The library holds one project of N pictures of about 200 KB (the
// first argument, 100 by default). The vendor's session routes and the engine are this
// program started again as a minimal HTTP peer in a process of its own. BENCH_ROUNDS signs
// in that many times (out and in again between, 3 by default); BENCH_TRACE prints each
// outermost event delivery over 4 ms with its receiver. Prints one line.
#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "fixtures/fake_keychain.h"
#include "loop/turn_slicer.h"
#include "models/project_item.h"
#include "screens/home/home_screen.h"
#include "screens/root/auth_gate.h"
#include "screens/root/velmora_app.h"
#include "services/engine/engine_address.h"
#include "services/library/database_service.h"
#include "services/session/auth_service.h"
#include "services/studio_services.h"
#include "widgets/feed/generation_bubble.h"
#include "widgets/feed/media_frame.h"
#include "support/await_task.h"
#include "support/bench_media.h"
#include "support/bench_support.h"
#include "support/event_timing_app.h"

namespace {

using BenchSupport::monotonicMs;

// The peer: the vendor's sign-in and profile routes and the engine's health and model
// list, on one port; every other route answers 404.
int servePeers()
{
    // One user object goes into both the login and the profile answer, so the account read after
    // sign-in matches the one that signed in.
    const QByteArray user = "{\"_id\":\"u-bench\",\"username\":\"bench\",\"email\":\"bench@halvex.test\","
                            "\"isPublicProfile\":true,\"storageQuotaGB\":20,\"storageUsedGB\":0,\"credits\":250}";
    const QByteArray session = "{\"success\":true,\"data\":{\"user\":" + user
                               + ",\"accessToken\":\"access-1\",\"refreshToken\":\"refresh-1\"}}";
    const QByteArray profile = "{\"success\":true,\"data\":" + user + "}";
    const QByteArray health = "{\"status\":\"ok\",\"device\":\"cpu\",\"device_name\":\"Bench engine\"}";
    const QByteArray models = "{\"models\":[{\"id\":\"stabilityai/stable-diffusion-xl-base-1.0\",\"label\":\"SDXL "
                              "Base 1.0\",\"mode\":\"image\",\"is_active\":true,\"is_downloaded\":true}]}";
    const QByteArray missing = "{\"success\":false,\"message\":\"Not found\"}";
    QTcpServer *server = BenchSupport::listenForTheParent();
    if (!server)
        return 1;
    // The answers are captured by value, so the handler keeps its own copies of the arrays.
    BenchSupport::serveWholeRequests(server, [=](QTcpSocket &socket, const QByteArray &request) {
        const QByteArray line = request.left(request.indexOf("\r\n"));
        int status = 200;
        QByteArray answer;
        // The space that closes these three paths makes them exact: "/users/me/x" or
        // "/users/me?x=1" falls through to the 404. The two engine routes below have no closing
        // space, so a query string after them still matches.
        if (line.startsWith("POST /ai-api/api/v1/auth/login "))
            answer = session;
        else if (line.startsWith("GET /ai-api/api/v1/users/me "))
            answer = profile;
        else if (line.startsWith("POST /ai-api/api/v1/auth/logout "))
            answer = "{\"success\":true,\"data\":{}}";
        else if (line.startsWith("GET /health"))
            answer = health;
        else if (line.startsWith("GET /models/available"))
            answer = models;
        else
            status = 404, answer = missing;
        socket.write(BenchSupport::jsonAnswer(answer, status));
    });
    return QCoreApplication::exec();
}

// Stamps the first paint of a bubble and of a picture, and times the loop's event deliveries.
class BenchApp : public BenchSupport::EventTimingApp
{
public:
    using EventTimingApp::EventTimingApp;
    // All three stamps are readings of the same monotonic clock, so figures are plain differences
    // from pressAt. A negative stamp means not painted yet; main sets the two paint stamps back to
    // -1 before each press, or a later round would keep the first round's times.
    double pressAt = 0;
    double bubbleAt = -1;
    double pictureAt = -1;

protected:
    void seen(QObject *receiver, QEvent *event) override
    {
        if (event->type() != QEvent::Paint)
            return;
        // Only the first bubble paint after a reset is stamped; later paints fail the cheap sign
        // test and skip the cast.
        if (bubbleAt < 0 && qobject_cast<GenerationBubble *>(receiver))
            bubbleAt = monotonicMs();
        // A frame also paints while it has no picture yet, so hasPicture() keeps such a paint from
        // counting as the first picture.
        if (pictureAt < 0)
            if (auto *frame = qobject_cast<MediaFrame *>(receiver); frame && frame->hasPicture())
                pictureAt = monotonicMs();
    }
};

void pump(int ms)
{
    // Calling processEvents() outside a running exec() does not carry out deleteLater(), so the
    // deferred deletes are sent by hand. Without this, widgets dropped at each sign-in and
    // sign-out could pile up over the rounds.
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, ms);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The condition is tested before the first pump, so one already true costs no time, and once more
// at the end, so it must be cheap and free of side effects. A condition that is always false turns
// this into a fixed wait of ms that keeps the loop running.
bool pumpUntil(const std::function<bool()> &done, int ms)
{
    const double until = monotonicMs() + ms;
    while (!done() && monotonicMs() < until)
        pump(2);
    return done();
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    // An even count gives the upper of the two middle values: 10 and 20 give index 1, so 20. No
    // values give -1, which no real time can be.
    return values.isEmpty() ? -1 : values.at(values.size() / 2);
}

double largest(const QList<double> &values)
{
    return values.isEmpty() ? -1 : *std::max_element(values.begin(), values.end());
}

QString each(const QList<double> &values)
{
    QStringList texts;
    for (double value : values)
        texts.append(QString::number(value, 'f', 1));
    return texts.join(QLatin1Char('/'));
}

} // namespace

int main(int argc, char *argv[])
{
    // This comes before the home, the widgets and the QProcess below: the child runs the same
    // binary, and without the early return it would start a peer of its own, and so on.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--serve-peers") == 0) {
            QCoreApplication app(argc, argv);
            return servePeers();
        }
    const int pictures = argc > 1 ? std::max(0, std::atoi(argv[1])) : 100;
    const int rounds = qEnvironmentVariableIsSet("BENCH_ROUNDS") ? qEnvironmentVariableIntValue("BENCH_ROUNDS") : 3;

    // Declared before the database, so it is destroyed after it and the folder is still there
    // while the library closes.
    QTemporaryDir home;
    BenchSupport::useThrowawayHome(home);
    BenchApp app(argc, argv);

    QProcess peers;
    peers.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--serve-peers")});
    int port = 0;
    if (peers.waitForStarted(5000) && peers.waitForReadyRead(5000)) {
        const QByteArray first = peers.readLine().trimmed();
        // The child's first line is expected as "port 40123"; skipping the five characters of
        // "port " leaves 40123. Any other line, or none within the two waits, leaves 0 and ends
        // the run with exit code 2.
        port = first.startsWith("port ") ? first.mid(5).toInt() : 0;
    }
    if (port <= 0) {
        std::printf("sign_in: the peer did not start\n");
        return 2;
    }
    // The vendor's routes and the engine share this one origin, since the peer answers both on a
    // single port.
    const QString origin = QStringLiteral("http://127.0.0.1:%1").arg(port);
    qputenv("VELMORA_VENDOR_ORIGIN", origin.toUtf8());
    FakeKeychain keychain;

    EngineAddress address(EngineAddress::onlyLocal(origin));
    DatabaseService database(home.filePath(QStringLiteral("library")));
    AwaitTask::run(database.init());
    // The library is filled before the root view exists, so writing the pictures is not part of
    // any timed sign-in.
    AwaitTask::run(
        BenchMedia::seedProject(database, QStringLiteral("99"), pictures, BenchMedia::noisyJpeg(200 * 1024, 2)));
    ScopedStudioServices services({.database = &database, .address = &address});
    AuthService *auth = StudioServices::current().authService();

    VelmoraApp root;
    root.resize(1440, 900);
    root.show();
    // The gate is looked up again at each call and may be null, so callers test it first and no
    // pointer to a replaced screen is kept.
    const auto gate = [&root] { return qobject_cast<AuthGate *>(root.home()); };
    const auto shows = [&](AuthGate::Child child) {
        return gate() && gate()->currentChild() == child && gate()->child() && gate()->child()->isVisible();
    };
    // Whole needs three things at once: the home screen visible, its parts all made, and its
    // controller done loading.
    const auto whole = [&] {
        auto *screen = shows(AuthGate::Child::home) ? qobject_cast<HomeScreen *>(gate()->child()) : nullptr;
        return screen && screen->isWhole() && !screen->controller()->isLoading();
    };
    app.trace = qEnvironmentVariableIsSet("BENCH_TRACE");
    const double idleFloor = BenchSupport::idleFloorMs(2000);
    BenchSupport::LoopGapMeter gaps;

    QList<double> gapCpuToBubble;
    QList<double> toBubble, toPicture, toWhole, eventToBubble, cpuToBubble, gapToBubble, eventToWhole, gapToWhole;
    int completed = 0;
    for (int round = 0; round < rounds; ++round) {
        // A failed wait leaves the loop but not the program: the summary is still printed, and
        // completed stays below rounds, which makes the result "NOT met".
        if (!pumpUntil([&] { return shows(AuthGate::Child::login); }, 10000)) {
            std::fprintf(stderr, "sign_in: round %d: no sign-in screen\n", round + 1);
            break;
        }
        QWidget *login = gate()->child();
        auto *email = login->findChild<QLineEdit *>(QStringLiteral("email"));
        auto *password = login->findChild<QLineEdit *>(QStringLiteral("password"));
        auto *button = login->findChild<QAbstractButton *>(QStringLiteral("signInButton"));
        if (!email || !password || !button)
            break;
        email->setFocus();
        QTest::keyClicks(email, QStringLiteral("bench@halvex.test"));
        QTest::keyClicks(password, QStringLiteral("bench-password"));
        // Lets the work and repaints caused by the typed keys run out before the meters start, so
        // they are not charged to the sign-in.
        pumpUntil([] { return false; }, 300);

        app.bubbleAt = app.pictureAt = -1;
        app.longestMs = app.longestCpuMs = 0;
        if (app.trace)
            std::fprintf(stderr, "TRACE round %d\n", round + 1);
        gaps.start();
        app.armed = true;
        // Stamped right before the click, which is delivered synchronously, so the button's own
        // handler counts in every figure.
        app.pressAt = app.traceFrom = monotonicMs();
        QTest::mouseClick(button, Qt::LeftButton);
        // The wait ends when both stamps are set, so the event and gap figures copied below cover
        // the stretch up to the later of the two paints.
        pumpUntil([&] { return app.bubbleAt >= 0 && app.pictureAt >= 0; }, 10000);
        gaps.stop();
        const double bubbleEvent = app.longestMs, bubbleCpu = app.longestCpuMs, bubbleGap = gaps.longestMs(),
                     bubbleGapCpu = gaps.longestCpuMs();
        gaps.start();
        const bool madeWhole = pumpUntil(whole, 10000);
        // Taken before the settling wait, so those 300 ms are not in the time to whole, while the
        // meters go on through them and catch late stalls.
        const double wholeAt = monotonicMs();
        // What the last part led to (its paint) and the slicer's idle turns after it.
        pumpUntil([] { return false; }, 300);
        gaps.stop();
        app.armed = false;
        // An incomplete round adds to none of the lists, so they stay the same length and a -1
        // stamp never enters a median.
        if (app.bubbleAt < 0 || app.pictureAt < 0 || !madeWhole) {
            std::fprintf(stderr, "sign_in: round %d incomplete (bubble %s, picture %s, whole %s)\n", round + 1,
                         app.bubbleAt < 0 ? "not painted" : "painted", app.pictureAt < 0 ? "not painted" : "painted",
                         madeWhole ? "yes" : "no");
        } else {
            ++completed;
            toBubble << app.bubbleAt - app.pressAt;
            toPicture << app.pictureAt - app.pressAt;
            toWhole << wholeAt - app.pressAt;
            eventToBubble << bubbleEvent;
            cpuToBubble << bubbleCpu;
            gapToBubble << bubbleGap;
            gapCpuToBubble << bubbleGapCpu;
            // The worst over both stretches: 9 ms up to the paints and 14 ms afterwards give 14.
            eventToWhole << std::max(bubbleEvent, app.longestMs);
            gapToWhole << std::max(bubbleGap, gaps.longestMs());
        }
        // Runs after incomplete rounds too, because the next round begins by waiting for the
        // sign-in screen.
        AwaitTask::run(auth->logout());
    }
    // The target is held against the worst round, not the median: longest events of 12, 17 and 11
    // ms miss it because of the 17. The exit code follows this result.
    const bool met = completed == rounds && largest(eventToBubble) <= 16;
    std::printf(
        "sign_in: %d of %d sign-ins, a project of %d pictures; press to first bubble painted median %.1f ms "
        "(%s), to its first picture %.1f ms (%s), to the workspace whole %.1f ms (%s); longest event to the "
        "first bubble %.1f ms (%s; cpu %s), target <= 16: %s; loop's worst gap to the first bubble %.1f ms "
        "(%s; the loop thread's cpu in it %s); to the workspace whole: longest event %.1f ms (%s), worst gap %.1f ms (%s)",
        completed, rounds, pictures, median(toBubble), qPrintable(each(toBubble)), median(toPicture),
        qPrintable(each(toPicture)), median(toWhole), qPrintable(each(toWhole)), largest(eventToBubble),
        qPrintable(each(eventToBubble)), qPrintable(each(cpuToBubble)), met ? "met" : "NOT met", largest(gapToBubble),
        qPrintable(each(gapToBubble)), qPrintable(each(gapCpuToBubble)), largest(eventToWhole),
        qPrintable(each(eventToWhole)), largest(gapToWhole), qPrintable(each(gapToWhole)));
    BenchSupport::printFloorAndEndLine(idleFloor);
    // The peer sits in its event loop with no end of its own, so it is killed, then waited for so
    // that the QProcess is not destroyed while it still runs.
    peers.kill();
    peers.waitForFinished(2000);
    return met ? 0 : 1;
}
