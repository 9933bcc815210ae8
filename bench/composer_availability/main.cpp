// Benchmark: the composer's availability test for every model of every mode with 15
// downloaded models of 2 GB each (sparse files) in a temporary models folder.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

#include "services/downloads/model_download_service.h"
#include "services/workspace/composer_options.h"
#include "services/workspace/composer_state.h"
#include "services/workspace/model_presence.h"
#include "support/bench_support.h"

namespace {

// Makes the folder `id` under the models folder with two files in it: an empty completion stamp
// and a weights file of `bytes` length. False as soon as a folder, an open or the resize fails.
bool writeModel(const QString &modelsDir, const QString &id, qint64 bytes)
{
    QDir folder(modelsDir);
    if (!folder.mkpath(id) || !folder.cd(id))
        return false;
    QFile stamp(folder.filePath(ModelDownloadService::completionStamp));
    QFile weights(folder.filePath(QStringLiteral("diffusion_pytorch_model.safetensors")));
    // Opening for writing is what creates the stamp, which stays empty. `resize` sets the length
    // of the weights without writing any data, so 15 models of 2 GB need no 30 GB of writes.
    return stamp.open(QIODevice::WriteOnly) && weights.open(QIODevice::WriteOnly) && weights.resize(bytes);
}

// A model offered by several modes is listed once for each, so the name count is a number of
// lookups, not of distinct models.
QStringList allModels()
{
    QStringList names;
    for (const MenuOption &mode : ComposerOptions::composerModes()) {
        for (const MenuOption &model : ComposerOptions::modelsForMode(mode.value))
            names.append(model.value);
    }
    return names;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const double idleFloor = BenchSupport::idleFloorMs();
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    const QString modelsDir = home.filePath(QStringLiteral("models"));
    // Set before the store is constructed, so that whatever it reads from the environment then
    // already points into the temporary folder.
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("VELMORA_MODELS_DIR", modelsDir.toLocal8Bit());

    const QStringList ids{
        "chatterbox-tts",    "breeze-tts-2",        "minimax-h3",        "wan-2.1-t2v-1.3b",    "wan-2.1-i2v-14b",
        "wan-2.1-flf2v-14b", "wan-2.2-animate-14b", "qwen-image-2.1",    "flux-kontext-dev",    "sdxl-base-1.0",
        "z-image-turbo",     "fashn-vton-1.5",      "realesrgan-x4plus", "realesrgan-anime-6b", "ltx-video"};
    // The cast comes first because 2 * 1024 * 1024 * 1024 is 2,147,483,648, one more than a 32-bit
    // int holds.
    const qint64 twoGigabytes = qint64(2) * 1024 * 1024 * 1024;
    for (const QString &id : ids) {
        if (!writeModel(modelsDir, id, twoGigabytes)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(id));
            return 1;
        }
    }

    ModelDownloadService store;
    // Starts from the store's current options, so only the two folders replaced below differ from
    // them.
    ModelDownloadService::Options options = store.options();
    options.workspaceModelsDir = home.filePath(QStringLiteral("workspace-models"));
    options.rootModelsDir = home.filePath(QStringLiteral("root-models"));
    store.setOptions(options);
    ModelPresence presence(&store);
    ComposerState state(nullptr, std::nullopt, {.presence = &presence});
    const QStringList names = allModels();

    const auto pass = [&] {
        int available = 0;
        for (const QString &name : names)
            available += state.isModelAvailable(name) ? 1 : 0;
        return available;
    };

    // The folder walks the memo saves: the store's own check for every name.
    QElapsedTimer timer;
    // Runs before the first pass, so that pass finds the folders already visited once and its time
    // is not one of a cold disk.
    timer.start();
    for (const QString &name : names)
        store.isModelDownloadedSync(name);
    const double uncachedMs = timer.nsecsElapsed() / 1e6;

    timer.restart();
    // This count is the reference for the later passes.
    const int available = pass();
    const double firstMs = timer.nsecsElapsed() / 1e6;

    constexpr int rounds = 1000;
    double worstMs = 0;
    double totalMs = 0;
    for (int round = 0; round < rounds; ++round) {
        timer.restart();
        // A pass that counts differently ends the run with 1, as its time would not be comparable.
        if (pass() != available)
            return 1;
        const double ms = timer.nsecsElapsed() / 1e6;
        totalMs += ms;
        worstMs = std::max(worstMs, ms);
    }

    // Ends without a newline: the idle floor printed next completes the line, and the flush puts
    // this text out before it.
    QTextStream(stdout) << QStringLiteral(
                               "composer_availability: %1 lookups (%2 available), 15 models x 2 GB: first pass %3 ms, "
                               "later passes mean %4 ms worst %5 ms over %6, store without memo %7 ms")
                               .arg(names.size())
                               .arg(available)
                               .arg(firstMs, 0, 'f', 3)
                               .arg(totalMs / rounds, 0, 'f', 4)
                               .arg(worstMs, 0, 'f', 4)
                               .arg(rounds)
                               .arg(uncachedMs, 0, 'f', 3)
                        << Qt::flush;
    BenchSupport::printFloorAndEndLine(idleFloor);
    // The slowest later pass decides: 0.9 ms exits with 0, 1.0 ms with 2. Exit code 1 is kept for
    // a failed setup or a changed count.
    return worstMs < 1.0 ? 0 : 2;
}
