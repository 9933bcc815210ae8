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
        // The shown page's buttons: an earlier cloud page may still exist off screen.
        QVERIFY(studio.press(QStringLiteral("stop_active_inst-1")));
        QVERIFY(studio.press(QStringLiteral("confirm_stop_active_instance")));
        // The instance leaves the list of running ones.
        QVERIFY(studio.waitFor([&] { return !studio.findShown<QAbstractButton>(QStringLiteral("stop_active_inst-1")); }));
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
