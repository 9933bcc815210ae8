// The creations feed of the current project.
#include "widgets/feed/generation_feed.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <exception>
#include <utility>

#include "loop/turn_slicer.h"
#include "services/net/start_detached.h"
#include "services/workspace/home_controller.h"
#include "theme/color_roles.h"
#include "widgets/feed/bubble_actions.h"
#include "widgets/feed/generation_bubble.h"

namespace {

constexpr int kSpacing = 8;
constexpr int kPadding = 16;
// At most this many new records in a reload are built with the placing it posts (a submit adds one).
constexpr int kFewFresh = 2;

// Showing a widget posts a repaint of it and of each of its parts for later (Qt's
// UpdateLater): delivered now, they join the paint that is due anyway instead of drawing a
// bubble a second time after it (and the frosted composer's margin with it).
void joinThePaintDue()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
}

// The record the spare bubble is made for: a generation that runs, as a press makes one.
std::shared_ptr<GenerationItem> spareRecord()
{
    auto item = std::make_shared<GenerationItem>();
    item->status = GenerationStatus::generating;
    item->aspectRatio = QStringLiteral("1:1");
    item->timestamp = QDateTime::currentDateTime();
    return item;
}

// Retries the generation while the controller is there and still knows its request.
QCoro::Task<void> retryIfKnown(QPointer<HomeController> controller, QString generationId)
{
    if (controller && controller->canRetry(generationId))
        co_await controller->_retryItem(generationId);
}

// The feed's canvas: it paints the page's ground itself and says it is opaque, so a scroll
// step repaints the canvas and what floats over it, never the window and the page beneath.
class FeedCanvas : public QWidget
{
public:
    FeedCanvas() { setAttribute(Qt::WA_OpaquePaintEvent); }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.fillRect(event->rect(), themeColor(ColorRole::page));
    }
};

} // namespace

GenerationFeed::GenerationFeed(HomeController *controller, QWidget *parent)
    : QWidget(parent), m_controller(controller), m_controllerGuard(controller)
{
    setObjectName(QStringLiteral("generationFeed"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFocusPolicy(Qt::NoFocus); // its contents take the focus, not the container
    m_scroll->setObjectName(QStringLiteral("generationFeedScroll"));
    m_scroll->setProperty("role", "transparent");
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(false);
    m_canvas = new FeedCanvas;
    m_canvas->setObjectName(QStringLiteral("generationFeedCanvas"));
    // The canvas paints nothing but the page's ground beneath its bubbles: when its height
    // changes (a bubble measured below or above the view), only what newly shows needs
    // painting, not the whole view.
    m_canvas->setAttribute(Qt::WA_StaticContents);
    m_scroll->setWidget(m_canvas);
    layout->addWidget(m_scroll);

    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        // The feed's own scrolls come from placing, which looks at the view when it ends:
        // looking here too would build visible bubbles twice within one turn's share.
        if (m_settingScroll)
            return;
        QScrollBar *bar = m_scroll->verticalScrollBar();
        m_pinnedToBottom = bar->value() >= bar->maximum();
        updateViewport();
    });

    if (m_controller) {
        connect(m_controller, &HomeController::generationsChanged, this, &GenerationFeed::reload);
        connect(m_controller, &HomeController::generationChanged, this, &GenerationFeed::onGenerationChanged);
        connect(m_controller, &HomeController::olderPageDropped, this, &GenerationFeed::updateViewport);
        connect(m_controller, &HomeController::generationFinished, this,
                [this](const QString &id, bool) { onGenerationChanged(id); });
        connect(m_controller, &HomeController::scrollToBottomRequested, this, [this] {
            // On the next turn, with the placing of the bubbles of the same reload.
            m_pinnedToBottom = true;
            scheduleRelayout();
        });
        reload();
    }
    queueAhead();
}

GenerationFeed::~GenerationFeed() = default;

void GenerationFeed::setOptions(const Options &options)
{
    m_options = options;
    updateViewport();
}

QStringList GenerationFeed::order() const
{
    QStringList ids;
    ids.reserve(m_entries.size());
    for (const Entry &entry : m_entries)
        ids << entry.item->id;
    return ids;
}

GenerationBubble *GenerationFeed::bubble(const QString &generationId) const
{
    const auto it = m_index.constFind(generationId);
    return it == m_index.cend() ? nullptr : m_entries[*it].bubble.data();
}

QList<GenerationBubble *> GenerationFeed::builtBubbles() const
{
    QList<GenerationBubble *> bubbles;
    for (const Entry &entry : m_entries)
        if (entry.bubble)
            bubbles << entry.bubble.data();
    return bubbles;
}

GenerationBubble *GenerationFeed::spareBubble() const
{
    return m_spare.data();
}

bool GenerationFeed::isSpareReady() const
{
    return m_spare && !m_spareReadying;
}

QRect GenerationFeed::placeOf(const QString &generationId) const
{
    const auto it = m_index.constFind(generationId);
    if (it == m_index.cend())
        return {};
    const Entry &entry = m_entries[*it];
    return {0, entry.top, columnWidth(), entry.height};
}

int GenerationFeed::columnWidth() const
{
    return std::max(200, m_scroll->viewport()->width());
}

// ---- Following the controller ----------------------------------------------------------

void GenerationFeed::reload()
{
    if (!m_controller)
        return;
    const auto &items = m_controller->generationItems();
    // The bubble in view stays where it is, also when older rows come in front of it.
    if (!m_anchor && !m_pinnedToBottom && !m_entries.isEmpty()) {
        const int scrollY = m_scroll->verticalScrollBar()->value();
        const Entry &first = m_entries[std::min(indexAt(scrollY), int(m_entries.size()) - 1)];
        m_anchor = Anchor{first.item->id, scrollY - first.top};
    }
    if (putInFront(items) || putAtEnd(items))
        return;
    const QString formerFirst = m_entries.isEmpty() ? QString() : m_entries.first().item->id;
    QList<Entry> entries;
    entries.reserve(items.size());
    QHash<QString, qsizetype> index;
    index.reserve(items.size());
    const int width = columnWidth();
    int fresh = 0;
    for (const auto &item : items) {
        const auto old = m_index.constFind(item->id);
        if (old != m_index.cend() && !index.contains(item->id)) {
            Entry entry = std::move(m_entries[*old]);
            m_entries[*old].item.reset();
            entry.item = item;
            if (entry.bubble) {
                entry.bubble->setItem(item);
                bindRetry(entry.bubble);
            } else {
                entry.height = GenerationBubble::estimatedHeight(*item, width);
            }
            index.insert(item->id, entries.size());
            entries.append(std::move(entry));
        } else if (!index.contains(item->id)) {
            ++fresh;
            Entry entry;
            entry.item = item;
            entry.height = GenerationBubble::estimatedHeight(*item, width);
            index.insert(item->id, entries.size());
            entries.append(std::move(entry));
        }
    }
    // What is left of the old list went away: its bubbles are deleted with their players.
    for (Entry &old : m_entries)
        if (old.item && old.bubble)
            release(old);
    m_entries = std::move(entries);
    m_index = std::move(index);
    // A cloud result waiting for its silent save gets its bubble now, wherever it is.
    for (Entry &entry : m_entries) {
        if (!entry.bubble && awaitsSilentSave(*entry.item))
            build(entry);
    }
    // Rows put in front move every place below them: placed now, before anything looks at
    // the places.
    if (!formerFirst.isEmpty() && m_index.value(formerFirst, 0) > 0) {
        relayout();
    } else if (fresh <= kFewFresh) {
        // A reload that adds a record or two to the ones shown (a new generation) has them
        // built by the placing on the next turn, ahead of the paint, so the frame that
        // answers the press shows its card.
        m_buildWithPlacing = true;
        scheduleRelayout();
        return;
    } else {
        // Placed on the next turn, together with a scroll to the end asked for by the same reload.
        scheduleRelayout();
    }
    // Reading a big project's records took this turn's share already: its visible bubbles
    // are built on a turn of their own.
    queueVisible();
}

bool GenerationFeed::putInFront(const QList<std::shared_ptr<GenerationItem>> &items)
{
    // Only older rows come in front of the same items (a page read toward the top): the
    // entries are kept as they are, without looking each one up again.
    const qsizetype added = items.size() - m_entries.size();
    if (added <= 0 || m_entries.isEmpty())
        return false;
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (items[added + i] != m_entries[i].item)
            return false;
    }
    const int width = columnWidth();
    QList<Entry> entries;
    entries.reserve(items.size());
    for (qsizetype i = 0; i < added; ++i) {
        Entry entry;
        entry.item = items[i];
        entry.height = GenerationBubble::estimatedHeight(*entry.item, width);
        entries.append(std::move(entry));
    }
    entries.append(std::move(m_entries));
    m_entries = std::move(entries);
    for (auto it = m_index.begin(); it != m_index.end(); ++it)
        *it += added;
    for (qsizetype i = 0; i < added; ++i)
        m_index.insert(m_entries[i].item->id, i);
    for (qsizetype i = 0; i < added; ++i) {
        Entry &entry = m_entries[i];
        if (awaitsSilentSave(*entry.item))
            build(entry);
    }
    // Every place below them moved: placed now, before anything looks at the places.
    relayout();
    queueVisible();
    return true;
}

bool GenerationFeed::putAtEnd(const QList<std::shared_ptr<GenerationItem>> &items)
{
    // Only new records come after the same items (a generation pressed): the entries held
    // are kept as they are, without looking each one up again or estimating it anew.
    const qsizetype held = m_entries.size();
    if (items.size() <= held || held == 0)
        return false;
    for (qsizetype i = 0; i < held; ++i) {
        if (items[i] != m_entries[i].item)
            return false;
    }
    QSet<QString> added;
    for (qsizetype i = held; i < items.size(); ++i) {
        const QString &id = items[i]->id;
        if (m_index.contains(id) || added.contains(id))
            return false;
        added.insert(id);
    }
    const int width = columnWidth();
    for (qsizetype i = held; i < items.size(); ++i) {
        Entry entry;
        entry.item = items[i];
        entry.height = GenerationBubble::estimatedHeight(*entry.item, width);
        m_index.insert(entry.item->id, m_entries.size());
        m_entries.append(std::move(entry));
        if (awaitsSilentSave(*m_entries.last().item))
            build(m_entries.last());
    }
    scheduleRelayout();
    if (added.size() <= kFewFresh) {
        // Built by the placing on the next turn, ahead of the paint, so the frame that
        // answers the press shows its card.
        m_buildWithPlacing = true;
        return true;
    }
    queueVisible();
    return true;
}

void GenerationFeed::onGenerationChanged(const QString &generationId)
{
    const auto it = m_index.constFind(generationId);
    if (it == m_index.cend() || !m_controller)
        return;
    Entry &entry = m_entries[*it];
    if (const auto item = m_controller->generation(generationId))
        entry.item = item;
    if (entry.bubble) {
        entry.bubble->setItem(entry.item);
        bindRetry(entry.bubble);
    } else if (awaitsSilentSave(*entry.item)) {
        build(entry);
    } else {
        entry.height = GenerationBubble::estimatedHeight(*entry.item, columnWidth());
    }
    scheduleRelayout();
}

bool GenerationFeed::awaitsSilentSave(const GenerationItem &item)
{
    return item.isCloud && !item.savedToCloud && item.status == GenerationStatus::completed;
}

void GenerationFeed::bindRetry(GenerationBubble *bubble) const
{
    const QString id = bubble->key();
    // Retry only while the controller still knows the failed request.
    if (m_controllerGuard && m_controller->canRetry(id)) {
        QPointer<HomeController> controller = m_controllerGuard;
        bubble->setOnRetry(
            [controller, id] { startDetached(retryIfKnown(controller, id), "GenerationFeed", "Retrying"); });
    } else {
        bubble->setOnRetry({});
    }
}

// ---- Building and releasing bubbles --------------------------------------------------

GenerationBubble *GenerationFeed::build(Entry &entry, bool ahead)
{
    if (!entry.bubble) {
        QElapsedTimer clock;
        clock.start();
        GenerationBubble *bubble = ahead ? nullptr : takeSpare(entry.item);
        if (!bubble)
            bubble = new GenerationBubble(entry.item, m_controller, {}, m_canvas);
        bindRetry(bubble);
        bubble->installEventFilter(this);
        connect(bubble, &GenerationBubble::contentChanged, this, [this, bubble] { relayoutFor(bubble); });
        entry.bubble = bubble;
        entry.placed = false;
        // Built out of sight, it is drawn once on later turns (prerender) so that the frame
        // that scrolls it in only repaints: the style's first look at each widget is costly.
        // A bubble's whole first drawing can take more than a frame: a part a turn.
        entry.drawing = ahead ? IdleWork::painting(bubble, 0, IdleWork::Split::parts) : IdleWork::Piece();
        // Qt's polish request for the new bubble would style all of it in one event before
        // the turn that places it: out of sight it is styled a few widgets a turn instead.
        entry.polishing = ahead ? IdleWork::polishing(bubble) : IdleWork::Piece();
        m_lastMakeMs = clock.nsecsElapsed() / 1e6;
        // Out of sight, making it and placing it (its styling) take a turn each.
        if (ahead)
            return bubble;
    }
    place(entry);
    return entry.bubble;
}

void GenerationFeed::place(Entry &entry)
{
    if (entry.placed || !entry.bubble)
        return;
    QElapsedTimer clock;
    clock.start();
    GenerationBubble *bubble = entry.bubble;
    entry.polishing = {}; // what is left is styled with the measuring
    bubble->setGeometry(0, entry.top, columnWidth(), entry.height);
    const int estimated = entry.height;
    measure(entry);
    m_placesMoved = m_placesMoved || entry.height != estimated;
    bubble->setGeometry(0, entry.top, columnWidth(), entry.height);
    bubble->show();
    joinThePaintDue();
    entry.placed = true;
    // What the next one will likely cost, to stay within the time slices.
    m_lastBuildMs = std::min(8.0, m_lastMakeMs + clock.nsecsElapsed() / 1e6);
}

void GenerationFeed::release(Entry &entry)
{
    if (!entry.bubble)
        return;
    GenerationBubble *bubble = entry.bubble;
    entry.bubble = nullptr;
    entry.polishing = {};
    bubble->removeEventFilter(this);
    bubble->disconnect(this);
    bubble->hide();
    // Deleted on the next turn of the loop: it may be running one of its own clicks.
    bubble->deleteLater();
}

int GenerationFeed::measure(Entry &entry) const
{
    if (!entry.bubble)
        return entry.height;
    GenerationBubble *bubble = entry.bubble;
    bubble->ensurePolished();
    const int width = columnWidth();
    const int height = bubble->hasHeightForWidth() ? bubble->heightForWidth(width) : bubble->sizeHint().height();
    entry.height = std::max(height, bubble->minimumSizeHint().height());
    entry.measured = true;
    return entry.height;
}

bool GenerationFeed::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest)
        if (auto *bubble = qobject_cast<GenerationBubble *>(watched))
            relayoutFor(bubble);
    return QWidget::eventFilter(watched, event);
}

// ---- Placing -------------------------------------------------------------------------

void GenerationFeed::relayoutFor(GenerationBubble *bubble)
{
    if (!m_changed.contains(bubble))
        m_changed.append(bubble);
    scheduleRelayout();
}

void GenerationFeed::scheduleRelayout()
{
    if (m_relayoutPending)
        return;
    m_relayoutPending = true;
    QTimer::singleShot(0, this, [this] {
        if (m_relayoutPending)
            relayout();
    });
}

int GenerationFeed::indexAt(int y) const
{
    // The first entry whose bottom lies below y.
    const auto it = std::upper_bound(m_entries.cbegin(), m_entries.cend(), y,
                                     [](int value, const Entry &entry) { return value < entry.top + entry.height; });
    return int(it - m_entries.cbegin());
}

void GenerationFeed::relayout()
{
    m_relayoutPending = false;
    const int width = columnWidth();
    const bool widthChanged = width != m_lastWidth;
    m_lastWidth = width;
    m_placesMoved = false;
    placeAtTheViewsWidth(widthChanged);
    updateViewport();
    // Also while visible ones of an earlier change wait for their turn.
    if (std::exchange(m_buildWithPlacing, false) && m_visibleQueued && buildVisible(TurnSlicer::turnDeadline()))
        scheduleRelayout();
    // The bubbles placed meanwhile take their measured heights now, so the paint that
    // follows shows the feed as it stays: a height that differs from its estimate would
    // move the view on the next turn, and the whole view would paint twice.
    // A bubble whose parts changed lays them out at its place now: a part whose height
    // follows its width (a row of chips laid out for the first time) may ask for another
    // height, taken on this turn too rather than after the paint.
    bool changed = false;
    for (const QPointer<GenerationBubble> &bubble : std::exchange(m_changed, {})) {
        const auto it = bubble ? m_index.constFind(bubble->key()) : m_index.cend();
        if (it == m_index.cend() || m_entries[*it].bubble != bubble || !m_entries[*it].placed || !bubble->layout())
            continue;
        Entry &entry = m_entries[*it];
        bubble->layout()->activate();
        const int before = entry.height;
        m_placesMoved = m_placesMoved || measure(entry) != before;
        changed = true;
    }
    if (std::exchange(m_placesMoved, false))
        placeAtTheViewsWidth(false);
    // The parts it showed are drawn in the paint that is due.
    if (changed)
        joinThePaintDue();
}

void GenerationFeed::placeAtTheViewsWidth(bool widthChanged)
{
    placeEntries(widthChanged);
    // The scroll bar came or went with the canvas's new height: the column is placed again
    // at the view's new width, once (the height that follows from it keeps the bar as it is).
    if (const int width = columnWidth(); width != m_lastWidth) {
        m_lastWidth = width;
        placeEntries(true);
    }
}

void GenerationFeed::placeEntries(bool widthChanged)
{
    const int width = columnWidth();
    QScrollBar *bar = m_scroll->verticalScrollBar();

    // Keep the first visible bubble where it is when the ones above it change height (or
    // come in front of it).
    const int scrollY = bar->value();
    int anchor = -1;
    int anchorOffset = 0;
    if (m_anchor) {
        anchor = int(m_index.value(m_anchor->id, -1));
        anchorOffset = m_anchor->offset;
        m_anchor.reset();
    } else if (!m_entries.isEmpty()) {
        anchor = std::min(indexAt(scrollY), int(m_entries.size()) - 1);
        anchorOffset = scrollY - m_entries[anchor].top;
    }

    int y = kPadding;
    for (Entry &entry : m_entries) {
        entry.top = y;
        if (entry.bubble && entry.placed)
            measure(entry);
        else if (widthChanged)
            entry.height = GenerationBubble::estimatedHeight(*entry.item, width);
        y += entry.height + kSpacing;
    }
    const int total = y + kPadding + m_bottomInset;
    m_canvas->resize(width, total);
    // A canvas whose height crossed the view's has the scroll area show or hide its bar, on
    // a call it queues: taken now, the view takes its new width before the paint that is
    // due (relayout places the column at that width in the same turn), not after it.
    QCoreApplication::sendPostedEvents(m_scroll, QEvent::MetaCall);
    for (const Entry &entry : m_entries)
        if (entry.bubble && entry.placed) {
            const QRect place(0, entry.top, width, entry.height);
            if (entry.bubble->geometry() != place)
                entry.bubble->setGeometry(place);
        }

    // The thumb held at the very top asks for the top of the feed: the view stays there as
    // older rows come in front, so that they are read on until the first.
    const bool thumbHeldAtTop = bar->isSliderDown() && scrollY <= bar->minimum();
    if (m_pinnedToBottom)
        setScroll(bar->maximum());
    else if (thumbHeldAtTop)
        setScroll(bar->minimum());
    else if (anchor >= 0 && anchor < m_entries.size())
        setScroll(m_entries[anchor].top + anchorOffset);
}

void GenerationFeed::setScroll(int value)
{
    QScrollBar *bar = m_scroll->verticalScrollBar();
    m_settingScroll = true;
    bar->setValue(std::clamp(value, 0, bar->maximum()));
    m_settingScroll = false;
}

void GenerationFeed::updateViewport()
{
    // The view is looked at with the entries in their places: while a placing is due, it
    // looks here itself once it has placed them. (Before it, the places and the view's width
    // may be those of another time: a feed shown again scrolls as its view takes its new
    // size, and a card built then at the old width was drawn twice, at both.)
    if (m_entries.isEmpty() || !isVisible() || m_relayoutPending)
        return;
    const int viewTop = m_scroll->verticalScrollBar()->value();
    const int viewHeight = std::max(1, m_scroll->viewport()->height());
    const int viewBottom = viewTop + viewHeight;
    const auto within = [&](const Entry &entry, double screens) {
        const int margin = int(viewHeight * screens);
        return entry.top + entry.height > viewTop - margin && entry.top < viewBottom + margin;
    };
    // The visible bubbles are built now, within a turn's share of time; what does not fit
    // is built on the next turns (visible ones first), after a paint.
    const auto [first, last] = visibleRange();
    if (!m_visibleQueued && buildVisible(TurnSlicer::turnDeadline())) {
        scheduleRelayout();
        queueVisible();
    }
    for (Entry &entry : m_entries) {
        if (entry.bubble && !within(entry, m_options.releaseScreens) && !entry.bubble->isBusy())
            release(entry);
    }
    // Pictures are asked for in the order they will be seen: the visible ones from the
    // bottom up, then outward from the view, the nearest first; the far ones let theirs go.
    QList<int> seen;
    for (int i = std::min(last, int(m_entries.size()) - 1); i >= first; --i)
        seen << i;
    for (int below = last + 1, above = first - 1; below < m_entries.size() || above >= 0; ++below, --above) {
        if (below < m_entries.size())
            seen << below;
        if (above >= 0)
            seen << above;
    }
    for (int i : std::as_const(seen)) {
        Entry &entry = m_entries[i];
        if (entry.bubble)
            entry.bubble->setPicturesWanted(within(entry, m_options.pictureScreens));
    }
    queueAhead();
    readOlderNear(viewTop, viewHeight);
}

void GenerationFeed::readOlderNear(int viewTop, int viewHeight)
{
    if (m_olderAsked || !m_controllerGuard || !m_controller->canLoadOlderGenerations()
        || viewTop - m_entries.first().top >= viewHeight * m_options.olderScreens)
        return;
    // Asked on a turn of its own: a page read at once would come in front while this look
    // at the view still runs. It comes with a reload of the feed, which looks here again.
    m_olderAsked = true;
    QTimer::singleShot(0, this, [this] {
        m_olderAsked = false;
        if (m_controllerGuard && m_controller->canLoadOlderGenerations())
            startDetached(m_controller->_loadOlderGenerations(), "GenerationFeed", "Reading older generations");
    });
}

bool GenerationFeed::buildVisible(const QDeadlineTimer &deadline)
{
    // The newest first: the feed opens at its bottom. A turn builds while the next bubble
    // fits before its deadline; the rest waits for the slicer's next turn, which runs after
    // this turn's posted work and its paint, and after the input and timers waiting meanwhile.
    const auto [first, last] = visibleRange();
    bool built = false;
    for (int i = std::min(last, int(m_entries.size()) - 1); i >= first; --i) {
        if (m_entries[i].bubble && m_entries[i].placed)
            continue;
        if (built && deadline.remainingTimeNSecs() < qint64(m_lastBuildMs * 1e6))
            break;
        build(m_entries[i]);
        built = true;
    }
    return built;
}

std::pair<int, int> GenerationFeed::visibleRange() const
{
    const int viewTop = m_scroll->verticalScrollBar()->value();
    const int viewBottom = viewTop + std::max(1, m_scroll->viewport()->height());
    const int first = indexAt(viewTop);
    int last = first;
    while (last + 1 < m_entries.size() && m_entries[last + 1].top < viewBottom)
        ++last;
    return {first, last};
}

void GenerationFeed::queueVisible()
{
    TurnSlicer *slicer = TurnSlicer::instance();
    if (m_visibleQueued || !slicer)
        return;
    m_visibleQueued = true;
    slicer->add(TurnSlicer::Lane::now, this, [this](const QDeadlineTimer &) {
        m_visibleQueued = false;
        updateViewport();
        return true;
    });
}

void GenerationFeed::queueAhead()
{
    TurnSlicer *slicer = TurnSlicer::instance();
    if (m_aheadQueued || !slicer)
        return;
    m_aheadQueued = true;
    slicer->add(TurnSlicer::Lane::ahead, this, [this](const QDeadlineTimer &deadline) {
        const bool worked = buildAhead(deadline);
        m_aheadQueued = worked;
        return !worked;
    });
}

bool GenerationFeed::buildAhead(const QDeadlineTimer &deadline)
{
    // Hidden (another page shows in its place) or empty, it readies the spare for the
    // first press.
    if (!isVisible() || m_entries.isEmpty())
        return readySpare(deadline);
    const int viewTop = m_scroll->verticalScrollBar()->value();
    const int viewHeight = std::max(1, m_scroll->viewport()->height());
    const int margin = int(viewHeight * m_options.buildScreens);
    const int from = indexAt(std::max(0, viewTop - margin));
    // One piece per turn: a bubble is made, styled a few widgets at a time, placed
    // (measured), then drawn once out of sight, a part at a time. Below the view first,
    // then above it.
    QList<int> order;
    for (int i = indexAt(viewTop); i < m_entries.size() && m_entries[i].top < viewTop + viewHeight + margin; ++i)
        order << i;
    for (int i = indexAt(viewTop) - 1; i >= from; --i)
        order << i;
    // Building a bubble and its first drawing cost about as much each: they take turns
    // of their own, so that one turn of the loop stays well within a frame.
    for (int i : order) {
        Entry &entry = m_entries[i];
        if (!entry.bubble) {
            build(entry, true);
        } else if (!entry.placed && entry.polishing) {
            if (entry.polishing(deadline))
                entry.polishing = {};
        } else if (!entry.placed) {
            place(entry);
            scheduleRelayout();
        } else if (!entry.drawing) {
            continue;
        } else if (entry.drawing(deadline)) {
            entry.drawing = {};
        }
        return true;
    }
    // The bubbles near the view are ready: then the spare.
    return readySpare(deadline);
}

bool GenerationFeed::readySpare(const QDeadlineTimer &deadline)
{
    if (!m_spare) {
        // Made in a turn of its own, then styled, laid out and drawn a piece a turn.
        auto *spare = new GenerationBubble(spareRecord(), m_controller, {}, m_canvas);
        spare->hide();
        const int width = columnWidth();
        spare->resize(width, GenerationBubble::estimatedHeight(*spare->item(), width));
        m_spare = spare;
        // Then the picture part its generation will show, so that the picture only fills it.
        m_spareReadying = IdleWork::inOrder({IdleWork::readyingHidden(spare), spare->readyingPicture()});
        return true;
    }
    if (!m_spareReadying)
        return false;
    if (m_spareReadying(deadline))
        m_spareReadying = {};
    return true;
}

GenerationBubble *GenerationFeed::takeSpare(const std::shared_ptr<GenerationItem> &item)
{
    if (!m_spare || GenerationBubble::outputKindOf(*item) != GenerationBubble::Output::generating)
        return nullptr;
    // What is left of its readying is done as it is placed.
    m_spareReadying = {};
    GenerationBubble *bubble = m_spare.data();
    m_spare = nullptr;
    bubble->takeOver(item);
    // The next one is made once the loop is idle again.
    queueAhead();
    return bubble;
}

void GenerationFeed::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    scheduleRelayout();
}

void GenerationFeed::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    scheduleRelayout();
    // Also an empty feed makes its spare bubble ahead, for the first press.
    queueAhead();
}

void GenerationFeed::setBottomInset(int pixels)
{
    pixels = std::max(0, pixels);
    if (pixels == m_bottomInset)
        return;
    m_bottomInset = pixels;
    relayout();
}
