#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "models/engine_status.h"
#include "services/engine/api_service.h"
#include "services/net/single_flight.h"

class ModelDownloadService;
class QProcess;

// Looks after the local inference engine: finds its executable beside the studio,
// starts it with a fixed environment, copies its output to the console and a log file,
// waits until it answers its health check, and publishes its state. An engine that
// already answers counts as running outside the studio. The engine is left running
// when the studio exits.
class EngineProcessManager : public QObject
{
    Q_OBJECT
public:
    // The engine's models folder is the one of `downloads`, and its health probes read and
    // update `address` (either left out: the installed services record's, when used).
    explicit EngineProcessManager(ModelDownloadService *downloads = nullptr, EngineAddress *address = nullptr,
                                  QObject *parent = nullptr);
    ~EngineProcessManager() override;

    EngineStatus status() const { return m_status; }

    // Makes sure an engine answers, starting one when needed. Single-flight: callers
    // that arrive while a start runs await that same start. Never fails.
    QCoro::Task<bool> ensureEngineRunning();
    // Stops the process started here (if any) and sets the phase idle.
    void stopEngine();
    // Opens this run's log file in the desktop's viewer; false without one.
    QCoro::Task<bool> openLog();

    // The reason shown for an engine that stopped: the newest error line that names an
    // error (cut to 200 characters and "…"), else the fallback.
    static QString _failureReasonFromOutput(const QStringList &recentErrorLines, const QString &fallback);

    // The log file of the latest launch in this run; empty before the first launch.
    QString logFile() const { return m_logFile; }
    // The engine started here, or 0.
    qint64 processId() const;

    // The manager's tunables and test seams. A new manager's options() also hold the
    // folders found at its construction (a default Options has them empty).
    struct Options
    {
        // How long a launch waits for the first health answer, and how often it asks.
        std::chrono::milliseconds startBudget{std::chrono::seconds(600)};
        std::chrono::milliseconds probeInterval{std::chrono::seconds(1)};
        // Time-outs of each health probe.
        ApiService::Options probeTimings;
        // The studio's own (resolved) folder; the executable is searched from here.
        QString applicationDirectory;
        // Folder of "engine.log" and "engine.prev.log".
        QString logDirectory;
        // The desktop's "open" command.
        QString openCommand = QStringLiteral("xdg-open");
        // The models folder handed to the engine.
        std::function<QString()> modelsDirectory;
        // How long a start waits for a stopped engine to end before it kills it.
        std::chrono::milliseconds stopGrace{std::chrono::seconds(5)};
        // Sends a signal to a process; true when it was delivered.
        std::function<bool(qint64 pid, int signal)> sendSignal;
    };
    const Options &options() const { return m_options; }
    void setOptions(const Options &options) { m_options = options; }

signals:
    // Every change of the published status.
    void statusChanged(const EngineStatus &status);

private:
    struct Launch;

    // A start with its failures logged; false when it threw.
    QCoro::Task<bool> runStartLogged(int flight);
    QCoro::Task<bool> runStart(int flight);
    QCoro::Task<bool> _pingHealth();
    std::optional<QString> _findEngineExecutable();
    QCoro::Task<bool> _launchProcess(QString executable, QStringList arguments, int flight);
    void onExited(const std::shared_ptr<Launch> &launch, int exitCode);
    // Sends the stop to a launch's process: SIGTERM, and should that fail, the kill.
    void sendStop(Launch &launch);
    bool sendSignal(qint64 pid, int signal) const;
    // Waits until every stopped engine has ended, killing one that outlasts the grace time,
    // so that a restart never mistakes an engine that is shutting down for a live one.
    QCoro::Task<void> awaitStoppedEngines();
    void _logLine(Launch &launch, const QString &stream, const QString &line);
    void setStatus(EngineRunPhase phase, std::optional<QString> message = std::nullopt);
    bool superseded(int flight) const { return flight != m_flight; }

    EngineStatus m_status;
    std::shared_ptr<Launch> m_launch;          // the latest launch of this run
    QList<std::shared_ptr<Launch>> m_stopping; // stopped launches whose process still runs
    QPointer<QProcess> m_process;              // the process started here, while it runs
    bool m_processRunning = false;
    QString m_logFile;
    SingleFlight<bool> m_start; // the start in flight
    int m_flight = 0;
    Options m_options;
    QPointer<EngineAddress> m_address;
    bool m_ownAddress = false; // false: the installed record's address, read at each probe
};
