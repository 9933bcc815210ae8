#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <functional>
#include <vector>

#include "loop/turn_slicer.h"

class QWidget;

// A widget that makes some of its parts as it is laid out (the cards a grid's width shows)
// makes them, while it is hidden, in the steps that IdleWork::layingOut() asks for, and
// makes the rest when it shows.
class MadeAsLaidOut
{
public:
    virtual ~MadeAsLaidOut() = default;
    // Makes the parts still missing while the deadline allows (at least one); true when
    // none is left.
    virtual bool makeMissingParts(const QDeadlineTimer &deadline) = 0;
};

// Work done ahead of need, in order, handed to the loop's slicer (TurnSlicer's ahead
// lane) a piece at a time: a piece runs in a turn of its own with the slicer's deadline
// and returns whether its work is done (not yet: it goes on in a later turn). While the
// user types, clicks or scrolls the work waits, and while the theme is being restyled.
// It belongs to its owner: an owner destroyed with work queued leaves nothing running.
class IdleWork : public QObject
{
    Q_OBJECT
public:
    using Piece = TurnSlicer::Piece;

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
    bool isStarted() const { return m_timer.isActive() || m_handed; }

    // The quiet time between a first paint and the work that startAfterFirstPaint begins.
    int startDelayMs = 800;

    // The turns run so far.
    int turns() const { return m_turns; }

    // Pieces that ready a hidden widget for its first show, so that showing it only
    // paints it. Each one is done at once when the widget is gone or shows already.
    // Polishes every widget inside `root` that is not yet polished, children first (the
    // polish requests Qt posted for them are taken back as the piece is made).
    static Piece polishing(QPointer<QWidget> root);
    // How painting() splits its work: strips top to bottom, each in tiles left to right,
    // as many as the deadline allows; or one part a call, a part being a shown direct
    // child (a part's first look at the style is what costs, and cannot be told before).
    enum class Split { strips, parts };
    // Draws `root` ahead, once, into a scratch picture: over its first `height` pixels
    // (all of it for 0) in strips, or part by part: fonts, icons and shadows it draws are
    // in their caches when it first shows. A hidden one is laid out first. Done at once
    // when `root` is gone or shows on the screen (drawn there anyway); one placed out of
    // sight (in a scrolled area) is drawn too.
    static Piece painting(QPointer<QWidget> root, int height = 0, Split split = Split::strips);
    // Lays out `root` as layOutHidden does, a widget at a time while the deadline allows
    // (parents before their children), so that its show finds it laid out.
    static Piece layingOut(QPointer<QWidget> root);
    // Lays out a hidden widget and everything inside it at its own size, as showing it
    // would (its resize events are delivered), without showing it. It draws the widget to do
    // so, which in a shown window runs every layout the window has waiting and asks the
    // widget's parent to be laid out again: a hidden part of a shown view (a new row of a
    // list) is laid out with layingOut().
    static void layOutHidden(QWidget *widget);
    // Readies a hidden widget for its first show whole: polished, laid out, polished again
    // (what laying out made) and painted once off screen.
    static Piece readyingHidden(QPointer<QWidget> root);
    // Runs `pieces` one after the other as one piece.
    static Piece inOrder(std::vector<Piece> pieces);

signals:
    // The queue ran empty.
    void finished();

private:
    // Takes back the polish requests Qt posted for `root` and the widgets inside it that
    // are not polished yet: they are polished in steps instead.
    static void takeBackPolishRequests(QWidget *root);
    // Whether `widget` or a widget inside it is not polished yet.
    static bool hasUnpolished(const QWidget *widget);
    // One widget's step of layingOut(): its layout activated, its move and resize events sent.
    static void layOutOne(QWidget *widget);
    static void queueChildren(std::deque<QPointer<QWidget>> &waiting, QWidget *widget);

    void handOver();
    bool runFront(const QDeadlineTimer &deadline);
    bool eventFilter(QObject *watched, QEvent *event) override;

    QTimer m_timer;
    std::deque<Piece> m_pieces;
    QPointer<QWidget> m_awaitedPaint;
    std::function<void()> m_queueOnPaint;
    bool m_handed = false; // the slicer holds this work's piece
    int m_clears = 0;
    int m_turns = 0;
};
