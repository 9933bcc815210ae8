// The one way to slice work across turns of the event loop.
#include "loop/turn_slicer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScopeGuard>

#include <algorithm>
#include <chrono>
#include <limits>
#include <utility>

namespace {

// When the user last typed, pressed, scrolled or touched: watches every event of the
// application, from the slicer's making on.
class InputClock : public QObject
{
public:
    using QObject::QObject;

    qint64 sinceInputMs() const { return m_last.isValid() ? m_last.elapsed() : std::numeric_limits<qint64>::max(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
            m_last.start();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QElapsedTimer m_last;
};

QPointer<InputClock> inputClock;

} // namespace

TurnSlicer *TurnSlicer::instance()
{
    static QPointer<TurnSlicer> slicer;
    if (!slicer && QCoreApplication::instance() && !QCoreApplication::closingDown()) {
        slicer = new TurnSlicer(QCoreApplication::instance());
        inputClock = new InputClock(slicer);
        QCoreApplication::instance()->installEventFilter(inputClock);
    }
    return slicer;
}

TurnSlicer::TurnSlicer(QObject *parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &TurnSlicer::turn);
}

qint64 TurnSlicer::sinceInputMs()
{
    return inputClock ? inputClock->sinceInputMs() : std::numeric_limits<qint64>::max();
}

void TurnSlicer::add(Lane lane, QObject *owner, Piece piece)
{
    if (!piece || !owner)
        return;
    laneOf(lane).push_back({owner, std::move(piece)});
    // A piece of the now lane does not wait for the ahead lane's quiet time.
    if (!m_timer.isActive() || (lane == Lane::now && m_waitMs > 0))
        schedule(0);
}

void TurnSlicer::drop(const QObject *owner)
{
    for (std::deque<Entry> *lane : {&m_now, &m_ahead})
        lane->erase(std::remove_if(lane->begin(), lane->end(), [owner](const Entry &e) { return e.owner == owner; }),
                    lane->end());
    if (owner == m_running)
        m_runningDropped = true;
}

bool TurnSlicer::hasWork(const QObject *owner) const
{
    if (!owner)
        return false;
    if (owner == m_running && !m_runningDropped)
        return true;
    const auto mine = [owner](const Entry &e) { return e.owner == owner; };
    return std::any_of(m_now.cbegin(), m_now.cend(), mine) || std::any_of(m_ahead.cbegin(), m_ahead.cend(), mine);
}

void TurnSlicer::claim(QObject *owner)
{
    if (owner && !m_claims.contains(owner))
        m_claims.append(owner);
}

void TurnSlicer::release(const QObject *owner)
{
    m_claims.removeIf([owner](const QPointer<QObject> &claim) { return !claim || claim == owner; });
    if (!holdsAhead() && !m_ahead.empty())
        schedule(0);
}

bool TurnSlicer::holdsAhead() const
{
    if (!m_now.empty())
        return true;
    return std::any_of(m_claims.cbegin(), m_claims.cend(),
                       [](const QPointer<QObject> &claim) { return !claim.isNull(); });
}

QDeadlineTimer TurnSlicer::turnDeadline()
{
    const TurnSlicer *slicer = instance();
    const double budgetMs = slicer ? slicer->rules.budgetMs : Rules().budgetMs;
    return QDeadlineTimer(std::chrono::nanoseconds(qint64(budgetMs * 1e6)));
}

bool TurnSlicer::roomForAnotherStep(const QDeadlineTimer &deadline)
{
    return deadline.remainingTimeNSecs() >= qint64(Rules().budgetMs * 1e6);
}

void TurnSlicer::schedule(int delayMs)
{
    m_waitMs = std::max(0, delayMs);
    if (!m_sinceTurn.isValid() || !m_timer.isActive())
        m_sinceTurn.start();
    m_timer.start(m_waitMs);
}

void TurnSlicer::dropGone(std::deque<Entry> &lane)
{
    lane.erase(std::remove_if(lane.begin(), lane.end(), [](const Entry &e) { return e.owner.isNull(); }), lane.end());
}

void TurnSlicer::turn()
{
    // A piece that runs a loop of its own (a dialog's) meets no turn inside it: the
    // slicer looks again a frame later.
    if (m_running) {
        schedule(16);
        return;
    }
    dropGone(m_now);
    dropGone(m_ahead);
    if (m_now.empty() && m_ahead.empty()) {
        m_sinceTurn.invalidate();
        stopTurns();
        return;
    }
    // Whatever the turn does, what the loop does until the next one is timed from its end.
    const auto turnEnd = qScopeGuard([this] { m_sinceTurn.start(); });
    const qint64 busyNs = m_sinceTurn.isValid() ? m_sinceTurn.nsecsElapsed() - qint64(m_waitMs) * 1000000 : 0;
    const bool busy = busyNs >= qint64(rules.busyBeforeMs * 1e6);
    if (!busy)
        m_steadyBusy = false;
    else if (m_yielded)
        m_steadyBusy = true;
    const bool steadyForNow = m_steadyBusy && !m_now.empty();
    // The loop's own work that each of the last passes carried at least.
    std::rotate(m_lastBusyNs.rbegin(), m_lastBusyNs.rbegin() + 1, m_lastBusyNs.rend());
    m_lastBusyNs.front() = busyNs;
    const qint64 steadyWorkNs = *std::min_element(m_lastBusyNs.cbegin(), m_lastBusyNs.cend());
    if (busy && !m_yielded && !steadyForNow) {
        m_yielded = true;
        schedule(0);
        return;
    }
    m_yielded = false;
    std::deque<Entry> *lane = &m_now;
    if (m_now.empty()) {
        // The ahead lane: after the claims of the now lane, and once the user is quiet.
        if (holdsAhead()) {
            stopTurns();
            return;
        }
        if (const qint64 since = sinceInputMs(); since < rules.quietAfterInputMs) {
            schedule(int(rules.quietAfterInputMs - since));
            return;
        }
        lane = &m_ahead;
    }
    // The piece leaves its lane while it runs: it may queue more, or drop its owner's.
    Entry entry = std::move(lane->front());
    lane->pop_front();
    m_running = entry.owner;
    m_runningDropped = false;
    double budgetMs = rules.budgetMs;
    if (lane == &m_now && steadyForNow && steadyWorkNs >= qint64(rules.frameMs * 1e6))
        budgetMs = std::clamp(steadyWorkNs / 1e6, rules.budgetMs, std::max(rules.budgetMs, rules.longestShareMs));
    const bool done = entry.piece(QDeadlineTimer(std::chrono::nanoseconds(qint64(budgetMs * 1e6))));
    m_running = nullptr;
    // An unfinished piece goes on behind the others of its lane.
    if (!done && !m_runningDropped && entry.owner)
        lane->push_back(std::move(entry));
    if (!m_now.empty() || (!m_ahead.empty() && !holdsAhead()))
        schedule(0);
    else
        stopTurns();
}

void TurnSlicer::stopTurns()
{
    // The next turn comes after new work, on a loop that may be busy for other reasons.
    m_waitMs = 0;
    m_yielded = false;
    m_steadyBusy = false;
    m_lastBusyNs.fill(0);
}
