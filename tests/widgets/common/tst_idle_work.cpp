// Work ahead in idle turns: one piece per turn with the loop served in between, the start
// after a first paint, the pause while the user works, nothing left running after the
// owner goes, and the pieces that ready a hidden widget without showing it.
#include <QAccessible>
#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>
#include <memory>

#include "loop/turn_slicer.h"
#include "theme/taverin_theme.h"
#include "theme/theme_restyle.h"
#include "widgets/common/idle_work.h"

namespace {

// Runs the loop until `done` or the time runs out (the timers involved are 0 ms).
bool spinUntil(const std::function<bool()> &done, int timeoutMs = 5000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// A widget that counts its resize events and paints.
class Probe : public QWidget
{
public:
    using QWidget::QWidget;
    int resizes = 0;
    int paints = 0;
    QList<QRect> painted;

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        ++resizes;
        QWidget::resizeEvent(event);
    }
    void paintEvent(QPaintEvent *event) override
    {
        ++paints;
        painted.append(event->rect());
    }
};

// A row that makes its tiles as it learns its width, a tile per 100 pixels (placed by hand,
// no layout): at once while it shows, in the steps laying out asks for while it is hidden.
class TileRow : public QWidget, public MadeAsLaidOut
{
public:
    using QWidget::QWidget;

    bool makeMissingParts(const QDeadlineTimer &) override
    {
        if (m_tiles.size() < wanted())
            addTile();
        place();
        return m_tiles.size() >= wanted();
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        while (isVisible() && m_tiles.size() < wanted())
            addTile();
        place();
    }

private:
    qsizetype wanted() const { return width() / 100; }
    void addTile()
    {
        auto *tile = new QLabel(QStringLiteral("Tile %1").arg(m_tiles.size()), this);
        tile->setWordWrap(true);
        m_tiles.append(tile);
    }
    void place()
    {
        // Made hidden, a tile shows with the row (a show would polish it at once).
        for (qsizetype i = 0; i < m_tiles.size(); ++i) {
            m_tiles[i]->setGeometry(int(i) * 100, 0, 96, height());
            if (isVisible())
                m_tiles[i]->show();
        }
    }

    QList<QLabel *> m_tiles;
};

// Fills a hidden panel with one of the tree shapes that the laying out in parts is checked on.
using Shape = std::function<void(QWidget *panel)>;

QLabel *wrapped(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

const QString kLong = QStringLiteral("A line long enough to wrap over two or three rows at the width it gets here");

Shape columnOfWrappedText()
{
    return [](QWidget *panel) {
        auto *column = new QVBoxLayout(panel);
        for (int i = 0; i < 6; ++i)
            column->addWidget(wrapped(kLong.repeated(i % 3 + 1), panel));
        column->addStretch();
    };
}

Shape nestedBoxes()
{
    return [](QWidget *panel) {
        auto *row = new QHBoxLayout(panel);
        for (int c = 0; c < 3; ++c) {
            auto *box = new QWidget(panel);
            auto *column = new QVBoxLayout(box);
            for (int i = 0; i < 3; ++i) {
                auto *inner = new QWidget(box);
                auto *line = new QHBoxLayout(inner);
                line->addWidget(new QPushButton(QStringLiteral("Press %1").arg(i), inner));
                line->addWidget(wrapped(kLong, inner), 1);
                column->addWidget(inner, i);
            }
            row->addWidget(box, c + 1);
        }
    };
}

Shape gridWithSpans()
{
    return [](QWidget *panel) {
        auto *grid = new QGridLayout(panel);
        grid->addWidget(wrapped(kLong, panel), 0, 0, 1, 3);
        for (int r = 1; r < 4; ++r)
            for (int c = 0; c < 3; ++c)
                grid->addWidget(new QLineEdit(panel), r, c);
        grid->addWidget(new QPushButton(QStringLiteral("Wide"), panel), 4, 1, 1, 2);
        grid->setRowStretch(5, 1);
    };
}

Shape scrolledColumn()
{
    return [](QWidget *panel) {
        auto *outer = new QVBoxLayout(panel);
        auto *scroll = new QScrollArea(panel);
        scroll->setWidgetResizable(true);
        auto *inside = new QWidget;
        auto *column = new QVBoxLayout(inside);
        for (int i = 0; i < 12; ++i)
            column->addWidget(wrapped(kLong, inside));
        scroll->setWidget(inside);
        outer->addWidget(scroll);
    };
}

Shape stackedWithHiddenParts()
{
    return [](QWidget *panel) {
        auto *column = new QVBoxLayout(panel);
        auto *note = wrapped(kLong, panel);
        note->hide();
        column->addWidget(note);
        auto *stack = new QStackedWidget(panel);
        for (int i = 0; i < 3; ++i) {
            auto *page = new QWidget;
            auto *rows = new QVBoxLayout(page);
            rows->addWidget(wrapped(kLong.repeated(i + 1), page));
            rows->addWidget(new QPushButton(QStringLiteral("Page %1").arg(i), page));
            stack->addWidget(page);
        }
        stack->setCurrentIndex(1);
        column->addWidget(stack);
    };
}

Shape madeAsLaidOut()
{
    return [](QWidget *panel) {
        auto *column = new QVBoxLayout(panel);
        column->addWidget(wrapped(kLong, panel));
        column->addWidget(new TileRow(panel), 1);
    };
}

// The geometry of every widget inside `panel`, in the order they were made.
QList<QRect> geometries(const QWidget *panel)
{
    QList<QRect> out;
    for (const QWidget *widget : panel->findChildren<QWidget *>())
        out.append(widget->geometry());
    return out;
}

// A shown window holding a hidden panel of a few rows laid out by a column, or filled by `shape`.
struct HiddenPanel
{
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QWidget *panel = nullptr;
    Probe *probe = nullptr;
    QLineEdit *field = nullptr;

    explicit HiddenPanel(const std::function<void(QWidget *panel)> &shape = {})
    {
        window->resize(400, 400);
        auto *outer = new QVBoxLayout(window.get());
        auto *focused = new QLineEdit(window.get());
        outer->addWidget(focused);
        window->show();
        QApplication::setActiveWindow(window.get());
        focused->setFocus();
        panel = new QWidget(window.get());
        panel->hide();
        if (shape) {
            shape(panel);
            panel->setGeometry(0, 0, 360, 420);
            return;
        }
        auto *column = new QVBoxLayout(panel);
        for (int i = 0; i < 5; ++i)
            column->addWidget(new QLabel(QStringLiteral("Row %1").arg(i), panel));
        field = new QLineEdit(panel);
        column->addWidget(field);
        probe = new Probe(panel);
        probe->setMinimumHeight(40);
        column->addWidget(probe);
        panel->setGeometry(0, 0, 300, 300);
    }
};

} // namespace

class TestIdleWork : public QObject
{
    Q_OBJECT

private slots:
    // Pieces run in order, an unfinished one first again in the next turn, each with its
    // own deadline; between two turns the loop serves what was posted meanwhile, and the
    // end is told once.
    void piecesTakeTurns()
    {
        QObject owner;
        IdleWork work(&owner);
        TurnSlicer::instance()->rules.quietAfterInputMs = 0;
        QStringList log;
        QObject receiver;
        int calls = 0;
        bool deadlinesFit = true;
        work.add([&](const QDeadlineTimer &deadline) {
            log << QStringLiteral("a%1").arg(calls);
            deadlinesFit = deadlinesFit && !deadline.isForever()
                           && deadline.remainingTime() <= TurnSlicer::instance()->rules.budgetMs;
            // Something the loop must serve before the next turn.
            QTimer::singleShot(0, &receiver, [&log] { log << QStringLiteral("timer"); });
            return ++calls == 2;
        });
        work.addOnce([&] { log << QStringLiteral("b"); });
        QSignalSpy finished(&work, &IdleWork::finished);
        QVERIFY(!work.isStarted());
        work.start();
        QVERIFY(work.isStarted());
        QVERIFY(spinUntil([&] { return !work.hasWork(); }));
        QCoreApplication::processEvents();
        QCOMPARE(log, QStringList({"a0", "timer", "a1", "timer", "b"}));
        QVERIFY(deadlinesFit);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(work.turns(), 3);
        QVERIFY(!work.isStarted());
    }

    // One turn of the loop runs one piece at most, so a long queue leaves the loop free.
    void oneTurnOnePiece()
    {
        QObject owner;
        IdleWork work(&owner);
        TurnSlicer::instance()->rules.quietAfterInputMs = 0;
        int ran = 0;
        for (int i = 0; i < 20; ++i)
            work.addOnce([&] { ++ran; });
        work.start();
        QVERIFY(spinUntil([&] { return ran > 0; }));
        const int first = ran;
        QCoreApplication::processEvents();
        QVERIFY(ran <= first + 1);
        QVERIFY(spinUntil([&] { return ran == 20; }));
    }

    // The owner goes with work queued and mid-piece: nothing of it runs afterwards.
    void ownerGoneLeavesNothingRunning_data()
    {
        QTest::addColumn<bool>("midway");
        QTest::newRow("before the first turn") << false;
        QTest::newRow("between two turns of a piece") << true;
    }
    void ownerGoneLeavesNothingRunning()
    {
        QFETCH(bool, midway);
        auto owner = std::make_unique<QObject>();
        auto *work = new IdleWork(owner.get());
        TurnSlicer::instance()->rules.quietAfterInputMs = 0;
        auto state = std::make_shared<int>(0);
        work->add([state](const QDeadlineTimer &) { return ++*state > 1000; });
        work->start();
        if (midway)
            QVERIFY(spinUntil([&] { return *state >= 2; }));
        const int before = *state;
        owner.reset();
        QTest::qWait(20); // deliberate: no piece runs for the gone owner
        QCOMPARE(*state, before);
    }

    // A piece that clears the queue is not put back, and nothing else runs.
    void clearFromInsideAPiece()
    {
        QObject owner;
        IdleWork work(&owner);
        TurnSlicer::instance()->rules.quietAfterInputMs = 0;
        int after = 0;
        work.add([&](const QDeadlineTimer &) {
            work.clear();
            return false;
        });
        work.addOnce([&] { ++after; });
        work.start();
        QTest::qWait(20); // deliberate: the cleared work does not run
        QVERIFY(!work.hasWork());
        QCOMPARE(after, 0);
        QCOMPARE(work.turns(), 1);
    }

    // Started by a first paint, after the quiet time; what to do is queued at that paint.
    void startsAfterFirstPaint()
    {
        QWidget window;
        window.resize(200, 200);
        IdleWork work(&window);
        TurnSlicer::instance()->rules.quietAfterInputMs = 0;
        work.startDelayMs = 0;
        int queuedAt = -1;
        int ran = 0;
        int paintsSeen = 0;
        auto *probe = new Probe(&window);
        probe->resize(50, 50);
        work.startAfterFirstPaint(probe, [&] {
            paintsSeen = probe->paints;
            queuedAt = ran;
            work.addOnce([&] { ++ran; });
        });
        QTest::qWait(20); // deliberate: nothing before the first paint
        QCOMPARE(queuedAt, -1);
        QVERIFY(!work.isStarted());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(spinUntil([&] { return ran == 1; }));
        QCOMPARE(queuedAt, 0);
        // Queued as the first paint arrived, before the widget painted.
        QCOMPARE(paintsSeen, 0);
        QVERIFY(probe->paints >= 1);
    }

    // Painting a hidden widget off screen is not its first paint: the start waits for the
    // paint on screen.
    void offScreenPaintIsNoFirstPaint()
    {
        HiddenPanel fixture;
        IdleWork work(fixture.window.get());
        work.startDelayMs = 0;
        TurnSlicer::instance()->rules.quietAfterInputMs = 0;
        bool queued = false;
        work.startAfterFirstPaint(fixture.panel, [&] { queued = true; });
        IdleWork::Piece paint = IdleWork::painting(fixture.panel);
        while (!paint(QDeadlineTimer(0))) {
        }
        QVERIFY(fixture.probe->paints >= 1);
        QCoreApplication::processEvents();
        QVERIFY(!queued);
        QVERIFY(!work.isStarted());
        fixture.panel->show();
        QTRY_VERIFY(queued);
    }

    // A clear before the first paint cancels the start it waited for.
    void clearCancelsTheWaitForAPaint()
    {
        QWidget window;
        window.resize(200, 200);
        IdleWork work(&window);
        work.startDelayMs = 0;
        bool queued = false;
        work.startAfterFirstPaint(&window, [&] { queued = true; });
        work.clear();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(20); // deliberate: the cleared start does not come
        QVERIFY(!queued);
        QVERIFY(!work.isStarted());
    }

    // While the user types or clicks, the work waits; it goes on once the input stops.
    void waitsWhileTheUserWorks_data()
    {
        QTest::addColumn<QString>("input");
        QTest::newRow("key") << "key";
        QTest::newRow("click") << "click";
    }
    void waitsWhileTheUserWorks()
    {
        QFETCH(QString, input);
        QWidget window;
        auto *button = new QPushButton(QStringLiteral("Go"), &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        IdleWork work(&window);
        TurnSlicer::instance()->rules.quietAfterInputMs = 250;
        int ran = 0;
        work.addOnce([&] { ++ran; });
        QElapsedTimer sinceInput;
        if (input == QLatin1String("key"))
            QTest::keyClick(button, Qt::Key_A);
        else
            QTest::mouseClick(button, Qt::LeftButton);
        sinceInput.start();
        work.start();
        QVERIFY(spinUntil([&] { return ran == 1; }));
        QVERIFY(sinceInput.elapsed() >= TurnSlicer::instance()->rules.quietAfterInputMs - 5);
    }

    // A theme restyle's turns are its own: the work waits while one is under way, and goes
    // on once it has ended.
    void waitsWhileTheThemeRestyles()
    {
        TaverinTheme::apply(TaverinTheme::dark());
        QWidget window;
        new QPushButton(QStringLiteral("Go"), &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ThemeRestyle restyle;
        restyle.start(TaverinTheme::light(), {&window});
        QVERIFY(ThemeRestyle::active() == &restyle);
        IdleWork work(&window);
        int ran = 0;
        work.addOnce([&] { ++ran; });
        work.start();
        QTest::qWait(150); // deliberate: nothing runs while the restyle runs
        QCOMPARE(ran, 0);
        restyle.finish();
        QVERIFY(spinUntil([&] { return ran == 1; }));
        TaverinTheme::apply(TaverinTheme::dark());
    }

    // Polishing goes children first, a widget at a time while the deadline allows, over
    // every widget inside the hidden panel that is not polished yet.
    void polishesInBoundedSteps()
    {
        HiddenPanel fixture;
        const QList<QWidget *> inside = fixture.panel->findChildren<QWidget *>();
        QVERIFY(!fixture.probe->testAttribute(Qt::WA_WState_Polished));
        IdleWork::Piece polish = IdleWork::polishing(fixture.panel);
        int calls = 1;
        while (!polish(QDeadlineTimer(0)))
            ++calls;
        QCOMPARE(calls, int(inside.size()) + 1);
        for (QWidget *widget : inside)
            QVERIFY2(widget->testAttribute(Qt::WA_WState_Polished), widget->metaObject()->className());
        QVERIFY(fixture.panel->testAttribute(Qt::WA_WState_Polished));
    }

    // The loop's own polish requests (posted for each new widget; the first delivered
    // polishes the whole tree in one event) do not get ahead of the piece's steps: those
    // of a new panel, or of new widgets in a polished one (a page a screen is made on).
    void polishRequestsWaitForTheSteps_data()
    {
        QTest::addColumn<bool>("panelPolished");
        QTest::newRow("a new panel") << false;
        QTest::newRow("new widgets in a polished panel") << true;
    }
    void polishRequestsWaitForTheSteps()
    {
        QFETCH(bool, panelPolished);
        HiddenPanel fixture;
        QList<QWidget *> fresh = fixture.panel->findChildren<QWidget *>();
        if (panelPolished) {
            fixture.panel->ensurePolished();
            auto *box = new QWidget(fixture.panel);
            auto *row = new QHBoxLayout(box);
            row->addWidget(new QLabel(QStringLiteral("Made later")));
            row->addWidget(new QPushButton(QStringLiteral("Later")));
            fixture.panel->layout()->addWidget(box);
            fresh = box->findChildren<QWidget *>() << box;
        }
        IdleWork::Piece polish = IdleWork::polishing(fixture.panel);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(fixture.panel->testAttribute(Qt::WA_WState_Polished), panelPolished);
        for (QWidget *widget : std::as_const(fresh))
            QVERIFY2(!widget->testAttribute(Qt::WA_WState_Polished), widget->metaObject()->className());
        QVERIFY(!polish(QDeadlineTimer(0)));
        while (!polish(QDeadlineTimer(0))) {
        }
        QVERIFY(fixture.panel->testAttribute(Qt::WA_WState_Polished));
        for (QWidget *widget : std::as_const(fresh))
            QVERIFY2(widget->testAttribute(Qt::WA_WState_Polished), widget->metaObject()->className());
    }

    // Readying a hidden panel lays out everything inside it at the panel's size (resize
    // events delivered) and paints it once, off screen: it stays hidden, takes no focus,
    // reads as invisible to assistive technology, and shows later where it was laid out.
    void readiesAHiddenWidgetUnseen()
    {
        HiddenPanel fixture;
        QWidget *focus = QApplication::focusWidget();
        IdleWork work(fixture.window.get());
        TurnSlicer::instance()->rules.quietAfterInputMs = 0;
        work.add(IdleWork::inOrder({IdleWork::polishing(fixture.panel), IdleWork::painting(fixture.panel)}));
        work.start();
        QVERIFY(spinUntil([&] { return !work.hasWork(); }));
        QVERIFY(fixture.probe->resizes >= 1);
        QCOMPARE(fixture.probe->width(), fixture.panel->layout()->contentsRect().width());
        QVERIFY(fixture.panel->layout()->contentsRect().width() > 250);
        QVERIFY(fixture.probe->paints >= 1);
        QVERIFY(!fixture.panel->isVisible());
        QVERIFY(fixture.panel->isHidden());
        QCOMPARE(QApplication::focusWidget(), focus);
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(fixture.field);
        QVERIFY(face && face->state().invisible);
        const QRect placed = fixture.probe->geometry();
        const int resizes = fixture.probe->resizes;
        fixture.panel->show();
        QCoreApplication::processEvents();
        QCOMPARE(fixture.probe->geometry(), placed);
        QCOMPARE(fixture.probe->resizes, resizes);
    }

    // Laying out a hidden panel goes a widget a step when the deadline is short, parents
    // first (a widget made by a resize, polished first, in those steps too: the loop's
    // pass between two steps polishes nothing), and ends with the geometry that laying it
    // out in one go gives, every resize delivered: showing it moves nothing.
    void laysOutInPartsAsInOneGo_data()
    {
        QTest::addColumn<Shape>("shape");
        QTest::newRow("a column of wrapped text") << columnOfWrappedText();
        QTest::newRow("boxes in boxes, with stretch") << nestedBoxes();
        QTest::newRow("a grid with spans") << gridWithSpans();
        QTest::newRow("a scrolled column") << scrolledColumn();
        QTest::newRow("a stack, and a hidden part") << stackedWithHiddenParts();
        QTest::newRow("parts made as it is laid out") << madeAsLaidOut();
    }
    void laysOutInPartsAsInOneGo()
    {
        QFETCH(Shape, shape);
        HiddenPanel whole(shape);
        HiddenPanel parts(shape);
        IdleWork::layOutHidden(whole.panel);

        IdleWork::Piece layOut = IdleWork::layingOut(parts.panel);
        const auto unpolished = [&] {
            const QList<QWidget *> inside = parts.panel->findChildren<QWidget *>();
            return std::count_if(inside.cbegin(), inside.cend(),
                                 [](QWidget *w) { return !w->testAttribute(Qt::WA_WState_Polished); });
        };
        int pieces = 1;
        QStringList polishedBetween; // by the loop, between two steps: all it made at once
        while (!layOut(QDeadlineTimer(0))) {
            const auto left = unpolished();
            QCoreApplication::sendPostedEvents();
            if (unpolished() != left)
                polishedBetween << QString::number(pieces);
            ++pieces;
        }
        QVERIFY2(polishedBetween.isEmpty(), qPrintable(polishedBetween.join(QLatin1Char(' '))));
        const QList<QWidget *> inside = parts.panel->findChildren<QWidget *>();
        QVERIFY2(pieces > 3, qPrintable(QString::number(pieces)));
        QCOMPARE(inside.size(), whole.panel->findChildren<QWidget *>().size());
        QCOMPARE(geometries(parts.panel), geometries(whole.panel));
        QVERIFY(!parts.panel->isVisible());
        for (QWidget *widget : inside) {
            if (!widget->isVisibleTo(parts.panel))
                continue; // laid out when it shows
            QVERIFY2(!widget->testAttribute(Qt::WA_PendingResizeEvent), widget->metaObject()->className());
            QVERIFY2(widget->testAttribute(Qt::WA_WState_Polished), widget->metaObject()->className());
        }

        const QList<QRect> laidOut = geometries(parts.panel);
        parts.panel->show();
        QCoreApplication::processEvents();
        QCOMPARE(geometries(parts.panel), laidOut);
    }

    // A wide panel is drawn ahead a tile of a strip at a time when the deadline is short
    // (a row of new cards costs milliseconds each on its first paint), and all of it.
    void paintsAWidePanelInTiles()
    {
        Probe *probe = nullptr;
        HiddenPanel fixture([&probe](QWidget *panel) {
            auto *column = new QVBoxLayout(panel);
            column->setContentsMargins(0, 0, 0, 0);
            probe = new Probe(panel);
            column->addWidget(probe);
        });
        fixture.panel->setGeometry(0, 0, 1200, 300);
        IdleWork::Piece paint = IdleWork::inOrder(
            {IdleWork::layingOut(fixture.panel), IdleWork::painting(fixture.panel)});
        // With the deadline past, a tile a call, however quick the tiles are to draw.
        for (bool done = false; !done;) {
            const qsizetype before = probe->painted.size();
            done = paint(QDeadlineTimer(0));
            QVERIFY2(probe->painted.size() - before <= 1, qPrintable(QString::number(probe->painted.size() - before)));
        }
        QRegion covered;
        for (const QRect &rect : std::as_const(probe->painted)) {
            QVERIFY2(rect.width() <= 400 && rect.height() <= 120,
                     qPrintable(QStringLiteral("%1x%2").arg(rect.width()).arg(rect.height())));
            covered += rect;
        }
        QCOMPARE(covered, QRegion(probe->rect()));
        QVERIFY(!fixture.panel->isVisible());
    }

    // The readying pieces have nothing to do for a widget that shows, or is gone.
    void readyingSkipsShownAndGoneWidgets()
    {
        HiddenPanel fixture;
        fixture.panel->show();
        const int paints = fixture.probe->paints;
        IdleWork::Piece polish = IdleWork::polishing(fixture.panel);
        IdleWork::Piece layOut = IdleWork::layingOut(fixture.panel);
        IdleWork::Piece paint = IdleWork::painting(fixture.panel);
        QVERIFY(polish(QDeadlineTimer(5)));
        QVERIFY(layOut(QDeadlineTimer(5)));
        QVERIFY(paint(QDeadlineTimer(5)));
        QCOMPARE(fixture.probe->paints, paints);
        IdleWork::Piece later = IdleWork::painting(fixture.panel);
        IdleWork::Piece laterLayOut = IdleWork::layingOut(fixture.panel);
        fixture.window.reset();
        QVERIFY(later(QDeadlineTimer(5)));
        QVERIFY(laterLayOut(QDeadlineTimer(5)));
    }

    // Pieces in order run as one: each goes on until done before the next one starts.
    void inOrderRunsOneAfterTheOther()
    {
        QStringList log;
        int firstCalls = 0;
        IdleWork::Piece both = IdleWork::inOrder({
            [&](const QDeadlineTimer &) {
                log << "first";
                return ++firstCalls == 2;
            },
            [&](const QDeadlineTimer &) {
                log << "second";
                return true;
            },
        });
        QVERIFY(!both(QDeadlineTimer(0)));
        QCOMPARE(log, QStringList({"first"}));
        QVERIFY(both(QDeadlineTimer(0)) || both(QDeadlineTimer(0)));
        QCOMPARE(log, QStringList({"first", "first", "second"}));
    }
};

QTEST_MAIN(TestIdleWork)
#include "tst_idle_work.moc"
