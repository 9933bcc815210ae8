// The provisioning page under a hostile status stream: a flood of updates and one huge frame, sent by a stream on its own thread, while the loop keeps answering.
#include <QtTest>
#include <QtWidgets>

#include <atomic>
#include <optional>

#include "features/cloud_mode/data/services/instance_status_client.h"
#include "features/cloud_mode/presentation/screens/instance_provisioning_screen.h"
#include "fixtures/cloud_fixture.h"
#include "support/fake_status_socket_server.h"
#include "support/loop_probe.h"

namespace {

// A status stream served from a thread of its own, so that its sending costs the
// studio's loop nothing: what the loop spends is the studio's own.
class StreamThread
{
public:
    explicit StreamThread(FakeStatusSocketServer::OnOpen onOpen)
    {
        m_thread.start();
        m_anchor.moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            &m_anchor,
            [this, onOpen] {
                m_server = new FakeStatusSocketServer;
                m_server->setOnOpen(onOpen);
                m_server->start();
                QObject::connect(m_server, &FakeStatusSocketServer::clientClosed, m_server, [this] { ++m_closed; });
            },
            Qt::BlockingQueuedConnection);
    }
    ~StreamThread()
    {
        QMetaObject::invokeMethod(
            &m_anchor, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    QUrl restBase() const { return m_server->restBase(); }
    int closedByClient() const { return m_closed.load(); }

private:
    QThread m_thread;
    QObject m_anchor;
    FakeStatusSocketServer *m_server = nullptr;
    std::atomic_int m_closed{0};
};

QString progressMessage(int n)
{
    return FakeStatusSocketServer::statusMessage(
        QStringLiteral("DOWNLOADING_MODEL"),
        QJsonObject{{"progress", QJsonObject{{"message", QStringLiteral("Streaming weights, part %1").arg(n)}}},
                    {"elapsedSeconds", n}});
}

} // namespace

class TestStatusStreamGuard : public QObject
{
    Q_OBJECT

    struct Page
    {
        CloudFixture f;
        std::unique_ptr<InstanceStatusClient> stream;
        std::optional<ScopedStudioServices> installed;
        std::unique_ptr<InstanceProvisioningScreen> screen;

        explicit Page(const QUrl &streamBase)
        {
            AwaitTask::run(f.cloud->initAuth());
            InstanceStatusClient::Session session = InstanceStatusClient::Session::from(f.auth.get(), f.cloud.get());
            session.restBaseUrl = [streamBase] { return streamBase; };
            stream = std::make_unique<InstanceStatusClient>(session);
            StudioServices services = f.services();
            services.status = stream.get();
            installed.emplace(services);
            f.vendor->putInstance(QJsonObject{{"_id", "inst-1"}, {"status", "provisioning"}});
            screen = std::make_unique<InstanceProvisioningScreen>(
                "inst-1", "RTX 4090", QStringList{"sdxl-base-1.0"}, true, [] {}, nullptr, services);
            InstanceProvisioningController::Options options = screen->controller()->options();
            options.pollInterval = 100ms;
            screen->controller()->setOptions(options);
            screen->resize(1100, 760);
            screen->show();
        }
        ~Page()
        {
            screen.reset();
            AwaitTask::run(stream->disconnect());
        }
        InstanceProvisioningController *controller() const { return screen->controller(); }
    };

private slots:
    // Eight thousand updates a second for a second and a half: the loop keeps answering
    // and the page ends showing the last one.
    void floodKeepsTheLoopAnswering()
    {
        constexpr int total = 12000;
        StreamThread peer([](QWebSocket *socket, int) {
            auto *timer = new QTimer(socket);
            auto sent = std::make_shared<int>(0);
            QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, sent] {
                for (int i = 0; i < 8 && *sent < total; ++i)
                    socket->sendTextMessage(progressMessage(++*sent));
                if (*sent >= total)
                    timer->stop();
            });
            timer->start(1);
        });
        Page page(peer.restBase());
        QVERIFY(QTest::qWaitForWindowExposed(page.screen.get()));
        LoopProbe probe;
        QSignalSpy changes(page.controller(), &InstanceProvisioningController::changed);
        QElapsedTimer clock;
        clock.start();
        // The last update's step: its elapsed seconds go on counting up once a second after it.
        const QString last = QStringLiteral("Streaming weights, part %1").arg(total);
        QVERIFY(QTest::qWaitFor([&] { return page.controller()->stepMessage() == last; }, 30000));
        QVERIFY(page.controller()->elapsedSeconds() >= total);
        QTest::qWait(50); // deliberate: the last update's frame is painted
        QVERIFY2(probe.longestGapMs() < 500,
                 qPrintable(QStringLiteral("the loop stalled %1 ms").arg(probe.longestGapMs())));
        // The page was told once a frame at most, not once an update.
        QVERIFY2(changes.count() <= clock.elapsed() / 16 + 10,
                 qPrintable(QStringLiteral("%1 changes in %2 ms").arg(changes.count()).arg(clock.elapsed())));
        QTRY_COMPARE(page.screen->findChild<QLabel *>("provisioning_step_message")->text(), last);
    }

    // One frame of 50 MB is refused before it is read: the stream is closed, the page
    // follows the instance by polling and tells that live updates stopped.
    void hugeFrameIsRefused()
    {
        StreamThread peer([](QWebSocket *socket, int) {
            socket->sendTextMessage(progressMessage(1));
            QString huge = progressMessage(2);
            huge.insert(huge.indexOf(QLatin1String("Streaming")), QString(50 * 1024 * 1024, QLatin1Char('x')));
            socket->sendTextMessage(huge);
        });
        Page page(peer.restBase());
        LoopProbe probe;
        QTRY_VERIFY_WITH_TIMEOUT(peer.closedByClient() == 1, 20000);
        QCOMPARE(page.controller()->elapsedSeconds(), 1);
        QTRY_VERIFY(page.f.count("/gpu/instances/inst-1") > 0);
        QVERIFY2(probe.longestGapMs() < 500,
                 qPrintable(QStringLiteral("the loop stalled %1 ms").arg(probe.longestGapMs())));
    }
};

QTEST_MAIN(TestStatusStreamGuard)
#include "tst_status_stream_guard.moc"
