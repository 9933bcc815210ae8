// The studio killed in the middle of its work: a child process of this test runs the
// real studio, signs in, finishes ten generations and starts three that the engine
// stand-in never answers, and is killed with SIGKILL. The next start must open the
// library cleanly, show the ten with their media and mark the three as interrupted.
#include <QApplication>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

#include <QCoro/QCoroTask>

#include "fixtures/studio_driver.h"
#include "fixtures/scoped_engine_address.h"
#include "services/library/generation_media.h"
#include "services/net/http_call.h"
#include "services/net/start_detached.h"
#include "services/workspace/home_controller.h"

#include "support/await_task.h"

namespace {

constexpr int completedCount = 10;
constexpr int runningCount = 3;
const char *childVariable = "HALVEX_KILLED_CHILD_ENGINE";

PromptSubmission imageRequest(const QString &prompt)
{
    PromptSubmission submission;
    submission.prompt = prompt;
    submission.aspectRatio = QStringLiteral("1:1");
    submission.modelName = QStringLiteral("SDXL Base 1.0");
    submission.strength = 0.65;
    submission.steps = 16;
    submission.guidanceScale = 3.5;
    return submission;
}

// How many generations the engine stand-in holds unanswered.
int heldRequests(const StudioDriver &studio)
{
    QNetworkAccessManager network;
    const QUrl url(studio.standins.engineUrl() + QStringLiteral("/standin/held"));
    const HttpReply reply = AwaitTask::run(httpGet(&network, QNetworkRequest(url), std::chrono::seconds(5)));
    return reply.json().object().value(QStringLiteral("held")).toInt(-1);
}

int countWithStatus(HomeController *controller, GenerationStatus status)
{
    int count = 0;
    for (const auto &item : controller->generationItems())
        count += item->status == status ? 1 : 0;
    return count;
}

// The child: the studio as a user leaves it running. Prints "ready" once the ten are
// done and the three are stored as generating, then waits to be killed.
int runChild(int argc, char *argv[])
{
    QApplication application(argc, argv);
    ScopedEngineAddress engine(EngineAddress::onlyLocal(qEnvironmentVariable(childVariable)));
    StudioDriver studio(false);
    if (!studio.open() || !studio.signIn())
        return 2;
    auto *controller = studio.find<HomeController>();
    // The engine's model list makes the model usable.
    if (!controller || !studio.waitFor([&] {
            return !controller->isLoading() && controller->currentProject()
                   && controller->_isModelAvailable(QStringLiteral("SDXL Base 1.0"));
        }))
        return 3;
    for (int i = 0; i < completedCount; ++i) {
        PromptSubmission request = imageRequest(QStringLiteral("finished picture %1").arg(i + 1));
        AwaitTask::run(controller->_handlePromptSubmit(std::move(request)));
    }
    if (!studio.waitFor([&] { return countWithStatus(controller, GenerationStatus::completed) == completedCount; })) {
        for (const auto &item : controller->generationItems())
            qWarning("child: %s: status %d, %s", qPrintable(item->prompt), int(item->status),
                     qPrintable(item->errorMessage.value_or(QString())));
        return 4;
    }
    for (int i = 0; i < runningCount; ++i) {
        PromptSubmission request = imageRequest(QStringLiteral("[hold] unfinished %1").arg(i + 1));
        startDetached(controller->_handlePromptSubmit(std::move(request)), "TestStudioKilled", "A generation");
    }
    if (!studio.waitFor([&] { return countWithStatus(controller, GenerationStatus::generating) == runningCount; }))
        return 5;
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    return application.exec();
}

} // namespace

class TestStudioKilled : public QObject
{
    Q_OBJECT

private slots:
    void restartsCleanAfterSigkill()
    {
        StudioDriver studio;
        QVERIFY(studio.startStandins());

        // The child's temporary files go into a folder of this process: a killed process
        // removes nothing of its own.
        QTemporaryDir childTemp;
        QVERIFY(childTemp.isValid());
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(childVariable), studio.standins.engineUrl());
        environment.insert(QStringLiteral("TMPDIR"), childTemp.path());
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QByteArray output;
        connect(&child, &QProcess::readyReadStandardOutput, this, [&] { output += child.readAllStandardOutput(); });
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(child.state() != QProcess::Running || output.contains("ready"), 60000);
        QCOMPARE(child.state(), QProcess::Running);
        // The rows are stored before the requests go out: killed once the engine holds them.
        QTRY_COMPARE(heldRequests(studio), runningCount);
        QCOMPARE(child.state(), QProcess::Running);
        ::kill(pid_t(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished(10000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        QVERIFY(studio.open());
        QVERIFY(studio.waitFor([&] { return studio.workspace() != nullptr; }));
        auto *controller = studio.find<HomeController>();
        QVERIFY(controller);
        QVERIFY(studio.waitFor([&] {
            return !controller->isLoading() && controller->generationItems().size() == completedCount + runningCount;
        }));
        // Interrupted ones are marked as the start-up finds them.
        QVERIFY(studio.waitFor([&] { return countWithStatus(controller, GenerationStatus::failed) == runningCount; }));
        int withMedia = 0;
        for (const auto &item : controller->generationItems()) {
            if (item->status == GenerationStatus::completed) {
                QVERIFY(item->prompt.startsWith(QStringLiteral("finished picture")));
                const auto media = GenerationMedia::imageNow(*item);
                withMedia += media && !media->isEmpty() ? 1 : 0;
            } else {
                QCOMPARE(item->status, GenerationStatus::failed);
                QVERIFY(item->prompt.contains(QStringLiteral("unfinished")));
                QCOMPARE(item->errorMessage, std::optional<QString>(HomeController::interruptedText));
            }
        }
        QCOMPARE(withMedia, completedCount);
    }
};

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsSet(childVariable))
        return runChild(argc, argv);
    QApplication application(argc, argv);
    TestStudioKilled test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_studio_killed.moc"
