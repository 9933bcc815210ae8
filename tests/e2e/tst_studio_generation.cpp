// The studio end to end, as a user drives it: sign in with the demo account of the
// local stand-ins, generate from the composer, see the bubble, quit, start again and
// find the work where it was. The second start runs in a child process of this test,
// which prints what its workspace shows.
#include <QApplication>
#include <QProcess>
#include <QtTest>

#include "fixtures/studio_driver.h"
#include "fixtures/scoped_engine_address.h"
#include "widgets/feed/generating_card.h"
#include "widgets/feed/media_frame.h"
#include "widgets/feed/speech_waveform.h"

namespace {

const char *childVariable = "HALVEX_GENERATION_CHILD_ENGINE";

// The child: starts the studio on its parent's home (already signed in) and prints one
// line per project ("project ID TITLE") and per bubble of the open one
// ("bubble OUTPUT PROMPT", OUTPUT being picture, speech or other), then "done".
int runChild(int argc, char *argv[])
{
    QApplication application(argc, argv);
    ScopedEngineAddress engine(EngineAddress::onlyLocal(qEnvironmentVariable(childVariable)));
    StudioDriver studio(false);
    if (!studio.open() || !studio.waitForWorkspace())
        return 2;
    HomeController *controller = studio.controller();
    // Every stored generation of the open project has its bubble.
    if (!studio.waitFor([&] {
            for (const auto &item : controller->generationItems()) {
                if (!studio.bubbleFor(item->prompt))
                    return false;
            }
            return !controller->generationItems().isEmpty();
        }))
        return 3;
    QTextStream out(stdout);
    for (const ProjectItem &project : controller->projectItems())
        out << "project " << project.id << ' ' << project.title << Qt::endl;
    for (const auto &item : controller->generationItems()) {
        GenerationBubble *bubble = studio.bubbleFor(item->prompt);
        // The output as it shows once drawn.
        studio.waitFor(
            [bubble] {
                return bubble->outputKind() == GenerationBubble::Output::speech
                       || (bubble->outputKind() == GenerationBubble::Output::picture && bubble->hasDecodedPicture());
            },
            3000);
        QString output = QStringLiteral("other");
        if (bubble->outputKind() == GenerationBubble::Output::picture && bubble->hasDecodedPicture()
            && bubble->mediaFrame() && bubble->mediaFrame()->isVisible())
            output = QStringLiteral("picture");
        else if (bubble->outputKind() == GenerationBubble::Output::speech && bubble->waveform()
                 && bubble->waveform()->isVisible())
            output = QStringLiteral("speech");
        out << "bubble " << output << ' ' << item->prompt << Qt::endl;
    }
    out << "done" << Qt::endl;
    return 0;
}

} // namespace

class TestStudioGeneration : public QObject
{
    Q_OBJECT

private:
    // What a second start of the studio on this home shows, as the child prints it.
    QStringList restartedView()
    {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(childVariable), studio.standins.engineUrl());
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {});
        if (!child.waitForFinished(60000) || child.exitStatus() != QProcess::NormalExit) {
            child.kill();
            child.waitForFinished(5000);
            return {QStringLiteral("child did not finish")};
        }
        QStringList lines =
            QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (child.exitCode() != 0)
            lines.append(QStringLiteral("exit %1").arg(child.exitCode()));
        return lines;
    }

    // One studio for the whole run: the session and the vendor address are the
    // process's own, as in the program.
    StudioDriver studio;

private slots:
    void initTestCase()
    {
        QVERIFY(studio.startStandins());
        QVERIFY(studio.open());
    }

    void signsInAndComesBackSignedIn()
    {
        QVERIFY(studio.signIn());
        studio.quit();

        // The session is kept: the next start goes straight to the workspace.
        QVERIFY(studio.open());
        QVERIFY(studio.waitFor([&] { return studio.workspace() != nullptr; }));
    }

    void generatesFromTheComposer_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<int>("output");
        QTest::addColumn<QString>("printed");
        QTest::newRow("picture") << QStringLiteral("Image Mode") << QStringLiteral("[slow] a lighthouse at dusk")
                                 << int(GenerationBubble::Output::picture) << QStringLiteral("picture");
        QTest::newRow("speech") << QStringLiteral("Voice Studio") << QStringLiteral("[slow] Welcome aboard, traveller.")
                                << int(GenerationBubble::Output::speech) << QStringLiteral("speech");
    }

    void generatesFromTheComposer()
    {
        QFETCH(QString, mode);
        QFETCH(QString, prompt);
        QFETCH(int, output);
        QFETCH(QString, printed);

        QVERIFY(studio.openSignedIn());
        QVERIFY(studio.waitForWorkspace());
        QVERIFY(studio.chooseInComposer(mode));
        QVERIFY(studio.submitPrompt(prompt));

        // The generating card first, then the result in its place.
        QVERIFY(studio.waitForOutput(prompt, GenerationBubble::Output::generating));
        GenerationBubble *bubble = studio.bubbleFor(prompt);
        QVERIFY(bubble->generatingCard() && bubble->generatingCard()->isVisible());
        QVERIFY(studio.waitForOutput(prompt, GenerationBubble::Output(output)));
        bubble = studio.bubbleFor(prompt);
        if (output == int(GenerationBubble::Output::picture)) {
            QVERIFY(studio.waitFor([&] { return bubble->hasDecodedPicture(); }));
            QVERIFY(bubble->mediaFrame() && bubble->mediaFrame()->isVisible());
        } else {
            QVERIFY(studio.waitFor([&] { return bubble->waveform() && bubble->waveform()->isVisible(); }));
        }
        QVERIFY(!bubble->generatingCard() || !bubble->generatingCard()->isVisible());
        // The first generation names the project.
        QVERIFY(studio.waitFor(
            [&] { return studio.controller()->currentProject()->title != HomeController::untitledProjectTitle; }));
        const ProjectItem project = *studio.controller()->currentProject();
        m_expected.append(QStringLiteral("project %1 %2").arg(project.id, project.title));
        m_expected.append(QStringLiteral("bubble %1 %2").arg(printed, prompt));
    }

    // Quit, and a new process of the studio opens the project with every bubble above.
    void findsTheWorkAfterRestart()
    {
        QVERIFY(!m_expected.isEmpty());
        studio.quit();
        const QStringList seen = restartedView();
        const QString shown = seen.join(QLatin1Char('|'));
        QVERIFY2(seen.contains(QStringLiteral("done")), qPrintable(shown));
        for (const QString &line : std::as_const(m_expected))
            QVERIFY2(seen.contains(line), qPrintable(line + QStringLiteral(" not in ") + shown));
    }

private:
    // The lines the restarted studio must print.
    QStringList m_expected;
};

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsSet(childVariable))
        return runChild(argc, argv);
    QApplication application(argc, argv);
    TestStudioGeneration test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_studio_generation.moc"
