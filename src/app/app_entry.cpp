#include "app_entry.h"

#include <QApplication>
#include <QPointer>
#include <QSqlDatabase>
#include <QVBoxLayout>
#include <QWidget>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>

#include <exception>
#include <stdexcept>

#include "screens/root/velmora_app.h"
#include "services/library/database_error.h"
#include "services/library/database_service.h"
#include "services/engine/engine_process_manager.h"
#include "services/net/start_detached.h"
#include "services/studio_services.h"
#include "theme/taverin_theme.h"
#include "widgets/common/first_frame.h"
#include "widgets/common/material_icons.h"
#include "widgets/common/startup_failure.h"

namespace AppEntry {

void selectSqliteDatabaseLayer()
{
    // Every database the studio opens goes through Qt's SQLite driver.
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
        throw std::runtime_error("Qt's SQLite driver (QSQLITE) is not installed.");
}

QCoro::Task<void> openLibraryDatabase()
{
    co_await StudioServices::current().databaseService()->init();
}

void startEngineInBackground()
{
    // Not awaited: the engine starts, or is found running, while the user signs in. A
    // failure shows in the engine status, never here.
    afterFirstFrame([] {
        startDetached(StudioServices::current().engineManager()->ensureEngineRunning(), "AppEntry",
                      "Starting the engine");
    });
}

namespace {

QString describe(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error.");
    }
}

QString headline(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const StudioAlreadyOpenError &) {
        return QStringLiteral("A studio is already open for this user, so this one cannot start.");
    } catch (...) {
        return QStringLiteral("The library database could not be opened, so the studio cannot start.");
    }
}

} // namespace

void afterFirstFrame(std::function<void()> work, std::chrono::milliseconds fallback)
{
    FirstFrame::after(std::move(work), fallback);
}

QCoro::Task<void> run(QWidget *host, StartupSteps steps)
{
    QPointer<QWidget> guard(host);
    // 0. The window goes on the screen first: the host runs this from the first showing
    // of its view (Halvex once its window has painted an empty frame, a start-up in one
    // go before the window is mapped), and none of the steps is needed to map it (the
    // icon font, the SQLite driver and the library file were most of what kept the window
    // from the screen). They begin on the event loop's next turn; meanwhile the window
    // shows its empty page, never an undrawn area.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (!guard)
        co_return;
    // The themes' colours are worked out a few at a time on the turns to come, while the
    // library opens: made at once, the first one took a frame's time three times over.
    TaverinTheme::prepare();
    // 1. The UI toolkit is up (the host made the application); load the icon font now.
    MaterialIcons::isAvailable();

    std::exception_ptr failure;
    try {
        // 2. and 3.: the database layer, then the library database itself.
        if (steps.selectDatabaseLayer)
            steps.selectDatabaseLayer();
        if (steps.openDatabase)
            co_await steps.openDatabase();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        StartupFailure::show(guard ? guard->window() : nullptr, VelmoraApp::applicationTitle, headline(failure),
                             describe(failure), steps.exit);
        co_return;
    }
    if (!guard)
        co_return;

    // The root view shows the dark theme: what is left of it is made first, on its turns.
    while (!TaverinTheme::isMade(true)) {
        co_await qCoro(TaverinTheme::notifier(), &ThemeNotifier::made);
        if (!guard)
            co_return;
    }

    // 4. The engine starts (or is found) once the window is on screen.
    if (steps.startEngine)
        steps.startEngine();

    // 5. The root view.
    auto *root = new VelmoraApp(guard);
    if (!guard->layout()) {
        auto *layout = new QVBoxLayout(guard);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    guard->layout()->addWidget(root);
    root->show();
}

} // namespace AppEntry
