// "Is this model downloaded" for the 13 models of the built-in catalogue, with 15 models
// of 2 GB each (sparse files) in the models folder. Prints one line: the first round of
// lookups (from the disk), the rounds after it (kept answers), and a round after
// refreshPresence().
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

#include "features/cloud_mode/data/models/cloud_model_catalog.h"
#include "services/downloads/model_download_service.h"
#include "support/bench_support.h"

namespace {
constexpr qint64 kModelBytes = qint64(2) * 1000 * 1000 * 1000;
constexpr int kRounds = 1000;

bool writeSparse(const QString &path, qint64 size)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.resize(size);
}

// Microseconds of one lookup round over the catalogue; `present` counts the yes answers.
double lookupRound(ModelDownloadService &service, int *present)
{
    QElapsedTimer clock;
    clock.start();
    int yes = 0;
    for (const CloudModel &model : cloudModelCatalog())
        yes += service.isModelPresent(model.modelId) ? 1 : 0;
    const double us = double(clock.nsecsElapsed()) / 1000.0;
    if (present)
        *present = yes;
    return us;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const double idleFloor = BenchSupport::idleFloorMs();
    QTemporaryDir scratch;
    const QString models = scratch.filePath(QStringLiteral("models"));
    qputenv("VELMORA_MODELS_DIR", models.toLocal8Bit());

    // Every model of the catalogue and two more, each with two shards, a config and the
    // stamp of a completed download.
    QStringList downloaded;
    for (const CloudModel &model : cloudModelCatalog())
        downloaded.append(model.modelId);
    downloaded << QStringLiteral("realesrgan-anime-6b") << QStringLiteral("wan-2.1-flf2v-14b");
    for (const QString &id : std::as_const(downloaded)) {
        const QString folder = QDir(models).filePath(id);
        if (!writeSparse(QDir(folder).filePath(QStringLiteral("weights/model-00001.safetensors")), kModelBytes / 2)
            || !writeSparse(QDir(folder).filePath(QStringLiteral("weights/model-00002.safetensors")), kModelBytes / 2)
            || !writeSparse(QDir(folder).filePath(QStringLiteral("config.json")), 900)
            || !writeSparse(QDir(folder).filePath(ModelDownloadService::completionStamp), 20)) {
            std::fprintf(stderr, "cannot write the models folder\n");
            return 1;
        }
    }

    ModelDownloadService service;
    int present = 0;
    const double firstUs = lookupRound(service, &present);
    double worstUs = 0;
    double sumUs = 0;
    for (int round = 0; round < kRounds; ++round) {
        const double us = lookupRound(service, nullptr);
        worstUs = std::max(worstUs, us);
        sumUs += us;
    }
    service.refreshPresence();
    const double refreshedUs = lookupRound(service, nullptr);
    std::printf("model_presence: %lld catalogue models, %lld downloaded models of %.0f GB (sparse), %d present; "
                "first round %.0f us, later rounds %.1f us on average, %.1f us at worst (%d rounds), "
                "after a refresh %.0f us",
                static_cast<long long>(cloudModelCatalog().size()), static_cast<long long>(downloaded.size()),
                double(kModelBytes) / 1e9, present, firstUs, sumUs / kRounds, worstUs, kRounds, refreshedUs);
    BenchSupport::printFloorAndEndLine(idleFloor);
    return worstUs < 1000.0 ? 0 : 1;
}
