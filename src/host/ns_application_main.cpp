// Halvex's start: the window on the screen with Qt alone, then the studio's library.
#include "host/ns_application_main.h"

#include <QApplication>
#include <QLibrary>
#include <QScreen>

#include "widgets/common/first_frame.h"
#include "widgets/common/startup_failure.h"

namespace {

// Loads the studio's library from the program's own folder and wakes the window with it;
// when it cannot be loaded, says so in a message window and ends the process with 1
// once that is closed.
void loadStudio(MainInterface &interface)
{
    QLibrary studio(QCoreApplication::applicationDirPath() + QStringLiteral("/" HALVEX_STUDIO_LIBRARY));
    auto wake = reinterpret_cast<decltype(&HalvexStudioWake)>(studio.resolve("HalvexStudioWake"));
    if (wake) {
        wake(&interface); // the library stays loaded: the window's views live in it
        return;
    }
    StartupFailure::show(interface.window.get(), MainInterface::windowTitle,
                         QStringLiteral("The studio's library could not be loaded, so the studio cannot start."),
                         studio.errorString());
}

} // namespace

int NSApplicationMain(int argc, char *argv[])
{
    QApplication application(argc, argv);
    MainInterface interface = NSApplicationPrepare(application);
    // On a screen smaller than the frame the window comes up whole on it, Generate in reach.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        interface.window->setGeometry(MainInterface::fittedFrame(
            interface.window->geometry(), screen->availableGeometry(), MainInterface::minimumSize));
    interface.window->show();
    // The studio's library and what it links (networking, SQL, QCoro, the keychain) took
    // as long to load as the rest of the way to a mapped window: they come once the
    // window has painted its first, empty frame.
    FirstFrame::after([&interface] { loadStudio(interface); }, std::chrono::milliseconds(500));
    const int code = application.exec();
    return code;
}
