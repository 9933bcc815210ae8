// The cloud end to end: on the Rent GPU tab a model and an offer are picked and rented,
// the instance steps to ready over the status stream, the studio comes back in cloud
// execution on the instance's gateway, and the instance is stopped from the cloud screen.
// Then rents whose answer is lost (the connection cut after the request, the answer
// after the time-out) leave one GPU on the service, found and shown by the page, and a
// studio back in local mode after a look at a ready instance keeps the local engine as
// the address of its engine requests.
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QtTest>

#include "features/cloud_mode/data/services/cloud_api_service.h"
#include "features/cloud_mode/data/services/cloud_screen_texts.h"
#include "features/cloud_mode/presentation/screens/cloud_management_screen.h"
#include "fixtures/studio_driver.h"
#include "screens/home/top_bar.h"
#include "screens/home/top_bar_parts.h"
#include "services/studio_services.h"
#include "services/engine/engine_address.h"
#include "services/net/http_call.h"
#include "services/studio_services.h"

#include "support/await_task.h"

using namespace std::chrono_literals;

class TestStudioCloud : public QObject
{
    Q_OBJECT

    StudioDriver studio;
    QTemporaryDir m_logDir;
    QString m_log;

    QString gateway() const { return studio.standins.vendorOrigin() + QStringLiteral("/ai-api/api/v1/gpu/gateway"); }
    // The studio's engine address.
    static const EngineAddress &engineAddress() { return StudioServices::current().engineAddress(); }

    // A request to the stand-in's own control routes.
    QJsonObject standin(const QByteArray &verb, const QString &path, const QJsonObject &body = {})
    {
        QNetworkAccessManager network;
        QNetworkRequest request(
            QUrl(studio.standins.vendorOrigin() + QStringLiteral("/ai-api/api/v1/standin/") + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        const HttpReply reply = AwaitTask::run(
            httpSend(&network, request, verb, verb == "GET" ? QByteArray() : QJsonDocument(body).toJson(), 5s));
        return reply.json().object();
    }

    // A fresh cloud page: the model ticked, the offer picked, launched and confirmed.
    bool launchRent(const QString &modelId = QStringLiteral("sdxl-base-1.0"),
                    const QString &offerId = QStringLiteral("31002"))
    {
        // The cloud page stands in place of the side panel: opened from it when not shown.
        auto *page = qobject_cast<CloudManagementScreen *>(
            studio.findShown<QWidget>(QStringLiteral("cloudManagementScreen")));
        if (!page && !studio.chooseTab(QStringLiteral("cloud")))
            return false;
        if (!studio.waitFor([&] {
                return (page = qobject_cast<CloudManagementScreen *>(
                            studio.findShown<QWidget>(QStringLiteral("cloudManagementScreen"))))
                       && !page->controller()->loading() && !page->controller()->launching();
            }))
            return false;
        QWidget *row = nullptr;
        if (!studio.waitFor([&] { return (row = studio.findShown<QWidget>(QStringLiteral("model_") + modelId)); }))
            return false;
        if (!page->controller()->selectedModelIds().contains(modelId)
            && !studio.click(row->findChild<QAbstractButton *>()))
            return false;
        QAbstractButton *offer = nullptr;
        if (!studio.waitFor(
                [&] { return (offer = studio.findShown<QAbstractButton>(QStringLiteral("offer_") + offerId)); })
            || !studio.click(offer))
            return false;
        if (!studio.press(QStringLiteral("gpu_card_launch_btn")))
            return false;
        return studio.press(QStringLiteral("confirmLaunch"));
    }

    // A rent whose answer never reaches the studio: the page says the GPU may have
    // started, lists it, and the service holds one new GPU for one request.
    void rentWithoutAnAnswer(const QString &answer, int delayMs)
    {
        CloudApiService::Options options = StudioServices::current().cloudService()->options();
        options.rent = 1500ms;
        StudioServices::current().cloudService()->setOptions(options);
        standin("POST", QStringLiteral("rent-answer"), {{"answer", answer}, {"delayMs", delayMs}});
        const QJsonObject before = standin("GET", QStringLiteral("rentals"));
        const QString id = QStringLiteral("inst-%1").arg(before.value("instances").toInt() + 1);
        QVERIFY(launchRent());
        QLabel *note = nullptr;
        QVERIFY(
            studio.waitFor([&] { return (note = studio.findShown<QLabel>(QStringLiteral("rent_uncertain_text"))); }));
        QVERIFY(note->text().contains(QLatin1String("may have started")));
        // Once the list is in, the page shows the GPU the service started.
        QVERIFY(studio.waitFor([&] { return note->text() == CloudScreenTexts::rentLostNote(false); }));
        QVERIFY(studio.waitFor(
            [&] { return studio.findShown<QAbstractButton>(QStringLiteral("stop_active_") + id) != nullptr; }));
        QVERIFY(!studio.findShown<QWidget>(QStringLiteral("instanceProvisioningScreen")));
        // A late answer still arrives at the stand-in's end; nothing is sent again.
        QTest::qWait(delayMs + 200); // deliberate: past the late answer, nothing is sent again
        const QJsonObject after = standin("GET", QStringLiteral("rentals"));
        QCOMPARE(after.value("rentRequests").toInt(), before.value("rentRequests").toInt() + 1);
        QCOMPARE(after.value("instances").toInt(), before.value("instances").toInt() + 1);
        standin("POST", QStringLiteral("rent-answer"), {{"answer", "normal"}});
        options.rent = 45000ms;
        StudioServices::current().cloudService()->setOptions(options);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_logDir.isValid());
        m_log = m_logDir.filePath(QStringLiteral("bodies.log"));
        studio.standins.extraArguments = {QStringLiteral("--provisioning-step-ms"), QStringLiteral("40"),
                                          QStringLiteral("--log-bodies"), m_log};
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
        QCOMPARE(engineAddress().baseUrl(), gateway());
    }

    void stopsTheInstanceFromTheCloudScreen()
    {
        QVERIFY(studio.chooseTab(QStringLiteral("cloud")));
        // The shown page's buttons: an earlier cloud page may still exist off screen.
        QVERIFY(studio.press(QStringLiteral("stop_active_inst-1")));
        QVERIFY(studio.press(QStringLiteral("confirm_stop_active_instance")));
        // The instance leaves the list of running ones.
        QVERIFY(
            studio.waitFor([&] { return !studio.findShown<QAbstractButton>(QStringLiteral("stop_active_inst-1")); }));
    }

    void rentWhoseConnectionDropsAfterTheRequest() { rentWithoutAnAnswer(QStringLiteral("dropped"), 0); }

    void rentAnsweredAfterTheTimeOut() { rentWithoutAnAnswer(QStringLiteral("late"), 2500); }

    // Back on the local engine by the user's choice, a look at a ready instance leaves
    // the studio local: prompts go to the local engine, not to the gateway.
    void localModeAfterVisitingAReadyInstance()
    {
        HomeController *controller = studio.controller();
        TopBar *bar = studio.homeScreen()->topBar();
        QVERIFY(studio.click(bar->localPill()));
        QVERIFY(studio.waitFor([&] { return controller->executionMode() == StudioExecutionMode::local; }));
        const QString local = engineAddress().localUrl();
        QCOMPARE(local, studio.standins.engineUrl());
        QCOMPARE(engineAddress().baseUrl(), local);

        if (!studio.findShown<QWidget>(QStringLiteral("cloudManagementScreen")))
            QVERIFY(studio.chooseTab(QStringLiteral("cloud")));
        const QString id = QStringLiteral("inst-3");
        QVERIFY(studio.press(QStringLiteral("details_") + id));
        QLabel *step = nullptr;
        QVERIFY(studio.waitFor([&] {
            return (step = studio.findShown<QLabel>(QStringLiteral("provisioning_step_message")))
                   && step->text().contains(QLatin1String("Ready"));
        }));
        QVERIFY(engineAddress().cloudUrl().has_value());
        QCOMPARE(engineAddress().baseUrl(), local);
        QVERIFY(studio.press(QStringLiteral("provisioningBack")));
        // Back to the studio's image tab ("Return to Studio" would enter cloud mode).
        controller->setSelectedTab(SidebarTab::image);
        QVERIFY(studio.waitFor([&] { return !studio.homeScreen()->showsCloud(); }));
        QCOMPARE(controller->executionMode(), StudioExecutionMode::local);
        QVERIFY(bar->localPill()->isSelected() && !bar->cloudPill()->isSelected());
        QCOMPARE(engineAddress().baseUrl(), local);

        // Every engine request is built on the active address: the local engine's.
        QCOMPARE(engineAddress().baseUrl(), local);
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
