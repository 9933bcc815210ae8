#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "widgets/auth/taverin_auth_failure.h"

// The busy flag and the banner texts of one signed-out screen, as the submit step
// below reads and writes them. They are members of the screen (`owner`).
struct TaverinAuthSubmitState
{
    bool &isLoading;
    std::optional<QString> &errorMessage;
    std::optional<QString> *successMessage = nullptr; // screens without a success banner leave it out
    std::function<void()> refresh;
};

// One submit of a signed-out form, the same on every screen: ignored while a request
// runs; clears both banners; validates (all fields at once); shows the busy state; runs
// the request; on failure (an exception, or no value) shows the failure's text; leaves
// the busy state. Returns the request's value once the screen is idle again, or none when
// nothing ran, the request failed, or the screen went away meanwhile (then nothing of it
// is touched).
template<typename T>
QCoro::Task<std::optional<T>> taverinAuthSubmit(QObject *owner, TaverinAuthSubmitState state,
                                                std::function<bool()> validate,
                                                std::function<QCoro::Task<std::optional<T>>()> request)
{
    if (state.isLoading)
        co_return std::nullopt;
    state.errorMessage.reset();
    if (state.successMessage)
        state.successMessage->reset();
    state.refresh();
    if (validate && !validate())
        co_return std::nullopt;
    state.isLoading = true;
    state.refresh();

    QPointer<QObject> self(owner);
    std::optional<T> value;
    std::exception_ptr failure;
    try {
        value = co_await request();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return std::nullopt;
    if (!value)
        state.errorMessage = taverinAuthFailureText(failure);
    state.isLoading = false;
    state.refresh();
    co_return value;
}
