/*
 * Turns an engine status into one line of display text, with running and external sharing the same
 * wording.
 */
#include "models/engine_status.h"

QString EngineStatus::label() const
{
    switch (phase) {
    case EngineRunPhase::starting:
        return QStringLiteral("Engine starting\u2026");
    case EngineRunPhase::failed:
        return QStringLiteral("Engine failed: ") + message.value_or(QStringLiteral("unknown error"));
    case EngineRunPhase::running:
    case EngineRunPhase::external:
        return QStringLiteral("Engine running");
    // Leaves the switch, so the last return also covers a value outside the enum.
    case EngineRunPhase::idle:
        break;
    }
    return QStringLiteral("Engine not started");
}
