// Seeds a studio library for runs of the real program: in the library folder given (the studio
// keeps its own under $XDG_DATA_HOME/halvex), one project of finished pictures of about 200 KB
// for each ID:COUNT:TITLE argument, each newer than the one before (the last is the newest).
// Prints one line: what was seeded and how long it took.
#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

#include "services/library/database_service.h"
#include "support/await_task.h"
#include "support/bench_media.h"
#include "support/bench_support.h"

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: bench_seed_library LIBRARY_FOLDER ID:COUNT:TITLE...\n");
        return 2;
    }
    QElapsedTimer clock;
    clock.start();
    DatabaseService database(arguments.first());
    AwaitTask::run(database.init());
    const QByteArray jpeg = BenchMedia::noisyJpeg(200 * 1024, 7);
    int pictures = 0;
    for (const QString &spec : arguments.mid(1)) {
        const QStringList parts = spec.split(QLatin1Char(':'));
        const int count = parts.value(1).toInt();
        AwaitTask::run(BenchMedia::seedProject(database, parts.first(), count, jpeg, 1700000000000LL + pictures));
        if (parts.size() > 2)
            AwaitTask::run(database.updateProjectTitle(parts.first(), parts.at(2)));
        AwaitTask::run(database.touchProject(parts.first()));
        pictures += count;
    }
    std::printf("seed_library: %d pictures of %lld bytes in %lld projects, %.1f s", pictures,
                static_cast<long long>(jpeg.size()), static_cast<long long>(arguments.size() - 1),
                double(clock.elapsed()) / 1000.0);
    BenchSupport::printFloorAndEndLine(BenchSupport::idleFloorMs(200));
    return 0;
}
