// One refresh() of the side panel's four mode pages with 15 downloaded models in the
// models folder, and the side panel making those pages ahead in idle turns. Prints one
// line: the median and the worst of 50 refreshes; the longest layout step of a page made
// ahead; the turns of the panel's work ahead and the longest of them.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "models/project_item.h"
#include "services/downloads/model_download_service.h"
#include "theme/taverin_theme.h"
#include "widgets/common/idle_work.h"
#include "widgets/sidebar/app_sidebar.h"
#include "widgets/sidebar/enhancer_mode_panel.h"
#include "widgets/sidebar/image_mode_panel.h"
#include "widgets/sidebar/video_mode_panel.h"
#include "widgets/sidebar/voice_mode_panel.h"
#include "services/studio_services.h"
#include "support/bench_media.h"
#include "support/bench_support.h"

namespace {
bool writeSparse(const QString &path, qint64 size)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.resize(size);
}

// The layout steps of a mode page made in parts while hidden, as the side panel makes one
// ahead: after each part, its widgets polished, then the page laid out in one go. The
// longest step, in milliseconds.
template<typename Page, typename... Args>
double longestLayoutStep(Args &&...args)
{
    QWidget host;
    host.resize(300, 860);
    auto *page = new Page(std::forward<Args>(args)..., &host, ModePage::Build::inParts);
    page->setGeometry(QRect(QPoint(-700, 0), QSize(300, 860)));
    double longest = 0;
    bool built = false;
    while (!built) {
        built = page->buildMore(QDeadlineTimer(0));
        IdleWork::Piece polishing = IdleWork::polishing(page);
        while (!polishing(QDeadlineTimer(8)))
            ;
        QElapsedTimer step;
        step.start();
        IdleWork::layOutHidden(page);
        longest = std::max(longest, step.nsecsElapsed() / 1e6);
    }
    return longest;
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
    // The side panel making its four mode pages ahead, a while after its first paint, in
    // the studio's first minute (nothing of the pages drawn before).
    const QList<ProjectItem> projects = BenchMedia::sampleProjects(30);
    QWidget studio;
    studio.resize(1300, 900);
    auto *sidebar = new AppSidebar({false, projects, projects[0].id, SidebarTab::history}, {}, &studio);
    sidebar->setGeometry(0, 0, 300, studio.height());
    studio.show();
    BenchSupport::runTurnsUntil([&] { return sidebar->workAhead()->isStarted(); }, 5000);
    const BenchSupport::TurnFigures ahead = BenchSupport::runTurnsUntil(
        [&] { return !sidebar->workAhead()->hasWork(); });
    studio.hide();

    // The layout step of each page made ahead, on its own.
    const double layoutStep = std::max(
        {longestLayoutStep<ImageModePanel>([] {}, [](const QString &) {}, [](const ImageTemplate &) {}),
         longestLayoutStep<VideoModePanel>([] {}, [](const QString &) {}, [](const VideoTemplate &) {}),
         longestLayoutStep<EnhancerModePanel>([] {}, [](const QString &) {}),
         longestLayoutStep<VoiceModePanel>([] {})});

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
                "median %.3f ms, worst %.3f ms of 50 (target < 16 ms); a page made ahead laid out in one go: "
                "longest step %.2f ms; the panel's work ahead: %d turns, longest %.2f ms (%.2f ms CPU)",
                static_cast<long long>(downloaded.size()), usable, ms[ms.size() / 2], ms.back(), layoutStep,
                ahead.turns, ahead.longestMs, ahead.longestCpuMs);
    BenchSupport::printFloorAndEndLine(idleFloor);
    return 0;
}
