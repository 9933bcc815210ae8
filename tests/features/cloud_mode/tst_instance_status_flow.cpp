/*
 * Runs the instance status client against a fake vendor and records what it reports through its
 * three callbacks. Each test builds a CloudFixture, creates the client from the fixture's session
 * objects, signs in with initAuth and then follows one instance into a Page. The expectations are
 * read from both ends: the Page shows what the client told its caller, the fake stream shows which
 * connections were opened and with which token.
 */
#include <QtTest>

#include "fixtures/cloud_fixture.h"
#include "support/fake_status_socket_server.h"
#include "features/cloud_mode/data/services/instance_status_client.h"

// The stream against the fake vendor with the real session: a rented instance reports
// its way to ready, and a refused session is renewed at the vendor and reconnected.
class TestInstanceStatusFlow : public QObject
{
    Q_OBJECT

    struct Page
    {
        // Ups and downs are kept in order of arrival, so a test can compare the whole sequence and
        // not just the final state.
        QList<bool> connection;
        QStringList errors;
        QStringList statuses;
    };

    static QCoro::Task<void> follow(InstanceStatusClient &client, const QString &id, Page *page)
    {
        return client.connect(
            id, [page](bool up) { page->connection.push_back(up); },
            [page](const QString &error) { page->errors.push_back(error); },
            [page](const QJsonObject &status) { page->statuses.push_back(status.value("status").toString()); });
    }

private slots:
    void rentedInstanceReportsUntilReady()
    {
        CloudFixture f;
        f.vendor->provisioningStepMs = 40;
        InstanceStatusClient client(InstanceStatusClient::Session::from(f.auth.get(), f.cloud.get()));
        AwaitTask::run(f.cloud->initAuth());
        const auto rented = AwaitTask::run(f.cloud->rentGpuInstance("31002", {"sdxl-base-1.0", "chatterbox-tts"}, 50));
        QVERIFY(rented);
        const QString id = rented->value("_id").toString();
        Page page;
        AwaitTask::run(follow(client, id, &page));
        QCOMPARE(page.connection, QList<bool>{true});
        // Statuses arrive through the event loop after connect has finished, so this keeps polling
        // until the latest one is READY.
        QTRY_VERIFY(!page.statuses.isEmpty() && page.statuses.last() == "READY");
        QVERIFY(page.statuses.contains("DOWNLOADING_MODEL"));
        const QUrl opened = f.vendor->stream()->connectionUrls().first();
        QCOMPARE(opened.path(), QStringLiteral("/ai-api/ws/instance-status"));
        QCOMPARE(QUrlQuery(opened).queryItemValue("instanceId"), id);
        QCOMPARE(QUrlQuery(opened).queryItemValue("token"), f.auth->accessToken());
        AwaitTask::run(client.disconnect());
        QVERIFY(f.vendor->stream()->waitForOpenCount(0));
    }

    void refusedSessionIsRenewedAtTheVendor()
    {
        CloudFixture f;
        InstanceStatusClient client(InstanceStatusClient::Session::from(f.auth.get(), f.cloud.get()));
        AwaitTask::run(f.cloud->initAuth());
        const QString before = f.auth->accessToken();
        // Set before the client connects, so the refusal hits the first socket and leaves the
        // second one open.
        f.vendor->stream()->closeFirstOnOpen(1, QWebSocketProtocol::CloseCodePolicyViolated);
        Page page;
        AwaitTask::run(follow(client, "inst-x", &page));
        QVERIFY(f.vendor->stream()->waitForConnections(2));
        // Up on the first open, down on the refusal, up again on the reconnect.
        QTRY_COMPARE(page.connection, (QList<bool>{true, false, true}));
        QCOMPARE(f.vendorAuth->refreshCount(), 1);
        const QString after = QUrlQuery(f.vendor->stream()->connectionUrls().at(1)).queryItemValue("token");
        QVERIFY(after != before);
        QCOMPARE(after, f.auth->accessToken());
        QVERIFY(page.errors.isEmpty());
    }

    void refusedRenewalEndsTheSession()
    {
        CloudFixture f;
        InstanceStatusClient client(InstanceStatusClient::Session::from(f.auth.get(), f.cloud.get()));
        AwaitTask::run(f.cloud->initAuth());
        // With the refresh tokens revoked before the stream opens, the renewal that follows the
        // close fails too.
        f.vendorAuth->revokeRefreshTokens();
        f.vendor->stream()->closeEachOnOpen(4401);
        Page page;
        AwaitTask::run(follow(client, "inst-x", &page));
        QTRY_COMPARE(page.errors, QStringList{"Session expired. Redirecting to login."});
        QCOMPARE(f.auth->status(), AuthStatus::unauthenticated);
        // A single connection shows that the client gave up instead of retrying with the old
        // token.
        QCOMPARE(f.vendor->stream()->connectionCount(), 1);
    }
};

QTEST_GUILESS_MAIN(TestInstanceStatusFlow)
#include "tst_instance_status_flow.moc"
