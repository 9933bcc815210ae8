// The engine address object: its values and their change signal.
#include "services/engine/engine_address.h"

// Keeps the engine's addresses and mock flag as one State value. The single-field setters copy the
// state, change one field and pass it to setState, the one place that compares, stores and emits
// the signal.
EngineAddress::State EngineAddress::onlyLocal(const QString &url)
{
    return State{.baseUrl = url, .localUrl = url, .cloudUrl = std::nullopt, .mockMode = false, .localFallbackUrls = {}};
}

EngineAddress::EngineAddress(QObject *parent) : QObject(parent) {}

EngineAddress::EngineAddress(State state, QObject *parent) : QObject(parent), m_state(std::move(state)) {}

void EngineAddress::setState(State state)
{
    // Setting an equal value stays silent, so listeners are not woken for nothing.
    if (state == m_state)
        return;
    // Stored before the signal, so that directly connected slots already read the new values.
    m_state = std::move(state);
    emit changed();
}

void EngineAddress::setBaseUrl(QString url)
{
    State next = m_state;
    next.baseUrl = std::move(url);
    setState(std::move(next));
}

void EngineAddress::setLocalUrl(QString url)
{
    State next = m_state;
    next.localUrl = std::move(url);
    setState(std::move(next));
}

void EngineAddress::setCloudUrl(std::optional<QString> url)
{
    State next = m_state;
    next.cloudUrl = std::move(url);
    setState(std::move(next));
}

void EngineAddress::setMockMode(bool on)
{
    State next = m_state;
    next.mockMode = on;
    setState(std::move(next));
}

void EngineAddress::setLocalFallbackUrls(QStringList urls)
{
    State next = m_state;
    next.localFallbackUrls = std::move(urls);
    setState(std::move(next));
}
