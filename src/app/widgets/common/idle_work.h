#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <functional>
#include <vector>

class QWidget;

// Work done ahead of need in idle turns of the event loop, one bounded piece per turn:
// each turn one piece gets a deadline `budgetMs` away and returns whether its work is done
// (not yet: it goes on in the next turn). Between two turns the loop handles input,
// timers and paints, and while the user types, clicks or scrolls the work waits, so it
// never makes a frame late; nor does it run while the theme is being restyled. It
// belongs to its owner: an owner destroyed with work queued leaves nothing running.
class IdleWork : public QObject
{
    Q_OBJECT
public:
    // Does what fits before the deadline (at least a little); true when nothing is left.
    using Piece = std::function<bool(const QDeadlineTimer &deadline)>;

    explicit IdleWork(QObject *owner);

    // Queues a piece after the queued ones.
    void add(Piece piece);
    // Queues work that is not split: it takes one turn.
    void addOnce(std::function<void()> work);
    // Begins the queued work `delayMs` from now; nothing more when it is under way.
    void start(int delayMs = 0);
    // Begins `startDelayMs` after `widget` first paints on screen (it must not have yet);
    // `queue`, when given, queues the work at that moment.
    void startAfterFirstPaint(QWidget *widget, std::function<void()> queue = {});
    // Drops the queued work, and a start that waits for a first paint.
    void clear();
    bool hasWork() const { return !m_pieces.empty(); }
    bool isStarted() const { return m_timer.isActive() || m_running; }

    // A piece's share of one turn.
    int budgetMs = 3;
    // The quiet time between a first paint and the work that startAfterFirstPaint begins.
    int startDelayMs = 800;
    // No piece runs until this long after the application's last key, button, wheel or
    // touch event.
    int quietAfterInputMs = 150;

    // The turns run so far.
    int turns() const { return m_turns; }

    // Pieces that ready a hidden widget for its first show, so that showing it only
    // paints it. Each one is done at once when the widget is gone or shows already.
    // Polishes every widget inside `root` that is not yet polished, children first.
    static Piece polishing(QPointer<QWidget> root);
    // Paints `root` once into a scratch picture, a strip per turn, top to bottom over
    // its first `height` pixels (all of it for 0): fonts, icons and shadows it draws are
    // in their caches when it first shows. Lays it out first.
    static Piece painting(QPointer<QWidget> root, int height = 0);
    // Lays out `root` as layOutHidden does, in one turn.
    static Piece layingOut(QPointer<QWidget> root);
    // Lays out a hidden widget and everything inside it at its own size, as showing it
    // would (its resize events are delivered), without showing it.
    static void layOutHidden(QWidget *widget);
    // Runs `pieces` one after the other as one piece.
    static Piece inOrder(std::vector<Piece> pieces);

signals:
    // The queue ran empty.
    void finished();

private:
    void turn();
    bool eventFilter(QObject *watched, QEvent *event) override;

    QTimer m_timer;
    std::deque<Piece> m_pieces;
    QPointer<QWidget> m_awaitedPaint;
    std::function<void()> m_queueOnPaint;
    bool m_running = false;
    int m_clears = 0;
    int m_turns = 0;
};
