#pragma once

#include <QString>

#include <functional>

#include <QCoro/QCoroTask>

class QWidget;

// The application library's entry point, run by the host's view controller once the
// window and the plug-ins are set up.
namespace AppEntry {

// Start-up steps, in the order they run.
void selectSqliteDatabaseLayer();
QCoro::Task<void> openLibraryDatabase();
void startEngineInBackground();

struct StartupSteps
{
    std::function<void()> selectDatabaseLayer = selectSqliteDatabaseLayer;
    std::function<QCoro::Task<void>()> openDatabase = openLibraryDatabase;
    std::function<void()> startEngine = startEngineInBackground;
    // Ends the process's event loop with a code (QCoreApplication::exit).
    std::function<void(int)> exit;
};

// Runs the steps and puts the root view into `host`. When a step before the root view
// fails, the user is told in a message window and the process ends with code 1 once
// it is closed.
QCoro::Task<void> run(QWidget *host, StartupSteps steps = {});

} // namespace AppEntry
