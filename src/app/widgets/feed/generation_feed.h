#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <utility>

#include "models/generation_item.h"
#include "widgets/common/idle_work.h"

class GenerationBubble;
class HomeController;
class QScrollArea;

// The creations feed of the current project: one result bubble per generation in feed
// order, kept by generation id and updated in place when the workspace reloads.
//
// The feed holds the rows the workspace has read, the newest first; it asks for the older
// ones as the view nears the first, and keeps the bubble in view where it is when they
// come in front. Only the bubbles near the viewport are built; the others are placeholders of their
// estimated height (no widget at all), and bubbles far away that hold no state of their
// own are released again. Pictures are decoded for bubbles near the viewport only.
// What does not fit in a turn goes to the loop's slicer (TurnSlicer): the visible
// bubbles left in its now lane, the bubbles made and drawn ahead of the view in its ahead
// lane, a piece a turn.
class GenerationFeed : public QWidget
{
    Q_OBJECT
public:
    struct Options
    {
        // Bubbles are built within this many viewport heights above and below the view,
        // keep their pictures within `pictureScreens`, and are released beyond
        // `releaseScreens` when idle.
        double buildScreens = 1.0;
        double pictureScreens = 1.5;
        double releaseScreens = 4.0;
        // The project's older rows are read while the view is within this many viewport
        // heights of the first one read.
        double olderScreens = 3.0;
    };

    explicit GenerationFeed(HomeController *controller, QWidget *parent = nullptr);
    ~GenerationFeed() override;

    const Options &options() const { return m_options; }
    void setOptions(const Options &options);

    int count() const { return int(m_entries.size()); }
    QStringList order() const;
    // The built bubble of a generation, or null (not built, or no such generation).
    GenerationBubble *bubble(const QString &generationId) const;
    QList<GenerationBubble *> builtBubbles() const;
    QScrollArea *scrollArea() const { return m_scroll; }
    // The top of a generation's place in the feed and its height (built or estimated).
    QRect placeOf(const QString &generationId) const;
    bool isPinnedToBottom() const { return m_pinnedToBottom; }

    // The bubble made ahead for the next generation pressed (hidden, not in the feed's
    // order), or null; ready once it is styled, laid out and drawn once out of sight.
    GenerationBubble *spareBubble() const;
    bool isSpareReady() const;

    // Room kept under the last bubble for what floats over the feed's bottom (the
    // composer), so the newest result can be scrolled above it.
    void setBottomInset(int pixels);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Entry
    {
        std::shared_ptr<GenerationItem> item;
        QPointer<GenerationBubble> bubble;
        int top = 0;
        int height = 0;
        bool measured = false;
        bool placed = false; // styled, measured, shown: a bubble made ahead waits a turn for it
        // Styling it out of sight, a few widgets a turn, for a bubble made ahead (none once
        // styled or placed).
        IdleWork::Piece polishing;
        // Drawing it out of sight, a part a turn, for a bubble made ahead (none once drawn).
        IdleWork::Piece drawing;
    };

    void reload();
    // The reload when older rows came in front of the items held, and only that; false
    // (nothing done) otherwise.
    bool putInFront(const QList<std::shared_ptr<GenerationItem>> &items);
    // The same when new records came after them (a generation pressed).
    bool putAtEnd(const QList<std::shared_ptr<GenerationItem>> &items);
    void onGenerationChanged(const QString &generationId);
    // A completed cloud result not saved yet: its bubble saves it, so it is built wherever
    // it lies.
    static bool awaitsSilentSave(const GenerationItem &item);
    void bindRetry(GenerationBubble *bubble) const;
    // `ahead`: out of sight, ahead of the view.
    // Ahead, it is only made; placing it (below) takes a turn of its own.
    GenerationBubble *build(Entry &entry, bool ahead = false);
    void place(Entry &entry);
    void release(Entry &entry);
    int measure(Entry &entry) const;
    int columnWidth() const;
    void scheduleRelayout();
    // The next placing lays out this bubble's parts and measures it again.
    void relayoutFor(GenerationBubble *bubble);
    void relayout();
    // Gives each entry its place below the one before (a placed bubble measured again),
    // sizes the canvas and keeps the view where it was (or at the bottom).
    void placeEntries(bool widthChanged);
    // placeEntries, and again at the view's new width when the scroll bar came or went.
    void placeAtTheViewsWidth(bool widthChanged);
    int m_bottomInset = 0;
    void updateViewport();
    // Builds visible bubbles from the bottom up until the turn's budget is spent; true
    // when some are left.
    bool buildVisible(const QDeadlineTimer &deadline);
    // The entries the view shows, the first and the last (top to bottom).
    std::pair<int, int> visibleRange() const;
    // One piece of the work ahead; false when there is none.
    bool buildAhead(const QDeadlineTimer &deadline);
    void queueVisible();
    void queueAhead();
    // One piece of making the spare bubble and readying it; false when it is ready.
    bool readySpare(const QDeadlineTimer &deadline);
    // The spare as the bubble of a new generation, or null when there is none.
    GenerationBubble *takeSpare(const std::shared_ptr<GenerationItem> &item);
    void setScroll(int value);
    int indexAt(int y) const;
    // Near the first row read, the older ones are asked for.
    void readOlderNear(int viewTop, int viewHeight);

    HomeController *m_controller = nullptr;
    QPointer<HomeController> m_controllerGuard;
    Options m_options;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_canvas = nullptr;
    QList<Entry> m_entries;
    QHash<QString, qsizetype> m_index;
    // The bubble that stays in place over a reload (the first in view) and how far the view
    // begins below its top: kept by id, as a reload may put rows in front of it.
    struct Anchor
    {
        QString id;
        int offset = 0;
    };
    std::optional<Anchor> m_anchor;
    bool m_relayoutPending = false;
    // The slicer holds a piece that builds the visible bubbles left, or the work ahead.
    bool m_visibleQueued = false;
    // The next placing builds the visible bubbles also while a turn for them is queued.
    bool m_buildWithPlacing = false;
    bool m_aheadQueued = false;
    // A bubble placed since the placing began was measured at another height than its place.
    bool m_placesMoved = false;
    // Bubbles whose parts changed since the last placing.
    QList<QPointer<GenerationBubble>> m_changed;
    // A press's card is the costliest bubble to make in the turn that answers it (some 30
    // widgets to style): one is made ahead, out of sight, and the press fills it in.
    QPointer<GenerationBubble> m_spare;
    IdleWork::Piece m_spareReadying;
    bool m_pinnedToBottom = false;
    bool m_olderAsked = false;
    bool m_settingScroll = false;
    int m_lastWidth = -1;
    double m_lastBuildMs = 2.0;
    double m_lastMakeMs = 1.0;
};
