/*
 * Registers a handler for the secure-storage channel on construction and clears it on destruction,
 * so it answers the channel for as long as the object lives. Each call passes through one
 * coroutine, which records the arguments and counts the call, then replies according to the
 * current mode. The handler and the test share one State, so a test can seed items or switch mode
 * between calls and read the counters afterwards.
 */
#pragma once

// A stand-in for the host's secure-storage plug-in: an in-memory keychain on the
// secure-storage channel that can be told to fail or to stop answering.
#include <QHash>
#include <QString>
#include <QTimer>

#include <chrono>
#include <memory>

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>

#include "platform/method_channel.h"

class FakeKeychain
{
public:
    enum class Mode { working, failing, silent };

    struct State
    {
        QHash<QString, QString> items;
        Mode mode = Mode::working;
        int reads = 0;
        int writes = 0;
        int deletes = 0;
        QVariantMap lastArguments;
    };

    FakeKeychain() : m_state(std::make_shared<State>())
    {
        // The handler captures the shared state instead of this, so a call still waiting in silent
        // mode keeps valid data after the FakeKeychain is destroyed.
        auto state = m_state;
        MethodChannel::setHandler(PlatformChannels::secureStorage,
                                  [state](QString method, QVariantMap arguments) {
                                      return answer(state, std::move(method), std::move(arguments));
                                  });
    }
    ~FakeKeychain() { MethodChannel::setHandler(PlatformChannels::secureStorage, {}); }
    FakeKeychain(const FakeKeychain &) = delete;
    FakeKeychain &operator=(const FakeKeychain &) = delete;

    State &state() { return *m_state; }
    QHash<QString, QString> &items() { return m_state->items; }
    void setMode(Mode mode) { m_state->mode = mode; }

private:
    static QCoro::Task<ChannelReply> answer(std::shared_ptr<State> state, QString method,
                                            QVariantMap arguments)
    {
        state->lastArguments = arguments;
        const QString key = arguments.value(QStringLiteral("key")).toString();
        // Counting comes before the mode is looked at, so calls that fail or hang are counted too.
        if (method == PlatformChannels::read)
            ++state->reads;
        else if (method == PlatformChannels::write)
            ++state->writes;
        else if (method == PlatformChannels::remove)
            ++state->deletes;
        if (state->mode == Mode::silent) {
            // The caller is held for 30 seconds and then gets a failure; a caller with a shorter
            // time limit gives up first.
            QTimer timer;
            timer.setSingleShot(true);
            timer.start(std::chrono::seconds(30));
            co_await timer;
            co_return ChannelReply::failure(QStringLiteral("Late"), QStringLiteral("too late"));
        }
        if (state->mode == Mode::failing)
            co_return ChannelReply::failure(QStringLiteral("NoBackend"),
                                            QStringLiteral("No keyring daemon"));
        if (method == PlatformChannels::read) {
            const auto it = state->items.constFind(key);
            // An absent key is a success with an invalid QVariant, not a failure.
            co_return ChannelReply::success(it == state->items.constEnd() ? QVariant()
                                                                          : QVariant(*it));
        }
        if (method == PlatformChannels::write) {
            state->items.insert(key, arguments.value(QStringLiteral("value")).toString());
            co_return ChannelReply::success();
        }
        if (method == PlatformChannels::remove) {
            state->items.remove(key);
            co_return ChannelReply::success();
        }
        co_return ChannelReply::failure(QStringLiteral("Unknown"), method);
    }

    std::shared_ptr<State> m_state;
};
