// Runs the event loop one turn at a time until a condition holds, for work that goes on a piece a turn.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace TurnByTurn {

// False when `done` still does not hold after `ms`.
inline bool until(const std::function<bool()> &done, int ms = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents();
    }
    return true;
}

} // namespace TurnByTurn
