// The cloud area of the local stand-ins program: the market answers the cloud client,
// signed-in routes want a token, and the status stream opens on the same port.
#include <QNetworkAccessManager>
#include <QProcess>
#include <QTemporaryDir>
#include <QWebSocket>
#include <QtTest>

#include "support/await_task.h"
#include "features/cloud_mode/data/services/cloud_api_service.h"
#include "services/net/http_call.h"
#include "support/temp_home.h"

using namespace std::chrono_literals;

// The tests share one child process, started once before the first of them. m_origin holds the
// address it published, and each test builds its HTTP or WebSocket address from it, so none of
// them can run unless initTestCase succeeded.
class TestStandinCloud : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_origin;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString ready = m_dir.filePath("ready");
        m_process.start(QStringLiteral(HALVEX_BIN_DIR "/standin"), {"--engine-port", "0", "--ready-file", ready});
        QVERIFY(m_process.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(ready).size() > 0, 10000);
        QFile file(ready);
        QVERIFY(file.open(QIODevice::ReadOnly));
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (line.startsWith("VELMORA_VENDOR_ORIGIN="))
                m_origin = QString::fromUtf8(line.mid(int(qstrlen("VELMORA_VENDOR_ORIGIN="))));
        }
        // If the line was absent, m_origin is still empty and so is its host, so setup fails here
        // and not later in each test.
        QVERIFY(QUrl(m_origin).host() == "127.0.0.1");
    }

    void cleanupTestCase()
    {
        m_process.kill();
        // Waits for the killed child to end, so that m_process is not destroyed while it still
        // runs.
        m_process.waitForFinished();
    }

    void marketAnswersTheCloudClient()
    {
        TempHome home;
        home.setEnv("VELMORA_VENDOR_ORIGIN", m_origin.toUtf8());
        CloudApiService cloud(QUrl(m_origin + "/ai-api/api/v1"));
        QCOMPARE(AwaitTask::run(cloud.fetchModels()).size(), 3);
        const auto offers = AwaitTask::run(cloud.fetchRecommendedGpuOffers({"sdxl-base-1.0"}, 50));
        // QVERIFY leaves the test on failure, which is what makes the dereferences of the next
        // call valid.
        QVERIFY(offers && offers->cheapestOffer);
        const auto price = AwaitTask::run(cloud.estimateStoragePricing(offers->cheapestOffer->id, 50));
        QVERIFY(price && price->totalCreditsPerHour);
        const auto rentals = AwaitTask::run(cloud.fetchRentalsStatus());
        QVERIFY(rentals && rentals->rentalsEnabled);
        QVERIFY(AwaitTask::run(cloud.checkHealth()));
    }

    void signedInRoutesWantAToken()
    {
        QNetworkAccessManager network;
        QNetworkRequest request(QUrl(m_origin + "/ai-api/api/v1/gpu/rent"));
        // A token is present but unknown, so the 401 shows that its value is checked, not just
        // that the header exists.
        request.setRawHeader("Authorization", "Bearer not-issued");
        const HttpReply reply = AwaitTask::run(httpPostJson(&network, request, R"({"offerId":"31001"})", 5s));
        QCOMPARE(reply.status, 401);
    }

    void statusStreamOpensOnTheSamePort()
    {
        QWebSocket socket;
        QUrl url(m_origin);
        // Only the scheme, path and query change; host and port stay those of the HTTP origin.
        url.setScheme("ws");
        url.setPath("/ai-api/ws/instance-status");
        url.setQuery("token=t&instanceId=inst-1");
        socket.open(url);
        // open() returns before the handshake is done; this runs the event loop until the socket
        // connects or the wait times out.
        QTRY_COMPARE(socket.state(), QAbstractSocket::ConnectedState);
        socket.close();
    }
};

QTEST_GUILESS_MAIN(TestStandinCloud)
#include "tst_standin_cloud.moc"
