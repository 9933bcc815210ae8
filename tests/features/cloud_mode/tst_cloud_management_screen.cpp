#include <QtTest>
#include <QtWidgets>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "fixtures/cloud_fixture.h"
#include "features/cloud_mode/presentation/screens/cloud_management_screen.h"
#include "features/cloud_mode/presentation/screens/instance_provisioning_screen.h"
#include "features/cloud_mode/presentation/widgets/gpu_recommendation_card.h"
#include "features/cloud_mode/presentation/widgets/model_selector_widget.h"
#include "features/cloud_mode/presentation/widgets/storage_inspector_widget.h"
#include "theme/taverin_theme.h"
#include "widgets/common/app_toast.h"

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
        Page()
        {
            f.shortTimeouts(1500ms);
            AwaitTask::run(f.cloud->initAuth());
            screen = std::make_unique<CloudManagementScreen>(true, [this] { ++ready; });
        }
    };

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
        QVERIFY(screen->findChild<StorageInspectorWidget *>());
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
        QTest::qWait(50);
        QCOMPARE(screen->findChildren<QDialog *>("launchConfirmation").size(), 1);
        dialog->findChild<QPushButton *>("confirmLaunch")->click();
        QTRY_VERIFY(!screen->controller()->launching());
        QTRY_COMPARE(page.f.vendor->rentCount, 1);
        InstanceProvisioningScreen *provisioning = nullptr;
        QTRY_VERIFY((provisioning = screen->findChild<InstanceProvisioningScreen *>()));
        page.f.vendor->provisioningStepMs = 100000;
        provisioning->controller()->_handleStatusUpdate(QJsonObject{
            {"status", "DOWNLOADING_MODEL"},
            {"details", QJsonObject{{"progress", QJsonObject{{"message", "Streaming sdxl-base-1.0 onto the GPU"}}},
                                    {"models", QJsonArray{QJsonObject{{"modelId", "sdxl-base-1.0"}, {"status", "ready"}},
                                                          QJsonObject{{"modelId", "chatterbox-tts"}, {"status", "downloading"}, {"progressPercent", 42.0}},
                                                          QJsonObject{{"modelId", "wan-2.1-t2v-1.3b"}}}},
                                    {"elapsedSeconds", 75}, {"creditsCharged", 0.12}}}});
        QCOMPARE(provisioning->findChild<QLabel *>("provisioning_subtitle")->text(),
                 QStringLiteral("1 of 3 models ready. You can jump in early or wait for all models."));
        QVERIFY(provisioning->findChild<QWidget *>("earlyAccessBanner")->isVisible());
        shoot(provisioning, "provisioning_downloading_dark");
        TaverinTheme::apply(TaverinTheme::light());
        shoot(provisioning, "provisioning_downloading_light");
        TaverinTheme::apply(TaverinTheme::dark());
        provisioning->controller()->_handleStatusUpdate(QJsonObject{{"status", "FAILED"}, {"details", QJsonObject{{"message", "Host went away."}}}});
        QVERIFY(!provisioning->findChild<QPushButton *>("stop_instance_btn"));
        QVERIFY(provisioning->findChild<QPushButton *>("backToMarketplace"));
        shoot(provisioning, "provisioning_failed_dark");
        provisioning->findChild<QPushButton *>("backToMarketplace")->click();
        QTRY_VERIFY(!screen->findChild<InstanceProvisioningScreen *>());
        QCOMPARE(page.ready, 0);
    }

    void screenGoesAwayWhileLoading()
    {
        Page page;
        ScriptedResponse slow = FakeVendorCloud::data(200, QJsonObject{});
        slow.delayMs = 150;
        page.f.reply("GET", "/gpu/recommended", slow);
        page.screen->show();
        QTest::qWait(20);
        page.screen.reset();
        QTest::qWait(300);
    }
};

QTEST_MAIN(TestCloudManagementScreen)
#include "tst_cloud_management_screen.moc"
