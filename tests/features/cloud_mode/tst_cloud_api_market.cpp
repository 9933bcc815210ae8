/*
 * Runs the cloud client's public calls (models, recommendations, GPU offers, pricing, rental
 * status, health) against a scripted HTTP server and checks both the value returned and the
 * request sent. A service test builds its own CloudFixture, scripts an answer for one route where
 * the fixture's default will not do, and drives the returned task to its end with AwaitTask::run.
 * The script has to be in place before the call, since the request goes out while the task runs.
 * Afterwards the recorded request is read back by route. The JSON member order reader is tested
 * directly, without a server.
 */
#include <QtTest>

#include "fixtures/cloud_fixture.h"
#include "features/cloud_mode/data/models/cloud_model_catalog.h"
#include "features/cloud_mode/data/services/json_member_order.h"
#include "support/raw_socket_server.h"

// Qt Test runs the private slots as test functions. A slot ending in _data is not a test itself:
// it fills the table for the slot named without the suffix, which then runs once per row and picks
// its columns up with QFETCH. Column names and types must therefore agree between the two.
class TestCloudApiMarket : public QObject
{
    Q_OBJECT

private slots:
    // The rows separate an answer that holds no models from an answer that cannot be used. An
    // empty or absent list is taken at its word and gives 0 models. An error status, a time-out, a
    // body that is not JSON or a value of the wrong type gives the built-in catalogue instead.
    void modelsOrTheBuiltInCatalogue_data()
    {
        QTest::addColumn<ScriptedResponse>("answer");
        QTest::addColumn<int>("expected"); // -1: the built-in catalogue
        // The answer in this row is only a filler: the test does not script it when 3 is expected,
        // so the fixture's own models are served.
        QTest::newRow("service models") << ScriptedResponse() << 3;
        QTest::newRow("empty list") << scripted(200, R"({"data":[]})") << 0;
        QTest::newRow("no data") << scripted(200, R"({"success":true})") << 0;
        QTest::newRow("503") << scripted(503, R"({"message":"down"})") << -1;
        QTest::newRow("stalled") << ScriptedResponse::stall() << -1;
        QTest::newRow("html") << scripted(200, "<html></html>", "text/html") << -1;
        QTest::newRow("data not a list") << scripted(200, R"({"data":{"a":1}})") << -1;
        // The first element is valid, yet the expected result is the catalogue and not a list of
        // one: a single bad element discards the whole answer.
        QTest::newRow("element not an object") << scripted(200, R"({"data":[{"modelId":"a"},"b"]})") << -1;
        QTest::newRow("wrong field type") << scripted(200, R"({"data":[{"modelId":"a","sizeGB":"24"}]})") << -1;
    }
    void modelsOrTheBuiltInCatalogue()
    {
        QFETCH(ScriptedResponse, answer);
        QFETCH(int, expected);
        CloudFixture f;
        // Set before the call, because the stalled row ends only when the client gives up waiting.
        f.shortTimeoutsFor(answer);
        if (expected != 3)
            f.reply("GET", "/models", answer);
        const QList<CloudModel> models = AwaitTask::run(f.cloud->fetchModels());
        // The count is written out while the first id is read from the catalogue, so adding a
        // built-in model means changing 13 here and in unreachableServiceGivesTheCatalogue.
        if (expected < 0) {
            QCOMPARE(models.size(), 13);
            QCOMPARE(models.first().modelId, cloudModelCatalog().first().modelId);
        } else {
            QCOMPARE(models.size(), expected);
            if (expected == 3) {
                QCOMPARE(models.at(0).modelId, QStringLiteral("sdxl-base-1.0"));
                QCOMPARE(models.at(2).modelId, QStringLiteral("wan-2.1-t2v-1.3b"));
            }
        }
        // Checked for the fallback rows too, as the request reaches the server even when its
        // answer is useless. The default fixture is signed in, so an empty header shows that the
        // token is left out on purpose and not merely missing.
        const RecordedRequest request = f.last("/models");
        QVERIFY(request.query.isEmpty());
        QVERIFY(request.header("Authorization").isEmpty());
    }

    // Covers a failed connection, as opposed to a bad answer. A second client points at a loopback
    // port where no server is expected and borrows the fixture's database and session. The fixture
    // is declared first so that it is destroyed after the client that holds pointers into it.
    void unreachableServiceGivesTheCatalogue()
    {
        CloudFixture f;
        CloudApiService cloud(QUrl("http://127.0.0.1:9/ai-api/api/v1"),
                              {.database = f.database.get(), .auth = f.auth.get()});
        QCOMPARE(AwaitTask::run(cloud.fetchModels()).size(), 13);
    }

    void recommendationFromTheService()
    {
        CloudFixture f;
        const QStringList ids{"chatterbox-tts", "sdxl-base-1.0"};
        const auto result = AwaitTask::run(f.cloud->calculateRecommendations(ids));
        QVERIFY(result);
        QCOMPARE(result->selectedModels.size(), 2);
        // QCOMPARE compares doubles with a relative tolerance, so a sum of model sizes need not
        // equal 8.1 bit for bit.
        QCOMPARE(result->requirements.totalModelSizeGB, 8.1);
        const RecordedRequest request = f.last("/models/recommend");
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        // Comparing the whole object also fails on an extra member, and the array comparison fixes
        // the order of the ids.
        QCOMPARE(request.json(), (QJsonObject{{"modelIds", QJsonArray{"chatterbox-tts", "sdxl-base-1.0"}}}));
    }

    // An error status, a missing or mistyped "data", an unreadable record and a time-out must all
    // lead to the same locally computed result, so the table needs no column for the outcome.
    void recommendationFallsBackOffline_data()
    {
        QTest::addColumn<ScriptedResponse>("answer");
        QTest::newRow("500") << scripted(500, "{}");
        QTest::newRow("200 without data") << scripted(200, R"({"success":true})");
        QTest::newRow("200 data not an object") << scripted(200, R"({"data":[1]})");
        QTest::newRow("unreadable record") << scripted(200, R"({"data":{"requirements":{"maxVramGB":"x"}}})");
        QTest::newRow("stalled") << ScriptedResponse::stall();
    }
    void recommendationFallsBackOffline()
    {
        QFETCH(ScriptedResponse, answer);
        CloudFixture f;
        f.shortTimeoutsFor(answer);
        f.reply("POST", "/models/recommend", answer);
        const QStringList ids{"flux-kontext-dev"};
        const auto result = AwaitTask::run(f.cloud->calculateRecommendations(ids));
        QVERIFY(result);
        // The expected figures come from the offline calculation for the same ids, which keeps the
        // test valid when its numbers change. Only the storage tier is also pinned as a literal,
        // so that two equally wrong results cannot agree unnoticed.
        const RecommendationResult offline = CloudApiService::calculateOfflineFallback(ids);
        QCOMPARE(result->recommendedStorage.id, QStringLiteral("50gb"));
        QCOMPARE(result->recommendedStorage.id, offline.recommendedStorage.id);
        QCOMPARE(result->requirements.totalWithBufferGB, offline.requirements.totalWithBufferGB);
        QCOMPARE(result->compatibleGPUs.size(), offline.compatibleGPUs.size());
    }

    // An empty selection is settled in the client: the result is empty and no request is sent, so
    // the offline fallback must not step in here either.
    void noModelsNoRecommendation()
    {
        CloudFixture f;
        QVERIFY(!AwaitTask::run(f.cloud->calculateRecommendations({})));
        QCOMPARE(f.count("/models/recommend"), 0);
    }

    // QJsonObject sorts its members by name and would yield Alpha, Mid, Zeta. The expected Zeta,
    // Alpha, Mid can only be had from the order in the answer's text.
    void gpuSeriesKeepTheServiceOrder()
    {
        CloudFixture f;
        f.reply("GET", "/gpu/series",
                scripted(200, R"({"data":{"Zeta":["z1"],"Alpha":[4090,"A100",true],"Mid":[]},"x":{"q":1}})"));
        const auto series = AwaitTask::run(f.cloud->fetchGpuSeries());
        QVERIFY(series);
        QCOMPARE(series->size(), 3);
        QCOMPARE(series->at(0).first, QStringLiteral("Zeta"));
        QCOMPARE(series->at(1).first, QStringLiteral("Alpha"));
        // Elements that are not text are converted instead of rejected: the number 4090 becomes
        // "4090" and true becomes "true". A series with an empty list, such as Mid, is kept.
        QCOMPARE(series->at(1).second, (QStringList{"4090", "A100", "true"}));
        QCOMPARE(series->at(2).first, QStringLiteral("Mid"));
        QVERIFY(series->at(2).second.isEmpty());
    }

    // Every row gives no result; they differ in the log. A plain error status stays silent, while
    // a successful status with an unusable body, or a time-out, is reported on the console.
    void gpuSeriesFailures_data()
    {
        QTest::addColumn<ScriptedResponse>("answer");
        QTest::addColumn<bool>("logged");
        QTest::newRow("404") << scripted(404, "{}") << false;
        QTest::newRow("no data") << scripted(200, "{}") << true;
        QTest::newRow("series not a list") << scripted(200, R"({"data":{"RTX":"4090"}})") << true;
        QTest::newRow("not json") << scripted(200, "nope", "text/plain") << true;
        QTest::newRow("stalled") << ScriptedResponse::stall() << true;
    }
    void gpuSeriesFailures()
    {
        QFETCH(ScriptedResponse, answer);
        QFETCH(bool, logged);
        CloudFixture f;
        f.shortTimeoutsFor(answer);
        f.reply("GET", "/gpu/series", answer);
        // Has to exist before the call, or a message written during it would be missed.
        ConsoleCapture console;
        QVERIFY(!AwaitTask::run(f.cloud->fetchGpuSeries()));
        QCOMPARE(console.contains("[CloudApiService] fetchGpuSeries error: "), logged);
    }

    void memberOrderReading_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("plain") << QByteArray(R"({"data":{"b":1,"a":2}})") << QStringList{"b", "a"};
        // Three traps in one text: a "data" nested inside "x" must not be mistaken for the
        // top-level one, the escaped quote belongs to the name q"1, and the brace inside the
        // string value must not close the object.
        QTest::newRow("nested and escaped")
            << QByteArray(" { \"x\" : [ {\"data\":{\"no\":1}} ], \"data\" : { \"q\\\"1\" : "
                          "{\"z\":[1,2]}, \"\u00e9\" : \"}\" } } ")
            << QStringList{"q\"1", QStringLiteral("\u00e9")};
        QTest::newRow("empty object") << QByteArray(R"({"data":{}})") << QStringList();
        QTest::newRow("data not an object") << QByteArray(R"({"data":[1]})") << QStringList();
        // Text that breaks off yields nothing at all, not the names read so far.
        QTest::newRow("broken text") << QByteArray(R"({"data":{"a":1)") << QStringList();
        // A repeated name counts once, at its first position: a, b, a gives a, b.
        QTest::newRow("repeated name") << QByteArray(R"({"data":{"a":1,"b":2,"a":3}})") << QStringList{"a", "b"};
    }
    void memberOrderReading()
    {
        QFETCH(QByteArray, json);
        QFETCH(QStringList, expected);
        QCOMPARE(jsonMemberOrder(json, QStringLiteral("data")), expected);
    }

    void recommendedOffersQuery()
    {
        CloudFixture f;
        const auto result = AwaitTask::run(f.cloud->fetchRecommendedGpuOffers({"sdxl-base-1.0", "chatterbox-tts"}, 50));
        QVERIFY(result);
        QVERIFY(result->cheapestOffer);
        QCOMPARE(result->allOffers.size(), 3);
        QCOMPARE(result->cheapestOffer->storageGB, std::optional<int>(50));
        const RecordedRequest request = f.last("/gpu/recommended");
        // The ids travel as one comma-joined item in the order given. Comparing decoded items
        // leaves open whether the comma is percent-encoded on the wire.
        QCOMPARE(request.query.queryItems(QUrl::FullyDecoded),
                 (QList<QPair<QString, QString>>{{"modelIds", "sdxl-base-1.0,chatterbox-tts"}, {"storageGB", "50"}}));
        QVERIFY(request.header("Authorization").isEmpty());
    }

    // Unlike the model list, an answer without "data" is a failure here and is logged. As with the
    // GPU series, only the error status stays silent.
    void recommendedOffersFailures_data()
    {
        QTest::addColumn<ScriptedResponse>("answer");
        QTest::addColumn<bool>("logged");
        QTest::newRow("500") << scripted(500, "{}") << false;
        QTest::newRow("200 without data") << scripted(200, "{}") << true;
        QTest::newRow("offer of the wrong shape") << scripted(200, R"({"data":{"allOffers":[1]}})") << true;
        QTest::newRow("stalled") << ScriptedResponse::stall() << true;
    }
    void recommendedOffersFailures()
    {
        QFETCH(ScriptedResponse, answer);
        QFETCH(bool, logged);
        CloudFixture f;
        f.shortTimeoutsFor(answer);
        f.reply("GET", "/gpu/recommended", answer);
        ConsoleCapture console;
        QVERIFY(!AwaitTask::run(f.cloud->fetchRecommendedGpuOffers({"sdxl-base-1.0"}, 30)));
        QCOMPARE(console.contains("[CloudApiService] fetchRecommendedGpuOffers error: "), logged);
    }

    void pricingQuery_data()
    {
        QTest::addColumn<double>("hours");
        QTest::addColumn<QString>("sent");
        // A negative value is the test's own mark for leaving the argument out, which must send
        // the client's default of 1.0.
        QTest::newRow("default") << -1.0 << "1.0";
        QTest::newRow("fraction") << 2.5 << "2.5";
        QTest::newRow("tenth") << 0.1 << "0.1";
        // A whole number keeps one decimal, so 24 hours is sent as "24.0" and not "24".
        QTest::newRow("whole") << 24.0 << "24.0";
    }
    void pricingQuery()
    {
        QFETCH(double, hours);
        QFETCH(QString, sent);
        CloudFixture f;
        const auto estimate = AwaitTask::run(hours < 0 ? f.cloud->estimateStoragePricing("31002", 100)
                                                       : f.cloud->estimateStoragePricing("31002", 100, hours));
        QVERIFY(estimate);
        QCOMPARE(estimate->offerId, QStringLiteral("31002"));
        QCOMPARE(estimate->storageGB, 100);
        QCOMPARE(estimate->totalCreditsPerHour, std::optional<double>(40.0));
        const RecordedRequest request = f.last("/gpu/pricing/estimate");
        QCOMPARE(request.query.queryItems(QUrl::FullyDecoded),
                 (QList<QPair<QString, QString>>{{"offerId", "31002"}, {"storageGB", "100"}, {"hours", sent}}));
    }

    // Unencoded, the id "a&b=c d" would split into offerId=a and a second item b=c d. The 404 only
    // ends the call; the recorded query is what matters.
    void pricingEncodesTheOffer()
    {
        CloudFixture f;
        f.reply("GET", "/gpu/pricing/estimate", scripted(404, "{}"));
        QVERIFY(!AwaitTask::run(f.cloud->estimateStoragePricing("a&b=c d", 30)));
        QCOMPARE(f.last("/gpu/pricing/estimate").query.queryItemValue("offerId", QUrl::FullyDecoded),
                 QStringLiteral("a&b=c d"));
    }

    // "answered" tells whether a status came back at all, "enabled" what it says. A missing flag
    // or one given as text counts as rentals off, whereas an error status or a list as "data"
    // gives no status.
    void rentalsStatus_data()
    {
        QTest::addColumn<ScriptedResponse>("answer");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("message");
        QTest::newRow("open") << scripted(200, R"({"data":{"rentalsEnabled":true}})") << true << true << "";
        QTest::newRow("paused") << scripted(200, R"({"data":{"rentalsEnabled":false,"message":"Back soon"}})") << true
                                << false << "Back soon";
        QTest::newRow("without data") << scripted(200, "{}") << true << false << "";
        QTest::newRow("text flag") << scripted(200, R"({"data":{"rentalsEnabled":"true"}})") << true << false << "";
        QTest::newRow("500") << scripted(500, "{}") << false << false << "";
        QTest::newRow("data is a list") << scripted(200, R"({"data":[]})") << false << false << "";
    }
    void rentalsStatus()
    {
        QFETCH(ScriptedResponse, answer);
        QFETCH(bool, answered);
        QFETCH(bool, enabled);
        QFETCH(QString, message);
        CloudFixture f;
        f.reply("GET", "/gpu/rentals/status", answer);
        const auto status = AwaitTask::run(f.cloud->fetchRentalsStatus());
        QCOMPARE(bool(status), answered);
        if (status) {
            QCOMPARE(status->rentalsEnabled, enabled);
            QCOMPARE(status->message.value_or(QString()), message);
            // value_or cannot tell an absent message from an empty one, so presence is checked
            // separately.
            QCOMPARE(status->message.has_value(), !message.isEmpty());
        }
    }

    void health_data()
    {
        QTest::addColumn<ScriptedResponse>("answer");
        QTest::addColumn<bool>("healthy");
        QTest::newRow("200") << scripted(200, R"({"status":"ok"})") << true;
        // Success in general is not enough: 204 is in the 2xx range and still counts as unhealthy.
        QTest::newRow("204") << scripted(204, "") << false;
        QTest::newRow("500") << scripted(500, "{}") << false;
        QTest::newRow("stalled") << ScriptedResponse::stall() << false;
    }
    void health()
    {
        QFETCH(ScriptedResponse, answer);
        QFETCH(bool, healthy);
        CloudFixture f;
        f.shortTimeoutsFor(answer);
        f.reply("GET", "/health", answer);
        ConsoleCapture console;
        QCOMPARE(AwaitTask::run(f.cloud->checkHealth()), healthy);
        QVERIFY(f.last("/health").header("Authorization").isEmpty());
        // Failed checks stay out of the log, including the stalled one, which other calls do
        // report.
        QVERIFY(!console.contains("[CloudApiService]"));
    }

    void marketAnswersAfterTheClientIsGone()
    {
        CloudFixture f;
        auto answer = scripted(200, R"({"data":[]})");
        answer.delayMs = 100;
        f.reply("GET", "/models", answer);
        auto task = f.cloud->fetchModels();
        // Waits until the server has the request, so that the client is destroyed while its answer
        // is still pending.
        QTRY_COMPARE(f.count("/models"), 1);
        // The answer is held back 100 ms and the wait below lasts 150 ms, so it arrives while the
        // event loop still runs. There is nothing to compare: the test passes if the late answer
        // touches nothing that died with the client.
        f.cloud.reset();
        QTest::qWait(150); // deliberate: the late answer arrives for nobody
    }
};

// Supplies a main with a QCoreApplication, enough for timers and sockets without a display. The
// .moc include is needed because the Q_OBJECT class is defined in a source file and not in a
// header.
QTEST_GUILESS_MAIN(TestCloudApiMarket)
#include "tst_cloud_api_market.moc"
