// Work ahead of need, handed to the loop's slicer a piece at a time; drawing a widget ahead.
#include "widgets/common/idle_work.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLayout>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QPixmap>
#include <QRegion>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace {

// The size of one tile of a strip that painting() paints in one go: a row of cards
// is drawn a card or two at a time (a card's first picture is milliseconds).
constexpr int kPaintStrip = 120;
constexpr int kPaintTile = 360;

} // namespace

IdleWork::IdleWork(QObject *owner) : QObject(owner)
{
    TurnSlicer::instance();
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &IdleWork::handOver);
}

void IdleWork::add(Piece piece)
{
    if (piece)
        m_pieces.push_back(std::move(piece));
}

void IdleWork::addOnce(std::function<void()> work)
{
    if (!work)
        return;
    add([work = std::move(work)](const QDeadlineTimer &) {
        work();
        return true;
    });
}

void IdleWork::start(int delayMs)
{
    if (isStarted())
        return;
    m_timer.start(qMax(0, delayMs));
}

void IdleWork::startAfterFirstPaint(QWidget *widget, std::function<void()> queue)
{
    if (m_awaitedPaint)
        m_awaitedPaint->removeEventFilter(this);
    m_awaitedPaint = widget;
    m_queueOnPaint = std::move(queue);
    if (widget)
        widget->installEventFilter(this);
}

void IdleWork::clear()
{
    m_pieces.clear();
    m_timer.stop();
    ++m_clears;
    if (TurnSlicer *slicer = TurnSlicer::instance(); slicer && m_handed)
        slicer->drop(this);
    m_handed = false;
    if (m_awaitedPaint)
        m_awaitedPaint->removeEventFilter(this);
    m_awaitedPaint = nullptr;
    m_queueOnPaint = {};
}

bool IdleWork::eventFilter(QObject *watched, QEvent *event)
{
    // A paint on screen: painting a hidden widget into a picture (as painting() does) is not one.
    if (watched == m_awaitedPaint && event->type() == QEvent::Paint && m_awaitedPaint->isVisible()) {
        watched->removeEventFilter(this);
        m_awaitedPaint = nullptr;
        if (const std::function<void()> queue = std::exchange(m_queueOnPaint, {}))
            queue();
        start(startDelayMs);
    }
    return QObject::eventFilter(watched, event);
}

void IdleWork::handOver()
{
    TurnSlicer *slicer = TurnSlicer::instance();
    if (m_pieces.empty() || m_handed || !slicer)
        return;
    m_handed = true;
    slicer->add(TurnSlicer::Lane::ahead, this, [this](const QDeadlineTimer &deadline) { return runFront(deadline); });
}

bool IdleWork::runFront(const QDeadlineTimer &deadline)
{
    if (m_pieces.empty()) {
        m_handed = false;
        return true;
    }
    // The piece leaves the queue while it runs: it may queue more, or clear the queue.
    Piece piece = std::move(m_pieces.front());
    m_pieces.pop_front();
    const int clearsBefore = m_clears;
    QPointer<IdleWork> self(this);
    const bool done = piece(deadline);
    if (!self)
        return true;
    ++m_turns;
    // Unless the queue was cleared meanwhile, an unfinished piece goes on first next turn.
    if (m_clears != clearsBefore)
        return true;
    if (!done)
        m_pieces.push_front(std::move(piece));
    if (!m_pieces.empty())
        return false;
    m_handed = false;
    emit finished();
    return true;
}

IdleWork::Piece IdleWork::polishing(QPointer<QWidget> root)
{
    // Qt posts a polish request for every new widget, and the first one delivered (the
    // root's) polishes the whole tree in one event: they are taken back, and the widgets
    // are polished here a few at a time (or as they show); so are new widgets in a hidden
    // root polished before (the page a screen was just made on).
    if (root && !root->isVisible())
        takeBackPolishRequests(root);
    return [root, waiting = QList<QPointer<QWidget>>(), listed = false](const QDeadlineTimer &deadline) mutable {
        if (!root || root->isVisible())
            return true;
        if (!listed) {
            // Children before their parents: each call then polishes one widget.
            const QList<QWidget *> inside = root->findChildren<QWidget *>();
            for (auto it = inside.crbegin(); it != inside.crend(); ++it) {
                if (!(*it)->testAttribute(Qt::WA_WState_Polished))
                    waiting.append(*it);
            }
            waiting.append(root);
            listed = true;
        }
        while (!waiting.isEmpty()) {
            if (QWidget *widget = waiting.takeFirst())
                widget->ensurePolished();
            if (deadline.hasExpired())
                break;
        }
        return waiting.isEmpty();
    };
}

IdleWork::Piece IdleWork::painting(QPointer<QWidget> root, int height, Split split)
{
    return [root, height, split, y = -1, x = 0, part = qsizetype(0),
            scratch = QPixmap()](const QDeadlineTimer &deadline) mutable {
        if (!root || !root->visibleRegion().isEmpty())
            return true;
        if (y < 0) {
            y = 0;
            if (!root->isVisible()) {
                layOutHidden(root);
                return false;
            }
        }
        const qreal ratio = root->devicePixelRatioF();
        if (split == Split::parts) {
            const QList<QWidget *> parts = root->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
            const auto nothingToDraw = [&](qsizetype at) {
                return parts[at]->isHidden() || parts[at]->size().isEmpty();
            };
            while (part < parts.size() && nothingToDraw(part))
                ++part;
            if (part < parts.size()) {
                QWidget *next = parts[part++];
                scratch = QPixmap((QSizeF(next->size()) * ratio).toSize());
                scratch.setDevicePixelRatio(ratio);
                scratch.fill(Qt::transparent);
                next->render(&scratch);
            }
            while (part < parts.size() && nothingToDraw(part))
                ++part;
            return part >= parts.size();
        }
        const int bottom = height > 0 ? qMin(height, root->height()) : root->height();
        const int tileWidth = qMin(kPaintTile, root->width());
        if (scratch.isNull() || scratch.deviceIndependentSize().width() != tileWidth) {
            scratch = QPixmap((QSizeF(tileWidth, kPaintStrip) * ratio).toSize());
            scratch.setDevicePixelRatio(ratio);
        }
        while (y < bottom) {
            QElapsedTimer tile;
            tile.start();
            scratch.fill(Qt::transparent);
            root->render(&scratch, QPoint(),
                         QRegion(x, y, qMin(tileWidth, root->width() - x), qMin(kPaintStrip, bottom - y)));
            x += tileWidth;
            if (x >= root->width()) {
                x = 0;
                y += kPaintStrip;
            }
            // Another tile only when one as long as this one still fits (to the nanosecond:
            // tiles well under a millisecond would otherwise go on past the deadline).
            if (deadline.remainingTimeNSecs() < tile.nsecsElapsed())
                break;
        }
        return y >= bottom;
    };
}

IdleWork::Piece IdleWork::layingOut(QPointer<QWidget> root)
{
    // What showing (or layOutHidden) does in one go, done a widget a step, parents first:
    // the widget's layout places its children (their resize events wait while they are
    // hidden), then its own move and resize events are delivered, then its children take
    // their turn. A widget that a resize event made (the cards a grid builds for its
    // width) is polished, children first and a step each, before it is laid out.
    return [root, waiting = std::deque<QPointer<QWidget>>(), polish = Piece(), making = QPointer<QWidget>(),
            listed = false](const QDeadlineTimer &deadline) mutable {
        if (!root || root->isVisible())
            return true;
        if (!listed) {
            waiting.push_back(root);
            listed = true;
        }
        while (!waiting.empty() || making) {
            if (making) {
                // Its parts are made, then laid out as its children; what it made is
                // polished here too, a step at a time, not by the requests Qt posted for it
                // (delivered between two steps, they would polish it whole in one pass).
                auto *parts = dynamic_cast<MadeAsLaidOut *>(making.data());
                const bool made = parts->makeMissingParts(deadline);
                if (making)
                    takeBackPolishRequests(making);
                if (!made)
                    return false;
                queueChildren(waiting, std::exchange(making, nullptr));
                if (deadline.hasExpired())
                    break;
                continue;
            }
            QWidget *widget = waiting.front();
            if (!widget || (widget != root && (widget->isHidden() || widget->isWindow()))) {
                waiting.pop_front();
                continue;
            }
            if (polish || hasUnpolished(widget)) {
                if (!polish)
                    polish = polishing(widget);
                if (!polish(deadline))
                    return false;
                polish = nullptr;
                if (deadline.hasExpired())
                    return false;
            }
            waiting.pop_front();
            layOutOne(widget);
            if (dynamic_cast<MadeAsLaidOut *>(widget))
                making = widget;
            else
                queueChildren(waiting, widget);
            if (deadline.hasExpired())
                break;
        }
        return waiting.empty() && !making;
    };
}

void IdleWork::queueChildren(std::deque<QPointer<QWidget>> &waiting, QWidget *widget)
{
    // First in the queue, in their order: the children of a widget before the widgets after it.
    const QList<QWidget *> children = widget->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (auto it = children.crbegin(); it != children.crend(); ++it)
        waiting.emplace_front(*it);
}

void IdleWork::takeBackPolishRequests(QWidget *root)
{
    if (!root->testAttribute(Qt::WA_WState_Polished))
        QCoreApplication::removePostedEvents(root, QEvent::PolishRequest);
    for (QWidget *inside : root->findChildren<QWidget *>()) {
        if (!inside->testAttribute(Qt::WA_WState_Polished))
            QCoreApplication::removePostedEvents(inside, QEvent::PolishRequest);
    }
}

bool IdleWork::hasUnpolished(const QWidget *widget)
{
    if (!widget->testAttribute(Qt::WA_WState_Polished))
        return true;
    const QList<QWidget *> inside = widget->findChildren<QWidget *>();
    return std::any_of(inside.cbegin(), inside.cend(),
                       [](const QWidget *w) { return !w->testAttribute(Qt::WA_WState_Polished); });
}

void IdleWork::layOutOne(QWidget *widget)
{
    // As Qt lays out a widget it is about to show: its layout first, then the events
    // its geometry waits to send (the layout of a shown widget is resized by them too,
    // which does nothing more once it is placed).
    if (QLayout *layout = widget->layout())
        layout->activate();
    if (widget->testAttribute(Qt::WA_PendingMoveEvent)) {
        QMoveEvent move(widget->pos(), widget->pos());
        QCoreApplication::sendEvent(widget, &move);
        widget->setAttribute(Qt::WA_PendingMoveEvent, false);
    }
    if (widget->testAttribute(Qt::WA_PendingResizeEvent)) {
        QResizeEvent resize(widget->size(), QSize());
        QCoreApplication::sendEvent(widget, &resize);
        widget->setAttribute(Qt::WA_PendingResizeEvent, false);
    }
}

IdleWork::Piece IdleWork::readyingHidden(QPointer<QWidget> root)
{
    return inOrder({polishing(root), layingOut(root), polishing(root), painting(root)});
}

IdleWork::Piece IdleWork::inOrder(std::vector<Piece> pieces)
{
    return [pieces = std::move(pieces), next = std::size_t(0)](const QDeadlineTimer &deadline) mutable {
        while (next < pieces.size()) {
            if (!pieces[next](deadline))
                return false;
            ++next;
            if (deadline.hasExpired())
                break;
        }
        return next == pieces.size();
    };
}

void IdleWork::layOutHidden(QWidget *widget)
{
    if (!widget || widget->isVisible())
        return;
    // Rendering a hidden widget lays it out the way showing it would, and shows nothing.
    // Meanwhile it counts as shown, so what changes asks for repaints: of the window
    // behind it, for nothing.
    const bool updates = widget->updatesEnabled();
    widget->setUpdatesEnabled(false);
    QPixmap dot(1, 1);
    widget->render(&dot, QPoint(), QRegion(0, 0, 1, 1));
    widget->setUpdatesEnabled(updates);
}
