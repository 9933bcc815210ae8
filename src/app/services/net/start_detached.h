// Starting a task that nobody awaits, with its failure logged instead of lost.
#pragma once

#include <exception>
#include <utility>

#include <QCoro/QCoroTask>

namespace StartDetached {
// The line a failed task leaves: "[tag] what failed: reason", or "[tag] what failed."
// when what it threw is not a std::exception.
void logFailure(const char *tag, const char *what, std::exception_ptr error);
} // namespace StartDetached

// Lets `task` (started already: tasks run until their first wait when made) go on by
// itself; nothing waits for it and nothing it throws escapes. `tag` names the class in
// the log line and `what` the operation, as in "Renaming a project"; both must outlive
// the task (string literals do).
template<typename T>
void startDetached(QCoro::Task<T> task, const char *tag, const char *what)
{
    // The one task the studio drops on purpose: it runs on by itself and catches everything.
    static_cast<void>([](QCoro::Task<T> running, const char *tagName, const char *operation) -> QCoro::Task<void> {
        try {
            co_await std::move(running);
        } catch (...) {
            StartDetached::logFailure(tagName, operation, std::current_exception());
        }
    }(std::move(task), tag, what));
}
