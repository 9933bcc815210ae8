// The one way to slice work across turns of the event loop: one budget, one yield rule.
#pragma once

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <array>
#include <deque>
#include <functional>

// Runs work that would make a frame late if done at once as pieces, one piece in a turn of
// the event loop, each with a deadline `budgetMs` away; between two turns the loop handles
// input, timers, layouts and paints. One piece runs each turn, whoever queued it.
//
// Work is queued in one of two lanes:
//  - now: work the user waits for (a theme change under way, the feed's visible bubbles
//    still to build): it runs on the next turn, whatever the input;
//  - ahead: work ahead of need (pages made hidden, bubbles out of sight): it waits until
//    `quietAfterInputMs` after the user last typed, pressed, scrolled or touched, and while
//    work of the now lane is queued or claims the loop (a theme restyle under way).
//
// The yield rule, for both lanes: a turn that finds the loop busy for `busyBeforeMs` or
// more since the last turn ended (the layouts and paints a piece led to, run before it in
// the same pass) leaves its piece to the next pass, never twice in a row, so that the two
// never make one long pass and the work still ends on a loop that is always busy.
//
// A loop that is as busy again after a yield is steadily busy (an animation that paints
// every frame, a slow machine): there a yield makes no frame shorter, since every pass
// carries the same work, and only halves the pace of what the user waits for. So while
// the loop stays that busy, the now lane does not yield, and where the loop's own work
// alone is longer than a frame in each of the last three passes (every frame is late
// already), the now lane's share grows with it: as long as the least of that work, up to
// `longestShareMs`, so that what the user waits for gets half of a slow loop. The ahead lane keeps to the yield rule and its budget, and a
// pass under `busyBeforeMs` ends the steady state.
//
// A piece belongs to its owner: an owner destroyed with pieces queued leaves nothing
// running.
class TurnSlicer : public QObject
{
    Q_OBJECT
public:
    enum class Lane { now, ahead };
    // Does what fits before the deadline (at least a little); true when nothing is left.
    using Piece = std::function<bool(const QDeadlineTimer &deadline)>;

    struct Rules
    {
        // A turn's share of the work: a quarter of a frame, which leaves the rest of it to
        // what else the turn handles (the layouts and paints the work leads to, input).
        double budgetMs = 4.0;
        // The loop's own work since the last turn after which a turn leaves its piece to
        // the next pass.
        double busyBeforeMs = 4.0;
        // The quiet time after input that the ahead lane waits for.
        int quietAfterInputMs = 150;
        // A frame: a loop whose own work between two turns is longer is late anyway, and
        // the now lane's share grows with that work, up to `longestShareMs`.
        double frameMs = 16.0;
        double longestShareMs = 96.0;
    };

    // The application's slicer (made with the first call).
    static TurnSlicer *instance();

    Rules rules;

    // Queues `piece` for `owner` after the pieces queued in `lane`; it runs on the turns
    // to come until it returns true. An unfinished piece goes behind the others of its lane.
    void add(Lane lane, QObject *owner, Piece piece);
    // Drops what `owner` queued (a piece of it that is running ends its turn, and stays out).
    void drop(const QObject *owner);
    bool hasWork(const QObject *owner) const;
    // While `owner` claims the loop, the ahead lane waits, as it does for queued pieces of the
    // now lane: for work of the now lane driven across turns by more than its pieces.
    void claim(QObject *owner);
    void release(const QObject *owner);
    // The ahead lane waits: the now lane has work or a claim.
    bool holdsAhead() const;
    // A deadline a turn's budget away, for the share of work that an event's own turn
    // does before its paint (the rest goes to the now lane). The default budget when there
    // is no slicer (before the application, or while it closes down).
    static QDeadlineTimer turnDeadline();
    // Whether a piece that works in steps starts another one before `deadline`: only in a
    // turn whose share has grown (on a steadily busy loop), while a whole budget of the
    // usual size is left; a turn of the usual size takes one step.
    static bool roomForAnotherStep(const QDeadlineTimer &deadline);

    // Milliseconds since the application's last key, button, wheel or touch event; a large
    // number before any.
    static qint64 sinceInputMs();

private:
    explicit TurnSlicer(QObject *parent);

    struct Entry
    {
        QPointer<QObject> owner;
        Piece piece;
    };

    void schedule(int delayMs);
    void turn();
    // No turn is due until work comes: what the last turns found of the loop is forgotten.
    void stopTurns();
    std::deque<Entry> &laneOf(Lane lane) { return lane == Lane::now ? m_now : m_ahead; }
    static void dropGone(std::deque<Entry> &lane);

    QTimer m_timer;
    std::deque<Entry> m_now;
    std::deque<Entry> m_ahead;
    QList<QPointer<QObject>> m_claims;
    const QObject *m_running = nullptr;
    bool m_runningDropped = false;
    QElapsedTimer m_sinceTurn;            // since the last turn ended, or since work was queued
    int m_waitMs = 0;                     // the delay the next turn was asked for
    bool m_yielded = false;               // the last turn left its piece to the next pass
    bool m_steadyBusy = false;            // the loop was as busy after a yield, and has been since
    std::array<qint64, 3> m_lastBusyNs{}; // the loop's own work before each of the last turns
};
