/*
 * Tests the signed-in side of the cloud client: renting, polling, listing and stopping GPU
 * instances, how instance ids are put into URLs, and the takeover of a legacy token. Rent and stop
 * return an optional result and leave the reason for a failure in lastRentError or lastStopError
 * on the client, so the tests read that text after the call has finished. Tables script single
 * answers to pin the exact wording, while other tests let the fixture's simulated vendor keep real
 * state across several calls. CloudFixture f(false) starts without a session; the default one has
 * a session.
 */
#include <QtTest>

#include "fixtures/cloud_fixture.h"

namespace {
// The one text for stop failures that yield no usable message. stopOutcomes also compares against
// it to decide whether a log line is expected, so a row using it claims both.
const QString connectionLost = QStringLiteral(
    "Could not reach the server to stop the GPU. Check your connection and try again.");
}

class TestCloudApiRentals : public QObject
{
    Q_OBJECT

private slots:
    // Without a session the client refuses by itself: the reason is set and the rent route sees no
    // request.
    void rentSignedOutSendsNothing()
    {
        CloudFixture f(false);
        QVERIFY(!AwaitTask::run(f.cloud->rentGpuInstance("31002", {"sdxl-base-1.0"}, 50)));
        QCOMPARE(f.cloud->lastRentError(), std::optional<QString>("Authentication required. Please log in."));
        QCOMPARE(f.count("/gpu/rent"), 0);
    }

    void rentSendsTheSelection()
    {
        CloudFixture f;
        const auto instance = AwaitTask::run(
            f.cloud->rentGpuInstance("31002", {"sdxl-base-1.0", "chatterbox-tts"}, 50));
        QVERIFY(instance);
        QCOMPARE(instance->value("_id").toString(), QStringLiteral("inst-1"));
        QCOMPARE(instance->value("status").toString(), QStringLiteral("provisioning"));
        QCOMPARE(f.cloud->lastRentError(), std::nullopt);
        const RecordedRequest request = f.last("/gpu/rent");
        QCOMPARE(request.method, QByteArray("POST"));
        QVERIFY(request.header("Authorization").startsWith("Bearer access-"));
        const QJsonObject body = request.json();
        // Exactly three members, so an added field fails here even if the three known ones are
        // right.
        QCOMPARE(body.size(), 3);
        QCOMPARE(body.value("offerId").toString(), QStringLiteral("31002"));
        // isDouble is Qt's test for any JSON number, so it rules out a size sent as the text "50".
        QVERIFY(body.value("storageGB").isDouble());
        QCOMPARE(QJsonDocument(request.json()).toJson(QJsonDocument::Compact).contains("\"storageGB\":50"), true);
        QCOMPARE(body.value("selectedModelIds").toArray(), (QJsonArray{"sdxl-base-1.0", "chatterbox-tts"}));
    }

    // The error text depends on how much of the answer can be read. An error status with a JSON
    // object gives its message, or the status if there is none. A body that is not JSON, or a
    // message that is not text, gives "Server error" with the status. A successful status with an
    // unusable body, or a time-out, gives "Connection error".
    void rentOutcomes_data()
    {
        QTest::addColumn<ScriptedResponse>("answer");
        QTest::addColumn<bool>("instance");
        QTest::addColumn<QString>("error"); // "" for none
        QTest::newRow("201") << scripted(201, R"({"data":{"_id":"i-9"}})") << true << "";
        // Neither an instance nor an error: a caller cannot rely on lastRentError to explain every
        // empty result.
        QTest::newRow("200 without data") << scripted(200, R"({"success":true})") << false << "";
        QTest::newRow("402 without message")
            << scripted(402, R"({"success":false})") << false << "Failed to rent instance (402)";
        QTest::newRow("402 with message")
            << scripted(402, R"({"message":"Insufficient credits"})") << false << "Insufficient credits";
        QTest::newRow("502 html") << scripted(502, "<html>Bad gateway</html>", "text/html") << false
                                  << "Server error (502)";
        // The body is valid JSON, but its message is an object, so it is treated like the HTML
        // page above and not like a missing message.
        QTest::newRow("message not text")
            << scripted(400, R"({"message":{"code":1}})") << false << "Server error (400)";
        QTest::newRow("201 not json") << scripted(201, "created", "text/plain") << false
                                      << "Connection error: the answer is not a JSON object";
        QTest::newRow("201 data is a list")
            << scripted(201, R"({"data":[]})") << false << "Connection error: \"data\" is not an object";
        QTest::newRow("time-out") << ScriptedResponse::stall() << false << "Connection error: The request timed out";
    }
    void rentOutcomes()
    {
        QFETCH(ScriptedResponse, answer);
        QFETCH(bool, instance);
        QFETCH(QString, error);
        CloudFixture f;
        f.shortTimeoutsFor(answer);
        f.reply("POST", "/gpu/rent", answer);
        ConsoleCapture console;
        const auto result = AwaitTask::run(f.cloud->rentGpuInstance("31002", {"sdxl-base-1.0"}, 30));
        QCOMPARE(bool(result), instance);
        // The table cannot hold an optional easily, so the empty text is turned into nullopt here;
        // a client that stored an empty error would fail.
        QCOMPARE(f.cloud->lastRentError(), error.isEmpty() ? std::nullopt : std::optional<QString>(error));
        // Only connection errors are logged. Refusals by the server reach the user through
        // lastRentError alone, and the comparison fails if they show up in the log as well.
        QCOMPARE(console.contains("[CloudApiService] rentGpuInstance error: "), error.startsWith("Connection error"));
    }

    // Both calls must go through the same client, since the error is kept there. The vendor first
    // refuses with "Paused", then rentals are opened and the successful call has to reset the text
    // to nullopt.
    void successfulRentClearsTheLastError()
    {
        CloudFixture f;
        f.vendor->rentalsStatus = QJsonObject{{"rentalsEnabled", false}, {"message", "Paused"}};
        QVERIFY(!AwaitTask::run(f.cloud->rentGpuInstance("31001", {"sdxl-base-1.0"}, 30)));
        QCOMPARE(f.cloud->lastRentError(), std::optional<QString>("Paused"));
        f.vendor->rentalsStatus = QJsonObject{{"rentalsEnabled", true}};
        QVERIFY(AwaitTask::run(f.cloud->rentGpuInstance("31001", {"sdxl-base-1.0"}, 30)));
        QCOMPARE(f.cloud->lastRentError(), std::nullopt);
    }

    // The expired token makes the first request fail, the client refreshes once and sends the
    // request again. That gives two requests on the route but one rental at the vendor, so the
    // retry does not rent twice.
    void expiredTokenIsRenewedOnce()
    {
        CloudFixture f;
        f.vendorAuth->expireAccessTokens();
        QVERIFY(AwaitTask::run(f.cloud->rentGpuInstance("31001", {"sdxl-base-1.0"}, 30)));
        QCOMPARE(f.vendorAuth->refreshCount(), 1);
        QCOMPARE(f.count("/gpu/rent"), 2);
        QCOMPARE(f.vendor->rentCount, 1);
    }

    // Stopping words its failures differently from renting. A text message is passed on and an
    // empty JSON object gives the status, but an empty body, a mistyped message, a list as "data"
    // and a time-out all end in connectionLost.
    void stopOutcomes_data()
    {
        QTest::addColumn<ScriptedResponse>("answer");
        QTest::addColumn<bool>("summary");
        QTest::addColumn<QString>("error"); // "" for none
        QTest::newRow("200") << scripted(200, R"({"data":{"creditsCharged":1.5,"creditsRefunded":0}})") << true << "";
        // As with renting, a success without "data" gives no summary and no error, so the instance
        // may be stopped although the result is empty.
        QTest::newRow("200 without data") << scripted(200, "{}") << false << "";
        QTest::newRow("404 with message")
            << scripted(404, R"({"message":"Instance not found"})") << false << "Instance not found";
        QTest::newRow("409 without message") << scripted(409, "{}") << false << "Could not stop the GPU (409).";
        QTest::newRow("500 empty body") << scripted(500, "") << false << connectionLost;
        QTest::newRow("message not text") << scripted(500, R"({"message":5})") << false << connectionLost;
        QTest::newRow("200 data is a list") << scripted(200, R"({"data":[1]})") << false << connectionLost;
        QTest::newRow("time-out") << ScriptedResponse::stall() << false << connectionLost;
    }
    void stopOutcomes()
    {
        QFETCH(ScriptedResponse, answer);
        QFETCH(bool, summary);
        QFETCH(QString, error);
        CloudFixture f;
        f.shortTimeoutsFor(answer);
        f.reply("DELETE", "/gpu/instances/inst-7", answer);
        ConsoleCapture console;
        const auto result = AwaitTask::run(f.cloud->stopInstance("inst-7"));
        QCOMPARE(bool(result), summary);
        if (result)
            QCOMPARE(result->value("creditsCharged").toDouble(), 1.5);
        QCOMPARE(f.cloud->lastStopError(), error.isEmpty() ? std::nullopt : std::optional<QString>(error));
        // The log line is expected exactly when the generic text was used; a 404 or 409 that the
        // server explained or that carries its status stays silent.
        QCOMPARE(console.contains("[CloudApiService] stopInstance error: "), error == connectionLost);
    }

    // Follows one instance through its whole life on the simulated vendor, so each step depends on
    // the state left by the one before.
    void rentFollowAndStop()
    {
        CloudFixture f;
        // Shortened before renting, so that the steps towards "ready" pass quickly.
        f.vendor->provisioningStepMs = 30;
        const auto rented = AwaitTask::run(f.cloud->rentGpuInstance("31002", {"sdxl-base-1.0"}, 50));
        QVERIFY(rented);
        const QString id = rented->value("_id").toString();
        // Reads the vendor's state directly and keeps the event loop turning until provisioning is
        // done. The single poll that follows can then expect "ready" without repeating itself.
        QTRY_COMPARE(f.vendor->instance(id)->value("status").toString(), QStringLiteral("ready"));
        const auto polled = AwaitTask::run(f.cloud->fetchInstance(id));
        QVERIFY(polled);
        QCOMPARE(polled->value("status").toString(), QStringLiteral("ready"));
        QVERIFY(polled->value("gatewayUrl").toString().endsWith("/ai-api/api/v1/gpu/gateway"));
        const auto summary = AwaitTask::run(f.cloud->stopInstance(id));
        QVERIFY(summary);
        QVERIFY(summary->contains("creditsCharged"));
        QCOMPARE(f.cloud->lastStopError(), std::nullopt);
        // A stopped instance has to leave the list, not stay in it with another status.
        QCOMPARE(AwaitTask::run(f.cloud->fetchMyInstances())->size(), 0);
    }

    // Elements that are not objects are dropped one by one: of the four in the first row, two
    // remain. That is more lenient than the model list, where one bad element rejects everything.
    // A wrong type for "data" itself still gives no list.
    void myInstancesKeepOnlyObjects_data()
    {
        QTest::addColumn<ScriptedResponse>("answer");
        QTest::addColumn<int>("count"); // -1: none
        QTest::newRow("objects and text") << scripted(200, R"({"data":[{"_id":"a"},"text",{"_id":"b"},3]})") << 2;
        QTest::newRow("no data") << scripted(200, "{}") << 0;
        QTest::newRow("500") << scripted(500, "{}") << -1;
        QTest::newRow("data not a list") << scripted(200, R"({"data":{"_id":"a"}})") << -1;
        QTest::newRow("not json") << scripted(200, "[", "text/plain") << -1;
        QTest::newRow("time-out") << ScriptedResponse::stall() << -1;
    }
    void myInstancesKeepOnlyObjects()
    {
        QFETCH(ScriptedResponse, answer);
        QFETCH(int, count);
        CloudFixture f;
        f.shortTimeoutsFor(answer);
        f.reply("GET", "/gpu/instances/me", answer);
        const auto instances = AwaitTask::run(f.cloud->fetchMyInstances());
        // Maps a missing list to -1, which keeps a failed call apart from a list with 0 entries.
        QCOMPARE(instances ? int(instances->size()) : -1, count);
        if (count == 2) {
            QCOMPARE(instances->at(0).value("_id").toString(), QStringLiteral("a"));
            QCOMPARE(instances->at(1).value("_id").toString(), QStringLiteral("b"));
        }
    }

    // Being signed out is not a failure here: the result is an empty list, not an absent one, and
    // nothing is sent.
    void myInstancesSignedOutIsEmpty()
    {
        CloudFixture f(false);
        const auto instances = AwaitTask::run(f.cloud->fetchMyInstances());
        QVERIFY(instances);
        QVERIFY(instances->isEmpty());
        QCOMPARE(f.cloudRequests(), 0);
    }

    // A missing "data", a 404 and a value that is not an object all look the same to the caller:
    // no instance.
    void instanceAnswers_data()
    {
        QTest::addColumn<ScriptedResponse>("answer");
        QTest::addColumn<bool>("found");
        QTest::newRow("200") << scripted(200, R"({"data":{"_id":"x","status":"ready"}})") << true;
        QTest::newRow("200 without data") << scripted(200, "{}") << false;
        QTest::newRow("404") << scripted(404, R"({"message":"gone"})") << false;
        QTest::newRow("data not an object") << scripted(200, R"({"data":"x"})") << false;
    }
    void instanceAnswers()
    {
        QFETCH(ScriptedResponse, answer);
        QFETCH(bool, found);
        CloudFixture f;
        f.reply("GET", "/gpu/instances/x", answer);
        QCOMPARE(bool(AwaitTask::run(f.cloud->fetchInstance("x"))), found);
    }

    // Characters that would end or divide a path segment must arrive percent-encoded. In "a/b
    // c?d#e" the slash becomes %2F, the space %20, the question mark %3F and the hash %23. The
    // percent sign is encoded too, so "50%" becomes "50%25" and decodes back to the same id.
    void idsAreOnePathSegment_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("segment");
        QTest::newRow("plain") << "inst-1"
                               << "inst-1";
        QTest::newRow("slash and query") << "a/b c?d#e"
                                         << "a%2Fb%20c%3Fd%23e";
        QTest::newRow("percent") << "50%"
                                 << "50%25";
        // The dots stay as they are, but with the slashes encoded the whole id is one segment and
        // cannot climb to another route.
        QTest::newRow("traversal") << "../../users/me"
                                   << "..%2F..%2Fusers%2Fme";
    }
    void idsAreOnePathSegment()
    {
        QFETCH(QString, id);
        QFETCH(QString, segment);
        CloudFixture f;
        // Answers any method and path, so a wrongly built URL is still recorded and fails in the
        // comparison below.
        f.server.reply("*", "*", scripted(404, "{}"));
        AwaitTask::run(f.cloud->fetchInstance(id));
        AwaitTask::run(f.cloud->stopInstance(id));
        const auto requests = f.server.requests();
        QCOMPARE(requests.size(), 2);
        // Must be compared in encoded form: decoding would turn %2F back into a slash and hide the
        // difference between one segment and several.
        for (const auto &request : requests)
            QCOMPARE(request.url.path(QUrl::FullyEncoded), f.path("/gpu/instances/") + segment);
    }

    // Encoding cannot help these ids. An empty one would leave the collection's own path, and dots
    // are unreserved characters that URL resolution removes as "." and ".." steps. The client has
    // to refuse them before building a request.
    void idsThatCannotBeASegmentAreRefused_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("empty") << "";
        QTest::newRow("dot") << ".";
        QTest::newRow("dot dot") << "..";
    }
    void idsThatCannotBeASegmentAreRefused()
    {
        QFETCH(QString, id);
        CloudFixture f;
        QVERIFY(!AwaitTask::run(f.cloud->fetchInstance(id)));
        QVERIFY(!AwaitTask::run(f.cloud->stopInstance(id)));
        // A refused id is reported with the same text as a lost connection, although nothing was
        // sent.
        QCOMPARE(f.cloud->lastStopError(), std::optional<QString>(connectionLost));
        QVERIFY(!AwaitTask::run(f.cloud->deleteGeneration(id)));
        QCOMPARE(AwaitTask::run(f.cloud->publishGeneration(id)).verdict, PublishVerdict::error);
        // Counted once at the end, so it covers all four calls, including the two on generations.
        QCOMPARE(f.cloudRequests(), 0);
    }

    // The first initAuth moves the token from the database setting into the session and the
    // keychain; the second must find nothing left to do.
    void legacyTokenIsMigratedOnce()
    {
        CloudFixture f(false);
        AwaitTask::run(f.database->setSetting(CloudApiService::legacyTokenSetting, "legacy-abc"));
        QCOMPARE(f.cloud->isAuthenticated(), false);
        AwaitTask::run(f.cloud->initAuth());
        QVERIFY(f.cloud->isAuthenticated());
        QCOMPARE(f.auth->accessToken(), QStringLiteral("legacy-abc"));
        QCOMPARE(AwaitTask::run(f.database->getSetting(CloudApiService::legacyTokenSetting)),
                 std::optional<QString>(""));
        QCOMPARE(f.keychain.items().value(AuthService::accessTokenKey), QStringLiteral("legacy-abc"));
        // Remembers the keychain's write count, since a repeated migration would store the same
        // token again and could not be noticed from the value alone.
        const int writes = f.keychain.state().writes;

        AwaitTask::run(f.cloud->initAuth());
        QCOMPARE(f.keychain.state().writes, writes);
        QCOMPARE(f.auth->accessToken(), QStringLiteral("legacy-abc"));

        // The adopted token is the one the signed-in requests carry.
        QVERIFY(AwaitTask::run(f.cloud->fetchMyInstances()));
        QCOMPARE(f.last("/gpu/instances/me").header("Authorization"), QByteArray("Bearer legacy-abc"));
    }

    // An existing session wins over the legacy token. The setting is cleared all the same, so the
    // old token cannot be adopted at a later start.
    void legacyTokenIsDroppedWhenASessionExists()
    {
        CloudFixture f;
        AwaitTask::run(f.database->setSetting(CloudApiService::legacyTokenSetting, "legacy-old"));
        AwaitTask::run(f.cloud->initAuth());
        QVERIFY(f.auth->accessToken().startsWith("access-"));
        QCOMPARE(AwaitTask::run(f.database->getSetting(CloudApiService::legacyTokenSetting)),
                 std::optional<QString>(""));
    }

    void unopenedLibraryIsIgnored()
    {
        CloudFixture f;
        // Constructed but never opened, so reading the legacy setting has nothing to work with.
        // initAuth must still finish and leave the session as it was. The client is declared last
        // because it holds pointers to both the library and the session.
        DatabaseService closed(f.home.filePath("closed"));
        CloudApiService cloud(f.vendor->baseUrl(), {.database = &closed, .auth = f.auth.get()});
        AwaitTask::run(cloud.initAuth());
        QVERIFY(cloud.isAuthenticated());
    }

    // The counterpart for a signed-in POST: the client is destroyed once the server has the
    // request, and the answer follows about 100 ms later, within the 150 ms wait.
    void answerAfterTheClientIsGone()
    {
        CloudFixture f;
        auto slow = scripted(201, R"({"data":{"_id":"late"}})");
        slow.delayMs = 100;
        f.reply("POST", "/gpu/rent", slow);
        auto task = f.cloud->rentGpuInstance("31001", {"sdxl-base-1.0"}, 30);
        QTRY_COMPARE(f.count("/gpu/rent"), 1);
        f.cloud.reset();
        QTest::qWait(150); // deliberate: the late answer arrives for nobody
    }
};

// Each test source has its own main and becomes a separate executable, so these tests share no
// process state with those of another source.
QTEST_GUILESS_MAIN(TestCloudApiRentals)
#include "tst_cloud_api_rentals.moc"
