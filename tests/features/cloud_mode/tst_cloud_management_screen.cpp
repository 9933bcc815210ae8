#include <QtTest>
#include <QtWidgets>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "fixtures/barrier_look.h"
#include "fixtures/cloud_fixture.h"
#include "features/cloud_mode/presentation/screens/cloud_management_screen.h"
#include "features/cloud_mode/presentation/screens/instance_provisioning_screen.h"
#include "widgets/common/themed_spinner.h"
#include "features/cloud_mode/presentation/widgets/active_instances_panel.h"
#include "features/cloud_mode/presentation/widgets/gpu_recommendation_card.h"
#include "widgets/common/clamped_text.h"
#include "features/cloud_mode/presentation/widgets/model_selector_widget.h"
#include "features/cloud_mode/data/models/cloud_formatters.h"
#include "features/cloud_mode/data/services/gpu_offer_ranking.h"
#include "support/picture_difference.h"
#include "support/turn_by_turn.h"
#include "features/cloud_mode/presentation/widgets/storage_inspector_widget.h"
#include "features/cloud_mode/data/services/cloud_screen_texts.h"
#include "theme/taverin_theme.h"
#include "widgets/account/modal_barrier_dialog.h"
#include "widgets/common/app_toast.h"
#include "widgets/common/idle_work.h"

// Counts the layout requests a list's scroll area and its content get.
struct ListLayouts : QObject
{
    QList<QObject *> list;
    int asked = 0;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::LayoutRequest && list.contains(watched))
            ++asked;
        return false;
    }
};

// Six image models, "m0" to "m5", as the catalogue lists them.
static QList<CloudModel> sixImageModels()
{
    QList<CloudModel> models;
    for (int i = 0; i < 6; ++i)
        models << CloudModel{QStringLiteral("m%1").arg(i),
                             QStringLiteral("Model %1").arg(i),
                             QStringLiteral("image"),
                             QStringLiteral("owner/m%1").arg(i),
                             4.0,
                             12.0};
    return models;
}

// The cloud GPU page as a user sees it: columns from 850 pixels and tabs below, the
// views keeping their state across the switch, a selection and an offer choice going
// through the real widgets, and the provisioning page's views. With HALVEX_SHOT_DIR set
// it also saves pictures of both themes there.
class TestCloudManagementScreen : public QObject
{
    Q_OBJECT

    struct Page
    {
        CloudFixture f;
        ScopedStudioServices installed{f.services()};
        std::unique_ptr<CloudManagementScreen> screen;
        int ready = 0;
        explicit Page(CloudManagementScreen::Build build = CloudManagementScreen::Build::now)
        {
            f.shortTimeouts(1500ms);
            AwaitTask::run(f.cloud->initAuth());
            screen = std::make_unique<CloudManagementScreen>(
                true, [this] { ++ready; }, nullptr, StudioServices::current(), build);
        }
        // Shown wide, with the model ticked and the offer chosen.
        bool showChosen()
        {
            screen->resize(1280, 800);
            screen->show();
            if (!QTest::qWaitFor([&] { return !screen->controller()->loading() && screen->controller()->market(); }))
                return false;
            screen->findChild<QWidget *>("model_sdxl-base-1.0")->findChild<QCheckBox *>()->click();
            if (!QTest::qWaitFor([&] {
                    return !screen->controller()->loading() && screen->findChild<QPushButton *>("offer_31002");
                }))
                return false;
            screen->findChild<QPushButton *>("offer_31002")->click();
            // The storage column too: it is readied in turns after the first model is ticked.
            return QTest::qWaitFor([&] {
                auto *inspectorLaunch = screen->findChild<QPushButton *>("storage_launch_btn");
                return screen->findChild<QPushButton *>("gpu_card_launch_btn")->isEnabled() && inspectorLaunch
                       && inspectorLaunch->isVisible() && inspectorLaunch->isEnabled();
            });
        }
    };
    // Both launch buttons read `label` and are disabled.
    static bool launchControlsBusy(CloudManagementScreen *screen, const QString &label)
    {
        for (const char *name : {"gpu_card_launch_btn", "storage_launch_btn"}) {
            auto *button = screen->findChild<QPushButton *>(name);
            if (!button || button->isEnabled() || button->accessibleName() != label)
                return false;
        }
        return true;
    }

    // Offers from "id:price" texts.
    static QList<MarketplaceOffer> offersOf(const QStringList &specs)
    {
        QList<MarketplaceOffer> offers;
        for (const QString &spec : specs) {
            MarketplaceOffer offer;
            offer.id = spec.section(QLatin1Char(':'), 0, 0);
            offer.gpuName = QStringLiteral("GPU ") + offer.id;
            offer.vramGB = 24;
            offer.dlperf = offer.id.toInt();
            offer.geolocation = QStringLiteral("Norway");
            offer.totalCreditsPerHour = spec.section(QLatin1Char(':'), 1, 1).toDouble();
            offers.append(offer);
        }
        return offers;
    }
    static GpuRecommendationCard::Inputs marketOf(const QStringList &specs)
    {
        GpuRecommendationCard::Inputs inputs;
        MarketplaceRecommendedResult market;
        market.allOffers = offersOf(specs);
        inputs.market = market;
        return inputs;
    }
    // The offer rows (buttons named "offer_<id>") in `card`, shown or not.
    static QList<QPushButton *> offerRows(QWidget *card)
    {
        QList<QPushButton *> rows;
        for (QPushButton *button : card->findChildren<QPushButton *>()) {
            if (button->objectName().startsWith(QLatin1String("offer_")))
                rows.append(button);
        }
        return rows;
    }
    // The offer rows shown, top to bottom: "id:accessible name".
    static QStringList shownRows(QWidget *card)
    {
        QList<QPushButton *> rows;
        for (QPushButton *row : offerRows(card)) {
            if (row->isVisible())
                rows.append(row);
        }
        std::sort(rows.begin(), rows.end(), [](auto *a, auto *b) { return a->y() < b->y(); });
        QStringList shown;
        for (QPushButton *row : rows)
            shown << row->objectName().mid(6) + QLatin1Char(':') + row->accessibleName();
        return shown;
    }
    // What the card should show for `specs`: its working list, by id and accessible name.
    static QStringList expectedRows(const QStringList &specs)
    {
        QStringList expected;
        for (const MarketplaceOffer &offer :
             GpuOfferRanking::workingList(offersOf(specs), QStringLiteral("recommended"), QStringLiteral("fastest"),
                                          GpuOfferRanking::allSeries, {}, {}))
            expected << offer.id + QLatin1Char(':') + offer.gpuName + QLatin1Char(' ')
                            + formatCreditsRate(offer.totalCreditsPerHour, QStringLiteral("cr/hr"));
        return expected;
    }

    // The page's three views: the model list, the marketplace card and the third column.
    static bool isView(const QObject *object)
    {
        return qobject_cast<const ModelSelectorWidget *>(object) || qobject_cast<const GpuRecommendationCard *>(object)
               || object->objectName() == QLatin1String("thirdView");
    }
    static int viewsIn(QWidget *page)
    {
        const QList<QWidget *> inside = page->findChildren<QWidget *>();
        return int(std::count_if(inside.cbegin(), inside.cend(), [](QWidget *w) { return isView(w); }));
    }
    // Counts the moves of views to another parent while it lives.
    struct ViewMoves : QObject
    {
        int moves = 0;
        ViewMoves() { qApp->installEventFilter(this); }
        ~ViewMoves() override { qApp->removeEventFilter(this); }
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::ParentChange && isView(watched))
                ++moves;
            return false;
        }
    };
    static QList<QWidget *> unpolishedIn(QWidget *page)
    {
        QList<QWidget *> unpolished;
        for (QWidget *w : page->findChildren<QWidget *>()) {
            if (!w->testAttribute(Qt::WA_WState_Polished))
                unpolished.append(w);
        }
        return unpolished;
    }
    // What a shown page shows, a line a widget: its class, name, place in the page and text.
    static QStringList looks(QWidget *page)
    {
        QStringList shown;
        for (QWidget *w : page->findChildren<QWidget *>()) {
            if (!w->isVisible())
                continue;
            QString text;
            if (auto *label = qobject_cast<QLabel *>(w))
                text = label->text();
            else if (auto *button = qobject_cast<QAbstractButton *>(w))
                text = button->text();
            const QRect place(w->mapTo(page, QPoint()), w->size());
            shown << QStringLiteral("%1 %2 %3,%4 %5x%6 %7")
                         .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName())
                         .arg(place.x())
                         .arg(place.y())
                         .arg(place.width())
                         .arg(place.height())
                         .arg(text);
        }
        shown.sort();
        return shown;
    }

    static void shoot(QWidget *widget, const QString &name)
    {
        const QString dir = qEnvironmentVariable("HALVEX_SHOT_DIR");
        if (dir.isEmpty())
            return;
        QTest::qWait(50);
        widget->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

private slots:
    void initTestCase()
    {
        AppToast::setDisplayDurationMs(200);
        TaverinTheme::apply(TaverinTheme::dark());
    }

    void narrowIsTabsWideIsColumns()
    {
        Page page;
        auto *screen = page.screen.get();
        screen->resize(849, 800);
        screen->show();
        QVERIFY(QTest::qWaitForWindowExposed(screen));
        QVERIFY(!screen->showsColumns());
        QTRY_VERIFY(!screen->controller()->loading() && screen->controller()->market());
        shoot(screen, "cloud_narrow_dark");
        auto *tabs = screen->findChild<QTabWidget *>("cloudTabs");
        QCOMPARE(tabs->count(), 3);
        QCOMPARE(tabs->tabText(2), QStringLiteral("Specs && Telemetry"));
        QCOMPARE(tabs->currentIndex(), 0);
        auto *search = screen->findChild<QLineEdit *>("modelSearch");
        search->setText("SDXL");
        auto *selector = screen->findChild<ModelSelectorWidget *>();
        screen->resize(850, 800);
        QTRY_VERIFY(screen->showsColumns());
        QCOMPARE(tabs->count(), 0);
        QCOMPARE(screen->findChild<QLineEdit *>("modelSearch"), search);
        QCOMPARE(search->text(), QStringLiteral("SDXL"));
        QCOMPARE(screen->findChild<ModelSelectorWidget *>(), selector);
        QVERIFY(selector->isVisible());
        screen->resize(849, 800);
        QTRY_VERIFY(!screen->showsColumns());
        QCOMPARE(search->text(), QStringLiteral("SDXL"));
    }

    // Readied hidden in parts, as the studio readies it behind what shows, the page makes a
    // view a step, each where it is placed for the width it was laid out at (none passes
    // through the tabs of a wide page), and what it made is polished in those steps too:
    // nothing is left for the loop to polish whole between two of them. Shown, it looks as
    // a page made whole in its constructor, as it shows and once the answers are in.
    void madeInPartsAsLaidOut_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("moves");
        QTest::newRow("columns") << 1280 << 0;
        QTest::newRow("tabs") << 849 << 3;
    }
    void madeInPartsAsLaidOut()
    {
        QFETCH(int, width);
        QFETCH(int, moves);
        ViewMoves moved;
        Page parts(CloudManagementScreen::Build::inParts);
        CloudManagementScreen *screen = parts.screen.get();
        screen->resize(width, 800);
        QVERIFY(!screen->isMade());
        QCOMPARE(viewsIn(screen), 0);
        IdleWork::Piece ready = IdleWork::readyingHidden(screen);
        QStringList faults;
        int steps = 0;
        for (bool done = false; !done && steps < 10000; ++steps) {
            const int viewsBefore = viewsIn(screen);
            // Each step with a deadline already past: the least it does.
            done = ready(QDeadlineTimer(0));
            if (viewsIn(screen) > viewsBefore + 1)
                faults << QStringLiteral("step %1 made %2 views").arg(steps).arg(viewsIn(screen) - viewsBefore);
            const QList<QWidget *> left = unpolishedIn(screen);
            QCoreApplication::sendPostedEvents();
            if (unpolishedIn(screen) != left)
                faults << QStringLiteral("polished between step %1 and the next").arg(steps);
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1String("; "))));
        QVERIFY(screen->isMade());
        QVERIFY(!screen->isVisible());
        QCOMPARE(viewsIn(screen), 3);
        QVERIFY(unpolishedIn(screen).isEmpty());
        QCOMPARE(moved.moves, moves);
        QCOMPARE(screen->showsColumns(), width >= 850);
        QCOMPARE(screen->findChild<QTabWidget *>("cloudTabs")->count(), width >= 850 ? 0 : 3);

        // Made whole, against the same vendor.
        CloudManagementScreen whole(true, {});
        whole.resize(width, 800);
        for (CloudManagementScreen *shown : {screen, &whole}) {
            shown->show();
            QCoreApplication::sendPostedEvents(); // the rows a shown list makes show a pass later
        }
        QCOMPARE(looks(screen), looks(&whole));
        const auto answered = [](CloudManagementScreen *page) {
            return !page->controller()->loading() && page->controller()->market()
                   && !page->findChild<GpuRecommendationCard *>()->isReadying();
        };
        QTRY_VERIFY(answered(screen) && answered(&whole));
        QTRY_COMPARE(looks(screen), looks(&whole));
        // The page shown last is the active window, with the focus on its first button.
        if (QWidget *focused = QApplication::focusWidget())
            focused->clearFocus();
        QCOMPARE(largestDifference(screen->grab().toImage(), whole.grab().toImage()), 0);
    }

    // A new list of models puts the rows it keeps in their new places at once: a paint
    // before the layout's own turn showed them where they stood, with gaps between.
    // The storage column, made when the first model is ticked, is built in its place: a
    // finished tree moved into a parent has every widget in it resolve its font and style
    // again, told by a font change, and the column's content went in whole twice and the
    // column once. No widget in it is told of a font change more than twice.
    void storageColumnIsBuiltInPlace()
    {
        Page page;
        page.screen->resize(1280, 800);
        page.screen->show();
        QVERIFY(QTest::qWaitFor(
            [&] { return !page.screen->controller()->loading() && page.screen->controller()->market(); }));
        struct FontChanges : QObject
        {
            QHash<QObject *, int> told;
            bool eventFilter(QObject *watched, QEvent *event) override
            {
                if (event->type() == QEvent::FontChange)
                    ++told[watched];
                return false;
            }
        } changes;
        qApp->installEventFilter(&changes);
        page.screen->findChild<QWidget *>("model_sdxl-base-1.0")->findChild<QCheckBox *>()->click();
        QVERIFY(QTest::qWaitFor([&] {
            auto *inspector = page.screen->findChild<StorageInspectorWidget *>();
            return inspector && inspector->isVisible();
        }));
        qApp->removeEventFilter(&changes);
        auto *inspector = page.screen->findChild<StorageInspectorWidget *>();
        const QList<QWidget *> inside = inspector->findChildren<QWidget *>();
        QVERIFY(inside.size() > 50);
        int most = 0;
        for (QWidget *widget : inside)
            most = std::max(most, changes.told.value(widget));
        QVERIFY2(most <= 2, qPrintable(QStringLiteral("a widget was told of its font %1 times").arg(most)));
    }

    void newModelsLeaveNoGaps()
    {
        const QList<CloudModel> models = sixImageModels();
        ModelSelectorWidget selector(models, {}, {}, true);
        selector.resize(400, 700);
        selector.show();
        QVERIFY(QTest::qWaitForWindowExposed(&selector));
        selector.setInputs({models[0], models[3], models[5]}, {});
        QList<ModelSelectorRow *> rows = selector.findChildren<ModelSelectorRow *>();
        QCOMPARE(rows.size(), 3);
        std::sort(rows.begin(), rows.end(), [](auto *a, auto *b) { return a->y() < b->y(); });
        for (int i = 1; i < rows.size(); ++i) {
            const int gap = rows[i]->y() - rows[i - 1]->geometry().bottom();
            QVERIFY2(gap < 20, qPrintable(QStringLiteral("%1 px between rows %2 and %3").arg(gap).arg(i - 1).arg(i)));
        }
    }

    // A new selection of the models listed changes the ticks of the rows, the same rows, and
    // nothing else: the list is not laid out again.
    void aTickChangesOnlyTheTicks_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("first model ticked") << QStringList{} << QStringList{"m2"};
        QTest::newRow("another one") << QStringList{"m2"} << QStringList{"m2", "m4"};
        QTest::newRow("one unticked") << QStringList{"m2", "m4"} << QStringList{"m4"};
    }
    void aTickChangesOnlyTheTicks()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        const QList<CloudModel> models = sixImageModels();
        ModelSelectorWidget selector(models, before, {}, true);
        selector.resize(400, 700);
        selector.show();
        QVERIFY(QTest::qWaitForWindowExposed(&selector));
        QTest::qWait(50); // deliberate: what showing it asked for is done
        const QList<ModelSelectorRow *> rows = selector.findChildren<ModelSelectorRow *>();
        auto *list = selector.findChild<QScrollArea *>("modelList");
        ListLayouts layouts;
        layouts.list = {list->viewport(), list->widget()};
        qApp->installEventFilter(&layouts);
        selector.setInputs(models, after);
        QTest::qWait(20); // deliberate: a layout asked for would run within this
        qApp->removeEventFilter(&layouts);
        QCOMPARE(layouts.asked, 0);
        QCOMPARE(selector.findChildren<ModelSelectorRow *>(), rows);
        for (ModelSelectorRow *row : rows) {
            QCOMPARE(row->isSelected(), after.contains(row->model().modelId));
            QCOMPARE(row->checkBox()->isChecked(), row->isSelected());
        }
        QCOMPARE(selector.findChild<QLabel *>("selectedCount")->text(),
                 QStringLiteral("%1 Selected").arg(after.size()));
    }

    void selectRentAndFollow()
    {
        Page page;
        auto *screen = page.screen.get();
        screen->resize(1280, 800);
        screen->show();
        QVERIFY(QTest::qWaitForWindowExposed(screen));
        QTRY_VERIFY(!screen->controller()->loading() && screen->controller()->market());
        shoot(screen, "cloud_empty_dark");
        auto *tick = screen->findChild<QWidget *>("model_sdxl-base-1.0")->findChild<QCheckBox *>();
        tick->click();
        QTRY_COMPARE(screen->controller()->selectedModelIds(), QStringList{"sdxl-base-1.0"});
        QTRY_VERIFY(!screen->controller()->loading());
        QTRY_VERIFY(screen->findChild<StorageInspectorWidget *>()
                    && screen->findChild<StorageInspectorWidget *>()->isVisible());
        auto *launch = screen->findChild<QPushButton *>("gpu_card_launch_btn");
        QCOMPARE(launch->accessibleName(), QStringLiteral("Select a GPU offer to continue"));
        QVERIFY(!launch->isEnabled());
        QTRY_VERIFY(screen->findChild<QPushButton *>("offer_31002"));
        screen->findChild<QPushButton *>("offer_31002")->click();
        QTRY_VERIFY(screen->controller()->selectedOffer());
        QTRY_VERIFY(launch->isEnabled());
        QCOMPARE(launch->accessibleName(), QStringLiteral("Rent & Launch RTX 4090 (39.50 credits/hr)"));
        auto *inspectorLaunch = screen->findChild<QPushButton *>("storage_launch_btn");
        QTRY_VERIFY(inspectorLaunch->isEnabled());
        shoot(screen, "cloud_selected_dark");
        TaverinTheme::apply(TaverinTheme::light());
        shoot(screen, "cloud_selected_light");
        screen->resize(800, 800);
        shoot(screen, "cloud_narrow_light");
        TaverinTheme::apply(TaverinTheme::dark());
        shoot(screen, "cloud_narrow_dark");
        screen->resize(1280, 800);

        launch->click();
        QDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = screen->findChild<QDialog *>("launchConfirmation")));
        shoot(dialog, "cloud_confirm_dark");
        // A second press while the confirmation is open starts nothing.
        inspectorLaunch->click();
        QTest::qWait(50); // deliberate: no second confirmation opens
        QCOMPARE(screen->findChildren<QDialog *>("launchConfirmation").size(), 1);
        // The instance stays at its first step: the updates below are the test's own. (The
        // fake's step time is read at the rent: set later, its steps came every 1.5 s, and
        // on a slow run one changed the page's state, and its buttons, mid-way.)
        page.f.vendor->provisioningStepMs = 100000;
        dialog->findChild<QPushButton *>("confirmLaunch")->click();
        QTRY_VERIFY(!screen->controller()->launching());
        QTRY_COMPARE(page.f.vendor->rentCount, 1);
        InstanceProvisioningScreen *provisioning = nullptr;
        QTRY_VERIFY((provisioning = screen->findChild<InstanceProvisioningScreen *>()));
        // The page follows its stream before the test's own updates come: until then it polls
        // every few seconds, and a poll asked after them (a slow run) would bring the fake's
        // first step back, and with it new buttons.
        QTRY_VERIFY(provisioning->controller()->socketConnected() && !provisioning->controller()->isPolling());
        provisioning->controller()->_handleStatusUpdate(QJsonObject{
            {"status", "DOWNLOADING_MODEL"},
            {"details",
             QJsonObject{{"progress", QJsonObject{{"message", "Streaming sdxl-base-1.0 onto the GPU"}}},
                         {"models", QJsonArray{QJsonObject{{"modelId", "sdxl-base-1.0"}, {"status", "ready"}},
                                               QJsonObject{{"modelId", "chatterbox-tts"},
                                                           {"status", "downloading"},
                                                           {"progressPercent", 42.0}},
                                               QJsonObject{{"modelId", "wan-2.1-t2v-1.3b"}}}},
                         {"elapsedSeconds", 75},
                         {"creditsCharged", 0.12}}}});
        QCOMPARE(provisioning->findChild<QLabel *>("provisioning_subtitle")->text(),
                 QStringLiteral("1 of 3 models ready. You can jump in early or wait for all models."));
        QVERIFY(provisioning->findChild<QWidget *>("earlyAccessBanner")->isVisible());
        // The active step turns a spinner in its icon's place; the others keep their icons.
        QStringList turning;
        for (ThemedSpinner *spinner :
             provisioning->findChild<QWidget *>("provisioningStepper")->findChildren<ThemedSpinner *>()) {
            if (spinner->isVisible())
                turning.append(spinner->accessibleName());
        }
        QCOMPARE(turning, QStringList{"Stream Model Weights: in progress"});
        shoot(provisioning, "provisioning_downloading_dark");
        TaverinTheme::apply(TaverinTheme::light());
        shoot(provisioning, "provisioning_downloading_light");
        TaverinTheme::apply(TaverinTheme::dark());
        // The page changes while it waits (the elapsed time, the models' progress): the
        // buttons stay the same ones, and the keyboard focus on "Stop instance" stays.
        QPointer<QPushButton> stop = provisioning->findChild<QPushButton *>("stop_instance_btn");
        QPointer<QPushButton> early = provisioning->findChild<QPushButton *>("earlyAccessButton");
        QVERIFY(stop);
        QVERIFY(early);
        QTRY_VERIFY2(stop && stop->isVisible(),
                     qPrintable(QStringLiteral("stop %1, page state %2, stream %3, polling %4")
                                    .arg(!stop ? QStringLiteral("gone") : QStringLiteral("hidden"))
                                    .arg(int(provisioning->controller()->state()))
                                    .arg(provisioning->controller()->socketConnected())
                                    .arg(provisioning->controller()->isPolling())));
        stop->setFocus();
        QCOMPARE(provisioning->window()->focusWidget(), stop.data());
        provisioning->controller()->_handleStatusUpdate(QJsonObject{
            {"status", "DOWNLOADING_MODEL"},
            {"details",
             QJsonObject{{"models", QJsonArray{QJsonObject{{"modelId", "sdxl-base-1.0"}, {"status", "ready"}},
                                               QJsonObject{{"modelId", "chatterbox-tts"},
                                                           {"status", "downloading"},
                                                           {"progressPercent", 57.0}},
                                               QJsonObject{{"modelId", "wan-2.1-t2v-1.3b"}}}},
                         {"elapsedSeconds", 76}}}});
        QCOMPARE(provisioning->findChild<QPushButton *>("stop_instance_btn"), stop.data());
        QCOMPARE(provisioning->findChild<QPushButton *>("earlyAccessButton"), early.data());
        QCOMPARE(provisioning->window()->focusWidget(), stop.data());
        QCOMPARE(provisioning->findChild<QLabel *>("provisioning_subtitle")->text(),
                 QStringLiteral("1 of 3 models ready. You can jump in early or wait for all models."));
        provisioning->controller()->_handleStatusUpdate(
            QJsonObject{{"status", "FAILED"}, {"details", QJsonObject{{"message", "Host went away."}}}});
        QVERIFY(!provisioning->findChild<QPushButton *>("stop_instance_btn"));
        QVERIFY(provisioning->findChild<QPushButton *>("backToMarketplace"));
        shoot(provisioning, "provisioning_failed_dark");
        provisioning->findChild<QPushButton *>("backToMarketplace")->click();
        QTRY_VERIFY(!screen->findChild<InstanceProvisioningScreen *>());
        QCOMPARE(page.ready, 0);
    }

    // A new answer of offers: the rows it lists again stay (their figures changed in place),
    // the new ones are made in turns while the list shown stays whole (the earlier answer's
    // rows, all of them and only them), then the whole list changes at once and nothing of
    // the earlier list is left over.
    void offerListFollowsTheAnswers_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("an offer added") << QStringList{"1:10", "2:20"} << QStringList{"1:10", "2:20", "3:30"};
        QTest::newRow("an offer removed") << QStringList{"1:10", "2:20", "3:30"} << QStringList{"1:10", "3:30"};
        QTest::newRow("a price changed") << QStringList{"1:10", "2:20"} << QStringList{"1:10", "2:25"};
        QTest::newRow("added, removed and changed")
            << QStringList{"1:10", "2:20", "3:30", "4:40"} << QStringList{"2:21", "4:40", "5:50", "6:60"};
        QTest::newRow("all new") << QStringList{"1:10", "2:20"} << QStringList{"7:70", "8:80"};
        QTest::newRow("none left") << QStringList{"1:10", "2:20"} << QStringList{};
    }
    void offerListFollowsTheAnswers()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        CloudFixture f;
        ScopedStudioServices installed{f.services()};
        GpuRecommendationCard card(marketOf(before), {}, true, {});
        card.resize(520, 900);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        QCOMPARE(shownRows(&card), expectedRows(before));
        QHash<QString, QPointer<QPushButton>> rowsBefore;
        for (QPushButton *row : offerRows(&card))
            rowsBefore.insert(row->objectName().mid(6), row);

        card.setInputs(marketOf(after));
        QStringList seen;
        QVERIFY(TurnByTurn::until([&] {
            const QStringList shown = shownRows(&card);
            if (shown != expectedRows(before) && shown != expectedRows(after))
                seen << shown.join(QLatin1Char(','));
            return shown == expectedRows(after);
        }));
        QVERIFY2(seen.isEmpty(), qPrintable(QStringLiteral("half-made lists: ") + seen.join(QLatin1String(" | "))));
        QTRY_COMPARE(offerRows(&card).size(), after.size());
        QCOMPARE(card.findChild<QLabel *>("offerListHeading")->text(),
                 QStringLiteral("Live Available GPU Instances (%1)").arg(after.size()));
        for (const QString &spec : after) {
            const QString id = spec.section(QLatin1Char(':'), 0, 0);
            if (rowsBefore.contains(id))
                QVERIFY2(rowsBefore.value(id), qPrintable(QStringLiteral("offer %1 was made again").arg(id)));
        }
    }

    // The rows of a new answer are laid out on their own as they are made, hidden: the list
    // shown is not laid out again for each of them (laying one out by drawing it had the
    // whole window's layouts run, and the list's again after it), only once as they are placed.
    void newRowsLeaveTheListShownAlone()
    {
        CloudFixture f;
        ScopedStudioServices installed{f.services()};
        QStringList before, after;
        for (int i = 1; i <= 12; ++i) {
            before << QStringLiteral("%1:%2").arg(i).arg(i * 10);
            after << QStringLiteral("%1:%2").arg(i + 100).arg(i * 10);
        }
        GpuRecommendationCard card(marketOf(before), {}, true, {});
        card.resize(520, 900);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        auto *scroll = card.findChild<QScrollArea *>("gpuCardScroll");
        QVERIFY(scroll);
        ListLayouts layouts;
        layouts.list = {scroll->viewport(), scroll->widget()};
        QTest::qWait(50); // deliberate: what showing the card asked for is done
        QSignalSpy placed(&card, &GpuRecommendationCard::contentPlaced);
        qApp->installEventFilter(&layouts);
        card.setInputs(marketOf(after));
        QVERIFY(card.isReadying());
        QVERIFY(TurnByTurn::until([&] { return !placed.isEmpty(); }));
        const int whileMade = layouts.asked;
        QCOMPARE(shownRows(&card), expectedRows(after));
        qApp->removeEventFilter(&layouts);
        QCOMPARE(whileMade, 0);
    }

    // A press on the rent button while the marketplace is being made again from a new answer
    // (the chosen offer's price changed, an offer came): one confirmation, one rent, of the
    // offer chosen and shown; a second press meanwhile starts nothing.
    void rentPressedDuringARebuild()
    {
        Page page;
        auto *screen = page.screen.get();
        QVERIFY(page.showChosen());
        QJsonArray offers = page.f.vendor->offers;
        QJsonObject chosen = offers.at(1).toObject();
        QCOMPARE(chosen.value("id").toString(), QStringLiteral("31002"));
        chosen.insert("computeCreditsPerHour", 41.0);
        offers.replace(1, chosen);
        for (int i = 0; i < 6; ++i) {
            QJsonObject extra = offers.at(0).toObject();
            extra.insert("id", QString::number(31100 + i));
            offers.append(extra);
        }
        page.f.vendor->offers = offers;
        auto *card = screen->findChild<GpuRecommendationCard *>();
        screen->findChild<QAbstractButton *>("refreshCatalog")->click();
        QVERIFY(TurnByTurn::until([&] { return card->isReadying(); }));
        auto *launch = screen->findChild<QPushButton *>("gpu_card_launch_btn");
        QVERIFY(launch->isEnabled());
        launch->click();
        launch->click();
        ModalBarrierDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = screen->findChild<ModalBarrierDialog *>("launchConfirmation")) && dialog->isVisible());
        QCOMPARE(screen->findChildren<ModalBarrierDialog *>("launchConfirmation").size(), 1);
        dialog->findChild<QPushButton *>("confirmLaunch")->click();
        QTRY_COMPARE(page.f.vendor->rentRequests, 1);
        QCOMPARE(page.f.last("/gpu/rent").json().value("offerId").toString(), QStringLiteral("31002"));
        QTRY_VERIFY(!screen->controller()->launching());
        QTest::qWait(100); // deliberate: no second rent follows
        QCOMPARE(page.f.vendor->rentRequests, 1);
        QTRY_VERIFY(!card->isReadying());
        QVERIFY(screen->findChild<QPushButton *>("offer_31105"));
    }

    // The "Provision …" question dims the whole window like the other dimmed dialogs
    // (with and without translucent windows) and has their padding.
    void launchConfirmationDimsTheWindow_data()
    {
        QTest::addColumn<bool>("translucent");
        QTest::newRow("without a compositor") << false;
        QTest::newRow("translucent windows show") << true;
    }
    void launchConfirmationDimsTheWindow()
    {
        QFETCH(bool, translucent);
        WindowBackdrop::setTranslucentTopLevelsForTests(translucent);
        const auto restore = qScopeGuard([] { WindowBackdrop::setTranslucentTopLevelsForTests(std::nullopt); });
        Page page;
        auto *screen = page.screen.get();
        QVERIFY(page.showChosen());
        const QColor paint = screen->grab().toImage().pixelColor(4, 4);
        screen->findChild<QPushButton *>("gpu_card_launch_btn")->click();
        ModalBarrierDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = screen->findChild<ModalBarrierDialog *>("launchConfirmation")) && dialog->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        BarrierLook::check(dialog, screen, paint, translucent);
        dialog->findChild<QPushButton *>("cancelLaunch")->click();
        QTRY_VERIFY(!screen->controller()->launching());
    }

    // While a launch runs every launch control shows it and is disabled: the price and
    // the confirmation, the rent, and the instance list after a rent without an answer,
    // whose page then says the GPU may have started. The confirmation closes on a click
    // outside it, like Cancel.
    void launchControlsAreBusyWhileALaunchRuns()
    {
        Page page;
        auto *screen = page.screen.get();
        QVERIFY(page.showChosen());
        ScriptedResponse slowPrice = FakeVendorCloud::data(
            200, QJsonObject{{"offerId", "31002"}, {"storageGB", 50}, {"totalCreditsPerHour", 39.5}});
        slowPrice.delayMs = 300;
        page.f.reply("GET", "/gpu/pricing/estimate", slowPrice);
        auto *launch = screen->findChild<QPushButton *>("gpu_card_launch_btn");
        launch->click();
        QVERIFY(launchControlsBusy(screen, CloudScreenTexts::launchBusyLabel(CloudScreenTexts::LaunchBusy::preparing)));
        ModalBarrierDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = screen->findChild<ModalBarrierDialog *>("launchConfirmation")));
        QTRY_VERIFY(dialog->isVisible());
        // A click outside the card closes it like Cancel: nothing is rented.
        QTest::mouseClick(dialog, Qt::LeftButton, {}, dialog->outsidePoint());
        QTRY_VERIFY(!screen->controller()->launching());
        QVERIFY(launch->isEnabled());
        QCOMPARE(page.f.vendor->rentRequests, 0);

        page.f.vendor->rentAnswer = FakeVendorCloud::RentAnswer::late;
        page.f.vendor->rentAnswerDelayMs = 400;
        launch->click();
        QTRY_VERIFY((dialog = screen->findChild<ModalBarrierDialog *>("launchConfirmation")) && dialog->isVisible());
        dialog->findChild<QPushButton *>("confirmLaunch")->click();
        QTRY_VERIFY(
            launchControlsBusy(screen, CloudScreenTexts::launchBusyLabel(CloudScreenTexts::LaunchBusy::renting)));
        shoot(screen, "cloud_renting_dark");
        TaverinTheme::apply(TaverinTheme::light());
        shoot(screen, "cloud_renting_light");
        TaverinTheme::apply(TaverinTheme::dark());
        QTRY_VERIFY(screen->findChild<InstanceProvisioningScreen *>());
        QTRY_VERIFY(!screen->controller()->launching());
        screen->findChild<InstanceProvisioningScreen *>()->findChild<QAbstractButton *>("provisioningBack")->click();
        QTRY_VERIFY(!screen->findChild<InstanceProvisioningScreen *>());

        // A rent whose connection is cut after the request.
        page.f.vendor->rentAnswer = FakeVendorCloud::RentAnswer::dropped;
        page.f.vendor->listDelayMs = 400;
        QTRY_VERIFY(launch->isEnabled());
        launch->click();
        QTRY_VERIFY((dialog = screen->findChild<ModalBarrierDialog *>("launchConfirmation")) && dialog->isVisible());
        dialog->findChild<QPushButton *>("confirmLaunch")->click();
        QTRY_VERIFY(
            launchControlsBusy(screen, CloudScreenTexts::launchBusyLabel(CloudScreenTexts::LaunchBusy::checking)));
        auto *note = screen->findChild<QLabel *>("rent_uncertain_text");
        QVERIFY(note && note->isVisible());
        QCOMPARE(note->text(), CloudScreenTexts::rentLostNote(true));
        shoot(screen, "cloud_rent_checking_dark");
        QTRY_COMPARE(note->text(), CloudScreenTexts::rentLostNote(false));
        QTRY_VERIFY(screen->findChild<QPushButton *>("stop_active_inst-2"));
        shoot(screen, "cloud_rent_uncertain_dark");
        TaverinTheme::apply(TaverinTheme::light());
        shoot(screen, "cloud_rent_uncertain_light");
        TaverinTheme::apply(TaverinTheme::dark());
        QVERIFY(launch->isEnabled());
        QCOMPARE(page.f.vendor->rentRequests, 2);
    }

    // A GPU that bills stays in sight when the instance list fails as the page opens:
    // the page says the list could not be loaded, offers Retry, and shows the GPU with
    // its Stop button once the list is read.
    void unknownInstanceListIsSaid()
    {
        Page page;
        page.f.vendor->putInstance({{"_id", "inst-9"}, {"status", "running"}, {"gpuType", "RTX 3090"}});
        page.f.server.loseAnswers("GET", page.f.path("/gpu/instances/me"), FakeHttpServer::Loss::gateway);
        auto *screen = page.screen.get();
        screen->resize(1280, 800);
        screen->show();
        auto *note = screen->findChild<QLabel *>("instances_unknown_text");
        QVERIFY(note);
        QTRY_VERIFY(note->isVisible());
        QVERIFY(note->text().startsWith("Could not load your GPUs."));
        QVERIFY(!screen->findChild<QPushButton *>("stop_active_inst-9"));
        shoot(screen, "cloud_instances_unknown_dark");
        page.f.server.clearLosses();
        screen->findChild<QPushButton *>("retry_instances")->click();
        QTRY_VERIFY(screen->findChild<QPushButton *>("stop_active_inst-9"));
        QTRY_VERIFY(!note->isVisible());
    }

    // The GPU card reads the GPU series through the page's own cloud client.
    // The provisioning page: its card in the middle of the page while it fits, else at the
    // top, scrolling; the rental's "Instance Provisioned" toast below the page's bar.
    void provisioningCardCentredToastBelowTheBar()
    {
        AppToast::setDisplayDurationMs(10000);
        const auto restore = qScopeGuard([] { AppToast::setDisplayDurationMs(200); });
        Page page;
        auto *screen = page.screen.get();
        QVERIFY(page.showChosen());
        page.f.vendor->provisioningStepMs = 100000; // the page waits for the GPU meanwhile
        screen->findChild<QPushButton *>("gpu_card_launch_btn")->click();
        ModalBarrierDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = screen->findChild<ModalBarrierDialog *>("launchConfirmation")) && dialog->isVisible());
        dialog->findChild<QPushButton *>("confirmLaunch")->click();
        InstanceProvisioningScreen *provisioning = nullptr;
        QTRY_VERIFY((provisioning = screen->findChild<InstanceProvisioningScreen *>()) && provisioning->isVisible());

        QWidget *toast = AppToast::current();
        QVERIFY(toast);
        QCOMPARE(toast->findChild<QLabel *>("toastTitle")->text(), QStringLiteral("Instance Provisioned"));
        auto *bar = provisioning->findChild<QWidget *>("provisioningBar");
        QVERIFY(bar && bar->isVisible());
        QWidget *toastCard = toast->findChild<QWidget *>("toastCard");
        QTRY_COMPARE(toastCard->mapToGlobal(QPoint(0, 0)).y(), bar->mapToGlobal(QPoint(0, bar->height())).y() + 12);

        const QPointer<QWidget> card = provisioning->findChild<QWidget *>("provisioningCard");
        const QPointer<QScrollArea> scroll = provisioning->findChild<QScrollArea *>();
        QVERIFY(card && scroll);
        const auto gaps = [&] {
            if (!card || !scroll)
                return std::pair{-1, -1};
            const QRect placed(card->mapTo(scroll->viewport(), QPoint(0, 0)), card->size());
            return std::pair{placed.top(), scroll->viewport()->height() - 1 - placed.bottom()};
        };
        QTRY_VERIFY(std::abs(gaps().first - gaps().second) <= 1);
        QVERIFY(gaps().first > 40);
        screen->resize(1280, 420);
        QTRY_COMPARE(gaps().first, 0);
        QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
    }

    void cardReadsTheSeriesThroughThePagesClient()
    {
        FakeHttpServer otherServer;
        QVERIFY(otherServer.start());
        FakeVendorCloud other(&otherServer);
        other.gpuSeries = QJsonObject{{"Only Here", QJsonArray{"4090"}}};
        Page page;
        CloudApiService client(other.baseUrl(), page.f.services());
        StudioServices services = page.f.services();
        services.cloud = &client;
        CloudManagementScreen screen(true, {}, nullptr, services);
        screen.resize(1280, 800);
        screen.show();
        QTRY_VERIFY(otherServer.count(other.path("/gpu/series")) >= 1);
        screen.findChild<QPushButton *>("tab_series")->click();
        QTRY_VERIFY(screen.findChild<QPushButton *>("series_Only Here"));
    }

    // An instance's long status line shows at most two lines, the second ending in an
    // ellipsis, never cut half-way through a line.
    void instanceStatusLineEndsInAnEllipsis()
    {
        const QString message = QStringLiteral("Streaming the model weights of several large models onto the volume "
                                               "of this GPU, which takes a while on a slow network link");
        const QJsonObject instance{{"_id", "i9"},
                                   {"gpuType", "RTX 4090"},
                                   {"status", "provisioning"},
                                   {"progress", QJsonObject{{"message", message}}}};
        ActiveInstancesPanel panel({instance}, {}, true, {}, {});
        panel.resize(360, 200);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        auto *status = panel.findChild<ClampedText *>("instance_status_i9");
        QVERIFY(status);
        QCOMPARE(status->text(), CloudScreenTexts::instanceStatusLine(instance));
        QCOMPARE(status->maxLines(), 2);
        QTRY_VERIFY(status->isClamped());
        QVERIFY(status->height() <= status->heightForWidth(status->width()));
    }

    void screenGoesAwayWhileLoading()
    {
        Page page;
        ScriptedResponse slow = FakeVendorCloud::data(200, QJsonObject{});
        slow.delayMs = 150;
        page.f.reply("GET", "/gpu/recommended", slow);
        page.screen->show();
        QTRY_VERIFY(page.f.count("/gpu/recommended") >= 1);
        page.screen.reset();
        QTest::qWait(200); // deliberate: the late answer arrives for nobody
    }
};

QTEST_MAIN(TestCloudManagementScreen)
#include "tst_cloud_management_screen.moc"
