#pragma once

#include <QString>

#include <exception>

#include <QCoro/QCoroTask>

// How a task ended, for tests of operations that fail by throwing. (QCoro::waitFor never
// returns for a task that throws before its first wait, so tests await through this.)
struct TaskOutcome
{
    bool threw = false;
    bool matched = false;   // the error was of the type asked for
    QString what;           // its text
};

template<typename Error = std::exception, typename T>
TaskOutcome outcomeOf(QCoro::Task<T> task)
{
    return QCoro::waitFor([](QCoro::Task<T> inner) -> QCoro::Task<TaskOutcome> {
        try {
            co_await std::move(inner);
        } catch (const Error &error) {
            co_return TaskOutcome{true, true, QString::fromUtf8(error.what())};
        } catch (...) {
            try {
                throw;
            } catch (const std::exception &error) {
                co_return TaskOutcome{true, false, QString::fromUtf8(error.what())};
            } catch (...) {
                co_return TaskOutcome{true, false, QString()};
            }
        }
        co_return TaskOutcome{};
    }(std::move(task)));
}
