// A generation as the user sees it, in the workspace window: from the press of the
// composer's Generate button to the generating card painted and to the picture painted
// in the feed, against the engine's own answer time (its request in to its answer
// sent), over several rounds in one project. The engine is this program started again
// as a minimal HTTP peer that answers with a 768 × 768 PNG as the stand-in does; both
// processes stamp events on the shared monotonic clock, so each round also splits into
// its steps (press → model switch on the wire → generate request on the wire → answer
// → stored → refreshed → picture painted). Also prints the event loop's worst gap (a
// 1 ms timer) during the rounds and while the loop idles, the machine's load and, with
// BENCH_TRACE set, each event delivery over 4 ms. Prints one line (the steps on a
// second one). The first argument is the number of rounds (10 by default); a second one
// N runs them in a project of N pictures, and a third one P beside P older projects;
// --whole-feed (anywhere) has the feed read all N rows first, as after scrolling to its top.
#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "screens/home/home_screen.h"
#include "models/project_item.h"
#include "services/engine/engine_address.h"
#include "services/library/database_service.h"
#include "services/studio_services.h"
#include "services/workspace/home_controller.h"
#include "services/workspace/composer_state.h"
#include "theme/taverin_theme.h"
#include "widgets/common/app_toast.h"
#include "widgets/common/clamped_text.h"
#include "widgets/composer/prompt_input_bar.h"
#include "widgets/feed/generating_card.h"
#include "widgets/feed/generation_bubble.h"
#include "widgets/feed/generation_feed.h"
#include "widgets/feed/media_frame.h"
#include "support/await_task.h"
#include "support/bench_media.h"
#include "support/bench_support.h"

namespace {

int kRounds = 10;

double monotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

// A 768 × 768 gradient PNG, encoded for each answer as the stand-in engine does.
QByteArray gradientPng(int seed)
{
    QImage image(768, 768, QImage::Format_RGB888);
    for (int y = 0; y < image.height(); ++y) {
        uchar *line = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            const double t = double(x + y) / 1536.0;
            line[3 * x] = uchar(int(30 + seed % 200 + (225 - seed % 200) * t) & 0xff);
            line[3 * x + 1] = uchar(int(((seed / 7) % 200 + 30) * (1.0 - t)) & 0xff);
            line[3 * x + 2] = uchar(int(60 + 68 * t) & 0xff);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG", 0);
    return bytes;
}

// The engine side: /health, /models/available, /models/switch and /generate. Prints
// "switch <ms>" and "request <ms>" when those requests are in, "answer <ms>" when the
// picture's answer is sent.
int serveEngine()
{
    const QByteArray health = "{\"status\":\"ok\",\"device\":\"cpu\",\"device_name\":\"Bench engine\"}";
    const QByteArray small = "{\"status\":\"ok\"}";
    const QByteArray models =
        "{\"models\":[{\"id\":\"stabilityai/stable-diffusion-xl-base-1.0\",\"label\":\"SDXL Base 1.0\",\"mode\":"
        "\"image\",\"is_active\":true,\"is_downloaded\":true},{\"id\":\"Tongyi-MAI/Z-Image-Turbo\",\"label\":\"Z-Image "
        "Turbo\",\"mode\":\"image\",\"is_active\":false,\"is_downloaded\":true},{\"id\":\"black-forest-labs/"
        "FLUX.1-Kontext-dev\",\"label\":\"FLUX.1 Kontext [dev]\",\"mode\":\"image\",\"is_active\":false,"
        "\"is_downloaded\":true}]}";
    QTcpServer *server = BenchSupport::listenForTheParent();
    if (!server)
        return 1;
    auto seed = std::make_shared<int>(1);
    BenchSupport::serveWholeRequests(server, [=](QTcpSocket &socket, const QByteArray &request) {
        const bool generate = request.startsWith("POST /generate");
        QByteArray answer = small;
        if (generate) {
            std::printf("request %.3f\n", monotonicMs());
            answer = "{\"image_base64\":\"" + gradientPng((*seed)++).toBase64()
                     + "\",\"seed\":7,\"inference_time_ms\":900,\"active_loras\":{},\"width\":768,"
                       "\"height\":768,\"aspect_ratio\":\"1:1\"}";
        } else if (request.startsWith("POST /models/switch")) {
            std::printf("switch %.3f\n", monotonicMs());
        } else if (request.startsWith("GET /models/available")) {
            answer = models;
        } else if (request.startsWith("GET /health")) {
            answer = health;
        }
        socket.write(BenchSupport::jsonAnswer(answer));
        if (generate)
            std::printf("answer %.3f\n", monotonicMs());
        std::fflush(stdout);
    });
    return QCoreApplication::exec();
}

// Stamps the first paint of a generating card and of a picture not painted before, and
// with BENCH_TRACE prints each outermost event delivery over 4 ms.
class BenchApp : public QApplication
{
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override
    {
        if (armed && event->type() == QEvent::Paint) {
            if (cardAt < 0 && qobject_cast<GeneratingCard *>(receiver))
                cardAt = monotonicMs();
            if (pictureAt < 0)
                if (auto *frame = qobject_cast<MediaFrame *>(receiver);
                    frame && frame->hasPicture() && !seen.contains(frame))
                    pictureAt = monotonicMs();
        }
        // Workers deliver their own threads' events through here too: only the loop's count.
        if (QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        if (m_depth++ > 0 || !trace) {
            const bool handled = QApplication::notify(receiver, event);
            --m_depth;
            return handled;
        }
        const double start = monotonicMs();
        const QByteArray cls = receiver->metaObject()->className();
        const int type = event->type();
        const bool handled = QApplication::notify(receiver, event);
        --m_depth;
        const double ms = monotonicMs() - start;
        if (ms > traceMs && (start - pressAt < traceWindowMs || ms > 4))
            std::fprintf(stderr, "TRACE %8.1f ms at %+8.1f  %s event %d\n", ms, start - pressAt, cls.constData(), type);
        return handled;
    }
    bool trace = false;
    double traceMs = 4;
    double traceWindowMs = 0;
    bool armed = false;
    double pressAt = 0;
    double cardAt = -1;
    double pictureAt = -1;
    // Frames that held a picture before the round. A frame deleted since leaves the set: a
    // new one made at its address (the allocator hands freed memory out again) is not one seen.
    void markSeen(MediaFrame *frame)
    {
        if (seen.contains(frame))
            return;
        seen.insert(frame);
        QObject::connect(frame, &QObject::destroyed, this, [this, frame] { seen.remove(frame); });
    }
    QSet<QObject *> seen;

private:
    int m_depth = 0;
};

void pump(int ms)
{
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, ms);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void pumpFor(int ms)
{
    const double until = monotonicMs() + ms;
    while (monotonicMs() < until)
        pump(5);
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? -1 : values.at(values.size() / 2);
}

double largest(const QList<double> &values)
{
    return values.isEmpty() ? -1 : *std::max_element(values.begin(), values.end());
}

const QString kSeededProject = QStringLiteral("99");

// The small, flat picture each seeded record holds.
QByteArray smallJpeg()
{
    QImage image(320, 180, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return jpeg;
}

// What a press met, read right after it: the button, the field, the composer's own reading
// of its prompt and model, the feed's length and the window's toast, if any (a refusal by
// the composer's checks shows there and nowhere else).
QString pressReport(HomeScreen &screen, const QLineEdit *prompt, const QPushButton *submit)
{
    QString report = QStringLiteral("submit %1, field '%2', feed %3 items")
                         .arg(submit->isEnabled() && submit->isVisible() ? QStringLiteral("shown")
                                                                         : QStringLiteral("not shown"),
                              prompt->text())
                         .arg(screen.controller()->generationItems().size());
    if (const ComposerState *state = screen.composer() ? screen.composer()->state() : nullptr)
        report += QStringLiteral(", composer prompt '%1', model '%2' (%3)")
                      .arg(state->promptText(), state->selectedModel(),
                           state->isModelAvailable(state->selectedModel()) ? QStringLiteral("runs")
                                                                           : QStringLiteral("not known to run"));
    if (QWidget *toast = AppToast::current())
        for (const ClampedText *text : toast->findChildren<ClampedText *>())
            report += QStringLiteral(", toast '%1'").arg(text->text());
    return report;
}

} // namespace

int main(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--serve-engine") == 0) {
            QCoreApplication app(argc, argv);
            return serveEngine();
        }
    bool wholeFeed = false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--whole-feed") == 0) {
            wholeFeed = true;
            std::copy(argv + i + 1, argv + argc, argv + i);
            --argc;
            break;
        }
    if (argc > 1)
        kRounds = std::max(1, std::atoi(argv[1]));
    const int seeded = argc > 2 ? std::max(0, std::atoi(argv[2])) : 0;
    const int others = argc > 3 ? std::max(0, std::atoi(argv[3])) : 0;

    QTemporaryDir home;
    BenchSupport::useThrowawayHome(home);
    BenchApp app(argc, argv);
    TaverinTheme::apply(TaverinTheme::dark());

    QProcess engine;
    const int port = BenchSupport::startEngineChild(engine);
    if (port <= 0) {
        std::printf("generation_round_trip: the engine did not start\n");
        return 2;
    }
    QList<double> switches, requests, answers;
    QByteArray pending;
    QObject::connect(&engine, &QProcess::readyReadStandardOutput, [&] {
        pending += engine.readAllStandardOutput();
        qsizetype newline;
        while ((newline = pending.indexOf('\n')) >= 0) {
            const QList<QByteArray> parts = pending.left(newline).split(' ');
            pending.remove(0, newline + 1);
            if (parts.size() != 2)
                continue;
            (parts[0] == "switch" ? switches : parts[0] == "request" ? requests : answers) << parts[1].toDouble();
        }
    });

    EngineAddress address(EngineAddress::onlyLocal(QStringLiteral("http://127.0.0.1:%1").arg(port)));
    DatabaseService database(home.filePath(QStringLiteral("library")));
    AwaitTask::run(database.init());
    ScopedStudioServices services({.database = &database, .address = &address});
    for (int i = 0; i < others; ++i) {
        ProjectItem project;
        project.id = QString::number(1600000000000LL + i);
        project.title = QStringLiteral("Older project %1").arg(i + 1);
        project.createdAt = project.updatedAt = QDateTime::currentDateTime().addSecs(-200000 - 60 * i);
        AwaitTask::run(database.insertProject(project));
    }
    const bool ownProject = seeded > 0 || others > 0;
    if (ownProject)
        AwaitTask::run(BenchMedia::seedProject(database, kSeededProject, seeded, smallJpeg()));

    HomeScreen screen(true, {});
    screen.resize(1440, 900);
    screen.show();
    HomeController *controller = screen.controller();
    const double loadingSince = monotonicMs();
    while ((controller->isLoading() || controller->availableModels().isEmpty()) && monotonicMs() - loadingSince < 10000)
        pump(20);
    // The image tab: its composer sends to the engine's image model.
    controller->setSelectedTab(SidebarTab::image);
    if (ownProject) {
        AwaitTask::run(controller->_refreshProjects(kSeededProject));
        AwaitTask::run(controller->_loadGenerations());
        while (wholeFeed && controller->canLoadOlderGenerations()) {
            AwaitTask::run(controller->_loadOlderGenerations());
            pumpFor(20);
        }
    }
    pumpFor(1000);

    auto *prompt = screen.findChild<QLineEdit *>(QStringLiteral("ComposerPromptField"));
    auto *submit = screen.findChild<QPushButton *>(QStringLiteral("ComposerSubmit"));
    if (!prompt || !submit || controller->availableModels().isEmpty()) {
        std::printf("generation_round_trip: no composer or no models listed\n");
        return 2;
    }

    // The idle loop's worst gap: the noise floor of this machine now.
    const double idleGap = BenchSupport::idleFloorMs(2000);
    BenchSupport::LoopGapMeter gaps;

    QList<double> toListed, toCard, toPicture, engineOwn, toSwitch, switchToRequest, answerToStored, storedToFinished,
        finishedToPicture;
    double stored = -1;
    double finished = -1;
    double listed = -1;
    QObject::connect(controller, &HomeController::generationsChanged, [&] {
        if (listed < 0)
            listed = monotonicMs();
    });
    QObject::connect(controller, &HomeController::generationStored, [&] { stored = monotonicMs(); });
    QObject::connect(controller, &HomeController::generationFinished, [&] { finished = monotonicMs(); });
    QObject::connect(controller, &HomeController::errorToast, [](const QString &message) {
        std::fprintf(stderr, "generation_round_trip: toast %s\n", qPrintable(message));
    });
    app.trace = qEnvironmentVariableIsSet("BENCH_TRACE");
    // BENCH_TRACE_ALL=<ms>: within that time of each press, every delivery over 0.3 ms.
    if (qEnvironmentVariableIsSet("BENCH_TRACE_ALL")) {
        app.traceMs = 0.3;
        app.traceWindowMs = qEnvironmentVariableIntValue("BENCH_TRACE_ALL");
    }
    gaps.start();
    int completed = 0;
    for (int round = 0; round < kRounds; ++round) {
        for (MediaFrame *frame : screen.findChildren<MediaFrame *>())
            if (frame->hasPicture())
                app.markSeen(frame);
        // As typed: the field tells the composer's state what was edited.
        const QString text = QStringLiteral("a lighthouse at dawn, take %1").arg(round + 1);
        prompt->setText(text);
        emit prompt->textEdited(text);
        pumpFor(50);
        const qsizetype before = answers.size();
        stored = finished = listed = app.cardAt = app.pictureAt = -1;
        app.armed = true;
        app.pressAt = monotonicMs();
        if (app.trace)
            std::fprintf(stderr, "TRACE round %d\n", round + 1);
        QTest::mouseClick(submit, Qt::LeftButton);
        const QString afterPress = pressReport(screen, prompt, submit);
        if (qEnvironmentVariableIsSet("BENCH_DEBUG"))
            std::fprintf(stderr, "debug: %s\n", qPrintable(afterPress));
        while ((app.pictureAt < 0 || finished < 0) && monotonicMs() - app.pressAt < 10000)
            pump(2);
        app.armed = false;
        pumpFor(30);
        if (app.pictureAt < 0 || answers.size() <= before || requests.size() <= before) {
            std::fprintf(stderr, "generation_round_trip: round %d incomplete (picture %s, answers %d, stored %s)\n",
                         round + 1, app.pictureAt < 0 ? "not painted" : "painted", int(answers.size() - before),
                         stored < 0 ? "no" : "yes");
            std::fprintf(stderr, "  right after the press: %s\n", qPrintable(afterPress));
            // What the user sees of it now: a card, or a picture that was not seen painting.
            const auto items = controller->generationItems();
            const GenerationBubble *bubble = items.isEmpty() ? nullptr : screen.feed()->bubble(items.last()->id);
            std::fprintf(stderr, "  its bubble: %s\n",
                         !bubble                       ? "not built"
                         : bubble->hasDecodedPicture() ? "shows its picture"
                         : bubble->generatingCard()    ? "still a generating card"
                                                       : "no picture");
            continue;
        }
        ++completed;
        const double press = app.pressAt;
        toCard << app.cardAt - press;
        toListed << listed - press;
        toPicture << app.pictureAt - press;
        engineOwn << answers.last() - requests.last();
        if (!switches.isEmpty() && switches.last() > press) {
            toSwitch << switches.last() - press;
            switchToRequest << requests.last() - switches.last();
        } else {
            toSwitch << requests.last() - press;
            switchToRequest << 0;
        }
        answerToStored << stored - answers.last();
        storedToFinished << finished - stored;
        finishedToPicture << app.pictureAt - finished;
        pumpFor(200);
    }
    gaps.stop();
    const double engineMedian = median(engineOwn);
    const bool cardMet = !toCard.isEmpty() && largest(toCard) <= 16;
    const bool pictureMet = !toPicture.isEmpty() && median(toPicture) <= engineMedian + 50;
    std::printf(
        "generation_round_trip: %d of %d rounds in a project of %d pictures (%d in the feed) beside %d projects; press to card median %.1f ms (max %.1f, target <= 16: %s); "
        "press to picture median %.1f ms (max %.1f); engine's own answer median %.1f ms (max %.1f); "
        "target picture <= engine + 50 = %.1f ms: %s; loop's worst gap %.1f ms (target <= 16: %s; the loop "
        "thread's longest CPU time between two ticks %.1f ms), idle loop's worst gap %.1f ms; load %s\n",
        completed, kRounds, seeded, int(controller->generationItems().size()) - completed, others, median(toCard),
        largest(toCard), cardMet ? "met" : "NOT met", median(toPicture), largest(toPicture), engineMedian,
        largest(engineOwn), engineMedian + 50, pictureMet ? "met" : "NOT met", gaps.longestMs(),
        gaps.longestMs() <= 16 ? "met" : "NOT met", gaps.longestCpuMs(), idleGap,
        BenchSupport::loadAverages().constData());
    std::printf(
        "  steps (median / max ms): press to the record in the feed's list %.1f / %.1f, press to first engine request %.1f / %.1f, switch to generate request "
        "%.1f / %.1f, engine %.1f / %.1f, answer to stored %.1f / %.1f, stored to refreshed %.1f / %.1f, "
        "refreshed to picture painted %.1f / %.1f\n",
        median(toListed), largest(toListed), median(toSwitch), largest(toSwitch), median(switchToRequest),
        largest(switchToRequest), engineMedian, largest(engineOwn), median(answerToStored), largest(answerToStored),
        median(storedToFinished), largest(storedToFinished), median(finishedToPicture), largest(finishedToPicture));
    std::fflush(stdout);
    engine.kill();
    engine.waitForFinished(2000);
    return completed == kRounds && cardMet && pictureMet ? 0 : 1;
}
