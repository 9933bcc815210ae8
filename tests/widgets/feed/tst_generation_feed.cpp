// The creations feed: bubbles in feed order, kept by id across reloads, removed with
// their rows, built only near the viewport, and Retry only while it can be replayed.
#include <QtTest>

#include <QBuffer>
#include <QImage>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "fixtures/held_route.h"
#include "fixtures/workspace_fixture.h"
#include "loop/turn_slicer.h"
#include "models/project_item.h"
#include "services/library/generation_media.h"
#include "support/generated_media.h"
#include "theme/taverin_theme.h"
#include "theme/theme_restyle.h"
#include "widgets/feed/feed_chip.h"
#include "widgets/feed/feed_picture_cache.h"
#include "widgets/feed/feed_pictures.h"
#include "widgets/feed/generating_card.h"
#include "widgets/feed/generation_bubble.h"
#include "widgets/feed/generation_feed.h"
#include "widgets/feed/media_frame.h"
#include "widgets/feed/picture_lightbox.h"

namespace {

QByteArray jpegBytes(QSize size = QSize(320, 180))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkYellow);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

// A project of `count` completed pictures, oldest first; returns their ids.
QStringList storeProject(WorkspaceFixture &f, const QString &projectId, int count)
{
    ProjectItem project;
    project.id = projectId;
    project.title = QStringLiteral("Feed");
    project.createdAt = project.updatedAt = QDateTime::currentDateTime();
    AwaitTask::run(f.database->insertProject(project));
    const QByteArray bytes = jpegBytes();
    QStringList ids;
    for (int i = 0; i < count; ++i) {
        GenerationItem item;
        item.id = QString::number(1700000000000LL + projectId.toLongLong() * 1000 + i);
        item.projectId = projectId;
        item.prompt = QStringLiteral("picture %1").arg(i);
        item.aspectRatio = QStringLiteral("16:9");
        item.modelName = QStringLiteral("Flux Kontext Dev");
        item.timestamp = QDateTime::currentDateTime().addSecs(-1000 + i);
        AwaitTask::run(f.database->insertGeneration(item));
        AwaitTask::run(
            f.database->updateGenerationResult(item.id, {.bytes = bytes, .seed = 7, .inferenceTimeMs = 100}));
        ids << item.id;
    }
    return ids;
}

void open(WorkspaceFixture &f, const QString &projectId)
{
    AwaitTask::run(f.controller->_refreshProjects(projectId));
    AwaitTask::run(f.controller->_loadGenerations());
}

struct ShownFeed
{
    std::unique_ptr<GenerationFeed> feed;
    explicit ShownFeed(HomeController *controller, QSize size = QSize(900, 700))
        : feed(std::make_unique<GenerationFeed>(controller))
    {
        feed->resize(size);
        feed->show();
        QVERIFY(QTest::qWaitForWindowExposed(feed.get()));
    }
};

void hover(QWidget *widget)
{
    QEnterEvent event(QPointF(10, 10), QPointF(10, 10), widget->mapToGlobal(QPointF(10, 10)));
    QApplication::sendEvent(widget, &event);
}

// The turn of the loop in which each direct child of a bubble was painted.
class PartPaints : public QObject
{
public:
    int turn = 0;
    QHash<QWidget *, QSet<int>> turns; // by part
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            auto *part = qobject_cast<QWidget *>(watched);
            if (part && qobject_cast<GenerationBubble *>(part->parentWidget()))
                turns[part].insert(turn);
        }
        return false;
    }
};

// The paints that draw the whole of a widget (not a part of it, as a pulse or a label does),
// and those that draw at least half of it (the whole of it at another width, say).
class WholePaints : public QObject
{
public:
    QHash<QObject *, int> count;
    QHash<QObject *, int> mostOf;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || !watched->isWidgetType())
            return false;
        // What of the widget shows: the view's stretch of the feed's canvas.
        const auto *widget = static_cast<QWidget *>(watched);
        QRect shown = widget->visibleRegion().boundingRect();
        shown = shown.isEmpty() ? widget->rect() : shown;
        const QRect painted = static_cast<QPaintEvent *>(event)->rect();
        if (painted.contains(shown))
            ++count[watched];
        const QRect drawn = painted & shown;
        if (2 * qint64(drawn.width()) * drawn.height() >= qint64(shown.width()) * shown.height())
            ++mostOf[watched];
        return false;
    }
};

// The style of a desktop whose click on a scroll bar's track puts the thumb where it was
// clicked (and drags it from there), as a setting of some desktops has it.
class ClickPutsTheThumb : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returned) const override
    {
        if (hint == SH_ScrollBar_LeftClickAbsolutePosition)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

// Widgets made inside one widget (each tells its parent it came).
class WidgetsMade : public QObject
{
public:
    explicit WidgetsMade(QWidget *within) : m_within(within) {}
    int count = 0;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::ChildAdded || !static_cast<QChildEvent *>(event)->child()->isWidgetType())
            return false;
        for (QObject *at = watched; at; at = at->parent())
            if (at == m_within)
                ++count;
        return false;
    }

private:
    QPointer<QWidget> m_within;
};

} // namespace

// The widths each bubble was given (its resize events).
class BubbleWidths : public QObject
{
public:
    QHash<QObject *, QList<int>> widths;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize && qobject_cast<GenerationBubble *>(watched))
            widths[watched] << static_cast<QResizeEvent *>(event)->size().width();
        return false;
    }
};

// Bubbles that Qt's posted polish request reached before they were polished: that one
// event styles a whole bubble.
class WholePolishes : public QObject
{
public:
    QSet<QObject *> bubbles;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::PolishRequest) {
            auto *bubble = qobject_cast<GenerationBubble *>(watched);
            if (bubble && !bubble->testAttribute(Qt::WA_WState_Polished))
                bubbles.insert(bubble);
        }
        return false;
    }
};

class TestGenerationFeed : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TaverinTheme::apply(TaverinTheme::dark()); }

    // Bubbles built ahead of the view are drawn once out of sight, a part per turn of the
    // loop, so that no turn draws a whole bubble for the first time.
    void bubblesBuiltAheadAreDrawnAPartPerTurn()
    {
        WorkspaceFixture f;
        storeProject(f, QStringLiteral("9010"), 30);
        ShownFeed shown(f.controller.get());
        GenerationFeed &feed = *shown.feed;
        PartPaints paints;
        qApp->installEventFilter(&paints);
        QTimer ticker;
        ticker.setInterval(0);
        connect(&ticker, &QTimer::timeout, this, [&paints] { ++paints.turn; });
        ticker.start();
        open(f, QStringLiteral("9010"));
        // Out of sight: drawn only ahead.
        const auto ahead = [&] {
            const QRect view(QPoint(0, feed.scrollArea()->verticalScrollBar()->value()),
                             feed.scrollArea()->viewport()->size());
            QList<GenerationBubble *> bubbles;
            for (GenerationBubble *bubble : feed.builtBubbles())
                if (!bubble->geometry().intersects(view))
                    bubbles << bubble;
            return bubbles;
        };
        const auto drawnWhole = [&](GenerationBubble *bubble) {
            const QList<QWidget *> parts = bubble->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
            return std::all_of(parts.begin(), parts.end(),
                               [&](QWidget *part) { return part->isHidden() || paints.turns.contains(part); });
        };
        const auto drawnAhead = [&] {
            const QList<GenerationBubble *> bubbles = ahead();
            return std::count_if(bubbles.cbegin(), bubbles.cend(), drawnWhole);
        };
        QTRY_VERIFY(drawnAhead() >= 2);
        qApp->removeEventFilter(&paints);
        for (GenerationBubble *bubble : ahead()) {
            if (!drawnWhole(bubble))
                continue;
            QSet<int> seen;
            int parts = 0;
            for (QWidget *part : bubble->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
                if (part->isHidden())
                    continue;
                ++parts;
                QCOMPARE(paints.turns.value(part).size(), 1);
                seen.unite(paints.turns.value(part));
            }
            QVERIFY(parts >= 2);
            QCOMPARE(seen.size(), parts);
        }
    }

    // The bubbles out of sight are work ahead: made and drawn neither while the user
    // types, clicks or scrolls nor while the theme restyles, and made once that is over.
    // The visible ones are built meanwhile.
    // A bubble made ahead of the view is styled a few widgets a turn: no single event
    // styles all of it (Qt's polish request, posted when it was made, is taken back).
    void bubblesMadeAheadAreStyledInPieces()
    {
        WorkspaceFixture f;
        const QStringList ids = storeProject(f, QStringLiteral("9013"), 30);
        ShownFeed shown(f.controller.get());
        GenerationFeed &feed = *shown.feed;
        WholePolishes whole;
        qApp->installEventFilter(&whole);
        open(f, QStringLiteral("9013"));
        QScrollBar *bar = feed.scrollArea()->verticalScrollBar();
        QTRY_VERIFY(feed.bubble(ids.last()) && feed.bubble(ids.last())->isVisible());
        // The ones above the view are made ahead; wait until some of them are placed.
        const QRect view(QPoint(0, bar->value()), feed.scrollArea()->viewport()->size());
        const auto placedAhead = [&] {
            int placed = 0;
            for (GenerationBubble *bubble : feed.builtBubbles())
                placed += !bubble->geometry().intersects(view) && bubble->isVisible();
            return placed;
        };
        QTRY_VERIFY(placedAhead() >= 2);
        qApp->removeEventFilter(&whole);
        int madeAhead = 0;
        for (GenerationBubble *bubble : feed.builtBubbles())
            madeAhead += !bubble->geometry().intersects(view);
        QVERIFY(madeAhead >= 2);
        QVERIFY2(whole.bubbles.isEmpty(), qPrintable(QString::number(whole.bubbles.size())));
    }

    void aheadWaitsForTheUserAndTheRestyle_data()
    {
        QTest::addColumn<QString>("hold");
        QTest::newRow("right after input") << "input";
        QTest::newRow("while the theme restyles") << "restyle";
    }
    void aheadWaitsForTheUserAndTheRestyle()
    {
        QFETCH(QString, hold);
        WorkspaceFixture f;
        const QStringList ids = storeProject(f, QStringLiteral("9011"), 30);
        ShownFeed shown(f.controller.get());
        GenerationFeed &feed = *shown.feed;
        TurnSlicer *slicer = TurnSlicer::instance();
        const TurnSlicer::Rules rules = slicer->rules;
        slicer->rules.quietAfterInputMs = 400;
        ThemeRestyle restyle;
        if (hold == QLatin1String("input"))
            QTest::keyClick(&feed, Qt::Key_A);
        else
            restyle.start(TaverinTheme::light(), {&feed});
        QElapsedTimer held;
        held.start();
        open(f, QStringLiteral("9011"));
        const auto outOfSight = [&] {
            const QRect view(QPoint(0, feed.scrollArea()->verticalScrollBar()->value()),
                             feed.scrollArea()->viewport()->size());
            int count = 0;
            for (GenerationBubble *bubble : feed.builtBubbles())
                count += bubble->geometry().intersects(view) ? 0 : 1;
            return count;
        };
        QTRY_VERIFY(feed.bubble(ids.last()));
        while (held.elapsed() < 200)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCOMPARE(outOfSight(), 0);
        restyle.finish();
        QTRY_VERIFY(outOfSight() > 0);
        if (hold == QLatin1String("input"))
            QVERIFY(held.elapsed() >= slicer->rules.quietAfterInputMs - 5);
        slicer->rules = rules;
        TaverinTheme::apply(TaverinTheme::dark());
    }

    void keepsBubblesByIdAcrossReloads()
    {
        WorkspaceFixture f;
        const QStringList ids = storeProject(f, QStringLiteral("9001"), 5);
        ShownFeed shown(f.controller.get());
        GenerationFeed &feed = *shown.feed;
        open(f, QStringLiteral("9001"));
        QCOMPARE(feed.order(), ids);
        // The end of the feed is shown after the next frame.
        QTRY_VERIFY(feed.scrollArea()->verticalScrollBar()->value()
                    == feed.scrollArea()->verticalScrollBar()->maximum());
        QTRY_VERIFY(feed.bubble(ids.last()));
        QPointer<GenerationBubble> last = feed.bubble(ids.last());
        QTRY_VERIFY(last->mediaFrame());
        hover(last->mediaFrame());
        QVERIFY(last->isHovering());

        // A reload hands over new records: the bubble object and its hover stay, and it
        // now works on the controller's new record.
        const auto before = f.controller->generation(ids.last());
        AwaitTask::run(f.controller->_loadGenerations());
        QVERIFY(f.controller->generation(ids.last()) != before);
        QCOMPARE(feed.bubble(ids.last()), last.data());
        QVERIFY(last->isHovering());
        QCOMPARE(last->item(), f.controller->generation(ids.last()));
        QCOMPARE(feed.order(), ids);

        // Places follow the feed order.
        for (int i = 1; i < ids.size(); ++i)
            QVERIFY(feed.placeOf(ids[i]).top() > feed.placeOf(ids[i - 1]).top());
    }

    // A submit's record gets its card placed on the turn after the one that lists it,
    // ahead of that turn's paint, so the frame that answers the press shows it; the
    // records of a project being opened are built on turns of their own (the read took
    // that turn's share).
    void bubbleBeforeThePaintAfterTheListing_data()
    {
        QTest::addColumn<bool>("submit");
        QTest::addColumn<bool>("sameTurn");
        QTest::newRow("a submit adds one") << true << true;
        QTest::newRow("opening a project of 20") << false << false;
    }
    void bubbleBeforeThePaintAfterTheListing()
    {
        QFETCH(bool, submit);
        QFETCH(bool, sameTurn);
        WorkspaceFixture f;
        f.listUpscaler();
        f.loaded();
        QVERIFY(f.knowModels());
        storeProject(f, QStringLiteral("9010"), 3);
        storeProject(f, QStringLiteral("9011"), 20);
        ShownFeed shown(f.controller.get());
        GenerationFeed &feed = *shown.feed;
        open(f, QStringLiteral("9010"));
        QTRY_VERIFY(feed.bubble(f.controller->generationItems().last()->id));

        // Looked at once the work the listing turn posted to the feed is done, before any
        // paint or slicer turn.
        std::optional<bool> placed;
        const auto connection = connect(f.controller.get(), &HomeController::generationsChanged, this, [&] {
            if (placed || f.controller->generationItems().isEmpty())
                return;
            QCoreApplication::sendPostedEvents(&feed, QEvent::MetaCall);
            const GenerationBubble *bubble = feed.bubble(f.controller->generationItems().last()->id);
            placed = bubble && bubble->isVisible();
        });
        if (submit)
            AwaitTask::run(f.controller->_handlePromptSubmit(WorkspaceFixture::submission("Real-ESRGAN x4plus")));
        else
            open(f, QStringLiteral("9011"));
        disconnect(connection);
        QVERIFY(placed.has_value());
        QCOMPARE(*placed, sameTurn);
        QTRY_VERIFY(feed.bubble(f.controller->generationItems().last()->id));
    }

    // The card of a press is drawn in one paint of the view: it is placed at its measured
    // height before that paint (at its estimate, the view moved on the next turn and was
    // drawn again), and the repaints its showing posts join that paint; and so is its picture,
    // also the first one of a project, whose height brings the scroll bar (the view narrowed
    // after the paint and the whole column was drawn again at its new width). The session's
    // first card comes with the feed's page shown in place of another: it is built by the
    // placing too, not as the page shows (its view then still had the width it had hidden).
    void pressedCardIsDrawnInOnePaint_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("height");             // of the view; 0: a little taller than the card
        QTest::addColumn<bool>("behindAnotherPage"); // until the press lists its record
        QTest::addColumn<bool>("cardBringsTheBar");
        QTest::newRow("a project of 3 pictures") << 3 << 800 << false << true;
        QTest::newRow("a new project: the card brings the scroll bar") << 0 << 450 << false << true;
        QTest::newRow("a new project: the picture brings the scroll bar") << 0 << 0 << false << false;
        // Never shown, the feed kept the size it was made with, and the room under the last
        // bubble (the composer's) gave it a scroll bar.
        QTest::newRow("the session's first card: a new project behind another page") << 0 << 600 << true << true;
    }

    void pressedCardIsDrawnInOnePaint()
    {
        QFETCH(int, stored);
        QFETCH(int, height);
        QFETCH(bool, behindAnotherPage);
        QFETCH(bool, cardBringsTheBar);
        WorkspaceFixture f;
        f.loaded();
        QVERIFY(f.knowModels());
        HeldRoute held;
        held.install(f.engine, "/generate");
        const QStringList ids = storeProject(f, QStringLiteral("9015"), stored);
        // The studio's work area: the feed is one of its pages.
        QStackedWidget pages;
        auto *other = new QWidget;
        pages.addWidget(other);
        auto *shownFeed = new GenerationFeed(f.controller.get(), &pages);
        pages.addWidget(shownFeed);
        GenerationFeed &feed = *shownFeed;
        pages.setCurrentWidget(behindAnotherPage ? other : shownFeed);
        feed.setBottomInset(behindAnotherPage ? 200 : 0);
        pages.resize(1100, height > 0 ? height : 800);
        pages.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pages));
        open(f, QStringLiteral("9015"));
        if (!ids.isEmpty())
            QTRY_VERIFY(feed.bubble(ids.last()) && feed.bubble(ids.last())->hasDecodedPicture());
        QTRY_VERIFY(!TurnSlicer::instance()->hasWork(&feed));
        QScrollBar *bar = feed.scrollArea()->verticalScrollBar();
        QCOMPARE(bar->isVisible(), stored > 0);
        QTRY_VERIFY(bar->value() == bar->maximum());
        WholePaints paints;
        qApp->installEventFilter(&paints);
        BubbleWidths widths;
        qApp->installEventFilter(&widths);
        bool builtAsThePageShows = false;

        // Counted from the listing of the record on. The press's own looks (the button let go,
        // the field emptied) ask for a paint of the window then, ahead of the feed's placing turn.
        const auto pressed = connect(f.controller.get(), &HomeController::generationsChanged, &feed, [&] {
            paints.count.clear();
            paints.mostOf.clear();
            widths.widths.clear();
            // The page shows (its view takes its size and scrolls), and the bubble waits for
            // the placing: built meanwhile, it took the width of the view as it was hidden.
            pages.setCurrentWidget(&feed);
            builtAsThePageShows = bool(feed.bubble(f.controller->generationItems().last()->id));
            feed.update(0, 0, 1, 1);
        });
        PromptSubmission submission = WorkspaceFixture::submission("SDXL Base 1.0");
        // A session's composer starts without a negative prompt: the spare's prompt part is
        // filled in.
        if (behindAnotherPage)
            submission.negativePrompt.clear();
        auto press = f.controller->_handlePromptSubmit(submission);
        QVERIFY(held.waitFor(1));
        disconnect(pressed);
        const QString card = f.controller->generationItems().last()->id;
        QTRY_VERIFY(feed.bubble(card) && paints.count.value(feed.bubble(card)) > 0);
        QTest::qWait(100); // deliberate: a second paint would come within a few turns
        qApp->removeEventFilter(&paints);
        // The canvas is opaque over the view: what the view shows is the canvas's paint (at
        // most one; below a card that fits, only the card's stretch of it).
        QWidget *canvas = feed.scrollArea()->widget();
        QVERIFY(paints.count.value(canvas) <= 1);
        if (stored > 0)
            QCOMPARE(paints.count.value(canvas), 1);
        QCOMPARE(paints.count.value(feed.bubble(card)), 1);
        QCOMPARE(paints.mostOf.value(feed.bubble(card)), 1);
        QVERIFY(!builtAsThePageShows);
        // Built at the width it shows at, once its place is known.
        qApp->removeEventFilter(&widths);
        QCOMPARE(widths.widths.value(feed.bubble(card)), QList<int>{feed.scrollArea()->viewport()->width()});
        QCOMPARE(bar->value(), bar->maximum());
        QCOMPARE(feed.placeOf(card).bottom(), feed.bubble(card)->geometry().bottom());
        QCOMPARE(bar->isVisible(), cardBringsTheBar);
        if (height == 0) {
            // The picture's bubble is a little taller than the card (its row of chips).
            feed.resize(feed.width(), canvas->height() + 4);
            QTRY_VERIFY(!TurnSlicer::instance()->hasWork(&feed));
            QTest::qWait(50); // deliberate: the view settles at its new height
            QVERIFY(!bar->isVisible());
        }

        // Its picture comes in its place, in one paint too: the parts the bubble shows for it
        // (a row of chips whose height follows its width) are laid out before that paint.
        qApp->installEventFilter(&paints);
        const auto finished = connect(f.controller.get(), &HomeController::generationFinished, &feed,
                                      [&] { paints.count.clear(); });
        held.answer(QJsonObject{{"image_base64", QString::fromLatin1(jpegBytes().toBase64())}, {"seed", 7}});
        AwaitTask::run(std::move(press));
        disconnect(finished);
        QTRY_VERIFY(feed.bubble(card)->hasDecodedPicture());
        QTRY_VERIFY(paints.count.value(feed.bubble(card)) > 0);
        QTest::qWait(100); // deliberate: a second paint would come within a few turns
        qApp->removeEventFilter(&paints);
        QVERIFY(bar->isVisible());
        QCOMPARE(paints.count.value(feed.bubble(card)), 1);
        if (height != 0) // below a view that was just taller than the card, the bubble's stretch of it
            QCOMPARE(paints.count.value(canvas), 1);
        QCOMPARE(bar->value(), bar->maximum());
        QCOMPARE(feed.placeOf(card).bottom(), feed.bubble(card)->geometry().bottom());
        QCOMPARE(feed.bubble(card)->width(), feed.scrollArea()->viewport()->width());
    }

    // The feed makes a bubble for the next press ahead, out of sight (hidden, styled, laid
    // out and drawn in the slicer's turns), also while it is empty or hidden behind another
    // page, as before the first press of a session; the press's record takes it, so that
    // none of its widgets is made on the press; its picture comes in that bubble, and
    // the next spare is made once the loop is idle again.
    void pressFillsInTheSpareBubble_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<bool>("behindAnotherPage");
        QTest::addColumn<bool>("negative"); // a prompt part of other parts: built again
        QTest::newRow("a project of 3 pictures") << 3 << false << false;
        QTest::newRow("a new project") << 0 << false << false;
        QTest::newRow("a new project, the feed behind another page until the press") << 0 << true << false;
        QTest::newRow("a negative prompt") << 3 << false << true;
    }
    void pressFillsInTheSpareBubble()
    {
        QFETCH(int, stored);
        QFETCH(bool, behindAnotherPage);
        QFETCH(bool, negative);
        WorkspaceFixture f;
        f.loaded();
        QVERIFY(f.knowModels());
        HeldRoute held;
        held.install(f.engine, "/generate");
        const QStringList ids = storeProject(f, QStringLiteral("9016"), stored);
        QStackedWidget pages;
        auto *other = new QWidget;
        pages.addWidget(other);
        auto *feed = new GenerationFeed(f.controller.get());
        pages.addWidget(feed);
        pages.setCurrentWidget(behindAnotherPage ? other : feed);
        pages.resize(1100, 800);
        pages.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pages));
        open(f, QStringLiteral("9016"));
        QTRY_VERIFY(feed->isSpareReady());
        QTRY_VERIFY(!TurnSlicer::instance()->hasWork(feed));
        QPointer<GenerationBubble> spare = feed->spareBubble();
        QPointer<GeneratingCard> card = spare->generatingCard();
        QVERIFY(card);
        QVERIFY(spare->isHidden());
        QVERIFY(spare->testAttribute(Qt::WA_WState_Polished));
        QVERIFY(card->testAttribute(Qt::WA_WState_Polished));
        // And the picture part its generation will show.
        QVERIFY(spare->hasReadyPicture());
        QCOMPARE(feed->order(), ids);
        QVERIFY(!feed->builtBubbles().contains(spare.data()));

        QPointer<QWidget> promptPart = spare->promptBubble();
        WidgetsMade made(spare);
        qApp->installEventFilter(&made);
        WidgetsMade madeInCard(card);
        qApp->installEventFilter(&madeInCard);
        const auto listed = connect(f.controller.get(), &HomeController::generationsChanged, feed, [&] {
            pages.setCurrentWidget(feed);
            made.count = madeInCard.count = 0;
        });
        PromptSubmission submission = WorkspaceFixture::submission("SDXL Base 1.0");
        if (!negative)
            submission.negativePrompt.clear();
        auto press = f.controller->_handlePromptSubmit(submission);
        QVERIFY(held.waitFor(1));
        disconnect(listed);
        const QString id = f.controller->generationItems().last()->id;
        QTRY_VERIFY(feed->bubble(id) && feed->bubble(id)->isVisible());
        qApp->removeEventFilter(&made);
        qApp->removeEventFilter(&madeInCard);
        QCOMPARE(feed->bubble(id), spare.data());
        QCOMPARE(spare->generatingCard(), card.data());
        QCOMPARE(madeInCard.count, 0);
        QCOMPARE(spare->promptBubble() == promptPart.data(), !negative);
        QCOMPARE(made.count == 0, !negative);
        QCOMPARE(card->findChild<QLabel *>(QStringLiteral("generatingModelChip"))->text(), QString("SDXL Base 1.0"));
        QVERIFY(card->isClockRunning());

        // The next one is made ahead.
        QTRY_VERIFY(feed->isSpareReady());
        QVERIFY(feed->spareBubble() != spare.data());
        QVERIFY(feed->spareBubble()->isHidden());

        // The picture fills in that part: no widget is made for it.
        WidgetsMade madeForPicture(spare);
        qApp->installEventFilter(&madeForPicture);
        held.answer(QJsonObject{{"image_base64", QString::fromLatin1(jpegBytes().toBase64())}, {"seed", 7}});
        AwaitTask::run(std::move(press));
        QTRY_VERIFY(spare && spare->hasDecodedPicture());
        qApp->removeEventFilter(&madeForPicture);
        QCOMPARE(madeForPicture.count, 0);
        QCOMPARE(feed->bubble(id), spare.data());
        QVERIFY(!card);
        QVERIFY(!spare->hasReadyPicture());
        QCOMPARE(spare->mediaFrame()->accessibleName(), f.controller->generationItems().last()->prompt);
    }

    // A press adds its record at the feed's end and changes nothing above it: every row
    // keeps its place (also one measured and released again, which a rebuild of the list
    // sets back to its estimate) and the built bubbles stay.
    void pressAddsItsRowAndMovesNoOther()
    {
        WorkspaceFixture f;
        f.listUpscaler();
        f.loaded();
        QVERIFY(f.knowModels());
        const QStringList ids = storeProject(f, QStringLiteral("9012"), 40);
        ShownFeed shown(f.controller.get(), QSize(900, 600));
        GenerationFeed &feed = *shown.feed;
        open(f, QStringLiteral("9012"));
        QTRY_VERIFY(feed.bubble(ids.last()));
        QScrollBar *bar = feed.scrollArea()->verticalScrollBar();
        bar->setValue(0);
        QTRY_VERIFY(feed.bubble(ids.first()) && feed.bubble(ids.first())->isVisible());
        const int estimated = GenerationBubble::estimatedHeight(*f.controller->generation(ids.first()),
                                                                feed.scrollArea()->viewport()->width());
        QVERIFY(feed.placeOf(ids.first()).height() != estimated); // measured
        bar->setValue(bar->maximum());
        QTRY_VERIFY(!feed.bubble(ids.first()));
        QTRY_VERIFY(feed.bubble(ids.last()) && feed.bubble(ids.last())->hasDecodedPicture());
        // The work ahead of the view is done: a bubble it measures meanwhile moves the rows
        // below it, press or not.
        QTRY_VERIFY(!TurnSlicer::instance()->hasWork(&feed));
        QHash<QString, QRect> places;
        for (const QString &id : ids)
            places.insert(id, feed.placeOf(id));
        QPointer<GenerationBubble> last = feed.bubble(ids.last());

        AwaitTask::run(f.controller->_handlePromptSubmit(WorkspaceFixture::submission("Real-ESRGAN x4plus")));
        QCOMPARE(feed.count(), ids.size() + 1);
        QCOMPARE(feed.order().mid(0, ids.size()), ids);
        for (const QString &id : ids)
            QCOMPARE(feed.placeOf(id), places.value(id));
        QVERIFY(last);
        QCOMPARE(feed.bubble(ids.last()), last.data());
        QTRY_VERIFY(feed.bubble(feed.order().last()));
    }

    void removedRowDeletesItsBubble()
    {
        WorkspaceFixture f;
        const QStringList ids = storeProject(f, QStringLiteral("9002"), 3);
        ShownFeed shown(f.controller.get());
        GenerationFeed &feed = *shown.feed;
        open(f, QStringLiteral("9002"));
        QTRY_VERIFY(feed.bubble(ids[2]) && feed.bubble(ids[1]));
        QPointer<GenerationBubble> gone = feed.bubble(ids[2]);
        QPointer<GenerationBubble> kept = feed.bubble(ids[1]);
        QSqlQuery query(f.database->db());
        QVERIFY(query.exec(QStringLiteral("DELETE FROM generations WHERE id = '%1'").arg(ids[2])));
        AwaitTask::run(f.controller->_loadGenerations());
        QCOMPARE(feed.order(), ids.mid(0, 2));
        QVERIFY(!feed.bubble(ids[2]));
        QTRY_VERIFY(gone.isNull());
        QVERIFY(kept);
        QCOMPARE(feed.bubble(ids[1]), kept.data());

        // Another project: every bubble of this one goes.
        storeProject(f, QStringLiteral("9003"), 1);
        open(f, QStringLiteral("9003"));
        QCOMPARE(feed.count(), 1);
        QTRY_VERIFY(kept.isNull());
    }

    void buildsOnlyNearTheViewport()
    {
        WorkspaceFixture f;
        const QStringList ids = storeProject(f, QStringLiteral("9004"), 60);
        ShownFeed shown(f.controller.get(), QSize(900, 600));
        GenerationFeed &feed = *shown.feed;
        open(f, QStringLiteral("9004"));
        QCOMPARE(feed.count(), 60);
        QTRY_VERIFY(feed.bubble(ids.last()));
        QTest::qWait(50); // deliberate: no more bubbles are built
        QVERIFY2(feed.builtBubbles().size() < 20, qPrintable(QString::number(feed.builtBubbles().size())));
        QVERIFY(!feed.bubble(ids.first()));
        // The others are placeholders of their estimated height.
        QVERIFY(feed.placeOf(ids.first()).height() > 200);
        QTRY_VERIFY(feed.bubble(ids.last())->hasDecodedPicture());

        // At the top: the first ones are built and the far end is released again.
        QPointer<GenerationBubble> end = feed.bubble(ids.last());
        feed.scrollArea()->verticalScrollBar()->setValue(0);
        QTRY_VERIFY(feed.bubble(ids.first()));
        QTRY_VERIFY(end.isNull());
        QTRY_VERIFY(feed.bubble(ids.first())->hasDecodedPicture());
        QVERIFY(feed.builtBubbles().size() < 20);
        QVERIFY(!feed.isPinnedToBottom());
    }

    // A scroll step repaints the feed's canvas and its bubbles: the page's ground beneath
    // the feed (the workspace's styled page) is not painted again for it, and the window
    // shows the same as before, in both themes.
    void scrollStepLeavesThePageBeneath_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << true;
        QTest::newRow("light") << false;
    }
    void scrollStepLeavesThePageBeneath()
    {
        QFETCH(bool, dark);
        TaverinTheme::apply(dark ? TaverinTheme::dark() : TaverinTheme::light());
        WorkspaceFixture f;
        const QStringList ids = storeProject(f, QStringLiteral("9011"), 30);
        QWidget page;
        page.setAttribute(Qt::WA_StyledBackground);
        page.setProperty("role", "page");
        auto *column = new QVBoxLayout(&page);
        column->setContentsMargins(0, 0, 0, 0);
        auto *feed = new GenerationFeed(f.controller.get(), &page);
        column->addWidget(feed);
        page.resize(900, 600);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        open(f, QStringLiteral("9011"));
        QTRY_VERIFY(feed->bubble(ids.last()));
        QTRY_VERIFY(feed->bubble(ids.last())->hasDecodedPicture());
        QScrollBar *bar = feed->scrollArea()->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 200);
        QTest::qWait(100); // deliberate: the work ahead of the view is done

        // The page's paints and the canvas's, for one step of the wheel.
        struct Paints : QObject
        {
            QWidget *page = nullptr;
            QRegion pageRegion;
            int canvasPaints = 0;
            bool eventFilter(QObject *watched, QEvent *event) override
            {
                if (event->type() == QEvent::Paint) {
                    if (watched == page)
                        pageRegion += static_cast<QPaintEvent *>(event)->region();
                    else if (watched->objectName() == QLatin1String("generationFeedCanvas"))
                        ++canvasPaints;
                }
                return false;
            }
        } paints;
        paints.page = &page;
        page.installEventFilter(&paints);
        feed->scrollArea()->widget()->installEventFilter(&paints);
        bar->setValue(bar->value() - 120);
        QTRY_VERIFY(paints.canvasPaints > 0);
        QTest::qWait(50); // deliberate: every paint of the step is done
        const QRect view(feed->scrollArea()->viewport()->mapTo(&page, QPoint(0, 0)),
                         feed->scrollArea()->viewport()->size());
        QVERIFY2(!paints.pageRegion.intersects(view),
                 qPrintable(QStringLiteral("the page painted %1 of the feed's view")
                                .arg(QString::number((paints.pageRegion & view).boundingRect().height()))));
        // What the window shows after the step is what a fresh drawing of it shows: the canvas
        // paints the page's ground where bubbles were, nothing is left behind.
        const QImage shown = page.screen()->grabWindow(page.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        const QImage fresh = page.grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shown.size(), fresh.size());
        QVERIFY(shown == fresh);
        TaverinTheme::apply(TaverinTheme::dark());
    }

    // The feed opens on the newest page; scrolled to its top, it reads the page before
    // it, keeps the bubble in view where it was, and so on until the first picture.
    void scrollingUpReadsTheOlderPages()
    {
        WorkspaceFixture f;
        const QStringList ids = storeProject(f, QStringLiteral("9014"), 11);
        HomeController::Options pages = f.controller->options();
        pages.feedPageRows = 4;
        f.controller->setOptions(pages);
        ShownFeed shown(f.controller.get(), QSize(900, 600));
        GenerationFeed &feed = *shown.feed;
        GenerationFeed::Options near = feed.options();
        near.olderScreens = 0.5;
        feed.setOptions(near);
        open(f, QStringLiteral("9014"));
        QCOMPARE(feed.order(), ids.mid(7));
        QScrollBar *bar = feed.scrollArea()->verticalScrollBar();
        QTRY_VERIFY(feed.bubble(ids.last()) && bar->value() == bar->maximum());
        QTest::qWait(50); // deliberate: far from the first row, nothing older is read
        QCOMPARE(feed.count(), 4);

        for (const int first : {3, 0}) {
            // Its place in the view at the top (the page may come in front at once).
            const QString shownFirst = feed.order().first();
            const int inView = feed.placeOf(shownFirst).top();
            bar->setValue(0);
            QTRY_COMPARE(feed.count(), int(ids.size()) - first);
            QCOMPARE(feed.order(), ids.mid(first));
            // The bubble that was at the top of the view still is, where it was.
            QTRY_COMPARE(feed.placeOf(shownFirst).top() - bar->value(), inView);
            QVERIFY(!feed.isPinnedToBottom());
        }
        QTRY_VERIFY(feed.bubble(ids[3]));
        bar->setValue(0);
        QTRY_VERIFY(feed.bubble(ids.first()));
        QVERIFY(!f.controller->hasOlderGenerations());
        QCOMPARE(feed.order(), ids);
    }

    // Every way of moving up reaches the project's first picture: the feed reads the page
    // before the one it holds each time the view comes near it, also while the user holds
    // the thumb at the top, holds the track above it (it pages up again and again) or
    // keeps pressing Page Up.
    void everyWayUpReachesTheFirstPicture_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("wheel") << QStringLiteral("wheel");
        QTest::newRow("thumb dragged to the top") << QStringLiteral("thumb");
        QTest::newRow("track held above the thumb") << QStringLiteral("track");
        // Where the desktop's setting has a click on the track put the thumb there, pressing
        // the track's top is dragging the thumb to the top.
        QTest::newRow("track pressed, the thumb put there") << QStringLiteral("warp");
        QTest::newRow("page up") << QStringLiteral("pageUp");
    }
    void everyWayUpReachesTheFirstPicture()
    {
        QFETCH(QString, way);
        WorkspaceFixture f;
        ClickPutsTheThumb warping; // outlives the feed that may use it
        const QStringList ids = storeProject(f, QStringLiteral("9016"), 100);
        HomeController::Options pages = f.controller->options();
        pages.feedPageRows = 10;
        f.controller->setOptions(pages);
        ShownFeed shown(f.controller.get(), QSize(900, 600));
        GenerationFeed &feed = *shown.feed;
        open(f, QStringLiteral("9016"));
        QScrollBar *bar = feed.scrollArea()->verticalScrollBar();
        QTRY_VERIFY(feed.bubble(ids.last()) && bar->value() == bar->maximum());
        QCOMPARE(feed.count(), 10);
        if (way == QLatin1String("warp"))
            bar->setStyle(&warping);

        // The thumb and the track are pressed where the style puts them, and held.
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.orientation = Qt::Vertical;
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.sliderPosition = option.sliderValue = bar->value();
        option.pageStep = bar->pageStep();
        option.singleStep = bar->singleStep();
        option.subControls = QStyle::SC_All;
        const QRect groove = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove,
                                                          bar);
        const QRect thumb = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider,
                                                         bar);
        const QPoint top(groove.center().x(), groove.top() + 2);
        if (way == QLatin1String("thumb")) {
            QTest::mousePress(bar, Qt::LeftButton, {}, thumb.center());
            QTest::mouseMove(bar, QPoint(thumb.center().x(), thumb.center().y() - thumb.top() - 200));
        } else if (way == QLatin1String("track") || way == QLatin1String("warp")) {
            QTest::mousePress(bar, Qt::LeftButton, {}, top);
            QCOMPARE(bar->isSliderDown(), way == QLatin1String("warp"));
        }
        const auto step = [&] {
            if (way == QLatin1String("wheel")) {
                QWheelEvent wheel(QPointF(100, 100), feed.scrollArea()->viewport()->mapToGlobal(QPointF(100, 100)),
                                  QPoint(), QPoint(0, 360), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                QApplication::sendEvent(feed.scrollArea()->viewport(), &wheel);
            } else if (way == QLatin1String("pageUp")) {
                // Sent to a bubble in view (the focus is in the feed): it passes the key on.
                const QList<GenerationBubble *> built = feed.builtBubbles();
                if (!built.isEmpty())
                    QTest::keyClick(built.first(), Qt::Key_PageUp);
            }
        };
        QElapsedTimer clock;
        clock.start();
        while (!feed.bubble(ids.first()) && clock.elapsed() < 30000) {
            step();
            QTest::qWait(20); // deliberate: a user's pace between wheel turns and key presses
        }
        const int held = feed.count();
        if (way != QLatin1String("wheel") && way != QLatin1String("pageUp"))
            QTest::mouseRelease(bar, Qt::LeftButton, {}, way == QLatin1String("thumb") ? QPoint(top.x(), 0) : top);
        bar->setStyle(nullptr);
        QVERIFY2(feed.bubble(ids.first()), qPrintable(QStringLiteral("%1 of %2 rows read").arg(held).arg(ids.size())));
        QCOMPARE(feed.order(), ids);
        QVERIFY(!f.controller->hasOlderGenerations());
    }

    // A read of the feed (an outcome refreshed, another project opened) that begins while
    // an older page is read and ends before it: the page is dropped, and the feed, whose
    // view has not moved and still wants older rows, asks for them again by itself.
    void olderRowsAskedAgainAfterADroppedPage()
    {
        WorkspaceFixture f;
        // The thumbnail tool holds the older page, which has a video without a thumbnail,
        // until the test lets it go.
        QTemporaryDir tools;
        const QString started = tools.filePath(QStringLiteral("started"));
        const QString go = tools.filePath(QStringLiteral("go"));
        const auto touch = [](const QString &path) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        };
        const QString tool = tools.filePath(QStringLiteral("fake-ffmpeg"));
        QFile script(tool);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\n: > '%1'\nwhile [ ! -e '%2' ]; do sleep 0.01; done\n")
                         .arg(started, go)
                         .toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        f.database->thumbnailer().setProgram(tool);
        touch(go);

        // Failed rows, which have no pictures to decode: nothing moves the feed but the reads.
        ProjectItem project;
        project.id = QStringLiteral("9020");
        project.title = QStringLiteral("Feed");
        project.createdAt = project.updatedAt = QDateTime::currentDateTime();
        AwaitTask::run(f.database->insertProject(project));
        const QDateTime base = QDateTime::currentDateTime().addSecs(-1000);
        const auto row = [&](int i, qint64 offsetMs) {
            GenerationItem item;
            item.id = QString::number(1700009020000LL + i);
            item.projectId = project.id;
            item.prompt = QStringLiteral("row %1").arg(i);
            item.aspectRatio = QStringLiteral("16:9");
            item.modelName = QStringLiteral("Flux Kontext Dev");
            item.status = GenerationStatus::failed;
            item.errorMessage = QStringLiteral("no picture");
            item.timestamp = base.addMSecs(offsetMs);
            return item;
        };
        QStringList ids;
        for (int i = 0; i < 8; ++i) {
            AwaitTask::run(f.database->insertGeneration(row(i, i * 1000)));
            ids << row(i, 0).id;
        }
        // A video between the third and the fourth row: in the page before the newest.
        GenerationItem video = row(500, 2500);
        video.modelName = QStringLiteral("Wan 2.1 T2V 1.3B");
        video.status = GenerationStatus::generating;
        video.errorMessage.reset();
        AwaitTask::run(f.database->insertGeneration(video));
        AwaitTask::run(f.database->updateGenerationResult(video.id, {.bytes = GeneratedMedia::mp4(), .isVideo = true}));
        ids.insert(3, video.id);
        QVERIFY(QFile::remove(go));
        QVERIFY(QFile::remove(started)); // by the store's run of the tool

        HomeController::Options pages = f.controller->options();
        pages.feedPageRows = 4;
        f.controller->setOptions(pages);
        GenerationFeed feed(f.controller.get());
        GenerationFeed::Options near = feed.options();
        near.olderScreens = 10;
        feed.setOptions(near);
        feed.resize(900, 600);
        open(f, QStringLiteral("9020"));
        QCOMPARE(feed.order(), ids.mid(5));
        // Shown, it asks for the page before, which waits for the tool.
        feed.show();
        QVERIFY(QTest::qWaitForWindowExposed(&feed));
        QTRY_VERIFY(QFile::exists(started));
        QVERIFY(!f.controller->canLoadOlderGenerations());

        AwaitTask::run(f.controller->_refreshGenerations(ids.last()));
        QVERIFY(!f.controller->canLoadOlderGenerations()); // the older page is still on its way
        QCOMPARE(f.controller->generationItems().size(), 4);
        QTest::qWait(100); // deliberate: the feed settles after the reload before the older page lands
        QVERIFY(!f.controller->canLoadOlderGenerations());
        touch(go);
        QTRY_COMPARE(feed.order(), ids);
        QVERIFY(!f.controller->hasOlderGenerations());
    }

    void hoveredBubbleIsNotReleased()
    {
        WorkspaceFixture f;
        const QStringList ids = storeProject(f, QStringLiteral("9005"), 40);
        ShownFeed shown(f.controller.get(), QSize(900, 600));
        GenerationFeed &feed = *shown.feed;
        open(f, QStringLiteral("9005"));
        QTRY_VERIFY(feed.bubble(ids.last()) && feed.bubble(ids.last())->mediaFrame());
        QPointer<GenerationBubble> hovered = feed.bubble(ids.last());
        hover(hovered->mediaFrame());
        feed.scrollArea()->verticalScrollBar()->setValue(0);
        QTRY_VERIFY(feed.bubble(ids.first()));
        QTest::qWait(50); // deliberate: the far bubble stays, without its picture
        QVERIFY(hovered);
        // Far away, it keeps no decoded picture.
        QVERIFY(!hovered->hasDecodedPicture());
    }

    void changedRecordUpdatesItsBubble()
    {
        WorkspaceFixture f;
        const QStringList ids = storeProject(f, QStringLiteral("9006"), 2);
        ShownFeed shown(f.controller.get());
        GenerationFeed &feed = *shown.feed;
        open(f, QStringLiteral("9006"));
        QTRY_VERIFY(feed.bubble(ids[1]) && feed.bubble(ids[1])->mediaFrame());
        GenerationBubble *bubble = feed.bubble(ids[1]);
        GenerationCloudState state;
        state.isCloud = true;
        state.savedToCloud = true;
        state.cloudId = QStringLiteral("c1");
        f.controller->setCloudState(ids[1], state);
        hover(bubble->mediaFrame());
        QStringList tips;
        for (const FeedIconButton *button : bubble->mediaFrame()->overlay()->findChildren<FeedIconButton *>())
            tips << button->toolTip();
        QVERIFY(tips.contains(QStringLiteral("Saved to Cloud Library ✓")));
        // Reloaded later, the state is put back and the bubble shows it still.
        AwaitTask::run(f.controller->_loadGenerations());
        QCOMPARE(feed.bubble(ids[1]), bubble);
        QVERIFY(bubble->item()->savedToCloud);
    }

    // A completed cloud result not saved yet gets its bubble when its record changes, also
    // far from the view, as after a reload: the bubble is what runs its silent save.
    void unsavedCloudResultGetsItsBubbleWhereverItIs()
    {
        WorkspaceFixture f;
        const QStringList ids = storeProject(f, QStringLiteral("9015"), 60);
        ShownFeed shown(f.controller.get(), QSize(900, 600));
        GenerationFeed &feed = *shown.feed;
        open(f, QStringLiteral("9015"));
        QTRY_VERIFY(feed.bubble(ids.last()));
        QVERIFY(!feed.bubble(ids.first()));
        GenerationCloudState state;
        state.isCloud = true;
        f.controller->setCloudState(ids.first(), state);
        QVERIFY(feed.bubble(ids.first()));
    }

    void retryOnlyWhileTheRequestIsKnown()
    {
        WorkspaceFixture f;
        f.listUpscaler();
        f.loaded();
        QVERIFY(f.knowModels());
        {
            ShownFeed shown(f.controller.get());
            GenerationFeed &feed = *shown.feed;
            // An enhancement without a picture fails at once, with its request kept.
            AwaitTask::run(f.controller->_handlePromptSubmit(WorkspaceFixture::submission("Real-ESRGAN x4plus")));
            const QString id = f.controller->generationItems().last()->id;
            QVERIFY(f.controller->canRetry(id));
            QTRY_VERIFY(feed.bubble(id));
            GenerationBubble *bubble = feed.bubble(id);
            QCOMPARE(bubble->outputKind(), GenerationBubble::Output::failed);
            QVERIFY(bubble->hasRetry());
            QVERIFY(bubble->retryButton()->isVisible());
        }
        FakeEngineRoutes::install(f.engine);
        // A new workspace finds the failed row but not its request: no Retry.
        const QString id = f.controller->generationItems().last()->id;
        f.newController();
        f.loaded();
        ShownFeed shown(f.controller.get());
        QTRY_VERIFY(shown.feed->bubble(id));
        QVERIFY(!shown.feed->bubble(id)->hasRetry());
        QVERIFY(!shown.feed->bubble(id)->retryButton()->isVisible());
    }

    // Opening reads records only: the pictures read and decoded are those of the bubbles
    // near the view, the newest first.
    void decodesOnlyNearTheView()
    {
        WorkspaceFixture f;
        const QStringList ids = storeProject(f, QStringLiteral("9008"), 60);
        FeedPictureCache::instance().clear();
        ShownFeed shown(f.controller.get(), QSize(900, 600));
        GenerationFeed &feed = *shown.feed;
        const int readBefore = FeedPictures::filesRead();
        open(f, QStringLiteral("9008"));
        for (const auto &item : f.controller->generationItems()) {
            QVERIFY(!item->imageBytes);
            QVERIFY(item->imageFile);
        }
        QCOMPARE(FeedPictures::filesRead(), readBefore); // nothing read with the records
        QTRY_VERIFY(feed.bubble(ids.last()) && feed.bubble(ids.last())->hasDecodedPicture());
        QTest::qWait(100); // deliberate: no more files are read
        const int read = FeedPictures::filesRead() - readBefore;
        int decoded = 0;
        for (GenerationBubble *bubble : feed.builtBubbles())
            decoded += bubble->hasDecodedPicture() ? 1 : 0;
        QVERIFY2(read >= 1 && read <= feed.builtBubbles().size() && read < 20, qPrintable(QString::number(read)));
        QVERIFY(decoded <= read);
        QVERIFY(!feed.bubble(ids.first()));
        QCOMPARE(FeedPictureCache::instance().count(), read);
    }

    // The decoded pictures are kept within a budget of bytes; the least recently used
    // (scrolled far away) go first, and a picture still in the cache is not read again.
    void cacheBoundByBytes()
    {
        FeedPictureCache &cache = FeedPictureCache::instance();
        cache.clear();
        QPixmap picture(100, 50);
        picture.fill(Qt::red);
        const qint64 one = FeedPictureCache::costOf(picture);
        QVERIFY(one >= 100 * 50 * 3);
        cache.setBudget(3 * one);
        const auto key = [](int i) {
            return FeedPictureCache::keyFor({QStringLiteral("/m/%1.jpg").arg(i), 10, 1}, {100, 50});
        };
        for (int i = 0; i < 3; ++i)
            cache.insert(key(i), picture);
        QVERIFY(!cache.find(key(0)).isNull()); // used again: now the most recent
        cache.insert(key(3), picture);
        cache.insert(key(4), picture);
        QCOMPARE(cache.count(), 3);
        QVERIFY(cache.usedBytes() <= cache.budget());
        QVERIFY(cache.find(key(1)).isNull());
        QVERIFY(cache.find(key(2)).isNull());
        QVERIFY(!cache.find(key(0)).isNull());
        // A rewritten file (another size or time) is another picture.
        QVERIFY(cache.find(FeedPictureCache::keyFor({QStringLiteral("/m/0.jpg"), 11, 1}, {100, 50})).isNull());

        // Scrolling a whole feed keeps the cache within its budget.
        WorkspaceFixture f;
        const QStringList ids = storeProject(f, QStringLiteral("9009"), 40);
        cache.clear();
        ShownFeed shown(f.controller.get(), QSize(900, 600));
        GenerationFeed &feed = *shown.feed;
        open(f, QStringLiteral("9009"));
        QTRY_VERIFY(feed.bubble(ids.last()) && feed.bubble(ids.last())->hasDecodedPicture());
        cache.setBudget(4 * 1024 * 1024);
        QScrollBar *bar = feed.scrollArea()->verticalScrollBar();
        for (int y = bar->maximum(); y >= 0; y -= 300) {
            bar->setValue(y);
            QTest::qWait(20); // deliberate: each step's pictures arrive within the budget
            QVERIFY(cache.usedBytes() <= cache.budget());
        }
        bar->setValue(0);
        QTRY_VERIFY(feed.bubble(ids.first()) && feed.bubble(ids.first())->hasDecodedPicture());
        QVERIFY(cache.usedBytes() <= cache.budget());
        QVERIFY(cache.count() < ids.size());
        cache.setBudget(FeedPictureCache::defaultBudget);
    }

    // Before its picture is read, a library record's bubble has its final height: the
    // frame comes from the stored aspect ratio, whatever the picture's own shape.
    void heightsFromTheAspectRatio_data()
    {
        QTest::addColumn<QString>("aspectRatio");
        QTest::addColumn<QSize>("pictureSize");
        QTest::newRow("16:9, a square picture") << "16:9" << QSize(200, 200);
        QTest::newRow("9:16") << "9:16" << QSize(180, 320);
        QTest::newRow("1:1, a wide picture") << "1:1" << QSize(320, 180);
        QTest::newRow("4:5") << "4:5" << QSize(200, 250);
    }
    void heightsFromTheAspectRatio()
    {
        QFETCH(QString, aspectRatio);
        QFETCH(QSize, pictureSize);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("1700000000001.jpg"));
        {
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(jpegBytes(pictureSize));
        }
        auto item = std::make_shared<GenerationItem>();
        item->id = QStringLiteral("1700000000001");
        item->prompt = QStringLiteral("a lighthouse");
        item->aspectRatio = aspectRatio;
        item->modelName = QStringLiteral("Flux Kontext Dev");
        item->timestamp = QDateTime::currentDateTime();
        item->status = GenerationStatus::completed;
        item->imagePath = path;
        item->imageFile = GenerationMedia::locate(path);
        QVERIFY(item->imageFile);
        FeedPictureCache::instance().clear();

        QWidget host;
        host.resize(900, 900);
        auto *bubble = new GenerationBubble(item, nullptr, {}, &host);
        bubble->setGeometry(0, 0, 900, 800);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QCOMPARE(bubble->outputKind(), GenerationBubble::Output::picture);
        QVERIFY(bubble->mediaFrame());
        // A worker may have decoded the picture while the window was being exposed (a busy
        // machine); the frame and the height must be the same either way.
        const bool decodedAlready = bubble->hasDecodedPicture();
        if (decodedAlready)
            qInfo("the picture was decoded before the first look");
        const QSize frame = MediaFrame::frameSizeFor(aspectRatio);
        QCOMPARE(bubble->mediaFrame()->contentSize(), frame);
        const auto height = [bubble] {
            return bubble->hasHeightForWidth() ? bubble->heightForWidth(900) : bubble->sizeHint().height();
        };
        const int before = height();
        QTRY_VERIFY(bubble->hasDecodedPicture());
        QCOMPARE(bubble->mediaFrame()->contentSize(), frame);
        QCOMPARE(height(), before);
        // The feed's first guess, before the bubble is built, uses the same frame.
        const int estimate = GenerationBubble::estimatedHeight(*item, 900);
        QVERIFY2(std::abs(estimate - before) < 60, qPrintable(QStringLiteral("%1 / %2").arg(estimate).arg(before)));

        // The full view reads the file as well.
        bubble->_openLightbox();
        QVERIFY(bubble->lightbox());
        auto *lightbox = qobject_cast<PictureLightbox *>(bubble->lightbox().data());
        QVERIFY(lightbox);
        QTRY_VERIFY(lightbox->hasPicture());
        lightbox->close();
    }

    void pictures()
    {
        const QString folder = qEnvironmentVariable("HALVEX_VIEW_SHOTS");
        if (folder.isEmpty())
            QSKIP("set HALVEX_VIEW_SHOTS to a folder to save the pictures");
        WorkspaceFixture f;
        storeProject(f, QStringLiteral("9007"), 6);
        for (const bool dark : {true, false}) {
            TaverinTheme::apply(dark ? TaverinTheme::dark() : TaverinTheme::light());
            ShownFeed shown(f.controller.get(), QSize(1000, 900));
            open(f, QStringLiteral("9007"));
            QTest::qWait(300);
            shown.feed->grab().save(folder + QStringLiteral("/feed_%1.png").arg(dark ? "dark" : "light"));
        }
        TaverinTheme::apply(TaverinTheme::dark());
    }
};

QTEST_MAIN(TestGenerationFeed)
#include "tst_generation_feed.moc"
