// The cloud end to end: on the Rent GPU tab a model and an offer are picked and rented,
// the instance steps to ready over the status stream, the studio comes back in cloud
// execution on the instance's gateway, and the instance is stopped from the cloud screen.
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QtTest>

#include "fixtures/studio_driver.h"
#include "screens/home/top_bar.h"
#include "screens/home/top_bar_parts.h"
#include "services/engine/api_service.h"

class TestStudioCloud : public QObject
{
    Q_OBJECT

    StudioDriver studio;

    QString gateway() const { return studio.standins.vendorOrigin() + QStringLiteral("/ai-api/api/v1/gpu/gateway"); }

private slots:
    void initTestCase()
    {
        studio.standins.extraArguments = {QStringLiteral("--provisioning-step-ms"), QStringLiteral("40")};
        QVERIFY(studio.startSignedIn());
    }

    void rentsWatchesItGetReadyAndWorksOnIt()
    {
        HomeController *controller = studio.controller();
        QCOMPARE(controller->executionMode(), StudioExecutionMode::local);
        QVERIFY(studio.homeScreen()->topBar()->localPill()->isSelected());

        QVERIFY(studio.rent());
        // The stream's steps reach the page: the instance is ready.
        auto *step = studio.find<QLabel>(QStringLiteral("provisioning_step_message"));
        QVERIFY(step);
        QVERIFY(studio.waitFor([&] { return step->text().contains(QLatin1String("Ready")); }));
        QVERIFY(studio.openStudioWhenReady());

        QVERIFY(studio.waitFor([&] { return controller->executionMode() == StudioExecutionMode::cloud; }));
        QVERIFY(studio.waitFor([&] {
            TopBar *bar = studio.homeScreen()->topBar();
            return bar->cloudPill()->isSelected() && !bar->localPill()->isSelected();
        }));
        QCOMPARE(ApiService::baseUrl, gateway());
    }

    void stopsTheInstanceFromTheCloudScreen()
    {
        QVERIFY(studio.chooseTab(QStringLiteral("cloud")));
        QAbstractButton *stop = nullptr;
        QVERIFY(studio.waitFor([&] { return (stop = studio.find<QAbstractButton>(QStringLiteral("stop_active_inst-1"))); }));
        QVERIFY(studio.click(stop));
        QAbstractButton *confirm = nullptr;
        QVERIFY(studio.waitFor([&] {
            return (confirm = studio.find<QAbstractButton>(QStringLiteral("confirm_stop_active_instance"))) && confirm->isVisible();
        }));
        QVERIFY(studio.click(confirm));
        // The instance leaves the list of running ones.
        QVERIFY(studio.waitFor([&] { return !studio.find<QAbstractButton>(QStringLiteral("stop_active_inst-1")); }));
    }
};

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    TestStudioCloud test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_studio_cloud.moc"
