// Runs a bench's coroutine over a throw-away folder and turns what it throws into exit code 1.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "support/await_task.h"

namespace BenchSupport {

// `bench(folder)` gives the exit code; `name` begins the line of a failure.
template<typename Bench>
int runInThrowawayFolder(const char *name, Bench bench)
{
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "%s: no temporary folder\n", name);
        return 1;
    }
    int exitCode = 1;
    auto guarded = [](const char *name, Bench bench, QString folder, int &exitCode) -> QCoro::Task<void> {
        try {
            exitCode = co_await bench(folder);
        } catch (const std::exception &error) {
            std::fprintf(stderr, "%s: %s\n", name, error.what());
            exitCode = 1;
        }
    };
    AwaitTask::run(guarded(name, bench, dir.path(), exitCode));
    return exitCode;
}

// A library bench's whole `main`: the first argument, where given, sets `bigProject` (the size
// of the bench's big project, at least 1).
template<typename Bench>
int runLibraryBench(int argc, char *argv[], const char *name, int &bigProject, Bench bench)
{
    QCoreApplication app(argc, argv);
    if (argc > 1)
        bigProject = std::max(1, std::atoi(argv[1]));
    return runInThrowawayFolder(name, bench);
}

} // namespace BenchSupport
