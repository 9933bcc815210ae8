// What a failed large request keeps in memory: a 500 MB driving video sent to the
// character animation route, which the engine (this program started again as a
// minimal HTTP peer in its own process) refuses with a 500 after reading it. Measures
// the workspace's resident memory before the request and after the failure, once the
// composer's copies are gone, and prints the difference: what the workspace pins for
// Retry. Prints one line.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>

#include <cstdio>
#include <malloc.h>

#include "features/cloud_mode/data/services/cloud_api_service.h"
#include "services/common/media_codec.h"
#include "services/studio_services.h"
#include "services/downloads/model_download_service.h"
#include "services/engine/api_service.h"
#include "services/library/database_service.h"
#include "services/net/start_detached.h"
#include "services/session/auth_service.h"
#include "services/workspace/home_controller.h"
#include "support/bench_support.h"

namespace {
// 524,288,000 bytes.
constexpr qsizetype kVideoBytes = qsizetype(500) * 1024 * 1024;

// The engine side: lists the animation model, drains every request body and answers
// the animation route with a 500.
int serveEngine()
{
    // The label is the same text that measure() submits as modelName; change both together.
    const QByteArray models = "{\"models\":[{\"id\":\"wan-animate\",\"label\":\"Wan 2.2 Animate 14B\","
                              "\"is_active\":true,\"is_downloaded\":true}]}";
    QTcpServer *server = BenchSupport::listenForTheParent();
    if (!server)
        return 1;
    QObject::connect(server, &QTcpServer::newConnection, [=] {
        while (QTcpSocket *socket = server->nextPendingConnection()) {
            auto head = std::make_shared<QByteArray>();
            // Read state of the connection: -1 while the head is still arriving, otherwise the
            // body bytes still to come. It is shared through a pointer because the handler
            // captures by value and must keep its state from one readyRead to the next.
            auto remaining = std::make_shared<qint64>(-1);
            auto first = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [=] {
                QByteArray data = socket->readAll();
                if (*remaining < 0) {
                    head->append(data);
                    const qsizetype end = head->indexOf("\r\n\r\n");
                    // A head can arrive in several pieces, so it is collected until its closing
                    // blank line is there.
                    if (end < 0)
                        return;
                    // Header names may come in any case, so the search runs on a lower-cased copy.
                    // The 15 below is the length of "content-length:"; without that header the
                    // body counts as empty.
                    const QByteArray lower = head->left(end).toLower();
                    const qsizetype at = lower.indexOf("content-length:");
                    *remaining = at < 0 ? 0
                                        : lower.mid(at + 15, lower.indexOf('\r', at) - at - 15).trimmed().toLongLong();
                    *first = head->left(40);
                    *remaining -= head->size() - (end + 4);
                    // The piece that completes the head may already hold body bytes, which were
                    // just subtracted: with end at 156, 200 bytes received and a length of 100, 40
                    // have arrived and 60 remain. The start of the request line was kept in first,
                    // since the route is still needed after this clearing.
                    head->clear();
                } else {
                    *remaining -= data.size();
                }
                // Later body pieces are only counted and then dropped. Nothing is answered until
                // the count is used up, so the refusal comes after the whole upload; a request
                // without a body is answered at once.
                if (*remaining > 0)
                    return;
                const bool animate = first->startsWith("POST /animate");
                const QByteArray body = animate ? QByteArray("{\"detail\":\"CUDA out of memory\"}")
                                        : first->startsWith("GET /models/available")
                                            ? models
                                            : QByteArray("{\"status\":\"ok\"}");
                // The connection stays open after the answer, and the count goes back to -1 so
                // that the next request on it is read as a new head.
                socket->write(QByteArray(animate ? "HTTP/1.1 500 Internal Server Error" : "HTTP/1.1 200 OK")
                              + "\r\nContent-Type: application/json\r\nContent-Length: "
                              + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                *remaining = -1;
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    return QCoreApplication::exec();
}

// Writes the exit code only at its very end, so an exception on the way leaves the caller's value
// as it was. The pointer has to stay valid across every suspension; it refers to a local of
// main(), which outlives the event loop.
QCoro::Task<void> measure(int port, int *exitCode)
{
    QTemporaryDir home;
    BenchSupport::useThrowawayHome(home);
    EngineAddress address(EngineAddress::onlyLocal(QStringLiteral("http://127.0.0.1:%1").arg(port)));

    // The services are declared before the controller and so destroyed after it, which keeps the
    // pointers handed out below valid for its whole life.
    DatabaseService database(home.filePath("library"));
    co_await database.init();
    AuthService auth(QUrl(QStringLiteral("http://127.0.0.1:9/ai-api/api/v1")));
    CloudApiService cloud(QUrl(QStringLiteral("http://127.0.0.1:9/ai-api/api/v1")),
                          {.database = &database, .auth = &auth});
    ModelDownloadService downloads;
    ScopedStudioServices services(
        {.database = &database, .auth = &auth, .cloud = &cloud, .downloads = &downloads, .address = &address});
    HomeController controller;
    co_await controller._loadInitialData();
    co_await controller._checkHealth();
    QElapsedTimer listed;
    listed.start();
    // Sleeping in the coroutine lets the event loop run, so the model list's answer can arrive.
    // After 3 seconds the run goes on even with an empty list.
    while (controller.availableModels().isEmpty() && listed.elapsed() < 3000)
        co_await QCoro::sleepFor(std::chrono::milliseconds(10));

    const double idleFloor = BenchSupport::idleFloorMs();
    // Hands free heap pages back to the system, so that resident memory reflects what is held and
    // not what the allocator keeps. The same is done before the second reading, or the two could
    // not be compared.
    malloc_trim(0);
    const double before = BenchSupport::residentKilobytes() / 1024.0;
    bool failed = false;
    {
        // What the composer hands over for a picked 500 MB video: its bytes and their Base64.
        PromptSubmission submission;
        submission.prompt = QStringLiteral("dance");
        submission.aspectRatio = QStringLiteral("9:16");
        submission.modelName = QStringLiteral("Wan 2.2 Animate 14B");
        submission.steps = 4;
        submission.guidanceScale = 1;
        QByteArray video(kVideoBytes, '\0');
        for (qsizetype i = 0; i < video.size(); i += 4096)
            video[i] = char(i & 0xff);
        submission.referenceVideoBytes = video;
        submission.referenceVideoName = QStringLiteral("dance.mp4");
        // The costliest part: 699,050,668 characters at two bytes each, about 1,333 MB beside the
        // 500 MB of raw bytes.
        submission.videoBase64 = QString::fromLatin1(MediaCodec::encodeBase64(video));
        // The submission shares this buffer by implicit sharing. Letting go here leaves it the
        // only holder, and the move below passes that on, so no copy in this function inflates the
        // second reading.
        video = QByteArray();
        co_await controller._handlePromptSubmit(std::move(submission));
    }
    for (const auto &item : controller.generationItems())
        failed = failed || item->status == GenerationStatus::failed;
    // Let workers and deferred releases finish.
    co_await QCoro::sleepFor(std::chrono::milliseconds(500));
    malloc_trim(0);
    const double after = BenchSupport::residentKilobytes() / 1024.0;
    // The emptiness check comes first because last() needs at least one item.
    const bool retry = !controller.generationItems().isEmpty()
                       && controller.canRetry(controller.generationItems().last()->id);
    // kept_mb is reported and not judged: the exit code depends only on whether a generation
    // failed, as a run without the failure measures something else.
    std::printf("failed_request_memory: video_mb=%lld failed=%s retry_offered=%s rss_before_mb=%.0f "
                "rss_after_failure_mb=%.0f kept_mb=%.0f",
                (long long)(kVideoBytes / 1024 / 1024), failed ? "yes" : "no", retry ? "yes" : "no", before, after,
                after - before);
    BenchSupport::printFloorAndEndLine(idleFloor);
    *exitCode = failed ? 0 : 1;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The same program plays both roles; with this argument it is the engine and never reaches the
    // measurement.
    if (app.arguments().contains(QStringLiteral("--serve-engine")))
        return serveEngine();

    QProcess engine;
    const int port = BenchSupport::startEngineChild(engine);
    if (port <= 0)
        return 2;
    int exitCode = 1;
    // Starts the work from inside the running loop, since a quit() before exec() would have no
    // effect.
    QTimer::singleShot(0, [&] {
        // The lambda captures nothing and takes its values as parameters. Those are copied into
        // the coroutine's frame, while captures would vanish with the temporary lambda at the
        // first suspension.
        startDetached(
            [](int p, int *code) -> QCoro::Task<void> {
                // Catching here makes sure that quit() below is reached after such an error too;
                // exitCode then stays 1.
                try {
                    co_await measure(p, code);
                } catch (const std::exception &error) {
                    std::printf("failed_request_memory: error %s\n", error.what());
                }
                QCoreApplication::quit();
            }(port, &exitCode),
            "FailedRequestMemory", "The benchmark");
    });
    const int loop = app.exec();
    engine.kill();
    engine.waitForFinished(2000);
    // A non-zero code from the loop itself takes precedence over the measurement's result.
    return loop == 0 ? exitCode : loop;
}
