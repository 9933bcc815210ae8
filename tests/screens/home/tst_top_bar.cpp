// The top bar: credit texts, what shows at which width, the engine chip and its menu, the
// mode pills, the downloads button and page, and the theme switch.
#include <QAction>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "fixtures/download_view_fixture.h"
#include "fixtures/scoped_engine_address.h"
#include "models/model_download_progress.h"
#include "screens/downloads/downloads_screen.h"
#include "screens/home/top_bar.h"
#include "screens/home/top_bar_parts.h"
#include "screens/root/window_page_stack.h"
#include "services/studio_services.h"
#include "services/engine/api_service.h"
#include "services/engine/engine_process_manager.h"
#include "support/await_task.h"
#include "support/loopback_port.h"
#include "support/shown_text.h"
#include "theme/taverin_theme.h"
#include "widgets/common/animated_value.h"
#include "widgets/common/bottom_notice.h"
#include "widgets/common/window_backdrop.h"

using namespace std::chrono_literals;
using Mode = StudioExecutionMode;

// The bar's inputs, with the values most tests take.
struct Inputs
{
    // These defaults describe a dark bar in local mode with the engine online, so a test sets only
    // the fields it is about. At the default row width of 1400 every optional part has room,
    // because the highest threshold in widths_data is 1350.
    QString title = QStringLiteral("HALVEX AI");
    QString subtitle = QStringLiteral("Creative Studio");
    qint64 credits = 2450;
    bool engineOnline = true;
    bool cloudConnected = true;
    bool isDark = true;
    bool isSidebarCollapsed = false;
    // Neither this flag nor the next one reaches the bar as an input. makeBar turns a false into a
    // callback that is left empty, and the bar takes that as "not offered".
    bool withSidebar = true;
    bool withModeCallback = true;
    Mode mode = Mode::local;
    QString deviceName = QStringLiteral("RTX 4090");
};

TopBar::Inputs barInputs(const Inputs &in)
{
    // The values are matched to the fields of TopBar::Inputs by position. Several neighbours are
    // plain bools, so two swapped entries would still compile and only show up as odd test
    // results.
    return {in.title,  in.subtitle,           in.credits, in.engineOnline, in.cloudConnected,
            in.isDark, in.isSidebarCollapsed, in.mode,    in.deviceName};
}

// Lets whole Inputs values travel through the QVariant-based columns of setInputsInPlace_data. The
// macro needs the complete type and has to stand at namespace scope, hence its place outside the
// test class.
Q_DECLARE_METATYPE(Inputs)

// What a user gets from a bar: each visible part with its place, texts, tips and tone,
// the pills' selection and the engine chip's form.
QStringList describe(TopBar *bar)
{
    // Runs a layout pass that may still be pending. Without it the places and sizes read below
    // could belong to the state before the last setInputs.
    bar->layout()->activate();
    QStringList lines;
    // The search covers nested children too, and the lines keep the order in which it returns
    // them. Two bars therefore describe alike only if their widget trees list the visible parts in
    // the same order.
    for (QWidget *part : bar->findChildren<QWidget *>()) {
        if (!part->isVisibleTo(bar))
            continue;
        // Places are relative to the bar rather than to the direct parent, so a part moved inside
        // its box or with its box is noticed either way. A label at 5,3 in a box at 100,10 is
        // written as 105,13.
        QString line = QStringLiteral("%1#%2 at %3,%4 %5x%6")
                           .arg(QString::fromLatin1(part->metaObject()->className()), part->objectName())
                           .arg(part->mapTo(bar, QPoint(0, 0)).x())
                           .arg(part->mapTo(bar, QPoint(0, 0)).y())
                           .arg(part->width())
                           .arg(part->height());
        if (auto *label = qobject_cast<QLabel *>(part))
            line += QStringLiteral(" text=") + label->text();
        if (auto *button = qobject_cast<QAbstractButton *>(part))
            line += QStringLiteral(" text=") + button->text();
        // Passing the three texts in one arg call fills all markers in a single pass, so a percent
        // sign inside a tip is not taken for a marker. A part without a tone property contributes
        // an empty text.
        line += QStringLiteral(" tip=%1 name=%2 tone=%3")
                    .arg(part->toolTip(), part->accessibleName(), part->property("tone").toString());
        lines << line;
    }
    // Menu entries are actions, not widgets, so the loop above cannot see them and they are
    // collected here.
    EngineStatusChip *chip = bar->engineChip();
    QStringList entries;
    for (QAction *action : chip->visibleEntries())
        entries << action->text();
    // The closing lines hold state that no child widget's geometry or text reveals. The bools
    // print as 1 or 0, so a bar in local mode ends with "cloud parts 0 0 0".
    lines << QStringLiteral("pills %1 %2").arg(bar->localPill()->isSelected()).arg(bar->cloudPill()->isSelected())
          << QStringLiteral("engine menu=%1 focus=%2 mouse=%3 entries=%4")
                 .arg(chip->statusMenu() != nullptr)
                 .arg(int(chip->focusPolicy()))
                 .arg(!chip->testAttribute(Qt::WA_TransparentForMouseEvents))
                 .arg(entries.join(QLatin1Char('|')))
          << QStringLiteral("cloud parts %1 %2 %3")
                 .arg(bar->cloudChip() != nullptr)
                 .arg(bar->creditsPill() != nullptr)
                 .arg(bar->buyButton() != nullptr);
    return lines;
}

// One object serves all tests of the run. Qt Test calls init before and cleanup after every test
// function, and again for each row of its _data function, so a test starts with a new window,
// engine manager and set of counters.
class TestTopBar : public QObject
{
    Q_OBJECT
private:
    // Its window is the parent of each bar from makeBar, so the tests need not delete their bars.
    std::unique_ptr<DownloadViewFixture> f;
    std::unique_ptr<EngineProcessManager> m_engine;
    // Built from raw pointers to the fixture's download service and to m_engine, so it must not
    // outlive either. Being optional, it can be created in init and ended at a chosen point in
    // cleanup.
    std::optional<ScopedStudioServices> m_services;
    std::optional<ScopedEngineAddress> m_address;
    // Modes in the order the pills asked for them, repeats included. The bar itself is not given
    // the new mode, so a click leaves its inputs as they were.
    QList<Mode> m_modes;
    int m_themeToggles = 0;
    int m_buys = 0;
    int m_sidebarToggles = 0;
    TopBar::Options m_barOptions; // every bar's: its downloads page watches the fixture's trigger

    // A bar in the fixture's window, `rowWidth` wide inside.
    TopBar *makeBar(const Inputs &in = {}, int rowWidth = 1400)
    {
        TopBar::Callbacks callbacks;
        callbacks.onToggleTheme = [this] { ++m_themeToggles; };
        callbacks.onBuyCredits = [this] { ++m_buys; };
        // An empty callback is how a bar is told to have no sidebar button; sidebarButton checks
        // that the button is then absent, not merely inert.
        if (in.withSidebar)
            callbacks.onToggleSidebar = [this] { ++m_sidebarToggles; };
        // Unlike the sidebar button, the pills stay in the row without their callback; modePills
        // clicks them and expects that nothing is recorded.
        if (in.withModeCallback)
            callbacks.onSetExecutionMode = [this](Mode m) { m_modes.append(m); };
        auto *bar = new TopBar(barInputs(in), std::move(callbacks), f->window.get());
        bar->setOptions(m_barOptions);
        // The thresholds are stated for the row inside the bar, not for the bar's outer width.
        // barWidthFor converts, and widths checks that rowWidthFor leads back to the same number.
        bar->resize(TopBar::barWidthFor(rowWidth), TopBar::preferredHeight);
        bar->show();
        return bar;
    }

    // Drives the test manager into the failed phase (no engine beside the app).
    void failEngine()
    {
        // A failing check in this helper returns from the helper only, and the calling test
        // carries on. The failure is still recorded. The start fails because init points the
        // manager at an application directory with nothing in it.
        QVERIFY(!AwaitTask::run(m_engine->ensureEngineRunning()));
        QCOMPARE(m_engine->status().phase, EngineRunPhase::failed);
    }

    static QString notInstalled()
    {
        // The full text the chip is expected to show after failEngine. It serves as chip text, as
        // tool tip and as the first menu entry, so a change of the manager's wording has to be
        // followed in this one place.
        return QStringLiteral("Engine failed: the engine is not installed next to the app");
    }

private slots:
    void init()
    {
        // Comes first because the directories, the download service and the trigger path set up
        // below all come from it.
        f = std::make_unique<DownloadViewFixture>();
        // No engine answers anywhere.
        m_address.emplace(EngineAddress::onlyLocal(loopbackOrigin(unusedLoopbackPort())));
        m_engine = std::make_unique<EngineProcessManager>();
        // The options are taken as a copy, changed and handed back whole, so settings not named
        // here keep their values. The short probe times keep a start that must fail from holding
        // up the tests.
        auto options = m_engine->options();
        options.applicationDirectory = f->home.filePath("app");
        options.logDirectory = f->home.filePath("logs");
        options.probeInterval = 20ms;
        options.probeTimings.healthLocal = 300ms;
        options.probeTimings.healthRetryPause = 10ms;
        options.openCommand = QStringLiteral("true");
        m_engine->setOptions(options);
        // The directory exists but stays empty, which gives failEngine its "not installed"
        // failure.
        QDir().mkpath(options.applicationDirectory);
        // Has to follow both the fixture and the manager, since it takes their addresses.
        m_services.emplace(StudioServices{.downloads = f->service.get(), .engine = m_engine.get()});
        const QString trigger = f->home.filePath("trigger.txt");
        DownloadViewFixture *fixture = f.get();
        // The bar calls this when its downloads button is pressed, which may be long after init
        // has returned. The trigger path is therefore captured by value. The page is made without
        // a parent and is then put on the window's page stack.
        m_barOptions.downloadsPage = [fixture, trigger] {
            auto *page = new DownloadsScreen(nullptr);
            page->setTriggerFile(trigger);
            return page;
        };
        // The members survive from one test to the next, so the counts have to be cleared here or
        // a later test would start with the clicks of an earlier one.
        m_modes.clear();
        m_themeToggles = m_buys = m_sidebarToggles = 0;
    }

    void cleanup()
    {
        // The order matters. The registered services go first because they point into the fixture
        // and the manager. The fixture follows, taking the window and its bars along while the
        // manager their engine chips follow still exists. The manager and the address it was set
        // up under go last.
        m_services.reset();
        f.reset();
        m_engine.reset();
        m_address.reset();
    }

    void fmt_data()
    {
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("four digits") << qint64(2450) << "2,450";
        QTest::newRow("three digits") << qint64(999) << "999";
        QTest::newRow("zero") << qint64(0) << "0";
        QTest::newRow("a million") << qint64(1000000) << "1,000,000";
        QTest::newRow("seven digits") << qint64(1234567) << "1,234,567";
        // The sign must not count as a digit when the groups are formed. Counting it would turn
        // -999 into "-,999", which is why both a three-digit and a four-digit negative value are
        // listed.
        QTest::newRow("negative") << qint64(-1234) << "-1,234";
        QTest::newRow("negative, three digits") << qint64(-999) << "-999";
        QTest::newRow("negative thousand") << qint64(-1000) << "-1,000";
        QTest::newRow("largest") << std::numeric_limits<qint64>::max() << "9,223,372,036,854,775,807";
        // The smallest value has no positive counterpart in 64 bits: its magnitude is one more
        // than the largest qint64. A formatter that negates first and groups afterwards would
        // overflow on this row.
        QTest::newRow("smallest") << std::numeric_limits<qint64>::min() << "-9,223,372,036,854,775,808";
    }
    void fmt()
    {
        QFETCH(qint64, value);
        QFETCH(QString, text);
        QCOMPARE(TopBar::_fmt(value), text);
    }

    // Which parts show at a row width, in the table and in a bar of that width.
    void widths_data()
    {
        QTest::addColumn<int>("w");
        QTest::addColumn<bool>("title");
        QTest::addColumn<bool>("longPills");
        QTest::addColumn<bool>("project");
        QTest::addColumn<bool>("segmented");
        QTest::addColumn<bool>("longBuy");
        // Each threshold has a row just below it and one exactly on it, which pins the comparison
        // as "at least". The title comes at 980, the long buy label at 1100, the long pill labels
        // at 1150, the segmented switch at 1220 and the project chip at 1350.
        QTest::newRow("800") << 800 << false << false << false << false << false;
        QTest::newRow("979") << 979 << false << false << false << false << false;
        QTest::newRow("980") << 980 << true << false << false << false << false;
        QTest::newRow("1099") << 1099 << true << false << false << false << false;
        QTest::newRow("1100") << 1100 << true << false << false << false << true;
        QTest::newRow("1149") << 1149 << true << false << false << false << true;
        QTest::newRow("1150") << 1150 << true << true << false << false << true;
        QTest::newRow("1219") << 1219 << true << true << false << false << true;
        QTest::newRow("1220") << 1220 << true << true << false << true << true;
        QTest::newRow("1349") << 1349 << true << true << false << true << true;
        QTest::newRow("1350") << 1350 << true << true << true << true << true;
    }
    void widths()
    {
        QFETCH(int, w);
        QFETCH(bool, title);
        QFETCH(bool, longPills);
        QFETCH(bool, project);
        QFETCH(bool, segmented);
        QFETCH(bool, longBuy);
        // The table is checked on its own first, so a wrong threshold is told apart from a bar
        // that does not follow its table.
        const TopBar::Parts parts = TopBar::partsFor(w);
        QCOMPARE(parts.title, title);
        QCOMPARE(parts.longPillLabels, longPills);
        QCOMPARE(parts.projectChip, project);
        QCOMPARE(parts.segmentedTheme, segmented);
        QCOMPARE(parts.longBuyLabel, longBuy);

        Inputs in;
        // The buy button exists only in cloud mode. In local mode buyButton returns null and the
        // label check below would crash.
        in.mode = Mode::cloud;
        TopBar *bar = makeBar(in, w);
        QCOMPARE(TopBar::rowWidthFor(bar->width()), w);
        QCOMPARE(bar->titleLabel()->isVisibleTo(bar), title);
        QCOMPARE(bar->localPill()->label(), longPills ? QStringLiteral("Local Engine") : QStringLiteral("Local"));
        QCOMPARE(bar->cloudPill()->label(), longPills ? QStringLiteral("Rent GPU") : QStringLiteral("Cloud"));
        QCOMPARE(bar->projectChip()->isVisibleTo(bar), project);
        QCOMPARE(bar->buyButton()->text(), longBuy ? QStringLiteral("+ Buy Credits") : QStringLiteral("+ Credits"));
        // The toggle changes its class with the width: a ThemeSwitch from 1220 on, another tool
        // button below that. The cast tells which one is there, and the object name has to be the
        // same for both.
        QCOMPARE(qobject_cast<ThemeSwitch *>(bar->themeToggle()) != nullptr, segmented);
        QVERIFY(bar->themeToggle()->isVisibleTo(bar));
        QCOMPARE(bar->themeToggle()->objectName(), QStringLiteral("themeToggle"));
        // A bar resized across a threshold follows.
        bar->resize(TopBar::barWidthFor(w >= 1350 ? 900 : 1400), TopBar::preferredHeight);
        // Both expectations share one condition. Rows below 1350 are widened to 1400, where title
        // and project chip both show; the 1350 row is narrowed to 900, which is under 980 and
        // 1350, so both are hidden.
        QCOMPARE(bar->titleLabel()->isVisibleTo(bar), w < 1350);
        QCOMPARE(bar->projectChip()->isVisibleTo(bar), w < 1350);
    }

    void heightAndProjectChip()
    {
        Inputs in;
        in.subtitle = QStringLiteral("A project with a very long title that cannot fit into the chip <b>at all</b>");
        TopBar *bar = makeBar(in, 1400);
        QCOMPARE(bar->height(), 64);
        auto *chip = qobject_cast<QLabel *>(bar->projectChip());
        QVERIFY(chip->width() <= 180);
        // A project title is the user's own text. With automatic format detection the label could
        // treat the tags in it as markup instead of drawing them.
        QCOMPARE(chip->textFormat(), Qt::PlainText);
        // The character is the single ellipsis U+2026, not three dots, and the other tests look
        // for the same one.
        QVERIFY(chip->text().endsWith(QChar(0x2026)));
        // Shown as written: the title holds markup.
        QCOMPARE(shownText(chip->toolTip()), in.subtitle);
    }

    // Short of room (the cloud's chips and a long title at 1440): the project chip
    // narrows and elides, the mode pills keep their whole labels; given room again, the
    // chip takes its text back.
    void crowdedRowNarrowsTheProjectChipFirst()
    {
        Inputs in;
        in.subtitle = QStringLiteral("A lighthouse on a cliff at dusk");
        in.mode = Mode::cloud;
        in.deviceName = QStringLiteral("Local stand-in (CPU)");
        // Sized by the studio's own style sheet, as users see it.
        TaverinTheme::apply(TaverinTheme::dark());
        TopBar *bar = makeBar(in, 1440);
        QTRY_VERIFY(bar->isVisible());
        // Delivers the posted layout requests, so the widths below are those of the settled row.
        QCoreApplication::processEvents();
        // Searching by type instead of asking for the two known pills also catches a leftover or
        // doubled pill.
        const QList<ModePill *> pills = bar->findChildren<ModePill *>();
        QCOMPARE(pills.size(), 2);
        for (ModePill *pill : pills)
            QVERIFY2(pill->width() >= pill->sizeHint().width(), qPrintable(pill->label()));
        auto *chip = qobject_cast<QLabel *>(bar->projectChip());
        QVERIFY(chip->isVisible());
        QVERIFY(chip->width() >= chip->minimumSizeHint().width());
        // Whether the chip really runs short depends on the fonts of the machine. The ellipsis and
        // the full title in the tip are demanded only when it is narrower than it would like to
        // be.
        if (chip->width() < chip->sizeHint().width()) {
            QVERIFY(chip->text().endsWith(QChar(0x2026)));
            QCOMPARE(chip->toolTip(), in.subtitle);
        }

        // One pixel under 1350, where the project chip goes away. The pills must keep their whole
        // labels on this side of the threshold as well.
        bar->resize(TopBar::barWidthFor(1349), TopBar::preferredHeight);
        QCoreApplication::processEvents();
        for (ModePill *pill : pills)
            QVERIFY2(pill->width() >= pill->sizeHint().width(), qPrintable(pill->label()));
    }

    // At every width the window allows (its smallest is 1024) and across every threshold,
    // in both modes and both themes: the row's parts sit side by side inside the card,
    // none narrower than it can be drawn, and every text is whole or cut with an ellipsis.
    void everyPartFitsOrElides_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("dark");
        // Two themes times two modes make four rows. The mode travels as an int and is cast back
        // in the test.
        for (bool dark : {true, false}) {
            QTest::addRow("local, %s", dark ? "dark" : "light") << int(Mode::local) << dark;
            QTest::addRow("cloud, %s", dark ? "dark" : "light") << int(Mode::cloud) << dark;
        }
    }
    void everyPartFitsOrElides()
    {
        QFETCH(int, mode);
        QFETCH(bool, dark);
        Inputs in;
        in.mode = Mode(mode);
        in.isDark = dark;
        // Project title, device name and credits are all long on purpose, so that the row is
        // crowded and the eliding is put to work.
        in.subtitle = QStringLiteral("A lighthouse on a cliff at dusk, painted in oils");
        in.deviceName = QStringLiteral("NVIDIA GeForce RTX 4090 Laptop GPU (16 GB)");
        in.credits = 1234567;
        TaverinTheme::apply(dark ? TaverinTheme::dark() : TaverinTheme::light());
        // 1024 is the width of the whole window, so it is converted to a row width first; the
        // other plain numbers in the list below are row widths already.
        TopBar *bar = makeBar(in, TopBar::rowWidthFor(1024));
        QTRY_VERIFY(bar->isVisible());
        // One bar goes through all the widths in turn, so a label or size left over from the
        // previous step would be noticed at the next. The pairs sit on both sides of each
        // threshold of partsFor.
        const QList<int> rowWidths{TopBar::rowWidthFor(1024), 979, 980, 1099, 1100, 1149, 1150, 1219, 1220, 1349, 1350,
                                   TopBar::rowWidthFor(1440), 1600};
        for (int rowWidth : rowWidths) {
            bar->resize(TopBar::barWidthFor(rowWidth), TopBar::preferredHeight);
            // A label changed at a threshold asks its box, then the row, for a new layout.
            for (int round = 0; round < 4; ++round)
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            const QString at = QStringLiteral("row width %1").arg(rowWidth);
            QLayout *row = bar->layout();
            // The card's area without the row's margins, in the bar's own coordinates, which are
            // also those of the direct children's x and geometry.
            const QRect inside = bar->rect().marginsRemoved(row->contentsMargins());
            // Holds the first x that is still free as the loop moves along the row.
            int right = inside.left();
            for (int i = 0; i < row->count(); ++i) {
                QWidget *part = row->itemAt(i)->widget();
                // Spacers and stretches in the layout have no widget, and hidden parts keep an old
                // geometry, so neither takes part in the comparison.
                if (!part || !part->isVisibleTo(bar))
                    continue;
                const QString name = at + QStringLiteral(": ") + part->objectName();

                QVERIFY2(part->x() >= right, qPrintable(name + " overlaps the part before it"));
                QVERIFY2(part->width() >= part->minimumSizeHint().width(), qPrintable(name + " is squeezed"));
                // QRect::right is the last pixel inside, so one is added. A part at x 20 with a
                // width of 30 ends at pixel 49, and the next part may start at 50.
                right = part->geometry().right() + 1;
            }
            // Both sides are one past the last pixel, so a row that fills the card exactly passes.
            QVERIFY2(right <= inside.right() + 1, qPrintable(at + ": the row runs out of the card"));
            for (ModePill *pill : bar->findChildren<ModePill *>())
                QVERIFY2(pill->width() >= pill->sizeHint().width(), qPrintable(at + ": " + pill->label()));
            for (QLabel *label : bar->findChildren<QLabel *>()) {
                if (!label->isVisibleTo(bar) || label->text().isEmpty())
                    continue;
                // Measures the text the label holds now. A text already shortened with an ellipsis
                // passes if it fits, while a whole text too wide for its label fails. The extra
                // pixel allows for rounding of the font's fractional widths.
                const int need = label->fontMetrics().horizontalAdvance(label->text());
                QVERIFY2(need <= label->contentsRect().width() + 1,
                         qPrintable(at + ": \"" + label->text() + "\" is cut"));
            }
        }
        // The chips elide only where room runs short; given room, they are whole.
        QVERIFY(!bar->engineChip()->findChild<QLabel *>("engine_status_label")->text().endsWith(QChar(0x2026))
                || bar->engineChip()->findChild<QLabel *>("engine_status_label")->width() >= 250);
        // The theme applies to the whole application, not to this bar, so the following tests get
        // the dark one back.
        TaverinTheme::apply(TaverinTheme::dark());
    }

    void sidebarButton_data()
    {
        QTest::addColumn<bool>("given");
        QTest::addColumn<bool>("collapsed");
        QTest::addColumn<QString>("tip");
        // The tip is not looked at in this row, because the test returns once the button is known
        // to be absent.
        QTest::newRow("absent") << false << false << QString();
        QTest::newRow("expanded") << true << false << "Collapse sidebar";
        QTest::newRow("collapsed") << true << true << "Expand sidebar";
    }
    void sidebarButton()
    {
        QFETCH(bool, given);
        QFETCH(bool, collapsed);
        QFETCH(QString, tip);
        Inputs in;
        in.withSidebar = given;
        in.isSidebarCollapsed = collapsed;
        TopBar *bar = makeBar(in);
        QCOMPARE(bar->sidebarButton() != nullptr, given);
        // Without it, the row begins with the brand mark.
        QWidget *first = bar->layout()->itemAt(0)->widget();
        // The first layout item is checked, so a button that is merely hidden or left as an empty
        // slot at the front would be found.
        QCOMPARE(first->objectName(), given ? QStringLiteral("TopBarSidebar") : QStringLiteral("TopBarBrand"));
        if (!given)
            return;
        QCOMPARE(bar->sidebarButton()->toolTip(), tip);
        QCOMPARE(bar->sidebarButton()->accessibleName(), tip);
        bar->sidebarButton()->click();
        QCOMPARE(m_sidebarToggles, 1);
        // Reached with Tab, it shows that it has the focus.
        f->window->activateWindow();
        // A widget has the focus only while its window is active, so the check of hasFocus would
        // fail without this wait.
        QVERIFY(QTest::qWaitForWindowActive(f->window.get()));
        QToolButton *button = bar->sidebarButton();
        button->setFocus(Qt::TabFocusReason);
        QVERIFY(button->hasFocus());
        // The focus mark is compared as a picture because it may come from the style sheet or the
        // painting, which no property shows. Apart from the focus, nothing is changed between the
        // two pictures.
        const QImage focused = button->grab().toImage();
        button->clearFocus();
        QVERIFY2(button->grab().toImage() != focused, "the focused button looks as it does without the focus");
    }

    // Each pill asks for its mode, the selected one too; without the callback nothing happens.
    void modePills_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("withCallback");
        QTest::newRow("local") << int(Mode::local) << true;
        QTest::newRow("cloud") << int(Mode::cloud) << true;
        QTest::newRow("no callback") << int(Mode::local) << false;
    }
    void modePills()
    {
        QFETCH(int, mode);
        QFETCH(bool, withCallback);
        Inputs in;
        in.mode = Mode(mode);
        in.withModeCallback = withCallback;
        TopBar *bar = makeBar(in);
        QCOMPARE(bar->localPill()->isSelected(), in.mode == Mode::local);
        QCOMPARE(bar->cloudPill()->isSelected(), in.mode == Mode::cloud);
        // The bar's mode is not updated between the clicks, so the local pill is already selected
        // in the local row, and in the cloud row the cloud pill is. Both must still report their
        // mode.
        QTest::mouseClick(bar->cloudPill(), Qt::LeftButton);
        QTest::mouseClick(bar->localPill(), Qt::LeftButton);
        QTest::mouseClick(bar->localPill(), Qt::LeftButton);
        if (withCallback)
            QCOMPARE(m_modes, (QList<Mode>{Mode::cloud, Mode::local, Mode::local}));
        else
            QVERIFY(m_modes.isEmpty());
        QCOMPARE(bar->localPill()->accessibleName(), QStringLiteral("Local Engine"));
        QCOMPARE(bar->localPill()->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
    }

    // Cloud mode adds the cloud chip, the credits and the buy button; local mode shows none.
    void cloudParts_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<qint64>("credits");
        QTest::addColumn<QString>("cloudText");
        QTest::addColumn<QString>("creditsText");
        QTest::newRow("local") << int(Mode::local) << true << qint64(2450) << QString() << QString();
        QTest::newRow("cloud, connected") << int(Mode::cloud) << true << qint64(1234567) << "Cloud: Connected"
                                          << "1,234,567 Credits";
        QTest::newRow("cloud, offline, none left") << int(Mode::cloud) << false << qint64(0) << "Cloud: Offline"
                                                   << "0 Credits";
    }
    void cloudParts()
    {
        QFETCH(int, mode);
        QFETCH(bool, connected);
        QFETCH(qint64, credits);
        QFETCH(QString, cloudText);
        QFETCH(QString, creditsText);
        Inputs in;
        in.mode = Mode(mode);
        in.cloudConnected = connected;
        in.credits = credits;
        TopBar *bar = makeBar(in);
        const bool cloud = in.mode == Mode::cloud;
        // The parts are expected to be absent, not just hidden, so code that uses these getters
        // has to allow for null in local mode.
        QCOMPARE(bar->cloudChip() != nullptr, cloud);
        QCOMPARE(bar->creditsPill() != nullptr, cloud);
        QCOMPARE(bar->buyButton() != nullptr, cloud);
        if (!cloud)
            return;
        QCOMPARE(bar->cloudChip()->text(), cloudText);
        QCOMPARE(bar->creditsPill()->text(), creditsText);
        QCOMPARE(bar->creditsPill()->accessibleName(), creditsText);
        QTest::mouseClick(bar->creditsPill(), Qt::LeftButton);
        bar->buyButton()->click();
        // The credits pill and the buy button lead to the same callback, one click each.
        QCOMPARE(m_buys, 2);
    }

    // Online wins over any phase; offline follows the manager's phase.
    void engineChip_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("device");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("dotRole");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("tip");
        // In these rows the last two columns stay empty because the test stops before using them:
        // an online chip has no menu.
        QTest::newRow("online with a device")
            << true << "RTX 4090" << false << "RTX 4090" << int(ColorRole::success) << QStringList() << QString();
        QTest::newRow("online, no device name")
            << true << "" << false << "Online" << int(ColorRole::success) << QStringList() << QString();
        QTest::newRow("online while the manager failed")
            << true << "" << true << "Online" << int(ColorRole::success) << QStringList() << QString();
        QTest::newRow("offline, idle") << false << "RTX 4090" << false << "Offline" << int(ColorRole::danger)
                                       << QStringList{"Open engine log", "Restart engine"} << "Local engine status";
        // A failure puts its message in three places: on the chip, as an extra entry ahead of the
        // two usual ones, and in the tip instead of "Local engine status".
        QTest::newRow("offline, failed") << false << "" << true << notInstalled() << int(ColorRole::danger)
                                         << QStringList{notInstalled(), "Open engine log", "Restart engine"}
                                         << notInstalled();
    }
    void engineChip()
    {
        QFETCH(bool, online);
        QFETCH(QString, device);
        QFETCH(bool, failed);
        QFETCH(QString, text);
        QFETCH(int, dotRole);
        QFETCH(QStringList, entries);
        QFETCH(QString, tip);
        // Runs before the bar exists, so the chip has to pick up the phase it finds at
        // construction, without a status change to tell it.
        if (failed)
            failEngine();
        Inputs in;
        in.engineOnline = online;
        in.deviceName = device;
        TopBar *bar = makeBar(in);
        EngineStatusChip *chip = bar->engineChip();
        QCOMPARE(chip->text(), text);
        auto *label = chip->findChild<QLabel *>("engine_status_label");
        // The chip's own text is the whole message, while the label inside may show it shortened.
        // The "not installed" message is long enough for that to matter.
        QVERIFY(label->text() == text || label->text().endsWith(QChar(0x2026)));
        QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= 260);
        QCOMPARE(chip->indicator()->kind(), StatusIndicator::Kind::dot);
        QCOMPARE(int(chip->indicator()->colorRole()), dotRole);
        // The menu and the object name go together: online it is a plain status chip, offline a
        // menu button under another name.
        QCOMPARE(chip->statusMenu() != nullptr, !online);
        QCOMPARE(chip->objectName(),
                 online ? QStringLiteral("engine_status_chip") : QStringLiteral("engine_status_menu"));
        if (online)
            return;
        QStringList shown;
        for (QAction *action : chip->visibleEntries())
            shown.append(action->text());
        QCOMPARE(shown, entries);
        // The message entry is there to be read only; the commands follow it.
        if (failed)
            QVERIFY(!chip->visibleEntries().first()->isEnabled());
        QCOMPARE(chip->toolTip(), tip);
        QVERIFY(chip->focusPolicy() & Qt::TabFocus);
    }

    // "Restart engine" stops the engine and starts it again; the chip shows each phase.
    void restartFollowsThePhases()
    {
        failEngine();
        Inputs in;
        in.engineOnline = false;
        TopBar *bar = makeBar(in);
        EngineStatusChip *chip = bar->engineChip();
        QStringList texts;
        QList<StatusIndicator::Kind> kinds;
        // Slots run in the order of their connection. The recorder is connected after the bar was
        // built, so a chip that connected itself during construction has already changed when its
        // text is read. Using the chip as context ends the connection when the bar is deleted
        // below.
        connect(m_engine.get(), &EngineProcessManager::statusChanged, chip, [&] {
            texts.append(chip->text());
            kinds.append(chip->indicator()->kind());
        });
        QCOMPARE(chip->text(), notInstalled());
        chip->action("restart")->trigger();
        // The restart goes on in the event loop, so the three changes are waited for.
        QTRY_COMPARE(texts.size(), 3);
        // Stopping gives "Offline", the new start gives the starting text, and the empty
        // application directory makes it fail again. The indicator is a ring in the middle phase
        // only.
        QCOMPARE(texts, (QStringList{"Offline", QStringLiteral("Engine starting\u2026"), notInstalled()}));
        QCOMPARE(kinds, (QList<StatusIndicator::Kind>{StatusIndicator::Kind::dot, StatusIndicator::Kind::ring,
                                                      StatusIndicator::Kind::dot}));
        QCOMPARE(chip->visibleEntries().first()->text(), notInstalled());
        // The bar going away while a restart runs leaves the manager alone.
        chip->action("restart")->trigger();
        // Takes the chip and the recorder's connection away in the middle of the restart, so a
        // status change that still arrives must not reach either.
        delete bar;
        QTRY_COMPARE(m_engine->status().phase, EngineRunPhase::failed);
    }

    // The engine chip's menu is rounded like the studio's other pop-up menus, on the
    // theme's surface. Without a compositor (where translucent windows come out black) it
    // is cut to its rounded shape and every pixel it shows is opaque; with one it is
    // translucent outside its rounded ground.
    void engineMenuIsRounded_data()
    {
        QTest::addColumn<bool>("translucent");
        QTest::newRow("without a compositor") << false;
        QTest::newRow("translucent windows show") << true;
    }
    void engineMenuIsRounded()
    {
        QFETCH(bool, translucent);
        TaverinTheme::apply(TaverinTheme::dark());
        // Overrides the detection for the whole process, so both ways of drawing are tested
        // whatever desktop the tests run on. It has to come before the bar, whose menu takes its
        // attributes from it.
        WindowBackdrop::setTranslucentTopLevelsForTests(translucent);
        // A failed check returns from the test at once, and the guard clears the override on that
        // path too.
        const auto restore = qScopeGuard([] { WindowBackdrop::setTranslucentTopLevelsForTests(std::nullopt); });
        Inputs in;
        in.engineOnline = false;
        TopBar *bar = makeBar(in);
        QMenu *menu = bar->engineChip()->statusMenu();
        QVERIFY(menu);
        QCOMPARE(menu->accessibleName(), QStringLiteral("Engine menu"));
        QCOMPARE(menu->testAttribute(Qt::WA_TranslucentBackground), translucent);
        // popup returns immediately, whereas exec would block the test until the menu is closed.
        menu->popup(bar->engineChip()->mapToGlobal(QPoint(0, bar->engineChip()->height())));
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        const QImage picture = menu->grab().toImage();
        // Equal sizes mean one picture pixel per menu pixel, which the checks below rely on when
        // they use menu coordinates in the picture.
        QCOMPARE(picture.size(), menu->size());
        const QList<QPoint> corners{
            {0, 0}, {menu->width() - 1, 0}, {0, menu->height() - 1}, {menu->width() - 1, menu->height() - 1}};
        if (translucent) {
            // With translucency the rounded form comes from transparent pixels alone, so there is
            // no mask and the four corners have an alpha of 0.
            QVERIFY(menu->mask().isEmpty());
            for (const QPoint &corner : corners)
                QCOMPARE(qAlpha(picture.pixel(corner)), 0);
        } else {
            // Without translucency the mask does the cutting. The corners must lie outside it and
            // the centre inside, which also rules out an empty mask.
            const QRegion shown = menu->mask();
            for (const QPoint &corner : corners)
                QVERIFY(!shown.contains(corner));
            QVERIFY(shown.contains(menu->rect().center()));
            for (int y = 0; y < picture.height(); ++y) {
                for (int x = 0; x < picture.width(); ++x) {
                    // Pixels outside the mask never reach the screen, so their alpha does not
                    // matter.
                    if (shown.contains(QPoint(x, y)))
                        QVERIFY2(qAlpha(picture.pixel(x, y)) == 255, qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
                }
            }
        }
        // The ground inside the border, above the first entry.
        QCOMPARE(picture.pixelColor(menu->width() / 2, 4), themeColor(ColorRole::surface));
        menu->close();
    }

    void openLogWithoutALog()
    {
        Inputs in;
        in.engineOnline = false;
        TopBar *bar = makeBar(in);
        // init names a log directory in the new fixture's home and no engine was started, so there
        // is no log to open and the user gets a notice instead.
        bar->engineChip()->action("log")->trigger();
        QTRY_COMPARE(BottomNotice::currentText(bar), EngineStatusChip::noLogNotice);
    }

    // New inputs reach the same bar and its parts, which then look and act as those of a
    // bar made with them.
    void setInputsInPlace_data()
    {
        QTest::addColumn<Inputs>("from");
        QTest::addColumn<Inputs>("to");
        QTest::addColumn<int>("w");
        Inputs local;
        Inputs cloud;
        cloud.mode = Mode::cloud;
        cloud.credits = 1234567;
        cloud.cloudConnected = false;
        Inputs offline;
        offline.engineOnline = false;
        Inputs texts;
        texts.title = QStringLiteral("STUDIO");
        texts.subtitle = QStringLiteral("A lighthouse on a cliff at dusk");
        texts.deviceName = QStringLiteral("Local stand-in (CPU)");
        Inputs light;
        light.isDark = false;
        light.isSidebarCollapsed = true;
        // Copied after cloud has been filled in, so it keeps the cloud mode and differs only in
        // connection and credits. Moving it up would make it a local bar.
        Inputs connected = cloud;
        connected.cloudConnected = true;
        connected.credits = 0;
        QTest::newRow("local to cloud") << local << cloud << 1400;
        QTest::newRow("cloud to local") << cloud << local << 1400;
        // At 1000 the title still shows, but the pill labels are short and the theme toggle is the
        // icon, so the change of mode is also tried on the compact row.
        QTest::newRow("cloud to local, narrow") << cloud << local << 1000;
        QTest::newRow("cloud: connected, no credits") << cloud << connected << 1150;
        QTest::newRow("engine goes offline") << local << offline << 1400;
        QTest::newRow("engine comes online") << offline << local << 1400;
        QTest::newRow("titles and device") << local << texts << 1400;
        QTest::newRow("light theme, collapsed panel") << local << light << 1400;
        // Both 1400 and 1300 have the segmented switch; at 1300 the project chip is hidden, which
        // gives the row a different arrangement.
        QTest::newRow("light theme, segmented switch") << local << light << 1300;
        QTest::newRow("dark again") << light << local << 1300;
    }
    void setInputsInPlace()
    {
        QFETCH(Inputs, from);
        QFETCH(Inputs, to);
        QFETCH(int, w);
        TaverinTheme::apply(TaverinTheme::dark());
        TopBar *bar = makeBar(from, w);
        // The addresses are kept from before the change. Getting the same ones afterwards proves
        // that the parts were updated and not rebuilt, so focus and connections held by them
        // survive.
        EngineStatusChip *chip = bar->engineChip();
        ModePill *pill = bar->localPill();
        QToolButton *toggle = bar->themeToggle();
        bar->setInputs(barInputs(to));
        QCOMPARE(bar->inputs(), barInputs(to));
        QCOMPARE(bar->engineChip(), chip);
        QCOMPARE(bar->localPill(), pill);
        QCOMPARE(bar->themeToggle(), toggle);
        // The reference: a bar built directly with the target inputs at the same width. Whatever
        // the changed bar still carries from its former inputs appears as a difference to this
        // one.
        TopBar *fresh = makeBar(to, w);
        QCoreApplication::processEvents();
        // The mode pills' fill has arrived where it goes.
        for (ModePill *p : {bar->localPill(), bar->cloudPill()})
            p->fill()->setValue(p->fill()->target());
        // The text description is compared before the picture because a mismatch there names the
        // part, while differing pictures only say that something is off.
        QCOMPARE(describe(bar), describe(fresh));
        // The focus (the window gives it to its first control) shows on one of them only.
        if (QWidget *focused = QApplication::focusWidget())
            focused->clearFocus();
        QCOMPARE(bar->grab().toImage(), fresh->grab().toImage());
        // The gaps beside the cloud mode's parts, which the other mode closes.
        const auto gap = [bar](QWidget *left, QWidget *right) {
            // Counts the free pixels between two parts, both measured from the bar. If the left
            // part starts at 200 with a width of 100 and the right one starts at 308, the gap is
            // 8.
            return right->mapTo(bar, QPoint()).x() - left->mapTo(bar, QPoint(left->width(), 0)).x();
        };
        if (to.mode == Mode::cloud) {
            QCOMPARE(gap(bar->engineChip(), bar->cloudChip()), 8);
            QCOMPARE(gap(bar->cloudChip(), bar->creditsPill()), 10);
            QCOMPARE(gap(bar->creditsPill(), bar->buyButton()), 8);
            QCOMPARE(gap(bar->buyButton(), bar->downloadsButton()), 8);
        } else {
            // Between the engine chip and the downloads button there is one gap of 18 in local
            // mode. Spacing left behind by the removed cloud parts would make it wider.
            QCOMPARE(gap(bar->engineChip(), bar->downloadsButton()), 18);
        }

        // Its controls still reach the callbacks.
        QTest::mouseClick(bar->cloudPill(), Qt::LeftButton);
        // Exactly one entry: a second connection made by setInputs would have reported the click
        // twice.
        QCOMPARE(m_modes, QList<Mode>{Mode::cloud});
        // Null in local mode, so the click is made only where the button exists.
        if (bar->buyButton()) {
            bar->buyButton()->click();
            QCOMPARE(m_buys, 1);
        }
        // The same inputs again change nothing.
        bar->setInputs(barInputs(to));
        QCOMPARE(describe(bar), describe(fresh));
    }

    // The downloads page goes over the window's pages and its Back takes it off again.
    void downloadsPageAndBack()
    {
        auto *stack = new WindowPageStack(f->window.get());
        stack->resize(f->window->size());
        auto *home = new QWidget;
        auto *column = new QVBoxLayout(home);
        Inputs in;
        in.cloudConnected = false;
        in.deviceName = QString();
        // No callbacks and no parent are given. The layout moves the bar into home, and the
        // downloads button has to work on its own, through the page stack it finds around it.
        auto *bar = new TopBar(barInputs(in), {});
        bar->setOptions(m_barOptions);
        column->addWidget(bar);
        stack->push(home);
        stack->show();
        // Checked before the click, since this lookup from the bar to its stack is what the button
        // depends on.
        QCOMPARE(WindowPageStack::of(bar), stack);
        QTest::mouseClick(bar->downloadsButton(), Qt::LeftButton);
        QCOMPARE(stack->count(), 2);
        auto *page = qobject_cast<DownloadsScreen *>(stack->currentWidget());
        QVERIFY(page);
        QVERIFY(page->isVisible());
        // The home page is covered but kept, so Back can show the same widget again.
        QVERIFY(!home->isVisible());
        auto *back = page->findChild<QToolButton *>("back");
        QVERIFY(back);
        QCOMPARE(back->toolTip(), QStringLiteral("Back"));
        // Turns null by itself when the page is deleted, which makes the deletion visible without
        // touching a dead object. The deletion may come later than the click, so it is waited for.
        QPointer<DownloadsScreen> gone(page);
        back->click();
        QCOMPARE(stack->count(), 1);
        QCOMPARE(stack->currentWidget(), home);
        QVERIFY(home->isVisible());
        QTRY_VERIFY(!gone);
        // The bottom page never leaves.
        stack->pop();
        QCOMPARE(stack->count(), 1);
    }

    // Active downloads turn the button teal; records that leave the answer alone change nothing.
    void downloadsActivity()
    {
        using Answer = FakeModelFiles::Answer;
        f->files->addModel("qwen-image-2.1", {{"w.bin", QByteArray(400000, 'w')}});
        // The answer stalls partway, which keeps the download running while the button is
        // examined. Without the stall it could finish before the active state is seen.
        f->files->queue("qwen-image-2.1", "w.bin", Answer{Answer::stallAfter, 200, {}, 1000});
        TopBar *idle = makeBar();
        DownloadsTopBarButton *button = idle->downloadsButton();
        QVERIFY(!button->isActive());
        QCOMPARE(button->toolTip(), DownloadsTopBarButton::idleTip);
        // The task is kept so that the test can wait for its end; the download runs while the
        // event loop turns in the QTRY checks.
        auto job = f->service->downloadModel("qwen-image-2.1");
        QTRY_VERIFY(button->isActive());
        // The count shows that the switch from idle to active took one rebuild, however many
        // progress records the download sent until then.
        QCOMPARE(button->rebuildCount(), 1);
        QCOMPARE(button->toolTip(), DownloadsTopBarButton::activeTip);
        QCOMPARE(button->accessibleName(), DownloadsTopBarButton::activeTip);
        QCOMPARE(button->property("tone").toString(), QStringLiteral("active"));
        // A bar made while the download runs starts active.
        TopBar *later = makeBar();
        QVERIFY(later->downloadsButton()->isActive());
        // The later bar reads the state when it is built, so no rebuild is needed to catch up.
        QCOMPARE(later->downloadsButton()->rebuildCount(), 0);
        ModelDownloadProgress record;
        record.modelId = QStringLiteral("qwen-image-2.1");
        record.status = ModelDownloadStatus::downloading;
        // The two records say that the model is downloading, which the button already knows, so
        // the count must stay at 1. The wait below lets a rebuild that was merely postponed happen
        // before the count is read.
        f->service->_emitProgress(record);
        f->service->_emitProgress(record);
        QTest::qWait(20); // deliberate: two records, one rebuild
        QCOMPARE(button->rebuildCount(), 1);
        f->service->pause("qwen-image-2.1");
        QTRY_VERIFY(!button->isActive());
        QCOMPARE(button->rebuildCount(), 2);
        QCOMPARE(button->toolTip(), DownloadsTopBarButton::idleTip);
        // Waits for the paused download's task to end, so that it is not still using the service
        // when cleanup destroys the fixture.
        AwaitTask::run(std::move(job));
    }

    void themeSwitch_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("w");
        QTest::addColumn<QString>("tip");
        // The widths lie on both sides of 1220: 1000 and 1219 give the icon, 1220 and 1500 the
        // segmented switch.
        QTest::newRow("dark, icon") << true << 1000 << "Switch to light";
        QTest::newRow("light, icon") << false << 1219 << "Switch to dark";
        QTest::newRow("dark, segmented") << true << 1220 << "Switch to light";
        QTest::newRow("light, segmented") << false << 1500 << "Switch to dark";
    }
    void themeSwitch()
    {
        QFETCH(bool, dark);
        QFETCH(int, w);
        QFETCH(QString, tip);
        Inputs in;
        in.isDark = dark;
        TopBar *bar = makeBar(in, w);
        QToolButton *toggle = bar->themeToggle();
        QCOMPARE(toggle->objectName(), QStringLiteral("themeToggle"));
        QCOMPARE(toggle->toolTip(), tip);
        QCOMPARE(toggle->accessibleName(), tip);
        QVERIFY(toggle->isVisible());
        // One click near each end. On the segmented switch these land on different halves, and
        // each has to toggle, even the half that stands for the current theme. The inputs stay the
        // same in between, so the expected count is 2.
        QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(4, toggle->height() / 2));
        QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(toggle->width() - 4, toggle->height() / 2));
        QCOMPARE(m_themeToggles, 2);
    }

    void pictures()
    {
        const QString folder = qEnvironmentVariable("HALVEX_VIEW_SHOTS");
        if (folder.isEmpty())
            QSKIP("set HALVEX_VIEW_SHOTS to a folder to save the pictures");
        // Makes room for the widest bar, whose row is 1500.
        f->window->resize(1700, 200);
        for (const bool dark : {true, false}) {
            TaverinTheme::apply(dark ? TaverinTheme::dark() : TaverinTheme::light());
            for (const int w : {1500, 900}) {
                for (const Mode mode : {Mode::local, Mode::cloud}) {
                    Inputs in;
                    in.isDark = dark;
                    in.mode = mode;
                    // The local pictures show the engine offline and the cloud ones online, so
                    // both forms of the chip appear without doubling the number of pictures.
                    in.engineOnline = mode == Mode::cloud;
                    TopBar *bar = makeBar(in, w);
                    QTest::qWait(20);
                    // Two themes, two widths and two modes give eight files, for example
                    // topbar_1500_cloud_dark.png.
                    bar->grab().save(folder
                                     + QStringLiteral("/topbar_%1_%2_%3.png")
                                           .arg(w)
                                           .arg(mode == Mode::cloud ? "cloud" : "local")
                                           .arg(dark ? "dark" : "light"));
                    // Removed at once, because all bars share the window and would otherwise pile
                    // up on the same spot.
                    delete bar;
                }
            }
        }
        TaverinTheme::apply(TaverinTheme::dark());
    }
};

// The test class is declared in this source file and not in a header, so the moc output for its
// Q_OBJECT has to be included after it.
QTEST_MAIN(TestTopBar)
#include "tst_top_bar.moc"
