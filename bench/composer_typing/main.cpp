// Benchmark: a shown composer with 15 downloaded models in a temporary models folder.
// Types 200 characters into the prompt field and opens the model menu 20 times, and
// prints the longest stall of the event loop (event, layout and paint) for each.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "services/downloads/model_download_service.h"
#include "services/engine/api_service.h"
#include "services/workspace/model_presence.h"
#include "theme/taverin_theme.h"
#include "widgets/composer/composer_input_row.h"
#include "widgets/composer/composer_pill_row.h"
#include "widgets/composer/prompt_input_bar.h"
#include "widgets/composer/selector_menu.h"
#include "widgets/composer/selector_menu_popup.h"
#include "services/studio_services.h"
#include "support/bench_support.h"

namespace {

// Lays out one model as a folder under modelsDir holding an empty completion stamp and a weights
// file. resize() sets the file's length to 1,073,741,824 bytes without writing any data, so a file
// system with sparse files hardly spends disk on 15 of them. Any step that fails gives false.
bool writeModel(const QString &modelsDir, const QString &id)
{
    QDir folder(modelsDir);
    if (!folder.mkpath(id) || !folder.cd(id))
        return false;
    QFile stamp(folder.filePath(ModelDownloadService::completionStamp));
    QFile weights(folder.filePath(QStringLiteral("diffusion_pytorch_model.safetensors")));
    return stamp.open(QIODevice::WriteOnly) && weights.open(QIODevice::WriteOnly) && weights.resize(qint64(1) << 30);
}

// Everything the loop has to do now: the event itself, then layout and painting.
double settle()
{
    // The first pass handles what is already queued, sendPostedEvents() delivers what that pass
    // posted, and the last pass takes up work these caused in turn. The result is in milliseconds.
    QElapsedTimer timer;
    timer.start();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return timer.nsecsElapsed() / 1e6;
}

double median(std::vector<double> values)
{
    // Sorts its own copy, so the caller's list keeps its order; opens.front() still means the
    // first opening later. For an even count it takes the upper of the two middle values: of 200,
    // index 100.
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    const QString modelsDir = home.filePath(QStringLiteral("models"));
    // Must run before QApplication is constructed, because the platform is chosen there.
    BenchSupport::useThrowawayHome(home); // the offscreen platform too, unless one is named
    const QStringList ids{
        "chatterbox-tts",    "breeze-tts-2",        "minimax-h3",        "wan-2.1-t2v-1.3b",    "wan-2.1-i2v-14b",
        "wan-2.1-flf2v-14b", "wan-2.2-animate-14b", "qwen-image-2.1",    "flux-kontext-dev",    "sdxl-base-1.0",
        "z-image-turbo",     "fashn-vton-1.5",      "realesrgan-x4plus", "realesrgan-anime-6b", "ltx-video"};
    for (const QString &id : ids) {
        if (!writeModel(modelsDir, id)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(id));
            return 1;
        }
    }

    QApplication app(argc, argv);
    // Taken before any window exists, so it shows the loop's gaps without the composer's work.
    const double idleFloor = BenchSupport::idleFloorMs();
    TaverinTheme::apply(TaverinTheme::dark());
    // No engine: the model list answers empty at once (refused on the loopback).
    EngineAddress address(EngineAddress::onlyLocal(QStringLiteral("http://127.0.0.1:9")));
    ApiService api(address);

    QWidget window;
    window.resize(1200, 800);
    // The window owns the bar and is declared after address and api, so it is destroyed first and
    // the bar never outlives the service it points to.
    auto *bar = new PromptInputBar(&api, std::nullopt, &window);
    bar->setGeometry(40, 420, 1100, 360);
    bar->setCommandRunner([](ComposerCommand) {});
    window.show();
    // A window that is not exposed is not painted, and the figures would then lack the painting.
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    StudioServices::current().modelPresence()->refresh();
    bar->state()->setImageModel(QStringLiteral("FLUX.1 Kontext [dev]"));
    bar->state()->setShowTuning(true);
    QTest::qWait(300); // the first model list answer and the tuning fade-in

    QLineEdit *field = bar->inputRow()->promptField();
    field->setFocus();
    settle();
    const QString text = QStringLiteral("A lighthouse on a cliff at dusk, waves crashing, volumetric light, 35mm ");
    std::vector<double> keys;
    for (int i = 0; i < 200; ++i) {
        QElapsedTimer timer;
        timer.start();
        // The key event is delivered inside this call, so its time is the handling alone; settle()
        // adds the layout and paint that follow. The text has 72 characters and repeats: i = 72
        // types the first letter again, and 200 keys make two full passes and 56 more.
        QTest::keyClick(field, text.at(i % text.size()).toLatin1());
        const double event = timer.nsecsElapsed() / 1e6;
        keys.push_back(event + settle());
    }
    // Proves that the keys reached the composer's state; timings of keys that went elsewhere would
    // look fast and mean nothing.
    if (bar->state()->promptText().size() != 200) {
        std::fprintf(stderr, "typed %d characters\n", int(bar->state()->promptText().size()));
        return 1;
    }

    SelectorMenu *menu = bar->pillRow()->modelMenu();
    std::vector<double> opens;
    std::vector<double> closes;
    int entries = 0;
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer timer;
        timer.start();
        QTest::mouseClick(menu, Qt::LeftButton);
        const double click = timer.nsecsElapsed() / 1e6;
        opens.push_back(click + settle());
        if (!menu->popup())
            return 1;
        // Reset in each round, so the printed count is that of the last opening and not a sum over
        // 20.
        entries = 0;
        for (SelectorMenuEntry *entry : menu->popup()->entries())
            entries += entry->isEnabled() ? 1 : 0;
        timer.restart();
        menu->popup()->hide();
        closes.push_back(timer.nsecsElapsed() / 1e6 + settle());
    }

    const double worstKey = *std::max_element(keys.begin(), keys.end());
    const double worstOpen = *std::max_element(opens.begin(), opens.end());
    std::printf(
        "composer_typing: 15 models on disk; 200 keystrokes: longest stall %.2f ms (median %.2f); "
        "20 model menu openings (%d entries enabled): longest %.2f ms (median %.2f, first %.2f), closing longest %.2f ms; "
        "target 16 ms",
        worstKey, median(keys), entries, worstOpen, median(opens), opens.front(),
        *std::max_element(closes.begin(), closes.end()));
    BenchSupport::printFloorAndEndLine(idleFloor);
    // Exit code 2 means too slow, 1 that the run could not be carried out. Closing times are
    // printed but do not decide the result.
    return worstKey < 16.0 && worstOpen < 16.0 ? 0 : 2;
}
