// One refresh() of the side panel's four mode pages with 15 downloaded models in the
// models folder. Prints one line: the median and the worst of 50 refreshes.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "services/downloads/model_download_service.h"
#include "theme/taverin_theme.h"
#include "widgets/sidebar/enhancer_mode_panel.h"
#include "widgets/sidebar/image_mode_panel.h"
#include "widgets/sidebar/video_mode_panel.h"
#include "widgets/sidebar/voice_mode_panel.h"
#include "services/studio_services.h"
#include "support/bench_support.h"

namespace {
bool writeSparse(const QString &path, qint64 size)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.resize(size);
}
} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const double idleFloor = BenchSupport::idleFloorMs();
    QTemporaryDir scratch;
    const QString models = scratch.filePath(QStringLiteral("models"));
    qputenv("VELMORA_MODELS_DIR", models.toLocal8Bit());
    qputenv("HOME", scratch.filePath(QStringLiteral("home")).toLocal8Bit());
    auto options = StudioServices::current().downloadService()->options();
    options.workspaceModelsDir = scratch.filePath(QStringLiteral("workspace"));
    options.rootModelsDir = scratch.filePath(QStringLiteral("root"));
    StudioServices::current().downloadService()->setOptions(options);

    const QStringList downloaded{"sdxl-base-1.0",    "flux-kontext-dev",    "qwen-image-2.1",      "z-image-turbo",
                                 "wan-2.1-t2v-1.3b", "wan-2.1-i2v-14b",     "wan-2.2-animate-14b", "minimax-h3",
                                 "chatterbox-tts",   "fashn-vton-1.5",      "realesrgan-x4plus",   "breeze-tts-2",
                                 "instantid",        "realesrgan-anime-6b", "wan-2.1-flf2v-14b"};
    for (const QString &id : downloaded) {
        const QString folder = QDir(models).filePath(id);
        if (!writeSparse(QDir(folder).filePath(QStringLiteral("weights/model-00001.safetensors")), qint64(1) << 31)
            || !writeSparse(QDir(folder).filePath(QStringLiteral("config.json")), 900)
            || !writeSparse(QDir(folder).filePath(ModelDownloadService::completionStamp), 20)) {
            std::fprintf(stderr, "cannot write the models folder\n");
            return 1;
        }
    }

    TaverinTheme::apply(TaverinTheme::dark());
    QWidget window;
    window.resize(1300, 900);
    ImageModePanel image({}, {}, {}, &window);
    VideoModePanel video({}, {}, {}, &window);
    EnhancerModePanel enhancer({}, {}, &window);
    VoiceModePanel voice({}, &window);
    int x = 0;
    for (QWidget *page : std::initializer_list<QWidget *>{&image, &video, &enhancer, &voice}) {
        page->setGeometry(x, 0, 318, 900);
        x += 320;
    }
    window.show();
    QCoreApplication::processEvents();

    std::vector<double> ms;
    for (int round = 0; round < 50; ++round) {
        QElapsedTimer clock;
        clock.start();
        image.refresh();
        video.refresh();
        enhancer.refresh();
        voice.refresh();
        ms.push_back(double(clock.nsecsElapsed()) / 1e6);
        QCoreApplication::processEvents();
    }
    std::sort(ms.begin(), ms.end());
    int usable = 0;
    for (SidebarModelCard *card : image.modelCards() + video.modelCards() + enhancer.modelCards() + voice.modelCards())
        usable += card->isUsable() ? 1 : 0;
    std::printf("sidebar_panels: refresh of the 4 mode pages with %lld downloaded models (%d usable cards): "
                "median %.3f ms, worst %.3f ms of 50 (target < 16 ms)",
                static_cast<long long>(downloaded.size()), usable, ms[ms.size() / 2], ms.back());
    BenchSupport::printFloorAndEndLine(idleFloor);
    return 0;
}
