// The studio's own time in one generation: from the submit to the request on the
// wire, and from the engine's answer (a 2 MB picture) to the completed record stored
// with its media file, over 100 generations in one project, with the event loop's
// longest stall (a 1 ms timer's worst gap) beside the idle loop's. The engine is this program started again
// as a minimal HTTP peer in its own process, answering at once; both processes stamp
// events on the shared monotonic clock. Prints one line.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "features/cloud_mode/data/services/cloud_api_service.h"
#include "services/studio_services.h"
#include "services/downloads/model_download_service.h"
#include "services/engine/api_service.h"
#include "services/library/database_service.h"
#include "services/net/start_detached.h"
#include "services/session/auth_service.h"
#include "services/workspace/home_controller.h"
#include "support/bench_support.h"

namespace {
constexpr int kGenerations = 100;

double monotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

// The engine side: answers /generate with a 2 MB JPEG-like picture at once and prints
// "request <ms>" when a request's headers are in and "answer <ms>" when its answer is sent.
int serveEngine()
{
    // A JPEG's signature (start of image, then the next marker), then filler: the answer's
    // content check takes it for a picture.
    QByteArray picture(2 * 1024 * 1024, '\0');
    picture[0] = char(0xff);
    picture[1] = char(0xd8);
    picture[2] = char(0xff);
    for (qsizetype i = 3; i < picture.size(); ++i)
        picture[i] = char((i * 131) & 0xff);
    const QByteArray body = "{\"image_base64\":\"" + picture.toBase64() + "\",\"seed\":7,\"inference_time_ms\":1}";
    const QByteArray small = "{\"status\":\"ok\"}";
    const QByteArray models = "{\"models\":[{\"id\":\"instantid\",\"label\":\"InstantID Face-Lock\","
                              "\"is_active\":true,\"is_downloaded\":true}]}";
    QTcpServer *server = BenchSupport::listenForTheParent();
    if (!server)
        return 1;
    QObject::connect(server, &QTcpServer::newConnection, [=] {
        while (QTcpSocket *socket = server->nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            auto stamped = std::make_shared<bool>(false);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [=] {
                buffer->append(socket->readAll());
                qsizetype end = -1;
                const qsizetype whole = BenchSupport::wholeRequestLength(*buffer, &end);
                if (end < 0)
                    return;
                const bool generate = buffer->startsWith("POST /generate");
                if (generate && !*stamped) {
                    *stamped = true;
                    std::printf("request %.3f\n", monotonicMs());
                }
                if (whole < 0)
                    return;
                const QByteArray &answer = generate                                      ? body
                                           : buffer->startsWith("GET /models/available") ? models
                                                                                         : small;
                socket->write(BenchSupport::jsonAnswer(answer));
                if (generate) {
                    std::printf("answer %.3f\n", monotonicMs());
                    std::fflush(stdout);
                }
                buffer->remove(0, whole);
                *stamped = false;
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    return QCoreApplication::exec();
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

QCoro::Task<void> measure(QProcess *engine, int port, int *exitCode)
{
    QTemporaryDir home;
    BenchSupport::useThrowawayHome(home);
    EngineAddress address(EngineAddress::onlyLocal(QStringLiteral("http://127.0.0.1:%1").arg(port)));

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

    const double idleFloor = BenchSupport::idleFloorMs();
    BenchSupport::LoopGapMeter stalls;

    QList<double> submits, stores, requests, answers;
    QObject::connect(&controller, &HomeController::generationStored, [&](const QString &, bool success) {
        if (success)
            stores << monotonicMs();
    });
    QByteArray pending;
    QObject::connect(engine, &QProcess::readyReadStandardOutput, [&] {
        pending += engine->readAllStandardOutput();
        qsizetype newline;
        while ((newline = pending.indexOf('\n')) >= 0) {
            const QList<QByteArray> parts = pending.left(newline).split(' ');
            pending.remove(0, newline + 1);
            if (parts.size() == 2 && parts[0] == "request")
                requests << parts[1].toDouble();
            if (parts.size() == 2 && parts[0] == "answer")
                answers << parts[1].toDouble();
        }
    });

    PromptSubmission submission;
    submission.prompt = QStringLiteral("a lighthouse at dawn");
    submission.aspectRatio = QStringLiteral("1:1");
    // An image model without a repository id (no model switch), known from the engine's list.
    submission.modelName = QStringLiteral("InstantID Face-Lock");
    submission.steps = 20;
    submission.guidanceScale = 5;
    co_await controller._checkHealth();
    QElapsedTimer listed;
    listed.start();
    while (controller.availableModels().isEmpty() && listed.elapsed() < 3000)
        co_await QCoro::sleepFor(std::chrono::milliseconds(10));

    stalls.start();
    for (int i = 0; i < kGenerations; ++i) {
        submits << monotonicMs();
        co_await controller._handlePromptSubmit(submission);
    }
    stalls.stop();
    const double worstGap = stalls.longestMs();
    // Let the engine's last lines arrive.
    QElapsedTimer wait;
    wait.start();
    while (answers.size() < kGenerations && wait.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    QList<double> toWire, toStored;
    const int n = int(std::min({submits.size(), requests.size(), answers.size(), stores.size()}));
    for (int i = 0; i < n; ++i) {
        toWire << requests[i] - submits[i];
        toStored << stores[i] - answers[i];
    }
    const bool ok = n == kGenerations && median(toWire) < 20 && median(toStored) < 20 && worstGap <= 16;
    std::printf(
        "workspace_flow: generations=%d submit_to_wire_median_ms=%.2f answer_to_stored_median_ms=%.2f "
        "submit_to_wire_max_ms=%.2f answer_to_stored_max_ms=%.2f longest_stall_ms=%.2f %s",
        n, median(toWire), median(toStored), toWire.isEmpty() ? 0 : *std::max_element(toWire.begin(), toWire.end()),
        toStored.isEmpty() ? 0 : *std::max_element(toStored.begin(), toStored.end()), worstGap, ok ? "PASS" : "FAIL");
    BenchSupport::printFloorAndEndLine(idleFloor);
    *exitCode = ok ? 0 : 1;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (app.arguments().contains(QStringLiteral("--serve-engine")))
        return serveEngine();

    QProcess engine;
    const int port = BenchSupport::startEngineChild(engine);
    if (port <= 0)
        return 2;
    int exitCode = 1;
    QTimer::singleShot(0, [&] {
        startDetached(
            [](QProcess *process, int p, int *code) -> QCoro::Task<void> {
                try {
                    co_await measure(process, p, code);
                } catch (const std::exception &error) {
                    std::printf("workspace_flow: error %s\n", error.what());
                }
                QCoreApplication::quit();
            }(&engine, port, &exitCode),
            "WorkspaceFlow", "The benchmark");
    });
    app.exec();
    engine.kill();
    engine.waitForFinished(2000);
    return exitCode;
}
