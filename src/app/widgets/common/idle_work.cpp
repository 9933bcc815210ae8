// Work ahead of need in bounded pieces, one per turn of the event loop.
#include "widgets/common/idle_work.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPixmap>
#include <QRegion>
#include <QWidget>

#include <limits>
#include <utility>

#include "theme/theme_restyle.h"

namespace {

// The height of one strip that painting() paints in one go.
constexpr int kPaintStrip = 120;
// How often work held back by a theme restyle looks whether the restyle has ended.
constexpr int kRestyleCheckMs = 50;

// When the user last typed, pressed, scrolled or touched: watches every event of the
// application, from the first IdleWork on.
class InputClock : public QObject
{
public:
    using QObject::QObject;

    static InputClock *instance()
    {
        static QPointer<InputClock> clock;
        if (!clock && QCoreApplication::instance()) {
            clock = new InputClock(QCoreApplication::instance());
            QCoreApplication::instance()->installEventFilter(clock);
        }
        return clock;
    }

    // Milliseconds since the last input; a large number before any.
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

} // namespace

IdleWork::IdleWork(QObject *owner) : QObject(owner)
{
    InputClock::instance();
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &IdleWork::turn);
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

void IdleWork::turn()
{
    if (m_pieces.empty())
        return;
    if (const InputClock *input = InputClock::instance()) {
        if (const qint64 since = input->sinceInputMs(); since < quietAfterInputMs) {
            m_timer.start(int(quietAfterInputMs - since));
            return;
        }
    }
    // The turns of a theme restyle are the restyle's: a piece beside one would make that
    // turn a frame late.
    if (ThemeRestyle::active()) {
        m_timer.start(kRestyleCheckMs);
        return;
    }
    // The piece leaves the queue while it runs: it may queue more, or clear the queue.
    Piece piece = std::move(m_pieces.front());
    m_pieces.pop_front();
    const int clearsBefore = m_clears;
    QPointer<IdleWork> self(this);
    m_running = true;
    const bool done = piece(QDeadlineTimer(budgetMs));
    if (!self)
        return;
    m_running = false;
    // Unless the queue was cleared meanwhile, an unfinished piece goes on first next turn.
    if (!done && m_clears == clearsBefore)
        m_pieces.push_front(std::move(piece));
    ++m_turns;
    if (!m_pieces.empty())
        m_timer.start(0);
    else
        emit finished();
}

IdleWork::Piece IdleWork::polishing(QPointer<QWidget> root)
{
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

IdleWork::Piece IdleWork::painting(QPointer<QWidget> root, int height)
{
    return [root, height, y = -1, scratch = QPixmap()](const QDeadlineTimer &deadline) mutable {
        if (!root || root->isVisible())
            return true;
        if (y < 0) {
            layOutHidden(root);
            y = 0;
            return false;
        }
        const int bottom = height > 0 ? qMin(height, root->height()) : root->height();
        const qreal ratio = root->devicePixelRatioF();
        if (scratch.isNull() || scratch.deviceIndependentSize().width() != root->width()) {
            scratch = QPixmap((QSizeF(root->width(), kPaintStrip) * ratio).toSize());
            scratch.setDevicePixelRatio(ratio);
        }
        while (y < bottom) {
            QElapsedTimer strip;
            strip.start();
            scratch.fill(Qt::transparent);
            root->render(&scratch, QPoint(), QRegion(0, y, root->width(), qMin(kPaintStrip, bottom - y)));
            y += kPaintStrip;
            // Another strip only when one as long as this one still fits.
            if (deadline.remainingTime() < strip.elapsed())
                break;
        }
        return y >= bottom;
    };
}

IdleWork::Piece IdleWork::layingOut(QPointer<QWidget> root)
{
    return [root](const QDeadlineTimer &) {
        layOutHidden(root);
        return true;
    };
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
