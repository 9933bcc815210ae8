#pragma once

#include <QMetaType>
#include <QString>

#include <optional>

// The local engine's state as the engine manager publishes it.
enum class EngineRunPhase { idle, starting, running, failed, external };

struct EngineStatus
{
    EngineRunPhase phase = EngineRunPhase::idle;
    std::optional<QString> message; // only a failed status carries one

    // The text the top bar shows.
    QString label() const;

    bool operator==(const EngineStatus &) const = default;
};

Q_DECLARE_METATYPE(EngineStatus)
