// Waiting for a dialog opened with open() to finish, through a future rather than a nested exec().
#pragma once

#include <QDialog>
#include <QFuture>
#include <QObject>
#include <QPromise>

#include <memory>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

namespace DialogFinished {

// Completes with the dialog's result code when it finishes, or with Rejected when it is
// deleted without finishing (its window went away).
inline QCoro::Task<int> await(QDialog *dialog)
{
    auto promise = std::make_shared<QPromise<void>>();
    auto code = std::make_shared<int>(QDialog::Rejected);
    promise->start();
    QFuture<void> future = promise->future();
    auto settle = [promise] {
        if (!promise->future().isFinished())
            promise->finish();
    };
    QObject::connect(dialog, &QDialog::finished, dialog, [code, settle](int result) {
        *code = result;
        settle();
    });
    QObject::connect(dialog, &QObject::destroyed, [settle] { settle(); });
    co_await future;
    co_return *code;
}

} // namespace DialogFinished
