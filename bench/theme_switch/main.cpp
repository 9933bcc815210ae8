// Times a theme toggle with the downloads-only window open: the one restyle at its
// start (palette and application style sheet, every live widget) and the frames of the
// transition after it (the old picture fading out, hand-painted views blending).
// Prints one line of figures.

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "screens/root/downloads_only_window.h"
#include "theme/taverin_theme.h"
#include "theme/theme_transition.h"

int main(int argc, char *argv[])
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit());
    qputenv("VELMORA_MODELS_DIR", (home.path() + "/models").toLocal8Bit());
    QApplication app(argc, argv);
    TaverinTheme::apply(TaverinTheme::dark());
    DownloadsOnlyWindow window(true, {});
    window.resize(1440, 900);
    window.show();
    QCoreApplication::processEvents();

    ThemeTransition transition;
    std::vector<double> restyles;
    std::vector<double> frames;
    for (int round = 0; round < 6; ++round) {
        QElapsedTimer timer;
        timer.start();
        transition.animateTo(round % 2 == 0 ? TaverinTheme::light() : TaverinTheme::dark());
        restyles.push_back(timer.nsecsElapsed() / 1e6);
        while (transition.isRunning()) {
            timer.restart();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            const double ms = timer.nsecsElapsed() / 1e6;
            if (ms > 0.5)
                frames.push_back(ms);
        }
    }
    std::sort(restyles.begin(), restyles.end());
    std::sort(frames.begin(), frames.end());
    const int widgets = int(window.findChildren<QWidget *>().size());
    std::printf("theme_switch: %d widgets; toggle restyle median %.1f ms (max %.1f); transition frame median %.1f ms "
                "(max %.1f, %d frames)\n",
                widgets, restyles[restyles.size() / 2], restyles.back(), frames.empty() ? 0 : frames[frames.size() / 2],
                frames.empty() ? 0 : frames.back(), int(frames.size()));
    return 0;
}
