/*
 * Checks the engine process manager mainly by letting it launch a fake engine as a real child
 * process, then looking at the status, process id and log that result. init() gives a test its own
 * home folder and port, makeManager() builds a manager with short timings on top of them, and
 * ensure() drives a start to its result. FAKE_ENGINE_* environment variables steer the fake engine
 * and have to be set before the launch. Exits and log lines can arrive after the call that caused
 * them, so tests poll for those with QTRY_VERIFY.
 */
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <QCoro/QCoroTask>

#include <csignal>
#include <sys/types.h>

#include "support/await_task.h"
#include "support/fake_http_server.h"
#include "support/loopback_port.h"
#include "services/engine/engine_process_manager.h"
#include "support/temp_home.h"

using namespace std::chrono_literals;

namespace {
// A file that cannot be opened reads as empty text, so a polling check on a log that does not
// exist yet simply fails and is tried again.
QString readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool isAlive(qint64 pid)
{
    // Signal 0 delivers nothing and only asks whether the process exists. The pid > 0 guard
    // matters because kill() takes 0 and negative numbers as process groups, and 0 is also what
    // processId() gives when there is no process.
    return pid > 0 && ::kill(pid_t(pid), 0) == 0;
}

// Unpacks the status carried by each recorded statusChanged signal and keeps the order, so a test
// can compare the whole run of phases and notice an extra or missing one.
QList<EngineRunPhase> phasesOf(const QSignalSpy &spy)
{
    QList<EngineRunPhase> phases;
    for (const auto &arguments : spy)
        phases.append(arguments.at(0).value<EngineStatus>().phase);
    return phases;
}
} // namespace

// QtTest calls init() and cleanup() around each test function, and around each data row of one, so
// no row sees the files of another.
class TestEngineProcessManager : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TempHome> m_home;
    // The engine's port stays reserved while a test runs, so a test running alongside
    // cannot be handed it before the engine child listens there.
    std::unique_ptr<LoopbackPortReservation> m_reservation;
    // Shared by pointer with the managers and passed to the ApiService probes, so both talk to the
    // port chosen in init().
    EngineAddress m_address;
    quint16 m_port = 0;

    // Must match the folder that makeManager() passes as applicationDirectory, because
    // installEngine() places the executable relative to it.
    QString appDir() const { return m_home->filePath("app"); }
    QString logDir() const { return m_home->filePath("logs"); }

    // Puts the fake engine where the studio looks for it.
    void installEngine(const QString &relative = QStringLiteral("engine/engine"))
    {
        // The relative path may climb out of the app folder: "../Resources/engine/engine" lands in
        // a sibling of "app". The parent folder is created first because QFile::link() does not
        // create it.
        const QString target = QDir(appDir()).filePath(relative);
        QDir().mkpath(QFileInfo(target).absolutePath());
        // A failed QVERIFY here marks the test as failed but returns from this helper only; the
        // calling test runs on.
        QVERIFY(QFile::link(QStringLiteral(HALVEX_BIN_DIR "/fake-engine"), target));
    }

    std::unique_ptr<EngineProcessManager> makeManager()
    {
        auto manager = std::make_unique<EngineProcessManager>(nullptr, &m_address);
        // Starts from the manager's own options, so fields not set here, such as stopGrace and
        // sendSignal, keep their defaults. Tests that need another value repeat this read, change
        // and set sequence.
        auto options = manager->options();
        options.applicationDirectory = appDir();
        options.logDirectory = logDir();
        // A generous limit for slow machines; a healthy start ends as soon as the engine answers.
        // hangPastTheBudget() lowers it to reach the time-out quickly.
        options.startBudget = 20s;
        options.probeInterval = 50ms;
        options.probeTimings.healthLocal = 500ms;
        options.probeTimings.healthRetryPause = 20ms;
        // The "true" command does nothing and succeeds, so openLog() can be tested without opening
        // a viewer.
        options.openCommand = QStringLiteral("true");
        const QString models = m_home->modelsDir();
        // The path is captured by value, so the callback does not depend on the fixture.
        options.modelsDirectory = [models] { return models; };
        manager->setOptions(options);
        return manager;
    }

    // Gives true when an engine answers, and false when the start failed or was stopped; the
    // status tells those two apart.
    bool ensure(EngineProcessManager &manager) { return AwaitTask::run(manager.ensureEngineRunning()); }

private slots:
    void init()
    {
        m_home = std::make_unique<TempHome>();
        QDir().mkpath(appDir());
        m_reservation = std::make_unique<LoopbackPortReservation>();
        m_port = m_reservation->port();
        // Port 0 would mean that no port was reserved, and the rest of the setup would point at
        // nothing.
        QVERIFY(m_port != 0);
        // The same port number goes to the manager's address and to the fake engine's environment.
        // If they differed, the probes would never reach the child.
        m_address.setState(EngineAddress::onlyLocal(loopbackOrigin(m_port)));
        m_home->setEnv("FAKE_ENGINE_PORT", QByteArray::number(m_port));
        // Planted in the test's own environment so that launchAndStop() can prove it does not
        // reach the child.
        m_home->setEnv("TAVERIN_AUTH_TOKEN", "user-secret");
        // Clears values the surrounding shell may hold, so a test that sets no variable gets the
        // fake engine's plain behaviour.
        m_home->unsetEnv("FAKE_ENGINE_MODE");
        m_home->unsetEnv("FAKE_ENGINE_DELAY_MS");
        m_home->unsetEnv("FAKE_ENGINE_ERROR_LINE");
        m_home->unsetEnv("FAKE_ENGINE_EXIT_CODE");
        m_home->unsetEnv("FAKE_ENGINE_TERM_DELAY_MS");
    }

    void cleanup()
    {
        // The test function has returned by now, so its local manager is already destroyed when
        // the home folder goes.
        m_home.reset();
        m_reservation.reset();
    }

    void labels_data()
    {
        // The phase travels as an int and is cast back to EngineRunPhase in labels().
        QTest::addColumn<int>("phase");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("label");
        QTest::newRow("idle") << int(EngineRunPhase::idle) << ""
                              << "Engine not started";
        QTest::newRow("starting") << int(EngineRunPhase::starting) << "" << QStringLiteral("Engine starting\u2026");
        QTest::newRow("running") << int(EngineRunPhase::running) << ""
                                 << "Engine running";
        // An external engine has the same label as one the manager launched; only the phase
        // differs.
        QTest::newRow("external") << int(EngineRunPhase::external) << ""
                                  << "Engine running";
        QTest::newRow("failed") << int(EngineRunPhase::failed) << "boom"
                                << "Engine failed: boom";
        QTest::newRow("failed, no message") << int(EngineRunPhase::failed) << ""
                                            << "Engine failed: unknown error";
    }
    void labels()
    {
        QFETCH(int, phase);
        QFETCH(QString, message);
        QFETCH(QString, label);
        // An empty column becomes an absent message, so the "failed, no message" row tests a
        // status without any message, not one with an empty text.
        const EngineStatus status{EngineRunPhase(phase),
                                  message.isEmpty() ? std::nullopt : std::optional<QString>(message)};
        QCOMPARE(status.label(), label);
    }

    void failureReason_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("expected");
        const QString fallback = QStringLiteral("fallback");
        QTest::newRow("none") << QStringList{} << fallback;
        QTest::newRow("no marker") << QStringList{"loading", "ready"} << fallback;
        // The lines are in order of arrival. "info" has no marker, so the search from the newest
        // line settles on "ValueError: new" and never gets to "Error: old".
        QTest::newRow("newest match wins") << QStringList{"Error: old", "ValueError: new", "info"} << "ValueError: new";
        // Markers match in any letter case, while the returned line keeps its own spelling.
        QTest::newRow("any case") << QStringList{"model load fAiLeD"} << "model load fAiLeD";
        QTest::newRow("traceback") << QStringList{"Traceback (most recent call last):", "  x"}
                                   << "Traceback (most recent call last):";
        QTest::newRow("exception") << QStringList{"SomeException happened"} << "SomeException happened";
        // "Error" has 5 characters, so 5 + 195 = 200 is the longest line kept whole. The next row
        // has 5 + 245 = 250 and is cut to its first 200 characters, followed by an ellipsis.
        QTest::newRow("200 kept") << QStringList{"Error" + QString(195, 'x')} << "Error" + QString(195, 'x');
        QTest::newRow("250 cut") << QStringList{"Error" + QString(245, 'y')}
                                 << "Error" + QString(195, 'y') + QStringLiteral("\u2026");
    }
    void failureReason()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, expected);
        // Called directly on a list of lines, so no process is needed. The fallback is what a
        // start reports when no line looks like an error.
        QCOMPARE(EngineProcessManager::_failureReasonFromOutput(lines, QStringLiteral("fallback")), expected);
    }

    void engineAlreadyRunningIsExternal()
    {
        FakeHttpServer engine;
        // The reservation gives up the port first, because this time a server inside the test
        // itself listens on it.
        m_reservation->release();
        QVERIFY(engine.listen(QHostAddress::LocalHost, m_port));
        engine.replyJson("GET", "/health", 200, {});
        // An engine is installed as well, so the external phase shows that the manager probed the
        // port before launching, not that it had nothing to launch.
        installEngine();
        auto manager = makeManager();
        QVERIFY(ensure(*manager));
        QCOMPARE(manager->status().phase, EngineRunPhase::external);
        QCOMPARE(manager->status().label(), QStringLiteral("Engine running"));
        // With no process of its own the manager reports process id 0, creates no log folder, and
        // has no log to open.
        QCOMPARE(manager->processId(), qint64(0));
        QVERIFY(manager->logFile().isEmpty());
        QVERIFY(!QFileInfo::exists(logDir()));
        QVERIFY(!AwaitTask::run(manager->openLog()));
        manager->stopEngine();
        QCOMPARE(manager->status().phase, EngineRunPhase::idle);
        // Stopping must only let go of an outside engine. One more health request has to succeed
        // and raise the server's count by exactly one, which shows that it still answers.
        const int before = engine.count("/health");
        ApiService api(m_address);
        QVERIFY(AwaitTask::run(api.checkHealth()));
        QCOMPARE(engine.count("/health"), before + 1);
    }

    void noExecutable()
    {
        auto manager = makeManager();
        QSignalSpy spy(manager.get(), &EngineProcessManager::statusChanged);
        QVERIFY(!ensure(*manager));
        // The starting phase is announced even though no executable is found, so listeners see
        // both changes.
        QCOMPARE(phasesOf(spy), (QList<EngineRunPhase>{EngineRunPhase::starting, EngineRunPhase::failed}));
        QCOMPARE(manager->status().label(),
                 QStringLiteral("Engine failed: the engine is not installed next to the app"));
    }

    void executableThatCannotStart()
    {
        const QString path = QDir(appDir()).filePath("engine/engine");
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a program");
        file.close();
        // Read and write permission without execute permission: the file is found, but the system
        // refuses to run it. This takes a different path from noExecutable().
        QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        auto manager = makeManager();
        QVERIFY(!ensure(*manager));
        QCOMPARE(manager->status().phase, EngineRunPhase::failed);
        // Only the fixed beginning is compared, because the text in the brackets is left open; the
        // full label is printed if the check fails.
        QVERIFY2(manager->status().label().startsWith("Engine failed: could not start the engine ("),
                 qPrintable(manager->status().label()));
        QVERIFY(readFile(manager->logFile()).startsWith("=== ")); // the launch still wrote its log
    }

    void executablePlaces_data()
    {
        QTest::addColumn<QString>("relative");
        // Each row installs the engine in one place only, so a start can succeed only if that
        // place is searched.
        QTest::newRow("bundle resources") << "../Resources/engine/engine";
        QTest::newRow("engine folder") << "engine/engine";
        QTest::newRow("beside the app") << "engine";
    }
    void executablePlaces()
    {
        QFETCH(QString, relative);
        installEngine(relative);
        auto manager = makeManager();
        QVERIFY(ensure(*manager));
        const QString log = readFile(manager->logFile());
        // The engine must run in the folder that holds its executable. For the row "engine" that
        // is the app folder itself; cleanPath() removes the ".." of the bundle row before the
        // comparison.
        const QString expectedDir = QFileInfo(QDir(appDir()).filePath(relative)).absolutePath();
        QVERIFY2(log.contains("[stdout] cwd " + QDir::cleanPath(expectedDir)), qPrintable(log));
        manager->stopEngine();
    }

    // A healthy start: the probe loop waits for the engine, the log holds its header and
    // the engine's output, and the environment carries the studio's variables only.
    void launchAndStop()
    {
        installEngine();
        // Holds the fake engine back for a while, so the start has to wait in the starting phase
        // before it can report running.
        m_home->setEnv("FAKE_ENGINE_DELAY_MS", "300");
        auto manager = makeManager();
        QSignalSpy spy(manager.get(), &EngineProcessManager::statusChanged);
        QVERIFY(ensure(*manager));
        QCOMPARE(phasesOf(spy), (QList<EngineRunPhase>{EngineRunPhase::starting, EngineRunPhase::running}));
        const qint64 pid = manager->processId();
        QVERIFY(isAlive(pid));

        const QString logPath = QDir(logDir()).filePath("engine.log");
        QCOMPARE(manager->logFile(), logPath);
        const QString executable = QDir::cleanPath(QDir(appDir()).filePath("engine/engine"));
        // The child's output reaches the log independently of the health probe, so ensure() may
        // return before this line is written. Waiting for it also keeps the checks below from
        // reading a half-filled log.
        QTRY_VERIFY(readFile(logPath).contains("listening"));
        const QStringList lines = readFile(logPath).split('\n');
        // The path is escaped because it may hold characters with a meaning in a regular
        // expression. The fraction of a second may have three or six digits, and two blanks stand
        // before the closing marks.
        static const QRegularExpression header(
            QStringLiteral("^=== \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}(\\d{3})? launching %1  ===$")
                .arg(QRegularExpression::escape(executable)));
        QVERIFY2(header.match(lines.first()).hasMatch(), qPrintable(lines.first()));
        static const QRegularExpression outputLine(
            QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT[\\d:.]+ \\[stdout\\] env HF_HUB_OFFLINE=1$"));
        QVERIFY(
            std::any_of(lines.begin(), lines.end(), [](const QString &l) { return outputLine.match(l).hasMatch(); }));
        const QString log = readFile(logPath);
        // The line break at the end makes this a check of the whole value; a longer path with the
        // same beginning would not pass.
        QVERIFY(log.contains("[stdout] env VELMORA_MODELS_DIR=" + QFileInfo(m_home->modelsDir()).absoluteFilePath()
                             + "\n"));
        QVERIFY(log.contains("[stdout] env PYTHONUNBUFFERED=1\n"));
        QVERIFY(log.contains("[stdout] env NUMBA_DISABLE_CACHING=1\n"));
        QVERIFY(log.contains("[stdout] env NUMBA_CACHE_DIR=/tmp/numba_cache\n"));
        // init() set this token in the parent, so "unset" shows that the manager removed it. The
        // next check covers the rest of the log.
        QVERIFY(log.contains("[stdout] env TAVERIN_AUTH_TOKEN unset\n"));
        QVERIFY(!log.contains("user-secret"));
        QVERIFY(AwaitTask::run(manager->openLog()));

        manager->stopEngine();
        // stopEngine() sets idle at once, without waiting for the child. The phase is checked
        // again once the process is gone, because the late exit must not turn a wanted stop into a
        // failure.
        QCOMPARE(manager->status().phase, EngineRunPhase::idle);
        QTRY_VERIFY(readFile(logPath).contains("=== engine exited with code "));
        QTRY_VERIFY(!isAlive(pid));
        QCOMPARE(manager->status().phase, EngineRunPhase::idle);
    }

    void engineDiesDuringStart_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<QByteArray>("errorLine");
        QTest::addColumn<QByteArray>("exitCode");
        QTest::addColumn<QString>("label");
        // The line matches through "Exception", and the blanks around it are dropped in the label.
        QTest::newRow("error line") << QByteArray("crash") << QByteArray("  torch Exception: CUDA unavailable  ")
                                    << QByteArray("1") << "Engine failed: torch Exception: CUDA unavailable";
        // 6 + 244 = 250 characters, so the label holds the first 200 of them, which is "Error "
        // and 194 times "z", and then the ellipsis.
        const QByteArray longLine = "Error " + QByteArray(244, 'z');
        QTest::newRow("long error line") << QByteArray("crash") << longLine << QByteArray("1")
                                         << "Engine failed: " + QString::fromLatin1(longLine.left(200))
                                                + QStringLiteral("\u2026");
        // Without any error line the reason falls back to the exit code, here 3.
        QTest::newRow("silent exit") << QByteArray("exit") << QByteArray() << QByteArray("3")
                                     << "Engine failed: the engine stopped (exit code 3)";
    }
    void engineDiesDuringStart()
    {
        QFETCH(QByteArray, mode);
        QFETCH(QByteArray, errorLine);
        QFETCH(QByteArray, exitCode);
        QFETCH(QString, label);
        installEngine();
        m_home->setEnv("FAKE_ENGINE_MODE", mode);
        m_home->setEnv("FAKE_ENGINE_EXIT_CODE", exitCode);
        // init() left the variable unset, and the silent row needs it to stay that way.
        if (!errorLine.isEmpty())
            m_home->setEnv("FAKE_ENGINE_ERROR_LINE", errorLine);
        auto manager = makeManager();
        QVERIFY(!ensure(*manager));
        QCOMPARE(manager->status().phase, EngineRunPhase::failed);
        QCOMPARE(manager->status().label(), label);
        // A dead engine's id is cleared, so a later stop cannot signal an unrelated process that
        // was given the same number.
        QCOMPARE(manager->processId(), qint64(0));
        QVERIFY(readFile(manager->logFile()).contains("=== engine exited with code " + exitCode + " ==="));
    }

    void hangPastTheBudget()
    {
        installEngine();
        m_home->setEnv("FAKE_ENGINE_MODE", "hang");
        auto manager = makeManager();
        auto options = manager->options();
        // Short enough to run out during the test, while the hanging engine never answers.
        options.startBudget = 400ms;
        manager->setOptions(options);
        QVERIFY(!ensure(*manager));
        QCOMPARE(manager->status().label(),
                 QStringLiteral("Engine failed: no answer after 10 minutes (still running; see the engine log)"));
        // Unlike a crash, running out of time leaves the process alive and its id known. The stop
        // below must therefore still work from the failed phase.
        const qint64 pid = manager->processId();
        QVERIFY(isAlive(pid));
        manager->stopEngine();
        QTRY_VERIFY(!isAlive(pid));
        QTRY_VERIFY(readFile(manager->logFile()).contains("=== engine exited with code"));
        QCOMPARE(manager->status().phase, EngineRunPhase::idle);
    }

    // Two callers while a start runs share it: one process, one log.
    void concurrentCallersShareOneStart()
    {
        installEngine();
        m_home->setEnv("FAKE_ENGINE_DELAY_MS", "300");
        auto manager = makeManager();
        // Both tasks are created before either is awaited, and the delayed engine keeps the first
        // start open while the second call arrives.
        auto first = manager->ensureEngineRunning();
        auto second = manager->ensureEngineRunning();
        // A QCoro task cannot be copied, so it is moved into the call that awaits it.
        QVERIFY(AwaitTask::run(std::move(first)));
        QVERIFY(AwaitTask::run(std::move(second)));
        QCOMPARE(readFile(manager->logFile()).count("launching"), 1);
        // A second launch would have renamed the first log, so the missing file is further proof
        // of a single start.
        QVERIFY(!QFileInfo::exists(QDir(logDir()).filePath("engine.prev.log")));
        QVERIFY(ensure(*manager)); // a later call finds it running
        // A fresh call probes first and reports external as soon as something answers, even though
        // this manager launched the engine itself.
        QCOMPARE(manager->status().phase, EngineRunPhase::external);
        manager->stopEngine();
    }

    // The top bar's restart: stop, then start again; each launch turns the previous log
    // into "engine.prev.log".
    void restartRotatesTheLog()
    {
        installEngine();
        auto manager = makeManager();
        QVERIFY(ensure(*manager));
        const qint64 firstPid = manager->processId();
        const QString firstLog = readFile(manager->logFile());
        manager->stopEngine();
        // Both the exit and its log line are awaited before the restart, so that the log being
        // rotated is complete.
        QTRY_VERIFY(!isAlive(firstPid));
        QTRY_VERIFY(readFile(manager->logFile()).contains("=== engine exited with code"));

        QVERIFY(ensure(*manager));
        QCOMPARE(manager->status().phase, EngineRunPhase::running);
        QVERIFY(manager->processId() != firstPid);
        const QString previous = readFile(QDir(logDir()).filePath("engine.prev.log"));
        // The first line carries the launch time, so it identifies which launch the rotated log
        // belongs to.
        QVERIFY(previous.startsWith(firstLog.section('\n', 0, 0)));
        QVERIFY(previous.contains("=== engine exited with code"));
        QVERIFY(!readFile(manager->logFile()).contains("=== engine exited"));
        manager->stopEngine();
    }

    // The top bar's restart against an engine that takes a while to shut down: the old
    // engine must not pass for an outside one, and its late exit changes nothing.
    void restartWaitsForTheStoppedEngine()
    {
        installEngine();
        // The fake engine takes 400 ms to end after the stop signal, which leaves a window in
        // which the old engine could still answer probes on the same port.
        m_home->setEnv("FAKE_ENGINE_TERM_DELAY_MS", "400");
        auto manager = makeManager();
        QVERIFY(ensure(*manager));
        const qint64 firstPid = manager->processId();
        manager->stopEngine();
        QVERIFY(isAlive(firstPid)); // still serving while it shuts down

        QVERIFY(ensure(*manager));
        QCOMPARE(manager->status().phase, EngineRunPhase::running);
        // Checked without polling on purpose: the old process must be gone by the time ensure()
        // returns.
        QVERIFY(!isAlive(firstPid));
        const qint64 secondPid = manager->processId();
        QVERIFY(secondPid != 0 && secondPid != firstPid);
        QVERIFY(isAlive(secondPid));
        // The exit line must end up in the old engine's log, although that file has been renamed
        // by the new launch.
        QTRY_VERIFY(readFile(QDir(logDir()).filePath("engine.prev.log")).contains("=== engine exited with code"));
        QTest::qWait(50); // deliberate: the old engine's exit does not change the phase
        QCOMPARE(manager->status().phase, EngineRunPhase::running);
        manager->stopEngine();
        QTRY_VERIFY_WITH_TIMEOUT(!isAlive(secondPid), 5000);
    }

    // A stop that arrives after the process was started but before it reported its start
    // still ends that process.
    void stopBeforeTheStartIsReported()
    {
        installEngine();
        auto manager = makeManager();
        // The zero timer runs the stop on the next turn of the event loop, not inside the signal
        // handler, so the start has gone on past its status change by then.
        QObject::connect(manager.get(), &EngineProcessManager::statusChanged, manager.get(),
                         [&manager](const EngineStatus &status) {
                             if (status.phase == EngineRunPhase::starting)
                                 QTimer::singleShot(0, manager.get(), [&manager] { manager->stopEngine(); });
                         });
        QVERIFY(!ensure(*manager));
        // Idle and not failed: the start was given up on request, so it reports false without an
        // error.
        QCOMPARE(manager->status().phase, EngineRunPhase::idle);
        QTRY_VERIFY_WITH_TIMEOUT(readFile(manager->logFile()).contains("=== engine exited with code"), 5000);
        QCOMPARE(manager->status().phase, EngineRunPhase::idle);
        ApiService probe(m_address);
        // Asks the port directly, so an engine left behind would be noticed even if the manager
        // had lost track of it.
        QVERIFY(!AwaitTask::run(probe.checkLocalHealth()));
    }

    // An engine that ignores the stop is killed after the grace time, then the restart
    // starts a new one.
    void restartKillsAnEngineThatIgnoresTheStop()
    {
        installEngine();
        // 600000 ms is ten minutes, far longer than the test, so only the kill after the 300 ms
        // grace time can end this engine.
        m_home->setEnv("FAKE_ENGINE_TERM_DELAY_MS", "600000");
        auto manager = makeManager();
        auto options = manager->options();
        options.stopGrace = 300ms;
        manager->setOptions(options);
        QVERIFY(ensure(*manager));
        const qint64 firstPid = manager->processId();
        manager->stopEngine();
        QVERIFY(ensure(*manager));
        QCOMPARE(manager->status().phase, EngineRunPhase::running);
        QVERIFY(!isAlive(firstPid));
        const qint64 secondPid = manager->processId();
        QVERIFY(secondPid != 0 && secondPid != firstPid);
        QTest::qWait(100); // deliberate: the late exit of the first engine does not change the phase
        QCOMPARE(manager->status().phase, EngineRunPhase::running);
        // The second engine got the ten-minute delay in its environment at launch, and changing
        // the variable now does not affect it. It is therefore killed directly instead of stopped.
        m_home->unsetEnv("FAKE_ENGINE_TERM_DELAY_MS");
        ::kill(pid_t(secondPid), SIGKILL);
        QTRY_VERIFY(!isAlive(secondPid));
    }

    // When the stop signal cannot be sent, the kill is sent once more.
    void failedStopIsSentAgain()
    {
        installEngine();
        auto manager = makeManager();
        QList<int> sent;
        auto options = manager->options();
        // Each call is recorded, but the first returns false without sending anything, because the
        // size check fails before kill() is reached. The second call really sends its signal.
        options.sendSignal = [&sent](qint64 pid, int signal) {
            sent.append(signal);
            return sent.size() > 1 && ::kill(pid_t(pid), signal) == 0;
        };
        manager->setOptions(options);
        QVERIFY(ensure(*manager));
        const qint64 pid = manager->processId();
        manager->stopEngine();
        // Compared right after stopEngine() returns, so the second attempt has to happen within
        // that same call, and with SIGKILL instead of another SIGTERM.
        QCOMPARE(sent, (QList<int>{SIGTERM, SIGKILL}));
        QCOMPARE(manager->status().phase, EngineRunPhase::idle);
        QTRY_VERIFY(!isAlive(pid));
        QCOMPARE(manager->status().phase, EngineRunPhase::idle);
    }

    // A stop while the start waits ends that start without touching the status again.
    void stopDuringStart()
    {
        installEngine();
        m_home->setEnv("FAKE_ENGINE_MODE", "hang");
        auto manager = makeManager();
        auto start = manager->ensureEngineRunning();
        // Waits until the process has an id, so the stop meets a start that is waiting for an
        // answer. stopBeforeTheStartIsReported() covers the earlier moment.
        QTRY_VERIFY(manager->processId() != 0);
        const qint64 pid = manager->processId();
        manager->stopEngine();
        // The waiting start must end with false instead of running on until its 20 s budget is
        // used up.
        QVERIFY(!AwaitTask::run(std::move(start)));
        QCOMPARE(manager->status().phase, EngineRunPhase::idle);
        QTRY_VERIFY(!isAlive(pid));
        QCOMPARE(manager->status().phase, EngineRunPhase::idle);
    }
};

// Creates a QCoreApplication, whose event loop the processes and timers need, without requiring a
// display. The moc file is included below because the Q_OBJECT class is defined in this source
// file.
QTEST_GUILESS_MAIN(TestEngineProcessManager)
#include "tst_engine_process_manager.moc"
