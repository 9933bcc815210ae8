#pragma once

#include <QString>

#include <exception>

#include <QCoro/QCoroTask>

#include "support/await_task.h"

// How a task ended, for tests of operations that fail by throwing.
struct TaskOutcome
{
    bool threw = false;
    bool matched = false; // the error was of the type asked for
    QString what;         // its text
};

template<typename Error = std::exception, typename T>
TaskOutcome outcomeOf(QCoro::Task<T> task)
{
    try {
        AwaitTask::run(std::move(task));
    } catch (const Error &error) {
        return TaskOutcome{true, true, QString::fromUtf8(error.what())};
    } catch (...) {
        try {
            throw;
        } catch (const std::exception &error) {
            return TaskOutcome{true, false, QString::fromUtf8(error.what())};
        } catch (...) {
            return TaskOutcome{true, false, QString()};
        }
    }
    return TaskOutcome{};
}
