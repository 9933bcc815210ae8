// The local stand-ins that scripts/run starts: an engine on the port where the studio
// looks for a local engine, and the vendor's REST service with one demo account, both
// on 127.0.0.1 only.
//
//   standin [--engine-port N] [--vendor-port N] [--ready-file PATH] [--log-bodies PATH]
//           [--provisioning-step-ms N]
//
// The vendor stand-in also answers as the engine under its cloud gateway path, so a
// rented instance generates too. --log-bodies appends each engine request (of the
// local engine or the gateway), its path and its JSON body on one line, to PATH.
//
// Once both listen it prints (and writes to the ready file) the settings that point the
// studio at them: VELMORA_VENDOR_ORIGIN=..., VELMORA_PLACEHOLDER_URL=..., ENGINE_URL=...
// (ENGINE_URL is empty when the engine ports are taken, e.g. by a real engine).
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QTextStream>
#include <QTimer>

#include <unistd.h>

#include "engine_media_routes.h"
#include "engine_routes.h"
#include "support/fake_http_server.h"
#include "model_download_routes.h"
#include "standin_state.h"
#include "vendor_routes.h"

namespace {

using AddRoutes = void (*)(FakeHttpServer &, StandinState &);

// Every area of the vendor stand-in.
const AddRoutes vendorAreas[] = {
    addVendorHealthRoutes, addPlaceholderImageRoutes, addModelDownloadRoutes, addVendorAuthRoutes, addVendorCloudRoutes,
};

const QString gatewayPath = StandinState::vendorBase + QStringLiteral("/gpu/gateway");

// Requests on the log, and those to the engine (the paths under `enginePrefix`, all when
// empty) with their bodies on `bodies` when it is open.
void logRequests(FakeHttpServer &server, const char *name, QFile *bodies, const QString &enginePrefix)
{
    QObject::connect(&server, &FakeHttpServer::requestReceived, &server,
                     [&server, name, bodies, enginePrefix](const QString &) {
                         // Method and path only: bodies and headers carry passwords and tokens.
                         const RecordedRequest last = server.requests().constLast();
                         QTextStream(stderr) << "[" << name << "] " << last.method << " " << last.path << Qt::endl;
                         // Engine bodies hold prompts and settings only, never a secret.
                         if (bodies && bodies->isOpen() && last.path.startsWith(enginePrefix)) {
                             const QJsonDocument document = QJsonDocument::fromJson(last.body);
                             const QByteArray body = document.isObject() ? document.toJson(QJsonDocument::Compact)
                                                                         : QByteArray("{}");
                             bodies->write(last.method + ' ' + last.path.toUtf8() + ' ' + body + '\n');
                             bodies->flush();
                         }
                         server.clearRequests();
                     });
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption enginePort("engine-port", "Engine port (default 8000, else 8001).", "port");
    const QCommandLineOption vendorPort("vendor-port", "Vendor port (default: any free one).", "port", "0");
    const QCommandLineOption readyFile("ready-file", "Write the settings here once listening.", "path");
    const QCommandLineOption logBodies("log-bodies", "Append each engine request's path and body here.", "path");
    const QCommandLineOption stepMs("provisioning-step-ms", "Time between the steps of a rental (default 1500).", "ms",
                                    "1500");
    parser.addOptions({enginePort, vendorPort, readyFile, logBodies, stepMs});
    parser.process(app);

    StandinState state;
    state.provisioningStepMs = qMax(1, parser.value(stepMs).toInt());
    QFile bodies;
    if (parser.isSet(logBodies)) {
        bodies.setFileName(parser.value(logBodies));
        if (!bodies.open(QIODevice::WriteOnly | QIODevice::Append)) {
            QTextStream(stderr) << "standin: cannot write " << bodies.fileName() << Qt::endl;
            return 1;
        }
    }

    FakeHttpServer vendor;
    for (AddRoutes add : vendorAreas)
        add(vendor, state);
    addEngineRoutes(vendor, state, gatewayPath);
    addEngineMediaRoutes(vendor, state, gatewayPath);
    if (!vendor.startOnPort(quint16(parser.value(vendorPort).toUInt()))) {
        QTextStream(stderr) << "standin: the vendor port is taken" << Qt::endl;
        return 1;
    }
    logRequests(vendor, "vendor", &bodies, gatewayPath);

    FakeHttpServer engine;
    addEngineRoutes(engine, state);
    addEngineMediaRoutes(engine, state);
    QList<quint16> enginePorts{8000, 8001};
    if (parser.isSet(enginePort))
        enginePorts = {quint16(parser.value(enginePort).toUInt())};
    bool engineUp = false;
    for (quint16 port : enginePorts) {
        if ((engineUp = engine.startOnPort(port)))
            break;
    }
    if (engineUp) {
        logRequests(engine, "engine", &bodies, QString());
    } else {
        // Most likely a real engine answers there already; the studio will use it.
        QTextStream(stderr) << "standin: engine port taken, running the vendor stand-in only" << Qt::endl;
    }

    const QString origin = vendor.origin().toString();
    const QString settings = QStringLiteral("VELMORA_VENDOR_ORIGIN=%1\nVELMORA_PLACEHOLDER_URL=%1/placeholder\n"
                                            "ENGINE_URL=%2\n")
                                 .arg(origin, engineUp ? engine.origin().toString() : QString());
    if (parser.isSet(readyFile)) {
        QFile file(parser.value(readyFile));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            QTextStream(stderr) << "standin: cannot write " << file.fileName() << Qt::endl;
            return 1;
        }
        file.write(settings.toUtf8());
    }
    QTextStream(stdout) << settings << Qt::flush;

    // Gone with the program that started it, also when that one crashed: a stand-in left
    // behind would hold the test's output open.
    const pid_t parent = getppid();
    QTimer parentWatch;
    QObject::connect(&parentWatch, &QTimer::timeout, &app, [parent] {
        if (getppid() != parent)
            QCoreApplication::quit();
    });
    parentWatch.start(250);
    return app.exec();
}
