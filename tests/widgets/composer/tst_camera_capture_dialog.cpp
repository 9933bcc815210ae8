// The webcam dialog against the fake engine: the framing table and face box, polling,
// failures, capture with its refusals and double press, the camera released once on
// every way out, and answers that land after the dialog closed.
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include <memory>

#include <QCoro/QCoroTask>

#include "fixtures/engine_dialog_fixture.h"
#include "services/engine/api_service.h"
#include "services/engine/camera_framing.h"
#include "support/await_task.h"
#include "support/fake_http_server.h"
#include "support/generated_media.h"
#include "support/loopback_port.h"
#include "theme/taverin_theme.h"
#include "widgets/common/bottom_notice.h"
#include "widgets/composer/camera_capture_dialog.h"
#include "widgets/composer/camera_preview.h"

using namespace std::chrono_literals;

namespace {

// Drives the dialog through a scripted HTTP engine and judges it by its visible state and by how
// many requests each path received. Each test gets a fresh fixture, so those counts start from
// zero. Tests that look at the dialog itself make it with open() and a short poll interval; tests
// of the result go through the static show(), whose task ends when the dialog does. Two table
// tests call the status and face box functions directly, with no dialog. Since polling is
// asynchronous, most checks wait with QTRY macros, and fixed waits are kept for proving that
// nothing more happens.
const QString kFrame = QStringLiteral("/api/camera/frame");
const QString kCapture = QStringLiteral("/api/camera/capture");
const QString kRelease = QStringLiteral("/api/camera/release");

// Builds a successful engine answer for a 320 by 240 frame. The bbox holds left, top, right and
// bottom, so the default is a square of 120 by 120 with its corner at (100, 60).
QJsonObject frame(bool canCapture, const QString &code, const QString &text, bool withImage = true,
                  QJsonArray bbox = {100, 60, 220, 180})
{
    QJsonObject json{{"success", true},
                     {"width", 320},
                     {"height", 240},
                     {"feedback_code", code},
                     {"feedback_text", text},
                     {"can_capture", canCapture},
                     {"face_metrics", QJsonObject{{"bbox", bbox}}}};
    // Without an image the key is absent altogether, rather than present and empty.
    if (withImage)
        json.insert("image_base64", QString::fromLatin1(GeneratedMedia::png(320, 240).toBase64()));
    return json;
}

} // namespace

class TestCameraCaptureDialog : public QObject
{
    Q_OBJECT
private:
    // Holds the fake engine, the API client and the parent window; made anew in init() and
    // destroyed in cleanup().
    std::unique_ptr<EngineDialogFixture> fx;
    CameraCaptureDialog::Options m_options; // the dialogs open() makes

    // The fixture's window is the parent and owns the dialog. reject() only closes it, so a test
    // may go on reading its state or open it again. The options are set before opening, because
    // opening starts the polling.
    CameraCaptureDialog *open()
    {
        auto *dialog = new CameraCaptureDialog(fx->api.get(), fx->window.get());
        dialog->setOptions(m_options);
        dialog->open();
        return dialog;
    }

    // Finds the dialog that the static show() made, since show() hands back only a task. It waits
    // up to three seconds. On a timeout the result is null if no dialog was found, but may also be
    // a dialog that isn't visible yet.
    CameraCaptureDialog *shownDialog() const
    {
        CameraCaptureDialog *found = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                found = fx->window->findChild<CameraCaptureDialog *>();
                return found && found->isVisible();
            },
            3000);
        return found;
    }

    // Sets the answer for the frame path from now on. One call serves many polls, and a later call
    // replaces it, which is how tests change the feed while a dialog is open.
    void serveFrame(const QJsonObject &json, int delayMs = 0)
    {
        ScriptedResponse response = ScriptedResponse::json(200, json);
        response.delayMs = delayMs;
        fx->engine.reply("GET", kFrame, response);
    }

private slots:
    void init()
    {
        fx = std::make_unique<EngineDialogFixture>();
        // Undoes changes such as the 60 second interval some tests set, as the test object lives
        // on from one test to the next.
        m_options = {};
        // Short enough that several polls fit into a test, for example about five in 200 ms.
        m_options.pollInterval = 40ms;
    }

    // Also runs after a failed test, so a dialog left open by an early return goes away with the
    // fixture.
    void cleanup()
    {
        fx.reset(); // the window, then deferred deletions and releases, then the client
    }

    void statusTable_data()
    {
        QTest::addColumn<bool>("hasFrame");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("canCapture");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("icon");
        // Roles are stored and compared as int, so the enum needs no registration as a test data
        // type.
        const int green = int(ColorRole::cameraGreen), amber = int(ColorRole::cameraAmber);
        // canCapture is looked at before the code: too_far alone is amber with zoom_in, but with
        // capture allowed it turns green with check_circle.
        QTest::newRow("capturable wins over too_far") << true << "too_far" << true << green << "check_circle";
        QTest::newRow("capturable, unknown code") << true << "whatever" << true << green << "check_circle";
        QTest::newRow("good") << true << "good" << false << green << "check_circle";
        QTest::newRow("off_center") << true << "off_center" << false << amber << "pan_tool_alt";
        QTest::newRow("too_far") << true << "too_far" << false << amber << "zoom_in";
        QTest::newRow("too_close") << true << "too_close" << false << amber << "zoom_out";
        QTest::newRow("low_confidence") << true << "low_confidence" << false << amber << "info";
        QTest::newRow("no_face") << true << "no_face" << false << int(ColorRole::cameraSlate) << "face_retouching_off";
        QTest::newRow("other code") << true << "unknown" << false << int(ColorRole::cameraRed) << "info";
        // Matching is case sensitive, so GOOD falls through to the red default.
        QTest::newRow("codes are exact") << true << "GOOD" << false << int(ColorRole::cameraRed) << "info";
        QTest::newRow("no frame") << false << "" << false << int(ColorRole::cameraRed) << "info";
    }
    void statusTable()
    {
        QFETCH(bool, hasFrame);
        QFETCH(QString, code);
        QFETCH(bool, canCapture);
        QFETCH(int, role);
        QFETCH(QString, icon);
        // Stays empty in the "no frame" row, which is a case of its own and differs from a frame
        // with an empty code.
        std::optional<CameraFrameResult> last;
        if (hasFrame) {
            last.emplace();
            last->success = true;
            last->feedbackCode = code;
            last->canCapture = canCapture;
        }
        QCOMPARE(int(CameraCaptureDialog::_getStatusColor(last)), role);
        QCOMPARE(CameraCaptureDialog::_getStatusIcon(last), icon);
    }

    void faceBox_data()
    {
        QTest::addColumn<QList<int>>("bbox");
        QTest::addColumn<int>("frameWidth");
        QTest::addColumn<int>("frameHeight");
        QTest::addColumn<bool>("canCapture");
        QTest::addColumn<bool>("drawn");
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<qreal>("opacity");
        const QList<int> box{100, 60, 220, 180};
        // The view is 640 by 480, so a 320 by 240 frame is scaled by 2 both ways. Left 100 becomes
        // 200, top 60 becomes 120, and the sides of 120 become 240.
        QTest::newRow("scaled, capturable") << box << 320 << 240 << true << true << QRectF(200, 120, 240, 240) << 0.8;
        QTest::newRow("scaled, not capturable")
            << box << 320 << 240 << false << true << QRectF(200, 120, 240, 240) << 0.5;
        // Each axis has its own scale: 640/640 is 1 across and 480/240 is 2 down, so the square
        // box turns into 120 by 240.
        QTest::newRow("uneven scale") << box << 640 << 240 << true << true << QRectF(100, 120, 120, 240) << 0.8;
        QTest::newRow("extra numbers ignored")
            << QList<int>{100, 60, 220, 180, 7, 9} << 320 << 240 << true << true << QRectF(200, 120, 240, 240) << 0.8;
        // Fewer than four numbers can't describe a box, so none is drawn, even though capture is
        // allowed.
        QTest::newRow("three numbers") << QList<int>{100, 60, 220} << 320 << 240 << true << false << QRectF() << 0.0;
        QTest::newRow("empty") << QList<int>{} << 320 << 240 << true << false << QRectF() << 0.0;
        // The scale divides by the frame size, so a zero or negative size must give no box instead
        // of a meaningless one.
        QTest::newRow("zero width") << box << 0 << 240 << true << false << QRectF() << 0.0;
        QTest::newRow("zero height") << box << 320 << 0 << true << false << QRectF() << 0.0;
        QTest::newRow("negative size") << box << -320 << 240 << true << false << QRectF() << 0.0;
    }
    void faceBox()
    {
        QFETCH(QList<int>, bbox);
        QFETCH(int, frameWidth);
        QFETCH(int, frameHeight);
        QFETCH(bool, canCapture);
        QFETCH(bool, drawn);
        QFETCH(QRectF, rect);
        QFETCH(qreal, opacity);
        const auto box = CameraFraming::faceBox(bbox, frameWidth, frameHeight, QSizeF(640, 480), canCapture);
        QCOMPARE(box.has_value(), drawn);
        // With no box expected the optional is empty, and reading it below would be undefined.
        if (!drawn)
            return;
        QCOMPARE(box->rect, rect);
        QCOMPARE(box->outlineOpacity, opacity);
        // Eight arms of 15 % of the width, two from each corner, pointing along the edges.
        const qreal arm = rect.width() * 0.15;
        // The order matters: corner i owns arms 2i and 2i + 1, horizontal first. The bottom left
        // corner, i = 2, therefore has arms 4 and 5.
        const QPointF corners[4] = {rect.topLeft(), rect.topRight(), rect.bottomLeft(), rect.bottomRight()};
        for (int i = 0; i < 4; ++i) {
            const QLineF horizontal = box->arms[2 * i];
            const QLineF vertical = box->arms[2 * i + 1];
            QCOMPARE(horizontal.p1(), corners[i]);
            QCOMPARE(vertical.p1(), corners[i]);
            QCOMPARE(horizontal.dy(), 0.0);
            QCOMPARE(vertical.dx(), 0.0);
            QCOMPARE(std::abs(horizontal.dx()), arm);
            // The vertical arms take their length from the width as well. In the uneven row the
            // width of 120 gives 18 for both kinds, although the box is 240 high.
            QCOMPARE(std::abs(vertical.dy()), arm);
            // The length checks drop the sign, so this one proves that the arm points into the box
            // and not away from it. The margin of 0.01 allows for rounding at the edges.
            QVERIFY(rect.adjusted(-0.01, -0.01, 0.01, 0.01).contains(horizontal.p2()));
            QVERIFY(rect.adjusted(-0.01, -0.01, 0.01, 0.01).contains(vertical.p2()));
        }
    }

    // The first frame replaces the loading view; polling goes on; capture is allowed.
    void firstFrameAndPolling()
    {
        // The 60 ms delay keeps the first answer away while the loading view is checked right
        // after open().
        serveFrame(frame(true, "good", "Face centred. Ready to capture."), 60);
        CameraCaptureDialog *dialog = open();
        QVERIFY(dialog->isLoading());
        QVERIFY(dialog->preview()->showsPlaceholder());
        QCOMPARE(dialog->preview()->placeholderText(), QStringLiteral("Initializing camera & face model..."));
        QVERIFY(!dialog->captureButton()->isEnabled());
        QTRY_VERIFY(dialog->lastFrame().has_value());
        QVERIFY(!dialog->isLoading());
        QVERIFY(dialog->preview()->hasImage());
        QVERIFY(!dialog->preview()->showsPlaceholder());
        QVERIFY(dialog->preview()->showsBanner());
        QCOMPARE(dialog->preview()->bannerText(), QStringLiteral("Face centred. Ready to capture."));
        QVERIFY(dialog->preview()->faceBox().has_value());
        QVERIFY(dialog->captureButton()->isEnabled());
        QCOMPARE(dialog->captureButton()->text(), QStringLiteral("Capture Photo"));
        // Ticks do not wait for the previous fetch.
        QTRY_VERIFY(fx->engine.count(kFrame) >= 4);
        dialog->reject();
    }

    void captureAllowedOnlyWhenTheEngineSaysSo()
    {
        serveFrame(frame(false, "too_far", "Move closer"));
        CameraCaptureDialog *dialog = open();
        QTRY_VERIFY(dialog->lastFrame().has_value());
        QVERIFY(!dialog->captureButton()->isEnabled());
        QCOMPARE(dialog->preview()->statusColor(), ColorRole::cameraAmber);
        // A disabled button ignores clicks, so the handler is called directly to show that it
        // refuses by itself and sends no request.
        AwaitTask::run(dialog->_handleCapture());
        QCOMPARE(fx->engine.count(kCapture), 0);
        dialog->reject();
    }

    // A failed poll sets the text only; the last good frame stays on screen.
    void failedPollKeepsTheLastFrame()
    {
        // No frame is scripted here, so the dialog starts from the answer the fixture's engine
        // already gives.
        CameraCaptureDialog *dialog = open();
        QTRY_VERIFY(dialog->lastFrame().has_value());
        // Text and picture are taken before the engine starts failing, for comparison with what is
        // shown afterwards.
        const QString shownText = dialog->preview()->bannerText();
        const QImage shown = dialog->preview()->image();
        fx->engine.replyJson("GET", kFrame, 500, {{"detail", "camera busy"}});
        QTRY_VERIFY(dialog->errorMessage().has_value());
        QVERIFY2(dialog->errorMessage()->startsWith("Camera service error (500"), qPrintable(*dialog->errorMessage()));
        QVERIFY(dialog->lastFrame().has_value());
        QCOMPARE(dialog->preview()->bannerText(), shownText);
        QCOMPARE(dialog->preview()->image(), shown);
        QVERIFY(!dialog->preview()->showsPlaceholder());
        // The button still follows the last good frame, which allowed capture; a failed poll
        // doesn't take that back.
        QVERIFY(dialog->captureButton()->isEnabled());
        // The next good frame clears the failure.
        serveFrame(frame(true, "good", "Back again"));
        QTRY_VERIFY(!dialog->errorMessage().has_value());
        QCOMPARE(dialog->preview()->bannerText(), QStringLiteral("Back again"));
        dialog->reject();
    }

    // Without any good frame the failure shows with a Retry that fetches at once.
    void failureTexts_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("text");
        // Both texts are present here, which shows the order of choice: feedback_text first, then
        // error, then the fixed sentence.
        QTest::newRow("feedback text") << QJsonObject{{"success", false},
                                                      {"feedback_text", "Camera in use"},
                                                      {"error", "busy"}}
                                       << "Camera in use";
        QTest::newRow("error only") << QJsonObject{{"success", false}, {"error", "device not found"}}
                                    << "device not found";
        QTest::newRow("nothing said") << QJsonObject{{"success", false}} << "Unable to connect to camera feed";
    }
    void failureTexts()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(QString, text);
        fx->engine.replyJson("GET", kFrame, 200, answer);
        CameraCaptureDialog *dialog = open();
        // A failed first answer must also end the loading state, or the failure would never
        // replace the loading text.
        QTRY_VERIFY(!dialog->isLoading());
        QCOMPARE(dialog->errorMessage(), std::optional<QString>(text));
        QVERIFY(dialog->preview()->showsPlaceholder());
        QCOMPARE(dialog->preview()->placeholderText(), text);
        QVERIFY(!dialog->preview()->showsBanner());
        QVERIFY(dialog->retryButton()->isVisibleTo(dialog));
        // Polling goes on, and the first good frame replaces the view.
        serveFrame(frame(true, "good", "Ready"));
        QTRY_VERIFY(dialog->lastFrame().has_value());
        QVERIFY(!dialog->preview()->showsPlaceholder());
        dialog->reject();
    }

    void unreachableEngineAndRetry()
    {
        // With a minute between polls, only the first fetch and the Retry click can send a request
        // during the test.
        m_options.pollInterval = 60s;
        // Points the client at a port where nobody listens. This has to come before open(), which
        // starts the first fetch.
        fx->address->setBaseUrl(loopbackOrigin(unusedLoopbackPort()));
        CameraCaptureDialog *dialog = open();
        QTRY_VERIFY(!dialog->isLoading());
        QVERIFY2(dialog->preview()->placeholderText().startsWith("Cannot connect to camera engine: "),
                 qPrintable(dialog->preview()->placeholderText()));
        fx->address->setBaseUrl(fx->engine.origin().toString());
        // Confirms that the first attempt never reached the fake engine, so the single request
        // counted below comes from Retry.
        QCOMPARE(fx->engine.count(kFrame), 0);
        dialog->retryButton()->click();
        QTRY_VERIFY(dialog->lastFrame().has_value());
        QCOMPARE(fx->engine.count(kFrame), 1);
        dialog->reject();
    }

    void frameWithoutImageOrBox_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<bool>("image");
        QTest::addColumn<bool>("box");
        // The box depends on the numbers alone, so it is expected even when there is no picture to
        // lay it over.
        QTest::newRow("no image") << frame(true, "good", "Ready", false) << false << true;
        QTest::newRow("short bbox") << frame(true, "good", "Ready", true, {10, 10, 50}) << true << false;
        QJsonObject zero = frame(true, "good", "Ready");
        // insert() replaces the width of 320. The picture still shows, but without a usable scale
        // there is no box.
        zero.insert("width", 0);
        QTest::newRow("zero frame width") << zero << true << false;
        QJsonObject noMetrics = frame(true, "good", "Ready");
        noMetrics.remove("face_metrics");
        QTest::newRow("no face metrics") << noMetrics << true << false;
    }
    void frameWithoutImageOrBox()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(bool, image);
        QFETCH(bool, box);
        fx->engine.replyJson("GET", kFrame, 200, answer);
        CameraCaptureDialog *dialog = open();
        // An answer lacking the image or the box still counts as a good frame, so lastFrame is set
        // in every row.
        QTRY_VERIFY(dialog->lastFrame().has_value());
        QCOMPARE(dialog->preview()->hasImage(), image);
        QCOMPARE(dialog->preview()->faceBox().has_value(), box);
        QVERIFY(dialog->preview()->showsBanner());
        QCOMPARE(dialog->preview()->bannerText(), QStringLiteral("Ready"));
        if (!image) {
            QVERIFY(dialog->preview()->showsPlaceholder());
            QCOMPARE(dialog->preview()->placeholderText(), QStringLiteral("No camera feed available"));
        }
        dialog->reject();
    }

    // A capture: the veil, a second press ignored, the notice, the result, one release.
    void captureReturnsTheResult()
    {
        // The 200 ms delay holds the capture open long enough to check the veil, the button text
        // and the second press.
        ScriptedResponse slow = ScriptedResponse::json(
            200, QJsonObject{{"success", true},
                             {"file_name", "face_01.png"},
                             {"feedback_text", "Saved"},
                             {"image_base64", QString::fromLatin1(GeneratedMedia::png(8, 8).toBase64())}});
        slow.delayMs = 200;
        fx->engine.reply("POST", kCapture, slow);
        // show() makes and opens its own dialog. The task is kept and awaited further down, since
        // it yields the result only once the dialog has finished.
        auto task = CameraCaptureDialog::show(fx->window.get(), fx->api.get());
        CameraCaptureDialog *dialog = shownDialog();
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->captureButton()->isEnabled());
        dialog->captureButton()->click();
        // Checked straight after the click with no waiting: the state has to change at once, or a
        // quick second press could slip through.
        QVERIFY(dialog->isCapturing());
        QVERIFY(dialog->preview()->showsVeil());
        QVERIFY(!dialog->captureButton()->isEnabled());
        QCOMPARE(dialog->captureButton()->text(), QStringLiteral("Capturing..."));
        AwaitTask::run(dialog->_handleCapture()); // a second press does nothing
        // Counted while the capture runs. The allowance of one below covers a poll that was
        // already on its way at this moment.
        const int polled = fx->engine.count(kFrame);
        const auto result = AwaitTask::run(std::move(task));
        QVERIFY(result.has_value());
        QCOMPARE(result->fileName, QStringLiteral("face_01.png"));
        QVERIFY(result->imageBytes.has_value());
        QCOMPARE(fx->engine.count(kCapture), 1);
        QVERIFY(fx->engine.count(kFrame) <= polled + 1); // the poll rests while a capture runs
        QCOMPARE(BottomNotice::currentText(fx->window.get()), QStringLiteral("Face captured and saved to face_01.png"));
        // The release may arrive after the task has ended, so the count is waited for.
        QTRY_COMPARE(fx->engine.count(kRelease), 1);
    }

    void captureRefused_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("text");
        QTest::newRow("refused with a reason")
            << 200 << QJsonObject{{"success", false}, {"feedback_text", "Hold still"}} << "Hold still";
        QTest::newRow("refused silently") << 200 << QJsonObject{{"success", false}} << "Capture failed";
        // Only the start of the text is compared, so this row fixes the wording up to the status
        // code and leaves the rest open.
        QTest::newRow("server error") << 500 << QJsonObject{{"detail", "disk full"}} << "Capture failed (500";
    }
    void captureRefused()
    {
        QFETCH(int, status);
        QFETCH(QJsonObject, answer);
        QFETCH(QString, text);
        // One frame only: a poll answered after the refusal would rightly clear its text.
        m_options.pollInterval = 60s;
        fx->engine.replyJson("POST", kCapture, status, answer);
        CameraCaptureDialog *dialog = open();
        QTRY_VERIFY(dialog->captureButton()->isEnabled());
        // Awaiting the handler directly means the refusal has been dealt with in full before the
        // checks start.
        AwaitTask::run(dialog->_handleCapture());
        QVERIFY(dialog->isVisible());
        QVERIFY(!dialog->isCapturing());
        QVERIFY(dialog->errorMessage().has_value());
        QVERIFY2(dialog->errorMessage()->startsWith(text), qPrintable(*dialog->errorMessage()));
        // A refusal leaves the dialog usable: the button works again for another try, and the
        // camera isn't released until the dialog closes.
        QVERIFY(dialog->captureButton()->isEnabled());
        QVERIFY(!dialog->captureResult().has_value());
        QCOMPARE(fx->engine.count(kRelease), 0);
        dialog->reject();
        QTRY_COMPARE(fx->engine.count(kRelease), 1);
    }

    // Every way out releases the camera exactly once and yields nothing.
    void releasedOnceOnEveryWayOut_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("close button") << "close";
        QTest::newRow("Cancel") << "cancel";
        QTest::newRow("click outside") << "outside";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("window closed") << "window";
        QTest::newRow("during a capture") << "capturing";
    }
    void releasedOnceOnEveryWayOut()
    {
        QFETCH(QString, way);
        ScriptedResponse slow = ScriptedResponse::json(200, QJsonObject{{"success", true}, {"file_name", "late.png"}});
        // In the "during a capture" row this answer is still pending when the dialog is rejected.
        // It arrives after 150 ms, inside the 200 ms wait below, and must not turn into a result
        // or a notice.
        slow.delayMs = 150;
        fx->engine.reply("POST", kCapture, slow);
        auto task = CameraCaptureDialog::show(fx->window.get(), fx->api.get());
        CameraCaptureDialog *dialog = shownDialog();
        QVERIFY(dialog);
        // Waits for a real frame, so the camera session is under way before any of the exits is
        // tried.
        QTRY_VERIFY(dialog->lastFrame().has_value());
        if (way == "close") {
            dialog->closeButton()->click();
        } else if (way == "cancel") {
            dialog->cancelButton()->click();
        } else if (way == "outside") {
            QTest::mouseClick(dialog, Qt::LeftButton, {}, dialog->outsidePoint());
        } else if (way == "escape") {
            QTest::keyClick(dialog, Qt::Key_Escape);
        } else if (way == "window") {
            // Destroys the dialog together with its parent window, so the dialog pointer must not
            // be used after this.
            fx->window.reset();
        } else {
            dialog->captureButton()->click();
            QVERIFY(dialog->isCapturing());
            dialog->reject();
        }
        const auto result = AwaitTask::run(std::move(task));
        QVERIFY(!result.has_value());
        // Waiting for one release proves it happens; the check after the pause proves that no
        // second one follows.
        QTRY_COMPARE(fx->engine.count(kRelease), 1);
        const int frames = fx->engine.count(kFrame);
        QTest::qWait(200); // deliberate: the late capture answer, and no more polls
        QCOMPARE(fx->engine.count(kRelease), 1);
        QCOMPARE(fx->engine.count(kFrame), frames);
        QVERIFY(BottomNotice::currentText(fx->window.get()).isEmpty());
    }

    // A frame that lands after the dialog closed (or went away) is dropped.
    void lateFrameDropped_data()
    {
        QTest::addColumn<bool>("deleted");
        QTest::newRow("closed") << false;
        QTest::newRow("deleted") << true;
    }
    void lateFrameDropped()
    {
        QFETCH(bool, deleted);
        serveFrame(frame(true, "good", "Late"), 150);
        // A QPointer, because one of the rows deletes the dialog in the middle of the test.
        QPointer<CameraCaptureDialog> dialog = open();
        // The request must have reached the engine before the dialog closes, otherwise there would
        // be no late answer to drop.
        QTRY_VERIFY(fx->engine.count(kFrame) >= 1);
        dialog->reject();
        if (deleted)
            delete dialog;
        QTest::qWait(200); // deliberate: the late frame arrives for a closed dialog
        if (!deleted) {
            // The dialog still looks as it did before any frame: nothing stored and still loading.
            // The deleted row has no state left to read, so there the test is that the answer does
            // no harm.
            QVERIFY(!dialog->lastFrame().has_value());
            QVERIFY(dialog->isLoading());
        }
        QCOMPARE(fx->engine.count(kRelease), 1);
    }

    // Opened again, the dialog polls again and releases again.
    void eachOpeningIsOneSession()
    {
        CameraCaptureDialog *dialog = open();
        QTRY_VERIFY(dialog->lastFrame().has_value());
        dialog->reject();
        QTRY_COMPARE(fx->engine.count(kRelease), 1);
        // Taken after the first session has released the camera, so a higher count below can only
        // come from the second opening.
        const int frames = fx->engine.count(kFrame);
        // The same object is used again, so closing must leave it ready to start a new session.
        dialog->open();
        QTRY_VERIFY(fx->engine.count(kFrame) > frames);
        dialog->reject();
        QTRY_COMPARE(fx->engine.count(kRelease), 2);
        // The dialog is already closed here, so its destructor has no session to end and the count
        // has to stay at 2.
        delete dialog;
        QTest::qWait(20); // deliberate: deleting releases nothing more
        QCOMPARE(fx->engine.count(kRelease), 2);
    }

    // Saves pictures for viewing by eye and compares nothing with them. It is skipped unless the
    // folder variable is set; each theme gives one picture with a frame and one without a feed.
    void pictures()
    {
        const QString folder = qEnvironmentVariable("HALVEX_VIEW_SHOTS");
        if (folder.isEmpty())
            QSKIP("set HALVEX_VIEW_SHOTS to a folder to save the pictures");
        for (const bool dark : {true, false}) {
            TaverinTheme::apply(dark ? TaverinTheme::dark() : TaverinTheme::light());
            serveFrame(frame(false, "too_far", "Move a little closer to the camera"));
            CameraCaptureDialog *dialog = open();
            QTRY_VERIFY(dialog->lastFrame().has_value());
            QTest::qWait(30);
            dialog->grab().save(folder + QStringLiteral("/camera_frame_%1.png").arg(dark ? "dark" : "light"));
            dialog->reject();
            fx->engine.replyJson("GET", kFrame, 200, QJsonObject{{"success", false}, {"error", "device not found"}});
            // A second dialog is needed, since the first already holds a good frame and would keep
            // showing it after a failure.
            dialog = open();
            QTRY_VERIFY(!dialog->isLoading());
            QTest::qWait(30);
            dialog->grab().save(folder + QStringLiteral("/camera_nofeed_%1.png").arg(dark ? "dark" : "light"));
            dialog->reject();
        }
        // The loop ends on the light theme, and the theme applies to the whole program, so dark is
        // put back.
        TaverinTheme::apply(TaverinTheme::dark());
    }
};

QTEST_MAIN(TestCameraCaptureDialog)
#include "tst_camera_capture_dialog.moc"
