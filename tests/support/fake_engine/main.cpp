// A stand-in for the inference engine program, for tests of the engine manager with a
// real child process and for benchmarks. Chosen by environment variables:
//   FAKE_ENGINE_MODE       healthy (default) | crash | exit | hang
//   FAKE_ENGINE_PORT       port on 127.0.0.1 to serve (healthy; 0 or unset: any free port);
//                          bound with SO_REUSEPORT, so a test may hold it reserved meanwhile
//   FAKE_ENGINE_DELAY_MS   wait this long before listening (healthy)
//   FAKE_ENGINE_ERROR_LINE the line written to standard error before a crash
//   FAKE_ENGINE_EXIT_CODE  exit code of crash and exit (default 1)
//   FAKE_ENGINE_VIDEO_BYTES answer every video call with a video of this many bytes
//   FAKE_ENGINE_VIDEO_UNANNOUNCED set: video answers announce no length (they end when the
//                          connection closes)
//   FAKE_ENGINE_TERM_DELAY_MS on SIGTERM keep serving this long before exiting (an engine
//                          that shuts down slowly; a large value: one that ignores it)
// On start it prints "cwd <folder>" and "env NAME=<value>" (or "env NAME unset") for the
// variables the studio passes, then (healthy) "listening <port>" once it serves.
#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

#include "support/fake_engine_routes.h"
#include "support/fake_http_server.h"
#include "support/generated_media.h"
#include "support/loopback_port.h"

namespace {
void say(FILE *stream, const QString &line)
{
    std::fputs(line.toUtf8().constData(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

int envInt(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok ? value : fallback;
}

// A listening socket on 127.0.0.1:port that shares the port with a test's reservation of
// it; null when it cannot be had.
QTcpServer *listenSharingPort(quint16 port, QObject *parent)
{
    const int fd = bindSharedLoopbackSocket(port);
    if (fd < 0)
        return nullptr;
    auto *server = new QTcpServer(parent);
    if (::listen(fd, 64) != 0 || !server->setSocketDescriptor(fd)) {
        ::close(fd);
        delete server;
        return nullptr;
    }
    return server;
}

int termPipe[2] = {-1, -1};

void onTerm(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(termPipe[1], &byte, 1);
}

// SIGTERM no longer ends the process at once: it exits `delayMs` later.
void delayTermination(int delayMs)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, termPipe) != 0)
        return;
    struct sigaction action
    {
    };
    action.sa_handler = onTerm;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    auto *notifier = new QSocketNotifier(termPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [notifier, delayMs] {
        char byte = 0;
        [[maybe_unused]] const auto read = ::read(termPipe[0], &byte, 1);
        notifier->setEnabled(false);
        say(stderr, QStringLiteral("shutting down"));
        QTimer::singleShot(delayMs, qApp, [] { QCoreApplication::exit(0); });
    });
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    say(stdout, QStringLiteral("cwd ") + QDir::currentPath());
    for (const char *name : {"VELMORA_MODELS_DIR", "HF_HUB_OFFLINE", "PYTHONUNBUFFERED", "NUMBA_DISABLE_CACHING",
                             "NUMBA_CACHE_DIR", "TAVERIN_AUTH_TOKEN"}) {
        if (qEnvironmentVariableIsSet(name))
            say(stdout, QStringLiteral("env %1=%2").arg(QLatin1String(name), qEnvironmentVariable(name)));
        else
            say(stdout, QStringLiteral("env %1 unset").arg(QLatin1String(name)));
    }

    if (const int termDelay = envInt("FAKE_ENGINE_TERM_DELAY_MS", 0); termDelay > 0)
        delayTermination(termDelay);

    const QString mode = qEnvironmentVariable("FAKE_ENGINE_MODE", QStringLiteral("healthy"));
    const int exitCode = envInt("FAKE_ENGINE_EXIT_CODE", 1);
    if (mode == QLatin1String("crash")) {
        say(stderr, QStringLiteral("loading weights"));
        say(stderr,
            qEnvironmentVariable("FAKE_ENGINE_ERROR_LINE", QStringLiteral("RuntimeError: CUDA failed to initialise")));
        return exitCode;
    }
    if (mode == QLatin1String("exit")) {
        say(stderr, QStringLiteral("shutting down"));
        return exitCode;
    }
    if (mode == QLatin1String("hang"))
        return app.exec(); // alive, never listening

    FakeHttpServer server;
    FakeEngineRoutes::Options options;
    if (const int videoBytes = envInt("FAKE_ENGINE_VIDEO_BYTES", 0); videoBytes > 0)
        options.videoAnswer = FakeEngineRoutes::videoAnswerBody(GeneratedMedia::pattern(videoBytes));
    options.unannouncedVideo = qEnvironmentVariableIsSet("FAKE_ENGINE_VIDEO_UNANNOUNCED");
    FakeEngineRoutes::install(server, options);

    const auto listen = [&server] {
        const int port = envInt("FAKE_ENGINE_PORT", 0);
        quint16 bound = 0;
        if (port > 0) {
            if (QTcpServer *socket = listenSharingPort(quint16(port), &server)) {
                server.bind(socket);
                bound = quint16(port);
            }
        } else {
            bound = server.listen(QHostAddress::LocalHost, 0);
        }
        if (bound == 0) {
            say(stderr, QStringLiteral("Error: cannot listen on port %1").arg(port));
            QCoreApplication::exit(2);
            return;
        }
        say(stdout, QStringLiteral("listening %1").arg(bound));
    };
    QTimer::singleShot(envInt("FAKE_ENGINE_DELAY_MS", 0), &app, listen);
    return app.exec();
}
