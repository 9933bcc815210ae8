// The local stand-ins program that scripts/run starts: it tells where it listens, on
// loopback only, and answers the engine's health and an image generation with a real
// PNG, and the vendor's health under the REST base path.
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <QCoro/QCoroTask>

#include "services/net/http_call.h"

#include "support/await_task.h"

using namespace std::chrono_literals;

class TestStandin : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QHash<QString, QString> m_settings;
    QNetworkAccessManager m_network;

    HttpReply get(const QString &url) { return AwaitTask::run(httpGet(&m_network, QNetworkRequest(QUrl(url)), 5s)); }
    HttpReply post(const QString &url, const QJsonObject &body)
    {
        QNetworkRequest request{QUrl(url)};
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        return AwaitTask::run(httpPostJson(&m_network, request, QJsonDocument(body).toJson(), 5s));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString ready = m_dir.filePath("ready");
        // Port 0: the suite must not take the engine's real port.
        m_process.start(QStringLiteral(HALVEX_BIN_DIR "/standin"), {"--engine-port", "0", "--ready-file", ready});
        QVERIFY(m_process.waitForStarted());
        // A started process is not yet a listening one. The ports are known only once the ready
        // file has content, so this polls for up to ten seconds.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(ready).size() > 0, 10000);
        QFile file(ready);
        QVERIFY(file.open(QIODevice::ReadOnly));
        for (const QByteArray &line : file.readAll().split('\n')) {
            // Cuts at the first '=', so a value may hold more of them: "A=b=c" gives the key "A"
            // and the value "b=c". Lines without '=' (-1) or without a key (0) are skipped, among
            // them the empty part after a final newline.
            const int eq = line.indexOf('=');
            if (eq > 0)
                m_settings.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
        }
    }

    void cleanupTestCase()
    {
        m_process.kill();
        // Waits for the killed process to end, so that m_process is not destroyed while its child
        // still runs.
        m_process.waitForFinished();
    }

    void settingsPointAtLoopback()
    {
        for (const char *key : {"VELMORA_VENDOR_ORIGIN", "VELMORA_PLACEHOLDER_URL", "ENGINE_URL"}) {
            const QUrl url(m_settings.value(key));
            // A key missing from the ready file gives an empty, invalid URL and fails here under
            // its name. port() is -1 when the URL names none, so the port must be written out.
            QVERIFY2(url.isValid() && url.host() == "127.0.0.1" && url.port() > 0, qPrintable(key));
        }
        // The placeholder images are served below the vendor's origin, not from a server of their
        // own.
        QVERIFY(m_settings.value("VELMORA_PLACEHOLDER_URL").startsWith(m_settings.value("VELMORA_VENDOR_ORIGIN")));
    }

    void engineHealthAndModels()
    {
        const HttpReply health = get(m_settings.value("ENGINE_URL") + "/health");
        QCOMPARE(health.status, 200);
        QVERIFY(!health.json().object().value("device_name").toString().isEmpty());
        const HttpReply models = get(m_settings.value("ENGINE_URL") + "/models/available");
        QCOMPARE(models.status, 200);
        QVERIFY(!models.json().object().value("models").toArray().isEmpty());
    }

    void imageGenerationAnswersAPng()
    {
        const HttpReply reply = post(m_settings.value("ENGINE_URL") + "/generate",
                                     {{"prompt", "a lighthouse"}, {"aspect_ratio", "9:16"}, {"seed", -1}});
        QCOMPARE(reply.status, 200);
        const QJsonObject body = reply.json().object();
        const QByteArray image = QByteArray::fromBase64(body.value("image_base64").toString().toLatin1());
        // The full eight-byte PNG signature; it holds no zero byte, so the comparison with a C
        // string covers all of it.
        QVERIFY(image.startsWith("\x89PNG\r\n\x1a\n"));
        // The request sent the seed -1, and the answer must carry a seed that is not negative.
        QVERIFY(body.value("seed").toInt() >= 0);
        // For 9:16 the picture must be taller than it is wide, which shows that the requested
        // ratio reached the size.
        QVERIFY(body.value("height").toInt() > body.value("width").toInt());
    }

    void voiceAnswersAWav()
    {
        const HttpReply reply = post(m_settings.value("ENGINE_URL") + "/voice",
                                     {{"prompt", "hello"}, {"language", "en"}});
        QCOMPARE(reply.status, 200);
        const QByteArray audio = QByteArray::fromBase64(
            reply.json().object().value("audio_base64").toString().toLatin1());
        QVERIFY(audio.startsWith("RIFF"));
        // A WAV file opens with "RIFF" in bytes 0 to 3, a size in 4 to 7 and "WAVE" in 8 to 11,
        // hence the offset 8.
        QCOMPARE(audio.mid(8, 4), QByteArray("WAVE"));
    }

    void promptDirectivesFailOrHold_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("image") << QStringLiteral("/generate");
        QTest::newRow("speech") << QStringLiteral("/voice");
        QTest::newRow("video") << QStringLiteral("/wan2_1");
    }
    void promptDirectivesFailOrHold()
    {
        QFETCH(QString, path);
        const QString url = m_settings.value("ENGINE_URL") + path;
        const HttpReply failed = post(url, {{"prompt", "a cat [fail]"}});
        QCOMPARE(failed.status, 500);
        QVERIFY(failed.body.contains("refused"));

        // A held request gets no answer at all; the client's deadline ends it.
        QNetworkRequest request{QUrl(url)};
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        const HttpReply held = AwaitTask::run(
            httpPostJson(&m_network, request, QJsonDocument(QJsonObject{{"prompt", "[hold] a cat"}}).toJson(), 300ms));
        // The 300 ms deadline keeps the three rows short; with no answer the status cannot be 200.
        QVERIFY(held.status != 200);
    }

    void heldRequestsCanBeReleased()
    {
        // A held generation, answered with a refusal once released.
        const QString engine = m_settings.value("ENGINE_URL");
        QNetworkRequest request{QUrl(engine + "/generate")};
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        // The task is kept rather than awaited, because the release below has to be sent while
        // this request is still open. Its 10 s deadline outlasts the 5 s that QTRY_COMPARE polls
        // by default.
        auto held = httpPostJson(&m_network, request, QJsonDocument(QJsonObject{{"prompt", "[hold] kept"}}).toJson(),
                                 10s);
        // Polls because the request may not have arrived yet. The count must settle at exactly 1,
        // so requests given up by the clients in the test before must no longer be counted.
        QTRY_COMPARE(QJsonDocument::fromJson(get(engine + "/standin/held").body).object().value("held").toInt(), 1);
        const HttpReply release = post(engine + "/standin/release-held", {});
        QCOMPARE(release.status, 200);
        QCOMPARE(QJsonDocument::fromJson(release.body).object().value("released").toInt(), 1);
        // A task can only be moved, not copied, so it is handed over here; the refusal arrives as
        // a 500, like that of "[fail]".
        const HttpReply answer = AwaitTask::run(std::move(held));
        QCOMPARE(answer.status, 500);
        // Nothing is left held: a second release answers none.
        QCOMPARE(
            QJsonDocument::fromJson(post(engine + "/standin/release-held", {}).body).object().value("released").toInt(),
            0);
    }

    void vendorHealthUnderTheRestBase()
    {
        QCOMPARE(get(m_settings.value("VELMORA_VENDOR_ORIGIN") + "/ai-api/api/v1/health").status, 200);
        QCOMPARE(get(m_settings.value("VELMORA_PLACEHOLDER_URL") + "/seed/7/1024/1024").status, 200);
        // A seed that is not a number gets 404, so the route does not simply answer everything
        // below its base.
        QCOMPARE(get(m_settings.value("VELMORA_PLACEHOLDER_URL") + "/seed/x/1/1").status, 404);
    }
};

// The application object is made before the test object, whose process and network members depend
// on its event loop.
QTEST_MAIN(TestStandin)
#include "tst_standin.moc"
