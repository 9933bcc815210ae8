// A theme transition restyles the application a slice at a time under pictures of its
// windows: it ends with every widget, shown or hidden, styled as the theme applied at once
// styles it (TaverinTheme::apply, the restyle in one go the transition takes apart),
// whatever happens meanwhile (a second toggle, a widget shown, made or destroyed
// half-way, the theme applied at once). The loop is stepped, never slept.
#include <QApplication>
#include <QBackingStore>
#include <QElapsedTimer>
#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <tuple>
#include <utility>

#include "loop/turn_slicer.h"
#include "theme/app_style_sheet.h"
#include "theme/taverin_theme.h"
#include "theme/theme_restyle.h"
#include "theme/theme_transition.h"
#include "theme/window_picture.h"
#include "widgets/composer/frosted_panel.h"

namespace {

using Stage = ThemeTransition::Stage;

// A window of styled parts a few levels deep: a card with a badge, a text and a filled
// button, a muted and a toned label, a search field and an outlined button, a progress
// bar, a scroll area long enough for its scroll bar, and pages of which one is shown.
struct Page
{
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QStackedWidget *pages = nullptr;
    QWidget *hiddenPage = nullptr;
    QVBoxLayout *column = nullptr;

    Page()
    {
        window->setProperty("role", "page");
        column = new QVBoxLayout(window.get());
        QWidget *parent = window.get();
        for (int depth = 0; depth < 3; ++depth) {
            auto *inner = new QWidget(parent);
            parent->layout()->addWidget(inner);
            new QVBoxLayout(inner);
            parent = inner;
        }
        auto *card = new QFrame(parent);
        card->setProperty("role", "card");
        auto *cardColumn = new QVBoxLayout(card);
        cardColumn->addWidget(label("NEW", "badge", {}, card));
        cardColumn->addWidget(new QLabel(QStringLiteral("Plain text"), card));
        auto *filled = new QPushButton(QStringLiteral("Go"), card);
        filled->setProperty("role", "filled");
        cardColumn->addWidget(filled);
        parent->layout()->addWidget(card);
        parent->layout()->addWidget(label("Muted", "muted", {}, parent));
        parent->layout()->addWidget(label("Careful", {}, "danger", parent));
        auto *search = new QLineEdit(parent);
        search->setObjectName(QStringLiteral("sidebarSearch"));
        search->setPlaceholderText(QStringLiteral("Search"));
        parent->layout()->addWidget(search);
        auto *outlined = new QPushButton(QStringLiteral("Later"), parent);
        outlined->setProperty("role", "outlined");
        parent->layout()->addWidget(outlined);
        auto *bar = new QProgressBar(parent);
        bar->setProperty("role", "accent-bar");
        bar->setValue(40);
        parent->layout()->addWidget(bar);

        auto *scroll = new QScrollArea(window.get());
        scroll->setWidgetResizable(true);
        auto *list = new QWidget;
        auto *listColumn = new QVBoxLayout(list);
        for (int i = 0; i < 12; ++i) {
            auto *row = new QFrame(list);
            row->setProperty("role", "framed");
            auto *rowLayout = new QVBoxLayout(row);
            rowLayout->addWidget(label("Row", "title", {}, row));
            rowLayout->addWidget(label("details", "muted", i % 3 ? "" : "success", row));
            auto *icon = new QToolButton(row);
            icon->setProperty("role", "icon-button");
            rowLayout->addWidget(icon);
            listColumn->addWidget(row);
        }
        scroll->setWidget(list);
        column->addWidget(scroll);

        pages = new QStackedWidget(window.get());
        pages->addWidget(label("Shown page", "title", {}, pages));
        hiddenPage = new QFrame(pages);
        hiddenPage->setProperty("role", "card");
        auto *hiddenColumn = new QVBoxLayout(hiddenPage);
        hiddenColumn->addWidget(label("A hidden page's badge", "badge", {}, hiddenPage));
        auto *hiddenButton = new QPushButton(QStringLiteral("Hidden"), hiddenPage);
        hiddenButton->setProperty("role", "plain");
        hiddenColumn->addWidget(hiddenButton);
        auto *hiddenFilled = new QPushButton(QStringLiteral("Hidden too"), hiddenPage);
        hiddenFilled->setProperty("role", "filled");
        hiddenColumn->addWidget(hiddenFilled);
        pages->addWidget(hiddenPage);
        column->addWidget(pages);

        window->resize(420, 560);
        window->show();
        settle();
    }

    static QLabel *label(const char *text, const char *role, const char *tone, QWidget *parent)
    {
        auto *label = new QLabel(QString::fromLatin1(text), parent);
        if (role && *role)
            label->setProperty("role", role);
        if (tone && *tone)
            label->setProperty("tone", tone);
        return label;
    }

    static void settle()
    {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }

    // What the sheet and the palette made of every part, shown or hidden: its colours,
    // font, sizes and place, and the picture of the window.
    QStringList look() const
    {
        QStringList parts;
        QList<QWidget *> all = window->findChildren<QWidget *>();
        all.prepend(window.get());
        for (const QWidget *part : std::as_const(all)) {
            QStringList colours;
            for (QPalette::ColorRole role :
                 {QPalette::WindowText, QPalette::Window, QPalette::Base, QPalette::Text, QPalette::Button,
                  QPalette::ButtonText, QPalette::Highlight, QPalette::PlaceholderText}) {
                colours << part->palette().color(QPalette::Active, role).name(QColor::HexArgb)
                        << part->palette().color(QPalette::Disabled, role).name(QColor::HexArgb);
            }
            // Where a hidden part lies and how far it may stretch is worked out when it shows.
            QString place;
            if (part->isVisible()) {
                place = QStringLiteral(" min %1x%2 max %3x%4 at %5,%6 %7x%8")
                            .arg(part->minimumWidth())
                            .arg(part->minimumHeight())
                            .arg(part->maximumWidth())
                            .arg(part->maximumHeight())
                            .arg(part->x())
                            .arg(part->y())
                            .arg(part->width())
                            .arg(part->height());
            }
            parts << QStringLiteral("%1 %2 visible %3 %4 font %5 hint %6x%7 fill %8 styled %9%10")
                         .arg(QString::fromLatin1(part->metaObject()->className()), part->property("role").toString(),
                              QString::number(part->isVisible()), colours.join(u','), part->font().toString())
                         .arg(part->sizeHint().width())
                         .arg(part->sizeHint().height())
                         .arg(part->autoFillBackground())
                         .arg(part->testAttribute(Qt::WA_StyledBackground))
                         .arg(place);
        }
        const QImage picture = window->grab().toImage();
        parts << QString::fromLatin1(
            QByteArray(reinterpret_cast<const char *>(picture.constBits()), picture.sizeInBytes()).toBase64());
        return parts;
    }
};

// A part that draws itself in one flat colour, one for each of its two states, whatever
// the theme: where it stands in the window's picture tells which state shows.
class FlatPart : public QWidget
{
public:
    explicit FlatPart(QWidget *parent) : QWidget(parent) { setFixedSize(40, 20); }
    void setOn(bool on)
    {
        m_on = on;
        update();
    }
    static QColor colourOf(bool on) { return on ? QColor(0x20c040) : QColor(0x2040c0); }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), colourOf(m_on)); }

private:
    bool m_on = false;
};

// A part that counts the pixels it paints while a transition draws the new picture of
// its window.
class PaintCounter : public QWidget
{
public:
    PaintCounter(QWidget *parent, const ThemeTransition &transition) : QWidget(parent), m_transition(transition)
    {
        setFixedSize(60, 90);
    }
    qint64 paintedForThePicture = 0;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        if (m_transition.stage() == Stage::picturing) {
            for (const QRect &part : event->region())
                paintedForThePicture += qint64(part.width()) * part.height();
        }
        QPainter(this).fillRect(rect(), palette().color(QPalette::WindowText));
    }

private:
    const ThemeTransition &m_transition;
};

// Watches the paints of a widget while a transition draws the new picture of its window:
// which picture of the window each one went into (WindowPicture).
class PictureWatcher : public QObject
{
public:
    PictureWatcher(QWidget *widget, const ThemeTransition &transition) : m_transition(transition)
    {
        widget->installEventFilter(this);
    }
    QList<quint64> pictures;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && m_transition.stage() == Stage::picturing)
            pictures.append(WindowPicture::current(static_cast<QWidget *>(watched)->window()));
        return false;
    }

private:
    const ThemeTransition &m_transition;
};

// A part that draws itself in its palette's text colour, and that takes long to hear of
// a style change while `slow` is set (as a part whose size is worked out anew from its
// fonts does).
class SlowToRestyle : public QWidget
{
public:
    explicit SlowToRestyle(QWidget *parent) : QWidget(parent) { setFixedSize(60, 20); }
    bool slow = false;
    static constexpr int takesMs = 8;

protected:
    void changeEvent(QEvent *event) override
    {
        if (slow && event->type() == QEvent::StyleChange) {
            QElapsedTimer spin;
            spin.start();
            while (spin.elapsed() < takesMs) {
            }
        }
        QWidget::changeEvent(event);
    }
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), palette().color(QPalette::WindowText)); }
};

// The colour at the middle of `part` in what its window shows now (its backing store).
QColor shownAt(QWidget *part)
{
    QWidget *window = part->window();
    const auto *picture = static_cast<const QImage *>(window->backingStore()->paintDevice());
    const QPoint middle = part->mapTo(window, part->rect().center()) * window->devicePixelRatio();
    return picture->pixelColor(middle);
}

// Empty when the looks agree, else what differs first.
QString difference(const QStringList &actual, const QStringList &expected)
{
    if (actual.size() != expected.size())
        return QStringLiteral("%1 parts, not %2").arg(actual.size()).arg(expected.size());
    QString differs;
    for (qsizetype i = 0; i < actual.size(); ++i) {
        if (actual.at(i) != expected.at(i))
            differs += i + 1 == actual.size() ? QStringLiteral("the pictures differ")
                                              : QStringLiteral("\n%1\nnot\n%2").arg(actual.at(i), expected.at(i));
    }
    return differs;
}

#define COMPARE_LOOK(actual, expected)                                                                                 \
    do {                                                                                                               \
        const QString differs = difference(actual, expected);                                                          \
        QVERIFY2(differs.isEmpty(), qPrintable(differs));                                                              \
    } while (false)

const ThemeData &themeOf(bool dark)
{
    return dark ? TaverinTheme::dark() : TaverinTheme::light();
}

// The look of a page made in the other theme and restyled at once for `dark`'s
// (TaverinTheme::apply, as the application restyled before the transition did it in
// slices). A page made applied in a theme differs a little: some size hints are two pixels
// larger after a restyle.
QStringList appliedLook(bool dark)
{
    TaverinTheme::apply(themeOf(!dark));
    QCoreApplication::processEvents();
    Page page;
    TaverinTheme::apply(themeOf(dark));
    Page::settle();
    return page.look();
}

// How long a test steps the loop before it takes a transition for hung: long, as the
// sanitizer build on a loaded machine takes seconds over what takes milliseconds here.
constexpr qint64 hangMs = 60000;

// Steps the loop until the transition ends (false if it hangs).
bool stepToEnd(ThemeTransition &transition)
{
    QElapsedTimer clock;
    clock.start();
    while (transition.isRunning() && clock.elapsed() < hangMs)
        QCoreApplication::processEvents();
    Page::settle();
    return !transition.isRunning();
}

// The stages a transition goes through, as seen before each event the application
// delivers: a stage set in one event and left in a later one is seen however long the
// loop's passes take (one pass may hold both events on a loaded machine). What a test does
// at a stage it does there too (at), before an event the loop delivers itself: every stage
// begins and ends in one (a turn, a frame of the fade), and what the test does is not done
// in the middle of a paint or of the transition's own turn.
class StageLog : public QObject
{
public:
    explicit StageLog(const ThemeTransition &transition) : m_transition(transition)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    QList<Stage> stages;
    // Runs before each event the loop delivers while the transition runs.
    std::function<void()> beforeEach;

    // Runs `step` before each event the loop delivers while the transition is at `stage`,
    // until it returns true.
    void at(Stage stage, std::function<bool()> step)
    {
        m_at = stage;
        m_step = std::move(step);
    }
    bool stepped() const { return !m_step; }

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (!m_transition.isRunning())
            return false;
        const Stage now = m_transition.stage();
        if (now != Stage::covering && (stages.isEmpty() || stages.last() != now))
            stages << now;
        if (!fromTheLoop(event->type()))
            return false;
        if (beforeEach)
            beforeEach();
        if (m_step && now == m_at) {
            // (What the step does may deliver events too.)
            auto step = std::exchange(m_step, {});
            if (!step())
                m_step = std::move(step);
        }
        return false;
    }

private:
    // Timers (the slicer's turns, the fade's frames), queued calls, paint requests and the
    // application's own posted events. (Layout requests are also sent from within a turn.)
    static bool fromTheLoop(QEvent::Type type)
    {
        return type == QEvent::Timer || type == QEvent::MetaCall || type == QEvent::UpdateRequest
               || type >= QEvent::User;
    }

    const ThemeTransition &m_transition;
    Stage m_at = Stage::idle;
    std::function<bool()> m_step;
};

// Steps the loop until the transition is at `stage` and `step`, run there before each
// event, returns true (the loop goes on with the pass after it); false if the transition
// ends first (or hangs).
bool stepAt(ThemeTransition &transition, Stage stage, std::function<bool()> step)
{
    StageLog log(transition);
    log.at(stage, std::move(step));
    QElapsedTimer clock;
    clock.start();
    while (transition.isRunning() && !log.stepped() && clock.elapsed() < hangMs)
        QCoreApplication::processEvents();
    return log.stepped();
}

// Runs `action` at `stage`, before the `nth` event delivered at it.
bool stepUntil(ThemeTransition &transition, Stage stage, const std::function<void()> &action, int nth = 1)
{
    int seen = 0;
    return stepAt(transition, stage, [&action, &seen, nth] {
        if (++seen < nth)
            return false;
        action();
        return true;
    });
}

} // namespace

class TestThemeTransition : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        TaverinTheme::apply(TaverinTheme::dark());
        QCoreApplication::processEvents();
    }

    void cleanup() { QVERIFY(!ThemeRestyle::active()); }

    void endsStyledAsRestyledAtOnce_data()
    {
        QTest::addColumn<bool>("toDark");
        QTest::newRow("to light") << false;
        QTest::newRow("to dark") << true;
    }

    void endsStyledAsRestyledAtOnce()
    {
        QFETCH(bool, toDark);
        const QStringList applied = appliedLook(toDark);
        TaverinTheme::apply(themeOf(!toDark));
        Page page;
        const QStringList before = page.look();
        QVERIFY(before != applied);
        ThemeTransition transition;
        transition.setDuration(30);
        transition.animateTo(themeOf(toDark));
        QVERIFY(transition.isRunning());
        // Nothing changes in the turn of the toggle itself.
        QCOMPARE(qApp->palette().color(QPalette::Window), themeOf(!toDark).palette().color(QPalette::Window));
        QVERIFY(stepToEnd(transition));
        COMPARE_LOOK(page.look(), applied);
        QCOMPARE(TaverinTheme::current().isDark(), toDark);
        QCOMPARE(qApp->palette().color(QPalette::Window), themeOf(toDark).palette().color(QPalette::Window));
        // No cover is left over the window.
        QVERIFY(page.window->findChildren<QWidget *>(QStringLiteral("ThemeCover")).isEmpty());
    }

    // Every stage the transition goes through, in order, each once; a turn of each kind
    // is what the benchmark times.
    void goesThroughEachStage()
    {
        Page page;
        ThemeTransition transition;
        transition.setDuration(30);
        StageLog log(transition);
        transition.animateTo(TaverinTheme::light());
        QElapsedTimer clock;
        clock.start();
        while (transition.isRunning() && clock.elapsed() < hangMs)
            QCoreApplication::processEvents();
        QList<Stage> stages = log.stages;
        // (Hidden widgets the fade leaves are restyled once nothing is covered.)
        if (!stages.isEmpty() && stages.last() == Stage::finishing)
            stages.removeLast();
        QCOMPARE(stages, (QList<Stage>{Stage::restyling, Stage::picturing, Stage::fading, Stage::uncovering}));
    }

    // A turn that finds the loop busy for long since the last one leaves its work to the
    // next pass, but never twice in a row: a loop that is busy before every turn still
    // ends the transition, styled as the theme applied at once styles it.
    void endsWhileTheLoopIsBusy()
    {
        const QStringList applied = appliedLook(false);
        TaverinTheme::apply(TaverinTheme::dark());
        Page page;
        ThemeTransition transition;
        transition.setDuration(30);
        transition.animateTo(TaverinTheme::light());
        auto busyFor = [](double ms) {
            QElapsedTimer spin;
            spin.start();
            while (spin.nsecsElapsed() < qint64(ms * 1e6)) {
            }
        };
        QElapsedTimer clock;
        clock.start();
        while (transition.isRunning() && clock.elapsed() < hangMs) {
            busyFor(TurnSlicer::instance()->rules.busyBeforeMs + 2);
            QCoreApplication::processEvents();
        }
        QVERIFY(!transition.isRunning());
        Page::settle();
        COMPARE_LOOK(page.look(), applied);
    }

    // A second toggle at any point of the first ends in the theme it asked for.
    void secondToggleMidWay_data()
    {
        QTest::addColumn<int>("turns");
        QTest::addColumn<int>("stage");
        QTest::addColumn<int>("duration");
        // Turns of the loop after the toggle; at a stage, events delivered at it.
        QTest::newRow("in the toggle's turn") << 0 << -1 << 60;
        QTest::newRow("after a turn") << 1 << -1 << 60;
        QTest::newRow("after three turns") << 3 << -1 << 60;
        QTest::newRow("while the new picture is drawn") << 1 << int(Stage::picturing) << 60;
        QTest::newRow("fading") << 1 << int(Stage::fading) << 60;
        // (A fade of many frames, however late they come.)
        QTest::newRow("fading, a few frames in") << 8 << int(Stage::fading) << 600;
        QTest::newRow("uncovering") << 1 << int(Stage::uncovering) << 60;
    }

    void secondToggleMidWay()
    {
        QFETCH(int, turns);
        QFETCH(int, stage);
        QFETCH(int, duration);
        const QStringList appliedDark = appliedLook(true);
        Page page;
        ThemeTransition transition;
        transition.setDuration(duration);
        transition.animateTo(TaverinTheme::light());
        const auto toggleBack = [&transition] { transition.animateTo(TaverinTheme::dark()); };
        if (stage >= 0) {
            QVERIFY(stepUntil(transition, Stage(stage), toggleBack, turns));
        } else {
            for (int i = 0; i < turns; ++i)
                QCoreApplication::processEvents();
            QVERIFY(transition.isRunning());
            toggleBack();
        }
        QVERIFY(stepToEnd(transition));
        QVERIFY(TaverinTheme::current().isDark());
        COMPARE_LOOK(page.look(), appliedDark);
        // And once more to light, all the way.
        const QStringList appliedLight = appliedLook(false);
        TaverinTheme::apply(TaverinTheme::dark());
        Page again;
        transition.animateTo(TaverinTheme::light());
        for (int i = 0; i < turns + 2; ++i)
            QCoreApplication::processEvents();
        transition.animateTo(TaverinTheme::dark());
        transition.animateTo(TaverinTheme::light());
        QVERIFY(stepToEnd(transition));
        COMPARE_LOOK(again.look(), appliedLight);
    }

    // A page hidden at the toggle and shown half-way, under the cover or after the sheet
    // changed, and widgets made half-way, end styled for the new theme.
    void shownOrMadeMidWay_data()
    {
        QTest::addColumn<int>("stage");
        QTest::newRow("restyling") << int(Stage::restyling);
        QTest::newRow("picturing") << int(Stage::picturing);
        QTest::newRow("fading") << int(Stage::fading);
        QTest::newRow("uncovering") << int(Stage::uncovering);
    }

    void shownOrMadeMidWay()
    {
        QFETCH(int, stage);
        QStringList applied;
        {
            TaverinTheme::apply(TaverinTheme::dark());
            Page page;
            TaverinTheme::apply(TaverinTheme::light());
            page.pages->setCurrentWidget(page.hiddenPage);
            page.column->addWidget(Page::label("Made late", "badge", "success", page.window.get()));
            Page::settle();
            applied = page.look();
        }
        TaverinTheme::apply(TaverinTheme::dark());
        Page page;
        ThemeTransition transition;
        transition.setDuration(60);
        transition.animateTo(TaverinTheme::light());
        QVERIFY(stepUntil(transition, Stage(stage), [&page] {
            page.pages->setCurrentWidget(page.hiddenPage);
            page.column->addWidget(Page::label("Made late", "badge", "success", page.window.get()));
        }));
        QVERIFY(stepToEnd(transition));
        COMPARE_LOOK(page.look(), applied);
    }

    // A window shown half-way is not covered: it shows styled at once, and ends in the
    // new theme's colours and fonts, as does the covered one. (Their parts' sizes end as
    // after a restyle in one go or as a fresh start's: Qt lays a window out as it shows,
    // before any event that could restyle it first, and a filled button laid out that way
    // keeps the size hint of a fresh one, two pixels smaller than after a restyle in one
    // go. Both are the studio's look: a window made after a toggle has the fresh one.)
    void windowShownMidWay()
    {
        const auto colours = [](const QStringList &look) {
            QStringList parts = look.mid(0, look.size() - 1);
            for (QString &part : parts)
                part.truncate(part.indexOf(QLatin1String(" hint ")));
            return parts;
        };
        const QStringList applied = appliedLook(false);
        TaverinTheme::apply(TaverinTheme::dark());
        Page page;
        auto second = std::make_unique<Page>();
        second->window->hide();
        ThemeTransition transition;
        transition.setDuration(30);
        transition.animateTo(TaverinTheme::light());
        QCoreApplication::processEvents();
        QVERIFY(transition.isRunning());
        second->window->show();
        // Styled by one of the two sheets, not by none.
        const QPalette shownPalette = second->window->findChildren<QLabel *>().first()->palette();
        QVERIFY(shownPalette.color(QPalette::WindowText) == themeOf(true).color(ColorRole::text)
                || shownPalette.color(QPalette::WindowText) == themeOf(false).color(ColorRole::text));
        QVERIFY(stepToEnd(transition));
        COMPARE_LOOK(colours(second->look()), colours(applied));
        COMPARE_LOOK(colours(page.look()), colours(applied));
    }

    // Widgets destroyed half-way, shown or hidden, whole windows too: no harm done.
    void destroyedMidWay_data()
    {
        QTest::addColumn<int>("turns");
        QTest::newRow("after a turn") << 1;
        QTest::newRow("after three turns") << 3;
        QTest::newRow("after six turns") << 6;
        QTest::newRow("after ten turns") << 10;
    }

    void destroyedMidWay()
    {
        QFETCH(int, turns);
        auto doomed = std::make_unique<Page>();
        Page page;
        ThemeTransition transition;
        transition.setDuration(30);
        transition.animateTo(TaverinTheme::light());
        for (int i = 0; i < turns; ++i)
            QCoreApplication::processEvents();
        delete page.hiddenPage;
        qDeleteAll(page.window->findChildren<QFrame *>(QString(), Qt::FindDirectChildrenOnly));
        for (QProgressBar *bar : page.window->findChildren<QProgressBar *>())
            delete bar;
        doomed.reset();
        QVERIFY(stepToEnd(transition));
        QVERIFY(!TaverinTheme::current().isDark());
        // And the transition back, over what is left.
        transition.animateTo(TaverinTheme::dark());
        QVERIFY(stepToEnd(transition));
        QVERIFY(TaverinTheme::current().isDark());
    }

    // The transition destroyed half-way leaves nothing half-styled.
    void transitionDestroyedMidWay()
    {
        const QStringList applied = appliedLook(false);
        TaverinTheme::apply(TaverinTheme::dark());
        Page page;
        {
            ThemeTransition transition;
            transition.setDuration(30);
            transition.animateTo(TaverinTheme::light());
            for (int i = 0; i < 4; ++i)
                QCoreApplication::processEvents();
        }
        Page::settle();
        COMPARE_LOOK(page.look(), applied);
    }

    // The theme applied at once half-way wins, and the transition still ends.
    // At any turn of the restyle: before the old sheet's caches are let go, after that,
    // once the sheet is replaced, while the rest is polished.
    void appliedMidWay_data()
    {
        QTest::addColumn<int>("turns");
        for (int turns : {0, 1, 2, 3, 4, 5, 6, 8, 12})
            QTest::addRow("after %d turns", turns) << turns;
    }
    void appliedMidWay()
    {
        QFETCH(int, turns);
        const QStringList applied = appliedLook(true);
        Page page;
        ThemeTransition transition;
        transition.setDuration(30);
        transition.animateTo(TaverinTheme::light());
        for (int i = 0; i < turns; ++i)
            QCoreApplication::processEvents();
        TaverinTheme::apply(TaverinTheme::dark());
        QVERIFY(stepToEnd(transition));
        QVERIFY(TaverinTheme::current().isDark());
        COMPARE_LOOK(page.look(), applied);
    }

    // A style property set on a widget while it waits for the new sheet shows once it
    // is restyled.
    // The theme applied at once while the pictures of the windows are still being readied
    // (a large window takes more than the toggle's turn) wins too: no restyle to the
    // transition's theme follows.
    void appliedWhileReadyingThePictures()
    {
        const QStringList applied = appliedLook(true);
        Page page;
        const QSize size = page.window->size();
        page.window->resize(3840, 2160);
        Page::settle();
        ThemeTransition transition;
        transition.setDuration(30);
        transition.animateTo(TaverinTheme::light());
        if (transition.stage() != Stage::covering)
            QSKIP("the pictures were readied within the toggle's turn");
        TaverinTheme::apply(TaverinTheme::dark());
        QVERIFY(stepToEnd(transition));
        QVERIFY(TaverinTheme::current().isDark());
        QVERIFY(page.window->findChildren<QWidget *>(QStringLiteral("ThemeCover")).isEmpty());
        page.window->resize(size);
        Page::settle();
        COMPARE_LOOK(page.look(), applied);
    }

    // The switch that answers a toggle shows its new state in the frame after the toggle,
    // under the cover that keeps the rest of the window as it was until the fade, whether
    // the toggle changes it in place or replaces it with a new one (as the downloads-only
    // window replaces its bar); the transition ends with everything drawn as it is.
    void answerShowsInTheNextFrame_data()
    {
        QTest::addColumn<bool>("madeAnew");
        QTest::newRow("changed in place") << false;
        QTest::newRow("made anew") << true;
    }

    void answerShowsInTheNextFrame()
    {
        QFETCH(bool, madeAnew);
        Page page;
        auto *bar = new QWidget(page.window.get());
        auto *row = new QHBoxLayout(bar);
        auto *answer = new FlatPart(bar);
        ThemeTransition::answersAtOnce(answer);
        auto *other = new FlatPart(bar);
        row->addWidget(answer);
        row->addWidget(other);
        page.column->insertWidget(0, bar);
        Page::settle();
        const QPoint place = answer->mapTo(page.window.get(), QPoint(0, 0));
        QCOMPARE(shownAt(answer), FlatPart::colourOf(false));
        ThemeTransition transition;
        {
            // The covers are readied in the toggle's turn, as on a machine that is not
            // loaded. (Where the readying takes further turns, the window shows what the
            // toggle's turn changed until its cover shows it, as it would without a
            // transition: nothing of the new theme shows before the cover.)
            const double budgetMs = std::exchange(TurnSlicer::instance()->rules.budgetMs, 10000.0);
            transition.animateTo(TaverinTheme::light());
            TurnSlicer::instance()->rules.budgetMs = budgetMs;
        }
        QCOMPARE(transition.stage(), Stage::restyling);
        // The toggle's own turn goes on to change what answers it (and something else).
        if (madeAnew) {
            auto *fresh = new FlatPart(bar);
            ThemeTransition::answersAtOnce(fresh);
            fresh->setOn(true);
            row->replaceWidget(answer, fresh);
            answer->hide();
            answer->deleteLater();
            answer = fresh;
        } else {
            answer->setOn(true);
        }
        other->setOn(true);
        // The next frame.
        QCoreApplication::processEvents();
        QVERIFY(transition.isRunning());
        QVERIFY(transition.stage() == Stage::covering || transition.stage() == Stage::restyling);
        QCOMPARE(answer->mapTo(page.window.get(), QPoint(0, 0)), place);
        QCOMPARE(shownAt(answer), FlatPart::colourOf(true));
        QCOMPARE(shownAt(other), FlatPart::colourOf(false));
        QVERIFY(stepToEnd(transition));
        QCOMPARE(shownAt(answer), FlatPart::colourOf(true));
        QCOMPARE(shownAt(other), FlatPart::colourOf(true));
    }

    // The windows' new picture is drawn once what they show is restyled, each part of it
    // once: the hidden widgets wait in the old sheet's colours, and are restyled between
    // the fade's frames and after it (each before it shows), styled in the end as the
    // theme applied at once styles them.
    void picturedOnceWhatShowsIsRestyled()
    {
        const QStringList applied = appliedLook(false);
        TaverinTheme::apply(TaverinTheme::dark());
        Page page;
        ThemeTransition transition;
        transition.setDuration(30);
        auto *counter = new PaintCounter(page.window.get(), transition);
        page.column->addWidget(counter);
        Page::settle();
        QLabel *shownBadge = nullptr;
        for (QLabel *label : page.window->findChildren<QLabel *>()) {
            if (label->isVisible() && label->property("role") == QLatin1String("badge"))
                shownBadge = label;
        }
        QLabel *hiddenBadge = page.hiddenPage->findChild<QLabel *>();
        QVERIFY(shownBadge && hiddenBadge && !hiddenBadge->isVisible());
        const QColor darkText = TaverinTheme::dark().color(ColorRole::text);
        const QColor lightText = TaverinTheme::light().color(ColorRole::text);
        QCOMPARE(hiddenBadge->palette().color(QPalette::WindowText), darkText);
        transition.animateTo(TaverinTheme::light());
        QColor shownAtPicture;
        QColor hiddenAtPicture;
        QVERIFY(stepUntil(transition, Stage::picturing, [&] {
            shownAtPicture = shownBadge->palette().color(QPalette::WindowText);
            hiddenAtPicture = hiddenBadge->palette().color(QPalette::WindowText);
        }));
        QCOMPARE(shownAtPicture, lightText);
        QCOMPARE(hiddenAtPicture, darkText);
        QVERIFY(stepUntil(transition, Stage::fading, [] {}));
        QCOMPARE(counter->paintedForThePicture, qint64(counter->width()) * counter->height());
        QVERIFY(stepToEnd(transition));
        QCOMPARE(hiddenBadge->palette().color(QPalette::WindowText), lightText);
        // The counter is not part of the page applied at once.
        delete counter;
        Page::settle();
        COMPARE_LOOK(page.look(), applied);
    }

    // The bands of a window's new picture make one picture of it, a new one each toggle:
    // a frosted panel over the window renders what lies beneath once for it, however many
    // bands cross the panel.
    void drawsTheNewPictureAsOnePicture()
    {
        Page page;
        ThemeTransition transition;
        transition.setDuration(30);
        auto *panel = new FrostedPanel(page.window.get());
        Page::settle();
        panel->setGeometry(page.window->rect().adjusted(10, 10, -10, -10));
        panel->show();
        Page::settle();
        PictureWatcher watcher(panel, transition);
        quint64 earlier = 0;
        for (bool dark : {false, true}) {
            watcher.pictures.clear();
            transition.animateTo(themeOf(dark));
            // (Read between passes, as the panel may also render for the window in the pass
            // that reaches the stage.)
            QElapsedTimer clock;
            clock.start();
            while (transition.isRunning() && transition.stage() != Stage::picturing && clock.elapsed() < hangMs)
                QCoreApplication::processEvents();
            const int renders = panel->renderCount();
            QCOMPARE(transition.stage(), Stage::picturing);
            while (transition.stage() == Stage::picturing)
                QCoreApplication::processEvents();
            QVERIFY2(watcher.pictures.size() > 1, "bands crossing the panel");
            const quint64 picture = watcher.pictures.first();
            QVERIFY(picture != 0 && picture != earlier);
            QCOMPARE(watcher.pictures, QList<quint64>(watcher.pictures.size(), picture));
            QCOMPARE(panel->renderCount() - renders, 1);
            QCOMPARE(WindowPicture::current(page.window.get()), quint64(0));
            earlier = picture;
            QVERIFY(stepToEnd(transition));
        }
    }

    // Before the windows' new picture only what they show in view is restyled: the rows a
    // scroll area holds out of its view wait, however many there are (the work before the
    // picture does not grow with them); rows scrolled into view meanwhile show restyled in
    // the picture, and those still waiting once the cover is gone are restyled as they are
    // scrolled into view, before the window paints. The page ends styled as the theme
    // applied at once styles it.
    void restyledBeforeThePictureWhatShowsInView_data()
    {
        QTest::addColumn<bool>("scrolled");
        QTest::newRow("as it lies") << false;
        QTest::newRow("scrolled to the end while restyled") << true;
    }

    void restyledBeforeThePictureWhatShowsInView()
    {
        QFETCH(bool, scrolled);
        // A window with a short scroll area of `rows` labelled rows.
        struct Rows
        {
            QWidget window;
            QScrollArea *scroll = new QScrollArea(&window);
            QList<QLabel *> labels;
            explicit Rows(int rows)
            {
                window.setProperty("role", "page");
                auto *column = new QVBoxLayout(&window);
                column->addWidget(Page::label("Above", "title", {}, &window));
                scroll->setWidgetResizable(true);
                auto *list = new QWidget;
                auto *listColumn = new QVBoxLayout(list);
                for (int i = 0; i < rows; ++i) {
                    labels << Page::label("Row", i % 2 ? "muted" : "badge", {}, list);
                    listColumn->addWidget(labels.last());
                }
                scroll->setWidget(list);
                column->addWidget(scroll);
                window.resize(300, 240);
                window.show();
                Page::settle();
            }
            bool inView(const QLabel *label) const
            {
                const QRect place(label->mapTo(scroll->viewport(), QPoint(0, 0)), label->size());
                return place.intersects(scroll->viewport()->rect());
            }
            void scrollTo(int value) { scroll->verticalScrollBar()->setValue(value); }
            int end() const { return scroll->verticalScrollBar()->maximum(); }
            // What waits for the new sheet: of the rows in view, of those out of view, and how
            // many of the window's widgets do not.
            std::tuple<int, int, int> waiting() const
            {
                const ThemeRestyle *restyle = ThemeRestyle::active();
                int inViewWaiting = 0;
                int outOfViewWaiting = 0;
                for (const QLabel *label : labels)
                    (inView(label) ? inViewWaiting : outOfViewWaiting) += restyle && restyle->isWaiting(label);
                QList<QWidget *> all = window.findChildren<QWidget *>();
                const int restyled = int(std::count_if(all.cbegin(), all.cend(), [restyle](QWidget *widget) {
                    return widget->objectName() != QLatin1String("ThemeCover") && restyle
                           && !restyle->isWaiting(widget);
                }));
                return {inViewWaiting, outOfViewWaiting, restyled};
            }
        };
        QList<int> restyledBeforeThePicture;
        for (int rows : {20, 3000}) {
            TaverinTheme::apply(TaverinTheme::dark());
            Rows page(rows);
            ThemeTransition transition;
            transition.setDuration(30);
            transition.animateTo(TaverinTheme::light());
            if (scrolled) {
                // Once the sheet is replaced and the rows wait for it.
                QElapsedTimer clock;
                clock.start();
                while (!(ThemeRestyle::active() && ThemeRestyle::active()->isWaiting(page.labels.last()))
                       && clock.elapsed() < hangMs)
                    QCoreApplication::processEvents();
                QCOMPARE(transition.stage(), Stage::restyling);
                page.scrollTo(page.end());
            }
            std::tuple<int, int, int> atPicture;
            QVERIFY(stepUntil(transition, Stage::picturing, [&] { atPicture = page.waiting(); }));
            const auto [inViewWaiting, outOfViewWaiting, restyled] = atPicture;
            QCOMPARE(inViewWaiting, 0);
            // (Scrolled to the end, what is left out of view lies between the rows first in
            // view and those last in view: none of 20 rows.)
            QVERIFY2(outOfViewWaiting > 0 || (scrolled && rows == 20), qPrintable(QStringLiteral("%1 rows").arg(rows)));
            restyledBeforeThePicture << restyled;
            // The cover gives way before the 3000 rows are restyled; those scrolled into view
            // then are restyled before the window paints.
            QElapsedTimer clock;
            clock.start();
            while (page.window.findChild<QWidget *>(QStringLiteral("ThemeCover")) && transition.isRunning()
                   && clock.elapsed() < hangMs)
                QCoreApplication::processEvents();
            if (rows == 3000) {
                QVERIFY(transition.isRunning());
                QVERIFY(std::get<1>(page.waiting()) > 0);
                page.scrollTo(page.end() / 2);
                QCoreApplication::processEvents();
                QCOMPARE(std::get<0>(page.waiting()), 0);
            }
            QVERIFY(stepToEnd(transition));
            const QColor lightText = TaverinTheme::light().color(ColorRole::text);
            const QColor lightMuted = TaverinTheme::light().color(ColorRole::muted);
            for (const QLabel *label : std::as_const(page.labels)) {
                QCOMPARE(label->palette().color(QPalette::WindowText),
                         label->property("role") == QLatin1String("muted") ? lightMuted : lightText);
            }
        }
        if (!scrolled)
            QCOMPARE(restyledBeforeThePicture.first(), restyledBeforeThePicture.last());
        // And every other part as the theme applied at once styles it.
        const QStringList applied = appliedLook(false);
        TaverinTheme::apply(TaverinTheme::dark());
        Page page;
        ThemeTransition transition;
        transition.setDuration(30);
        transition.animateTo(TaverinTheme::light());
        QVERIFY(stepToEnd(transition));
        COMPARE_LOOK(page.look(), applied);
    }

    // The cover gives way once the fade is over, though hidden widgets are still to be
    // restyled (more than the fade leaves time for); they are restyled after it, and a
    // hidden page shown meanwhile is restyled before it paints. A toggle back meanwhile
    // ends in its theme.
    void uncoveredBeforeTheHiddenAreRestyled_data()
    {
        QTest::addColumn<bool>("toggleBack");
        QTest::newRow("to the end") << false;
        QTest::newRow("toggled back meanwhile") << true;
    }

    void uncoveredBeforeTheHiddenAreRestyled()
    {
        QFETCH(bool, toggleBack);
        const QStringList applied = appliedLook(toggleBack);
        TaverinTheme::apply(TaverinTheme::dark());
        Page page;
        QWidget many;
        auto *rows = new QVBoxLayout(&many);
        QList<QLabel *> labels;
        for (int i = 0; i < 3000; ++i) {
            labels << Page::label("hidden", i % 2 ? "badge" : "muted", {}, &many);
            rows->addWidget(labels.last());
        }
        many.ensurePolished();
        for (QLabel *label : std::as_const(labels))
            label->ensurePolished();
        ThemeTransition transition;
        transition.setDuration(1);
        transition.animateTo(TaverinTheme::light());
        const auto waiting = [&labels] {
            const ThemeRestyle *restyle = ThemeRestyle::active();
            return restyle && std::any_of(labels.cbegin(), labels.cend(), [restyle](QLabel *label) {
                       return restyle->isWaiting(label);
                   });
        };
        bool uncovered = false;
        QElapsedTimer clock;
        clock.start();
        while (transition.isRunning() && clock.elapsed() < hangMs) {
            QCoreApplication::processEvents();
            if (page.window->findChildren<QWidget *>(QStringLiteral("ThemeCover")).isEmpty()) {
                uncovered = true;
                break;
            }
        }
        QVERIFY(uncovered);
        QVERIFY(transition.isRunning());
        QVERIFY(waiting());
        page.pages->setCurrentWidget(page.hiddenPage);
        const QLabel *hiddenBadge = page.hiddenPage->findChild<QLabel *>();
        QCOMPARE(hiddenBadge->palette().color(QPalette::WindowText), TaverinTheme::light().color(ColorRole::text));
        if (toggleBack)
            transition.animateTo(TaverinTheme::dark());
        QVERIFY(stepToEnd(transition));
        QVERIFY(!waiting());
        const ThemeData &theme = themeOf(toggleBack);
        for (QLabel *label : std::as_const(labels)) {
            const ColorRole role = label->property("role") == QLatin1String("badge") ? ColorRole::text
                                                                                     : ColorRole::muted;
            QCOMPARE(label->palette().color(QPalette::WindowText), theme.color(role));
        }
        page.pages->setCurrentIndex(0);
        Page::settle();
        COMPARE_LOOK(page.look(), applied);
    }

    // The whole change, from the toggle until the cover is gone, takes the transition's
    // duration, however long the pictures took to ready (the fade has what is left of it),
    // and still fades; a second toggle during the fade is timed from itself and ends in
    // its theme.
    void wholeChangeTakesTheDuration_data()
    {
        QTest::addColumn<bool>("secondToggle");
        QTest::newRow("one toggle") << false;
        QTest::newRow("a second toggle during the fade") << true;
    }

    void wholeChangeTakesTheDuration()
    {
        QFETCH(bool, secondToggle);
        Page page;
        QList<SlowToRestyle *> slowParts;
        for (int i = 0; i < 8; ++i) {
            slowParts << new SlowToRestyle(page.window.get());
            page.column->addWidget(slowParts.last());
        }
        // Room for them: a window resized meanwhile drops its cover.
        page.window->resize(420, 900);
        Page::settle();
        SlowToRestyle *probe = slowParts.first();
        for (SlowToRestyle *part : std::as_const(slowParts))
            part->slow = true;
        ThemeTransition transition;
        const int duration = transition.duration();
        QElapsedTimer sinceToggle;
        sinceToggle.start();
        transition.animateTo(TaverinTheme::light());
        bool toDark = false;
        // How far `shown` is on the way from `from` to `to`, by lightness.
        const auto share = [](const QColor &shown, const QColor &from, const QColor &to) {
            return double(shown.lightness() - from.lightness()) / (to.lightness() - from.lightness());
        };
        QColor from = shownAt(probe);
        if (secondToggle) {
            // A third of the way into the fade.
            const QColor light = TaverinTheme::light().color(ColorRole::text);
            QVERIFY(stepAt(transition, Stage::fading, [&] {
                if (share(shownAt(probe), from, light) < 0.3)
                    return false;
                from = shownAt(probe);
                sinceToggle.restart();
                transition.animateTo(TaverinTheme::dark());
                return true;
            }));
            toDark = true;
        }
        // The page's text colour, which its parts inherit.
        const QColor to = themeOf(toDark).color(ColorRole::text);
        qint64 fadeStart = -1;
        qint64 uncovered = -1;
        bool faded = false;
        // What the window shows as each event comes: a frame of the fade is seen however
        // many frames a pass of the loop holds.
        StageLog log(transition);
        log.beforeEach = [&] {
            if (uncovered >= 0)
                return;
            if (transition.stage() == Stage::fading) {
                if (fadeStart < 0)
                    fadeStart = sinceToggle.elapsed();
                const double way = share(shownAt(probe), from, to);
                faded = faded || (way > 0.1 && way < 0.9);
            }
            if (transition.stage() != Stage::covering
                && !page.window->findChild<QWidget *>(QStringLiteral("ThemeCover"), Qt::FindDirectChildrenOnly))
                uncovered = sinceToggle.elapsed();
        };
        QElapsedTimer clock;
        clock.start();
        while (transition.isRunning() && uncovered < 0 && clock.elapsed() < hangMs)
            QCoreApplication::processEvents();
        if (uncovered < 0 && !transition.isRunning())
            uncovered = sinceToggle.elapsed();
        QVERIFY(fadeStart >= 0 && uncovered >= 0);
        // The slow parts made the readying long.
        QVERIFY2(fadeStart >= slowParts.size() * SlowToRestyle::takesMs, qPrintable(QString::number(fadeStart)));
        QVERIFY(faded);
        // Not the whole duration again after it.
        QVERIFY2(uncovered - fadeStart < duration,
                 qPrintable(QStringLiteral("the fade started %1 ms after the toggle, the cover went after %2 ms")
                                .arg(fadeStart)
                                .arg(uncovered)));
        QVERIFY(stepToEnd(transition));
        QCOMPARE(TaverinTheme::current().isDark(), toDark);
        QCOMPARE(shownAt(probe), to);
    }

    void stylePropertySetMidWay()
    {
        QStringList applied;
        {
            TaverinTheme::apply(TaverinTheme::dark());
            Page page;
            TaverinTheme::apply(TaverinTheme::light());
            AppStyleSheet::setStyleProperty(page.window->findChildren<QLabel *>().first(), "tone",
                                            QStringLiteral("warning"));
            Page::settle();
            applied = page.look();
        }
        TaverinTheme::apply(TaverinTheme::dark());
        Page page;
        ThemeTransition transition;
        transition.setDuration(30);
        transition.animateTo(TaverinTheme::light());
        QLabel *first = page.window->findChildren<QLabel *>().first();
        QElapsedTimer clock;
        clock.start();
        while (!(ThemeRestyle::active() && ThemeRestyle::active()->isWaiting(first)) && clock.elapsed() < hangMs)
            QCoreApplication::processEvents();
        QVERIFY(ThemeRestyle::active() && ThemeRestyle::active()->isWaiting(first));
        AppStyleSheet::setStyleProperty(first, "tone", QStringLiteral("warning"));
        QVERIFY(stepToEnd(transition));
        COMPARE_LOOK(page.look(), applied);
    }
};

QTEST_MAIN(TestThemeTransition)
#include "tst_theme_transition.moc"
