#pragma once

#include <QString>

#include <chrono>
#include <functional>

#include <QCoro/QCoroTask>

class QWidget;

// The application library's entry point, run by the host's view controller once the
// window and the plug-ins are set up.
namespace AppEntry {

// Start-up steps, in the order they run.
void selectSqliteDatabaseLayer();
QCoro::Task<void> openLibraryDatabase();
// Starts the engine, or finds it running, once the window has shown its first frame:
// the signed-out view does not need it, and its first probe would delay that frame.
void startEngineInBackground();

// Runs `work` once, on the event loop, just after the first paint of any window, or
// after `fallback` when nothing paints before.
void afterFirstFrame(std::function<void()> work, std::chrono::milliseconds fallback = std::chrono::milliseconds(1000));

struct StartupSteps
{
    std::function<void()> selectDatabaseLayer = selectSqliteDatabaseLayer;
    std::function<QCoro::Task<void>()> openDatabase = openLibraryDatabase;
    std::function<void()> startEngine = startEngineInBackground;
    // Ends the process's event loop with a code (QCoreApplication::exit).
    std::function<void(int)> exit;
};

// Runs the steps and puts the root view into `host`. The steps begin on the event
// loop's next turn (the window is mapped and drawn first). When a step before the root view
// fails, the user is told in a message window and the process ends with code 1 once
// it is closed.
QCoro::Task<void> run(QWidget *host, StartupSteps steps = {});

} // namespace AppEntry
