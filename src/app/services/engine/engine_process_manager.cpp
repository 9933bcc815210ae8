/*
 * Starts, watches and stops a local engine process and publishes its state. A start waits for
 * stopped engines to end, probes for an engine that already answers, and otherwise launches the
 * executable and polls its health until an answer, an exit or the deadline. Each start carries a
 * flight number, and stopEngine() raises the counter, so a start that resumes after a wait can
 * tell that it is superseded and leave the status alone. Output and exit are booked on a launch's
 * own record, which keeps an old process from altering a newer one.
 */
#include "services/engine/engine_process_manager.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <csignal>
#include <exception>
#include <unistd.h>

#include <QCoro/QCoroProcess>
#include <QCoro/QCoroTimer>

#include "services/common/diagnostics.h"
#include "services/common/app_support_directory.h"
#include "services/engine/engine_log.h"
#include "services/downloads/model_download_service.h"
#include "services/common/output_line_splitter.h"
#include "services/common/process_start.h"
#include "services/studio_services.h"

namespace {
constexpr char engineProcessManagerTag[] = "EngineManager";
constexpr int kRecentErrorLines = 20;
constexpr int kReasonLength = 200;

const QString kNotInstalled = QStringLiteral("the engine is not installed next to the app");
const QString kNoAnswer = QStringLiteral("no answer after 10 minutes (still running; see the engine log)");

// The folder of the real executable with symbolic links resolved, so a start through a link still
// finds the engine beside the target. canonicalFilePath() is empty when the file does not exist;
// the unresolved path then serves.
QString defaultApplicationDirectory()
{
    const QString executable = QCoreApplication::applicationFilePath();
    const QString resolved = QFileInfo(executable).canonicalFilePath();
    return QFileInfo(resolved.isEmpty() ? executable : resolved).absolutePath();
}

QString defaultLogDirectory()
{
    return AppSupportDirectory::logsPath();
}
} // namespace

// The record of one started process. It is shared by m_launch, m_stopping, the starting coroutine
// and the exit handler, so it outlives its replacement by a newer launch.
struct EngineProcessManager::Launch
{
    int id = 0;
    // Becomes null once the process object is deleted, so it is tested before each use after a
    // wait.
    QPointer<QProcess> process;
    std::unique_ptr<QFile> log; // this launch's writer; stays with its (possibly renamed) file
    QStringList recentErrors;   // newest non-empty stderr lines, oldest first
    // Each stream has its own splitter, so an unfinished line of one is not joined to text of the
    // other.
    OutputLineSplitter out;
    OutputLineSplitter err;
    // Set by the exit handler or by a failed start; the waiting loops end on it.
    bool exited = false;
    bool stopped = false; // stopped by the studio: its exit changes no status
};

// m_ownAddress remembers whether an address was given, since a null m_address alone could also
// mean that the given one has been destroyed.
EngineProcessManager::EngineProcessManager(ModelDownloadService *downloads, EngineAddress *address, QObject *parent)
    : QObject(parent), m_address(address), m_ownAddress(address != nullptr)
{
    m_options.applicationDirectory = defaultApplicationDirectory();
    m_options.logDirectory = defaultLogDirectory();
    // Evaluated at each launch. A download service that was given but has since been destroyed
    // yields an empty folder; the installed service is used only when none was given.
    m_options.modelsDirectory = [downloads = QPointer<ModelDownloadService>(downloads), given = downloads != nullptr] {
        ModelDownloadService *service = given ? downloads.data() : StudioServices::current().downloadService();
        return service ? service->getModelsBaseDirectory() : QString();
    };
    qRegisterMetaType<EngineStatus>();
}

EngineProcessManager::~EngineProcessManager() = default;

// Gives 0 while a launch is still waiting for its start to be reported, because m_process is set
// only after that, and again from stopEngine() on, even if the process is still ending.
qint64 EngineProcessManager::processId() const
{
    return m_process ? m_process->processId() : 0;
}

void EngineProcessManager::setStatus(EngineRunPhase phase, std::optional<QString> message)
{
    const EngineStatus next{phase, std::move(message)};
    if (next == m_status)
        return;
    // Stored before the signal goes out, so a slot that calls status() reads the new value. An
    // equal status returns above without a signal.
    m_status = next;
    emit statusChanged(m_status);
}

// The flight number is raised inside the operation, so a caller that joins a running start does
// not supersede it.
QCoro::Task<bool> EngineProcessManager::ensureEngineRunning()
{
    // The start runs to its end whoever still waits for it.
    const SingleFlight<bool>::Operation start = [this] { return runStartLogged(++m_flight); };
    co_return co_await m_start.run(start);
}

QCoro::Task<bool> EngineProcessManager::runStartLogged(int flight)
{
    try {
        // Awaited inside the try, because an exception from the awaited coroutine is rethrown
        // here; handing the task on unawaited would bypass the handlers.
        co_return co_await runStart(flight);
    } catch (const std::exception &error) {
        Diagnostics::log(engineProcessManagerTag,
                         QStringLiteral("Failed to spawn engine: ") + QString::fromUtf8(error.what()));
    } catch (...) {
        Diagnostics::log(engineProcessManagerTag, QStringLiteral("Failed to spawn engine"));
    }
    co_return false;
}

QCoro::Task<bool> EngineProcessManager::runStart(int flight)
{
    QPointer<EngineProcessManager> self(this);
    // Must come before the probe: an engine that is shutting down could still answer and be taken
    // for a running one.
    co_await awaitStoppedEngines();
    // After each wait `self` is tested first, since superseded() reads a member of a manager that
    // may be gone.
    if (!self || superseded(flight))
        co_return false;
    const bool healthy = co_await _pingHealth();
    if (!self || superseded(flight))
        co_return false;
    if (healthy) {
        Diagnostics::log(engineProcessManagerTag, QStringLiteral("Engine already running and healthy."));
        setStatus(EngineRunPhase::external);
        co_return true;
    }
    setStatus(EngineRunPhase::starting);
    const std::optional<QString> executable = _findEngineExecutable();
    // The file test is needed here because the last path that _findEngineExecutable() offers is
    // returned unchecked.
    if (executable && QFileInfo(*executable).isFile())
        co_return co_await _launchProcess(*executable, {}, flight);
    Diagnostics::log(engineProcessManagerTag, QStringLiteral("No bundled engine or dev python_engine found. Assuming "
                                                             "remote or external server."));
    setStatus(EngineRunPhase::failed, kNotInstalled);
    co_return false;
}

QCoro::Task<bool> EngineProcessManager::_pingHealth()
{
    // A fresh client per probe; it looks at the local addresses only, never at a cloud
    // gateway that the shared address may hold.
    EngineAddress *address = m_ownAddress ? m_address.data() : &StudioServices::current().engineAddress();
    if (!address)
        co_return false;
    auto *probe = new ApiService(*address);
    probe->setOptions(m_options.probeTimings);
    // Turns null should the probe be deleted during the wait, in which case the delete below does
    // nothing.
    QPointer<ApiService> guard(probe);
    bool healthy = false;
    // An exception counts as no answer, and catching it here lets the probe be deleted on both
    // paths.
    try {
        healthy = co_await probe->checkLocalHealth();
    } catch (...) {
        healthy = false;
    }
    delete guard.data();
    co_return healthy;
}

// With the application folder /opt/studio/bin this tries /opt/studio/Resources/engine/engine, then
// /opt/studio/bin/engine/engine, and takes the first that is a file. Otherwise it returns
// /opt/studio/bin/engine without looking, so the caller must test the result.
std::optional<QString> EngineProcessManager::_findEngineExecutable()
{
    if (m_options.applicationDirectory.isEmpty()) {
        Diagnostics::log(engineProcessManagerTag, QStringLiteral("Error resolving executable path: the studio's folder "
                                                                 "is unknown"));
        return std::nullopt;
    }
    const QDir dir(m_options.applicationDirectory);
    const QStringList candidates{dir.filePath(QStringLiteral("../Resources/engine/engine")),
                                 dir.filePath(QStringLiteral("engine/engine"))};
    for (const QString &candidate : candidates) {
        if (QFileInfo(candidate).isFile())
            return QDir::cleanPath(candidate);
    }
    return QDir::cleanPath(dir.filePath(QStringLiteral("engine")));
}

// The strings are taken by value because the coroutine keeps them in its frame, while references
// could dangle after the first suspension. A true result means the engine answered its health
// check while this launch was still the current one.
QCoro::Task<bool> EngineProcessManager::_launchProcess(QString executable, QStringList arguments, int flight)
{
    QPointer<EngineProcessManager> self(this);
    if (superseded(flight))
        co_return false;
    const QString commandLine = executable + QLatin1Char(' ') + arguments.join(QLatin1Char(' '));
    Diagnostics::log(engineProcessManagerTag, QStringLiteral("Launching bundled engine: ") + commandLine);

    auto launch = std::make_shared<Launch>();
    launch->id = flight;

    QString logError;
    // A log that cannot be opened does not stop the launch: launch->log stays null, the cause goes
    // to the diagnostics, and later writes to the file are skipped.
    if (const auto path = EngineLog::_openLog(m_options.logDirectory, &logError)) {
        auto file = std::make_unique<QFile>(*path);
        if (file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
            // Set only once the file is open, so openLog() is not pointed at a file this launch
            // failed to create.
            m_logFile = *path;
            EngineLog::writeLine(*file,
                                 QStringLiteral("=== %1 launching %2 ===").arg(EngineLog::timestamp(), commandLine));
            launch->log = std::move(file);
        } else {
            logError = file->errorString();
        }
    }
    if (!launch->log)
        Diagnostics::log(engineProcessManagerTag, QStringLiteral("Could not open the engine log: ") + logError);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString modelsDir = m_options.modelsDirectory ? m_options.modelsDirectory() : QString();
    // Made absolute because the engine runs in its executable's folder, from which a relative path
    // would lead elsewhere.
    environment.insert(QStringLiteral("VELMORA_MODELS_DIR"), QFileInfo(modelsDir).absoluteFilePath());
    environment.insert(QStringLiteral("HF_HUB_OFFLINE"), QStringLiteral("1"));
    // Makes Python write its output at once; with buffering, lines would reach the log late and in
    // blocks.
    environment.insert(QStringLiteral("PYTHONUNBUFFERED"), QStringLiteral("1"));
    environment.insert(QStringLiteral("NUMBA_DISABLE_CACHING"), QStringLiteral("1"));
    environment.insert(QStringLiteral("NUMBA_CACHE_DIR"), QStringLiteral("/tmp/numba_cache"));
    // The engine has no business with the user's vendor token.
    environment.remove(QStringLiteral("TAVERIN_AUTH_TOKEN"));

    auto *process = new QProcess(this);
    process->setProgram(executable);
    process->setArguments(arguments);
    process->setWorkingDirectory(QFileInfo(executable).absolutePath());
    process->setProcessEnvironment(environment);
    // Its own session: a terminal's hang-up or Ctrl-C aimed at the studio leaves it alone.
    process->setChildProcessModifier([] { ::setsid(); });
    launch->process = process;
    // Set before start(), so a stopEngine() during the wait below finds this launch and can mark
    // it.
    m_launch = launch;

    // The output handlers hold the record weakly and do nothing once it is gone.
    std::weak_ptr<Launch> weak = launch;
    connect(process, &QProcess::readyReadStandardOutput, this, [this, weak] {
        if (auto l = weak.lock(); l && l->process) {
            for (const QString &line : l->out.feed(l->process->readAllStandardOutput()))
                _logLine(*l, QStringLiteral("stdout"), line);
        }
    });
    connect(process, &QProcess::readyReadStandardError, this, [this, weak] {
        if (auto l = weak.lock(); l && l->process) {
            for (const QString &line : l->err.feed(l->process->readAllStandardError()))
                _logLine(*l, QStringLiteral("stderr"), line);
        }
    });
    // Held strongly, so the record and its log writer last until the exit is booked, even after a
    // newer launch has taken over m_launch. This makes no ownership cycle, as the record only
    // points weakly at the process.
    connect(process, &QProcess::finished, this, [this, launch](int exitCode) { onExited(launch, exitCode); });

    process->start();
    const bool started = co_await ProcessStart::waitStarted(process, std::chrono::seconds(30));
    // The process is a child of the manager and goes with it, so neither may be touched from here
    // on.
    if (!self)
        co_return false;
    if (!started) {
        const QString error = process->errorString();
        Diagnostics::log(engineProcessManagerTag, QStringLiteral("Failed to spawn engine: ") + error);
        // QProcess emits no finished() for a process that failed to start, so the end is recorded
        // here. Left in m_stopping unmarked, the launch could make the next start wait for it.
        launch->exited = true;
        m_stopping.removeAll(launch);
        process->deleteLater();
        // After a stop the phase is already idle, and this failure must not overwrite it.
        if (!superseded(flight))
            setStatus(EngineRunPhase::failed, QStringLiteral("could not start the engine (%1)").arg(error));
        co_return false;
    }
    if (launch->stopped) {
        // Stopped before its start was reported: the stop is sent now that it runs.
        sendStop(*launch);
        co_return false;
    }
    if (superseded(flight))
        co_return false;
    m_process = process;
    m_processRunning = true;

    // Counts from the reported start and covers both the probes and the pauses between them.
    const QDeadlineTimer deadline(m_options.startBudget);
    while (true) {
        // Running out of time sets the failed status but leaves the process alive.
        if (deadline.hasExpired() || launch->exited) {
            if (!launch->exited)
                setStatus(EngineRunPhase::failed, kNoAnswer);
            co_return false; // after an exit the exit handler has set the status
        }
        const bool healthy = co_await _pingHealth();
        if (!self || superseded(flight))
            co_return false;
        // An answer that arrives after this process has ended must come from another server, so it
        // does not count. The `continue` below then leads to the exit branch at the top of the
        // loop.
        if (healthy && !launch->exited)
            break;
        if (launch->exited)
            continue;
        // The pause is cut to the time left: with an interval of 1000 ms and 300 ms to go it
        // sleeps 300 ms, so the deadline is not overslept.
        co_await QCoro::sleepFor(std::min(m_options.probeInterval,
                                          std::chrono::milliseconds(std::max<qint64>(deadline.remainingTime(), 0))));
        if (!self || superseded(flight))
            co_return false;
    }
    Diagnostics::log(engineProcessManagerTag, QStringLiteral("Engine initialized and healthy!"));
    setStatus(EngineRunPhase::running);
    co_return true;
}

// Drains the output, records the end and, for the current launch only, updates the status. The
// order matters: the last stderr lines must be in recentErrors before the failure reason is chosen
// from them.
void EngineProcessManager::onExited(const std::shared_ptr<Launch> &launch, int exitCode)
{
    // Also covers a launch that a failed start has already closed.
    if (launch->exited)
        return;
    if (launch->process) {
        for (const QString &line : launch->out.feed(launch->process->readAllStandardOutput()))
            _logLine(*launch, QStringLiteral("stdout"), line);
        for (const QString &line : launch->err.feed(launch->process->readAllStandardError()))
            _logLine(*launch, QStringLiteral("stderr"), line);
    }
    // Flushes what the splitters still hold after the last read, before the exit line is written
    // to the log.
    for (const QString &line : launch->out.finish())
        _logLine(*launch, QStringLiteral("stdout"), line);
    for (const QString &line : launch->err.finish())
        _logLine(*launch, QStringLiteral("stderr"), line);

    launch->exited = true;
    Diagnostics::log(engineProcessManagerTag, QStringLiteral("Engine process exited with code %1").arg(exitCode));
    if (launch->log)
        EngineLog::writeLine(*launch->log, QStringLiteral("=== engine exited with code %1 ===").arg(exitCode));
    // Deleted later rather than at once, because this runs inside a signal of that same process
    // object.
    if (launch->process)
        launch->process->deleteLater();
    m_stopping.removeAll(launch);

    // A replaced or stopped launch only records its own end.
    if (launch != m_launch)
        return;
    m_process = nullptr;
    m_processRunning = false;
    // An exit that was asked for is no failure; stopEngine() has already set the phase.
    if (launch->stopped || m_status.phase == EngineRunPhase::idle)
        return;
    setStatus(EngineRunPhase::failed,
              _failureReasonFromOutput(launch->recentErrors,
                                       QStringLiteral("the engine stopped (exit code %1)").arg(exitCode)));
}

// Sends a line to the diagnostics and, if open, the log file. Stderr lines that are not blank also
// enter recentErrors, where the 21st pushes out the oldest.
void EngineProcessManager::_logLine(Launch &launch, const QString &stream, const QString &line)
{
    Diagnostics::log(QStringLiteral("Engine %1").arg(stream).toUtf8().constData(), line);
    if (launch.log)
        EngineLog::writeLine(*launch.log, QStringLiteral("%1 [%2] %3").arg(EngineLog::timestamp(), stream, line));
    const QString trimmed = line.trimmed();
    if (stream == QLatin1String("stderr") && !trimmed.isEmpty()) {
        launch.recentErrors.append(trimmed);
        while (launch.recentErrors.size() > kRecentErrorLines)
            launch.recentErrors.removeFirst();
    }
}

// Searches from the newest line back, ignoring case. From "ValueError: bad shape" followed by
// "shutting down" it returns the first, as the second holds no marker. A matching line of 250
// characters becomes its first 200 plus the ellipsis.
QString EngineProcessManager::_failureReasonFromOutput(const QStringList &recentErrorLines, const QString &fallback)
{
    static const QStringList markers{QStringLiteral("error"), QStringLiteral("exception"), QStringLiteral("fail"),
                                     QStringLiteral("traceback")};
    for (auto it = recentErrorLines.crbegin(); it != recentErrorLines.crend(); ++it) {
        const QString lower = it->toLower();
        for (const QString &marker : markers) {
            if (lower.contains(marker)) {
                if (it->size() <= kReasonLength)
                    return *it;
                return it->left(kReasonLength) + QStringLiteral("\u2026");
            }
        }
    }
    return fallback;
}

bool EngineProcessManager::sendSignal(qint64 pid, int signal) const
{
    // To kill(), a pid of 0 or below means a process group or many processes, not one. QProcess
    // reports 0 when nothing runs, so this test keeps the signal from reaching the studio's own
    // group.
    if (pid <= 0)
        return false;
    if (m_options.sendSignal)
        return m_options.sendSignal(pid, signal);
    return ::kill(pid_t(pid), signal) == 0;
}

void EngineProcessManager::sendStop(Launch &launch)
{
    // Without a running process the pid is 0, and both attempts below are refused.
    const qint64 pid = launch.process ? launch.process->processId() : 0;
    if (!sendSignal(pid, SIGTERM))
        sendSignal(pid, SIGKILL);
}

// Returns without waiting for the process to end; the next start does that in
// awaitStoppedEngines().
void EngineProcessManager::stopEngine()
{
    // Also a process whose start has not been reported yet: it is stopped once it runs.
    if (m_launch && m_launch->process && !m_launch->exited && !m_launch->stopped) {
        Diagnostics::log(engineProcessManagerTag, QStringLiteral("Terminating engine process..."));
        // Marked before the signal is sent, so the exit that follows is read as a stop and not as
        // a failure.
        m_launch->stopped = true;
        m_stopping.append(m_launch);
        // A process still in its starting state gets its signal from _launchProcess() once the
        // start is reported.
        if (m_launch->process->state() == QProcess::Running)
            sendStop(*m_launch);
    }
    m_process = nullptr;
    m_processRunning = false;
    // A start still in flight no longer speaks for the engine; the next call starts afresh.
    ++m_flight;
    m_start.forget();
    setStatus(EngineRunPhase::idle);
}

QCoro::Task<void> EngineProcessManager::awaitStoppedEngines()
{
    // Polled: the exit handler deletes the process object, which a signal wait would not survive.
    constexpr std::chrono::milliseconds kPoll{20};
    QPointer<EngineProcessManager> self(this);
    // A copy, because the exit handler removes entries from m_stopping while this loop is
    // suspended.
    const QList<std::shared_ptr<Launch>> stopping = m_stopping;
    for (const auto &launch : stopping) {
        // Round 0 waits out the grace time after the stop already sent; round 1 kills and waits as
        // long again. With the default of 5 seconds that is at most about 10 seconds for a launch,
        // after which the loop moves on.
        for (int round = 0; round < 2 && !launch->exited && launch->process; ++round) {
            if (round == 1) {
                Diagnostics::log(engineProcessManagerTag,
                                 QStringLiteral("The engine did not stop in time; killing it."));
                sendSignal(launch->process->processId(), SIGKILL);
            }
            const QDeadlineTimer deadline(m_options.stopGrace);
            while (!launch->exited && launch->process && !deadline.hasExpired()) {
                co_await QCoro::sleepFor(kPoll);
                if (!self)
                    co_return;
            }
        }
    }
}

// Gives false before the first launch with a log, and also when the file has since been removed.
QCoro::Task<bool> EngineProcessManager::openLog()
{
    if (m_logFile.isEmpty() || !QFileInfo::exists(m_logFile))
        co_return false;
    QString error;
    // Detached, so the viewer outlives the studio; the result tells only whether the command could
    // be started.
    if (!QProcess::startDetached(m_options.openCommand, {m_logFile})) {
        error = QStringLiteral("could not start %1").arg(m_options.openCommand);
        Diagnostics::log(engineProcessManagerTag, QStringLiteral("Could not open the engine log: ") + error);
        co_return false;
    }
    co_return true;
}
