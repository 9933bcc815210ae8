// The link request of a model download: the token it carries, one renewal on a 401,
// the answer it accepts, the development endpoint, and texts without signed queries.
#include <QtTest>

#include <QCoro/QCoroTask>

#include "support/await_task.h"
#include "support/fake_http_server.h"
#include "fixtures/fake_keychain.h"
#include "support/fake_vendor_auth.h"
#include "support/log_capture.h"
#include "services/session/auth_service.h"
#include "services/downloads/model_download_service.h"
#include "services/studio_services.h"
#include "support/task_outcome.h"
#include "support/temp_home.h"

namespace {
// Both the id and the display name "FLUX.1 Kontext [dev]" must lead to this path; the tests ask
// with either.
const QString kListPath = QStringLiteral("/ai-api/api/v1/models/flux-kontext-dev/download-urls");

// The smallest answer the service accepts: "success" is true and "data" is an object. The link in
// it is not followed, because these tests ask for the list alone.
QJsonObject listAnswer()
{
    return {{"success", true},
            {"data", QJsonObject{{"files", QJsonArray{QJsonObject{{"filename", "a.bin"},
                                                                  {"size", 3},
                                                                  {"downloadUrl", "http://127.0.0.1:9/a?sig=1"}}}},
                                 {"totalBytes", 3}}}};
}
} // namespace

// The session service is process-wide and outlives a single test, so the home, keychain and vendor
// are set up once for all tests. What a test may change (session, environment token, recorded
// requests, list answer) is put back in init().
class TestDownloadLinks : public QObject
{
    Q_OBJECT
private:
    // The process-wide session must find the fake vendor from its first use on.
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<FakeKeychain> m_keychain;
    std::unique_ptr<FakeHttpServer> m_vendor;
    // Holds a plain pointer to the vendor server, so it has to be destroyed before m_vendor.
    std::unique_ptr<FakeVendorAuth> m_auth;
    std::unique_ptr<ModelDownloadService> m_service;

    // Needs at least one recorded list request, since last() may not be called on an empty list.
    QByteArray lastAuthorization() const { return m_vendor->requests(kListPath).last().header("authorization"); }

    void signIn()
    {
        const auto account = FakeVendorAuth::demoAccount();
        QVERIFY(!outcomeOf(StudioServices::current().authService()->login(account.email, account.password)).threw);
        QVERIFY(!StudioServices::current().authService()->accessToken().isEmpty());
    }

private slots:
    void initTestCase()
    {
        m_home = std::make_unique<TempHome>();
        m_keychain = std::make_unique<FakeKeychain>();
        m_vendor = std::make_unique<FakeHttpServer>();
        QVERIFY(m_vendor->start());
        // Set after start(), when the server has its address, and before the first call into the
        // session service below.
        m_home->setEnv("VELMORA_VENDOR_ORIGIN", m_vendor->origin().toString().toUtf8());
        m_auth = std::make_unique<FakeVendorAuth>(m_vendor.get());
        AwaitTask::run(StudioServices::current().authService()->init());
    }

    // Logging out comes before clearRequests(), so that requests made by the logout do not count
    // in the test. The list answer is set again because a test may have replaced it with a handler
    // or an error.
    void init()
    {
        AwaitTask::run(StudioServices::current().authService()->logout());
        m_home->unsetEnv("TAVERIN_AUTH_TOKEN");
        m_vendor->clearRequests();
        m_vendor->replyJson("GET", kListPath, 200, listAnswer());
        m_service = std::make_unique<ModelDownloadService>();
    }

    void cleanup() { m_service.reset(); }

    // Takes things down against the order of initTestCase(): the logout still has its vendor, and
    // the environment of the temporary home goes last.
    void cleanupTestCase()
    {
        AwaitTask::run(StudioServices::current().authService()->logout());
        m_auth.reset();
        m_vendor.reset();
        m_keychain.reset();
        m_home.reset();
    }

    void returnsTheData()
    {
        // The result is the inner "data" object, so "totalBytes" and "files" are read at its top
        // level.
        const QVariantMap data = AwaitTask::run(m_service->fetchDownloadUrls("FLUX.1 Kontext [dev]"));
        QCOMPARE(data.value("totalBytes").toLongLong(), qint64(3));
        QCOMPARE(data.value("files").toList().first().toMap().value("filename").toString(), QStringLiteral("a.bin"));
        const RecordedRequest request = m_vendor->requests(kListPath).first();
        QCOMPARE(request.header("content-type"), QByteArray("application/json"));
    }

    // The argument, else the session's current token, else the environment's.
    void tokenOrder()
    {
        // init() has logged out, so with no argument given the environment's token is the one left
        // to use.
        m_home->setEnv("TAVERIN_AUTH_TOKEN", "env-token");
        AwaitTask::run(m_service->fetchDownloadUrls("flux-kontext-dev"));
        QCOMPARE(lastAuthorization(), QByteArray("Bearer env-token"));

        signIn();
        const QString session = StudioServices::current().authService()->accessToken();
        AwaitTask::run(m_service->fetchDownloadUrls("flux-kontext-dev"));
        // The environment token is still set here, so this shows that the session goes before it.
        QCOMPARE(lastAuthorization(), "Bearer " + session.toUtf8());

        AwaitTask::run(m_service->fetchDownloadUrls("flux-kontext-dev", QStringLiteral("given")));
        QCOMPARE(lastAuthorization(), QByteArray("Bearer given"));
        // A given but empty string is not the same as a left-out argument: no session token takes
        // its place, and the header is "Bearer" with nothing after it. The trim keeps the check
        // free of the blank at the end.
        AwaitTask::run(m_service->fetchDownloadUrls("flux-kontext-dev", QString())); // empty counts
        QCOMPARE(lastAuthorization().trimmed(), QByteArray("Bearer"));

        AwaitTask::run(StudioServices::current().authService()->logout());
        m_home->unsetEnv("TAVERIN_AUTH_TOKEN");
        AwaitTask::run(m_service->fetchDownloadUrls("flux-kontext-dev"));
        // With no source left the header is absent, not an empty "Bearer".
        QVERIFY(lastAuthorization().isEmpty());
    }

    // A refused session token is renewed once and the request sent again with the new one.
    void renewsTheSessionTokenOnce()
    {
        signIn();
        // The handler judges the token anew for each request: the expired one gets a 401, the
        // renewed one gets the list. mid(7) cuts off "Bearer " with its blank.
        m_vendor->on("GET", kListPath, [this](const RecordedRequest &request) {
            const QString bearer = QString::fromUtf8(request.header("authorization")).mid(7);
            if (!m_auth->isValidAccessToken(bearer))
                return ScriptedResponse::json(401, QJsonObject{{"message", "jwt expired"}});
            return ScriptedResponse::json(200, listAnswer());
        });
        m_auth->expireAccessTokens();
        // Taken as a base, so the checks below count the renewals from here on and not those of
        // earlier tests.
        const int renewals = m_auth->refreshCount();
        QVERIFY(!outcomeOf(m_service->fetchDownloadUrls("flux-kontext-dev")).threw);
        QCOMPARE(m_auth->refreshCount(), renewals + 1);
        // The refused request and its repetition with the new token.
        QCOMPARE(m_vendor->requests(kListPath).size(), 2);

        // A token of the caller's is not the session's to renew.
        m_auth->expireAccessTokens();
        // "stale" is a token this vendor does not accept, so the handler answers 401. The error
        // must come straight through, with the renewal count still where the first half left it.
        const TaskOutcome outcome = outcomeOf(
            m_service->fetchDownloadUrls("flux-kontext-dev", QStringLiteral("stale")));
        QVERIFY(outcome.threw);
        QVERIFY(outcome.what.startsWith("Server returned 401: "));
        QCOMPARE(m_auth->refreshCount(), renewals + 1);
    }

    // Status 200 alone is not enough: "success" must be true, "data" must not be null and the body
    // must be JSON. The error text quotes the status and the body.
    void refusedAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        QTest::newRow("success false") << 200 << QByteArray("{\"success\":false}")
                                       << "Server returned 200: {\"success\":false}";
        QTest::newRow("null data") << 200 << QByteArray("{\"success\":true,\"data\":null}")
                                   << "Server returned 200: {\"success\":true,\"data\":null}";
        QTest::newRow("not JSON") << 200 << QByteArray("<html>") << "Server returned 200: <html>";
        QTest::newRow("404") << 404 << QByteArray("{\"message\":\"unknown model\"}")
                             << "Server returned 404: {\"message\":\"unknown model\"}";
        // The query is cut out of the address inside the body while the quote and brace after it
        // stay: "w.bin?X-Amz-Signature=...&X-Amz-Credential=k" becomes "w.bin".
        QTest::newRow("signed link in the body")
            << 500 << QByteArray("{\"url\":\"https://bucket.example/w.bin?X-Amz-Signature=s3cr3t&X-Amz-Credential=k\"}")
            << "Server returned 500: {\"url\":\"https://bucket.example/w.bin\"}";
    }
    void refusedAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        m_vendor->reply("GET", kListPath, ScriptedResponse::text(status, body, "application/json"));
        LogCapture log;
        const TaskOutcome outcome = outcomeOf(m_service->fetchDownloadUrls("flux-kontext-dev"));
        QVERIFY(outcome.threw);
        QCOMPARE(outcome.what, text);
        // Searching for the whole expected text shows that the log line carries the same shortened
        // address as the exception, and that it is written once.
        QCOMPARE(log.matching("[ModelDownloadService] Failed to fetch download URLs: " + text).size(), 1);
    }

    // A long answer is quoted only in part: the error text and its log line stay short.
    void longAnswersAreQuotedInPart()
    {
        const QByteArray body = "{\"message\":\"" + QByteArray(1024 * 1024, 'x') + "\"}";
        m_vendor->reply("GET", kListPath, ScriptedResponse::text(502, body, "application/json"));
        LogCapture log;
        const TaskOutcome outcome = outcomeOf(m_service->fetchDownloadUrls("flux-kontext-dev"));
        QVERIFY(outcome.threw);
        QVERIFY2(outcome.what.startsWith("Server returned 502: {\"message\":\"xxx"), qPrintable(outcome.what.left(80)));
        QVERIFY2(outcome.what.size() <= 400, qPrintable(QString::number(outcome.what.size())));
        const QStringList lines = log.matching("[ModelDownloadService] Failed to fetch download URLs: ");
        QCOMPARE(lines.size(), 1);
        // The log line puts a prefix of 54 characters before the error text of at most 400, which
        // fits in 500.
        QVERIFY(lines.first().size() <= 500);
    }

    // A file list is small: an answer of several megabytes is not read but refused.
    void oversizedListFailsClearly()
    {
        QJsonArray files;
        // An entry takes more than 160 characters, so 20000 of them pass the 3 MiB checked below.
        // The list is valid in every other way, which leaves its size as the reason for the
        // refusal.
        for (int i = 0; i < 20000; ++i)
            files.append(QJsonObject{{"filename", QStringLiteral("f%1.bin").arg(i)},
                                     {"size", 3},
                                     {"downloadUrl", "http://127.0.0.1:9/" + QString(100, 'a') + "?sig=1"}});
        const QJsonObject answer{{"success", true}, {"data", QJsonObject{{"files", files}}}};
        QVERIFY(QJsonDocument(answer).toJson(QJsonDocument::Compact).size() > 3 * 1024 * 1024);
        m_vendor->replyJson("GET", kListPath, 200, answer);
        const TaskOutcome outcome = outcomeOf(m_service->fetchDownloadUrls("flux-kontext-dev"));
        QVERIFY(outcome.threw);
        QVERIFY2(outcome.what.contains("larger than"), qPrintable(outcome.what.left(200)));
        QVERIFY(outcome.what.size() <= 400);
    }

    void developmentEndpointOnlyWhenSet()
    {
        m_vendor->replyJson("GET", kListPath, 503, {});
        FakeHttpServer development;
        QVERIFY(development.start());
        // The development server is asked without the "/ai-api" part that the vendor's path has.
        development.replyJson("GET", "/api/v1/models/flux-kontext-dev/download-urls", 200, listAnswer());

        // With no development endpoint in the options, the vendor's 503 ends the call and the
        // second server sees no request.
        QVERIFY(outcomeOf(m_service->fetchDownloadUrls("flux-kontext-dev", QStringLiteral("t"))).threw);
        QCOMPARE(development.requests().size(), 0);

        auto options = m_service->options();
        options.developmentEndpoint = development.origin();
        m_service->setOptions(options);
        // The vendor still answers 503, so the data comes from the second server, which is sent
        // the same token.
        const TaskOutcome outcome = outcomeOf(m_service->fetchDownloadUrls("flux-kontext-dev", QStringLiteral("t")));
        QVERIFY(!outcome.threw);
        QCOMPARE(development.requests().first().header("authorization"), QByteArray("Bearer t"));

        development.replyJson("GET", "/api/v1/models/flux-kontext-dev/download-urls", 500, {});
        const TaskOutcome both = outcomeOf(m_service->fetchDownloadUrls("flux-kontext-dev"));
        QCOMPARE(both.what, QStringLiteral("Server returned 503: {}")); // the first error
    }

    void idIsOnePathSegment()
    {
        // A pattern is needed because the odd id does not match the path set in init().
        m_vendor->replyJson("GET", "/ai-api/api/v1/models/*", 404, {});
        QVERIFY(outcomeOf(m_service->fetchDownloadUrls("../users/me?x=1")).threw);
        // The slashes and the question mark of the id arrive as %2F and %3F, so they can neither
        // climb out of "models" nor start a query. section('/', 3) skips "http:", the empty part
        // and the host with its port.
        QCOMPARE(m_vendor->requests().last().url.toString(QUrl::FullyEncoded).section('/', 3),
                 QStringLiteral("ai-api/api/v1/models/..%2Fusers%2Fme%3Fx%3D1/download-urls"));
    }
};

QTEST_GUILESS_MAIN(TestDownloadLinks)
#include "tst_download_links.moc"
