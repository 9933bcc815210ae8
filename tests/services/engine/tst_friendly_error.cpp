/*
 * Feeds raw error texts to ApiService::formatFriendlyError() and compares the result with the
 * exact sentence a user should read. The base URL of a row decides between advice for a local
 * engine and advice for a cloud GPU. Known failures map to fixed sentences, plain messages pass
 * through nearly unchanged, and stack traces shrink to one useful line. The rows run through a
 * single test function and share no state.
 */
#include <QtTest>

#include "services/engine/api_service.h"

namespace {
// The sentences are written out in full and compared for equality, so a change of wording in the
// service has to be repeated here.
const QString kWeights = QStringLiteral(
    "The AI engine is initializing model weights. Please click Retry in a few seconds.");
const QString kNoGpu = QStringLiteral(
    "No cloud GPU is currently running. Click \"Rent GPU\" at the top to launch your cloud engine.");
// Time-outs have one text per place: the cloud text suggests fewer steps, the local one suggests
// renting a GPU.
const QString kCloudTimeout = QStringLiteral(
    "Video generation timed out while waiting for Cloud GPU. The model is processing high-resolution diffusion; you can retry with fewer steps (e.g. 15-20) or wait for model warming.");
const QString kLocalTimeout = QStringLiteral(
    "Generation took longer than expected on CPU. Tip: Click \"Rent GPU\" at the top for instant 2-second generations, or retry.");
const QString kNoModel = QStringLiteral(
    "No AI model is currently loaded. Please select a model from the left sidebar, or switch to \"Rent GPU\" for instant cloud generation.");
const QString kNoEngine = QStringLiteral(
    "Could not connect to the engine. Please verify the engine is running or switch to \"Rent GPU\".");
const QString kBusy = QStringLiteral(
    "The engine is currently busy or initializing. Please retry in a moment, or switch to \"Rent GPU\".");
// From here on, the sentences for a cloud engine point to the instance or to a retry and leave out
// the "Rent GPU" hint, which makes no sense to someone who already has one.
const QString kCloudEngineDown = QStringLiteral(
    "The engine on your cloud GPU could not be reached. It may still be starting: please retry in a moment, or "
    "check the instance on the GPU page.");
const QString kCloudNoModel = QStringLiteral(
    "No AI model is currently loaded on your cloud GPU. Please select a model from the left sidebar.");
const QString kCloudNoEngine = QStringLiteral(
    "Could not connect to your cloud GPU. Please check the instance on the GPU page, then retry.");
const QString kCloudBusy = QStringLiteral(
    "Your cloud GPU is currently busy or initializing. Please retry in a moment.");
const QString kUnreadable = QStringLiteral("The engine sent an answer the studio could not read. Please retry.");
const QString kCloudUnreadable = QStringLiteral(
    "Your cloud GPU sent an answer the studio could not read. Please retry.");
// The last resort, used when a stack trace holds no line worth showing.
const QString kGeneric = QStringLiteral("Generation could not be completed. Please try again.");
} // namespace

// The number at the start of a row name groups the rows by rule. Where a text fits two rules, the
// lower number wins, as the "wins over" rows show.
class TestFriendlyError : public QObject
{
    Q_OBJECT
private slots:
    void rules_data()
    {
        QTest::addColumn<QString>("baseUrl");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("expected");
        // The two addresses stand for the two cases: a loopback engine, and a gateway that
        // forwards to a rented GPU.
        const QString local = QStringLiteral("http://127.0.0.1:8000");
        const QString cloud = QStringLiteral("https://api.taverin.example/ai-api/api/v1/gpu/gateway");
        // The marker may stand anywhere in the text; the words around it do not matter.
        QTest::newRow("1 meta tensor") << local << "RuntimeError: Cannot copy out of meta tensor; no data!" << kWeights;
        QTest::newRow("1 not implemented") << local << "NotImplementedError" << kWeights;
        // Fits both the model weights rule and the socket rule, and must give the weights text.
        QTest::newRow("1 wins over 5") << local << "SocketException NotImplementedError" << kWeights;
        // The address is a cloud one but no instance exists, so advising the user to rent a GPU is
        // right here.
        QTest::newRow("2 no instance") << cloud << "No active GPU instance found for user" << kNoGpu;
        QTest::newRow("2 unreachable, local") << local << "GPU Engine unreachable (502)" << kNoGpu;
        // On a rented GPU the advice never says to rent one.
        QTest::newRow("2 unreachable, cloud") << cloud << "GPU Engine unreachable (502)" << kCloudEngineDown;
        QTest::newRow("4 no model, cloud") << cloud << "Engine has no model loaded" << kCloudNoModel;
        QTest::newRow("5 socket, cloud") << cloud << "SocketException: Connection reset by peer" << kCloudNoEngine;
        QTest::newRow("6 status text, cloud") << cloud << "Server returned code 503" << kCloudBusy;
        // An answer that cannot be read is named plainly, never as the reader's exception.
        QTest::newRow("unreadable, local")
            << local << "FormatException: the engine's answer is not JSON (x)" << kUnreadable;
        QTest::newRow("unreadable, cloud")
            << cloud << "FormatException: Invalid Base64 in \"image_base64\"" << kCloudUnreadable;
        QTest::newRow("3 local time-out") << local << "TimeoutException after 0:04:00" << kLocalTimeout;
        QTest::newRow("3 cloud time-out") << cloud << "TimeoutException after 0:04:00" << kCloudTimeout;
        // Contains a time-out as well as the status 503, and the time-out has to win over the busy
        // text.
        QTest::newRow("3 wins over 6") << local << "TimeoutException 503" << kLocalTimeout;
        QTest::newRow("4 no model") << local << "Engine has no model loaded" << kNoModel;
        QTest::newRow("4 none loaded") << local << "No AI model is currently loaded." << kNoModel;
        QTest::newRow("4 switch failed") << local << "the previous model switch failed: OOM" << kNoModel;
        QTest::newRow("5 socket") << local << "SocketException: Connection reset by peer" << kNoEngine;
        QTest::newRow("5 refused") << local << "ClientException: Connection refused" << kNoEngine;
        // 503 counts as busy, whereas the same sentence with 500 in a "7 plain" row below is
        // passed through as it is.
        QTest::newRow("6 status text") << local << "Server returned code 503" << kBusy;
        QTest::newRow("6 reason") << local << "Service Unavailable" << kBusy;
        // With a small "c" the text no longer fits the connection rule, so it comes back
        // unchanged.
        QTest::newRow("case matters") << local << "connection refused"
                                      << "connection refused";
        QTest::newRow("7 plain") << local << "Server returned code 500"
                                 << "Server returned code 500";
        // A leading "Exception: " or "Error: " is removed because it tells the user nothing.
        QTest::newRow("7 exception prefix") << local << "Exception: CUDA out of memory"
                                            << "CUDA out of memory";
        QTest::newRow("7 error prefix") << local << "Error: bad prompt"
                                        << "bad prompt";
        // Only one prefix is taken off, so the second "Error: " stays.
        QTest::newRow("7 only one prefix") << local << "Error: Error: twice"
                                           << "Error: twice";
        // The blank in front means that the text does not start with the prefix, so nothing is
        // removed, not even the blank.
        QTest::newRow("7 prefix only at the start") << local << " Error: late"
                                                    << " Error: late";
        QTest::newRow("7 runtime error kept") << local << "RuntimeError: boom"
                                              << "RuntimeError: boom";
        QTest::newRow("7 not trimmed") << local << "  spaced  "
                                       << "  spaced  ";
        // The "Traceback" and "File" lines are skipped, and the next line, "    step()", is
        // returned trimmed. The RuntimeError further down is not reached, since the first useful
        // line wins.
        QTest::newRow("8 traceback")
            << local
            << "Traceback (most recent call last):\n  File \"engine.py\", line 3, in run\n    step()\nRuntimeError: CUDA error: device-side assert\n"
            << "step()";
        // The empty line is skipped too. The chosen line starts with blanks, so its prefix is not
        // at the start and stays; only the blanks go.
        QTest::newRow("8 first real line")
            << local << "Traceback (most recent call last):\n  File \"a.py\", line 1\n\n   RuntimeError: disk full  \n"
            << "RuntimeError: disk full";
        // Here the prefix does stand at the start of the line, so it is removed first and the rest
        // is trimmed: "   spaced out  " becomes "spaced out".
        QTest::newRow("8 prefix then trim") << local << "File \"x.py\"\nRuntimeError:   spaced out  \nmore"
                                            << "spaced out";
        // Once the trace lines and the blank line are skipped nothing is left, so the generic
        // sentence is used.
        QTest::newRow("8 nothing useful")
            << local << "Traceback (most recent call last):\n  File \"a.py\", line 1\n   \n"
            << kGeneric;
        // A "File" line alone is enough for the text to be handled as a trace. "ValueError: " is
        // not removed, unlike "RuntimeError: " above.
        QTest::newRow("8 location marker without traceback") << local << "File \"/srv/x.py\", line 9\nValueError: bad"
                                                             << "ValueError: bad";
    }
    void rules()
    {
        QFETCH(QString, baseUrl);
        QFETCH(QString, error);
        QFETCH(QString, expected);
        // A static call whose result depends on the two texts given, so no engine or network is
        // needed.
        QCOMPARE(ApiService::formatFriendlyError(error, baseUrl), expected);
    }
};

QTEST_GUILESS_MAIN(TestFriendlyError)
#include "tst_friendly_error.moc"
