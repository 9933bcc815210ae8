// The provisioning page under a hostile status stream: a flood of updates and one huge frame, sent by a stream on its own thread, while the loop keeps answering.
#include <QtTest>
#include <QtWidgets>

#include <algorithm>
#include <atomic>
#include <numeric>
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
    // Eight thousand updates a second for a second and a half: the page is told of them at
    // most once a turn of the loop, however many a turn brings, and ends showing the last.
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
        // A turn is the time between two firings of the probe, whose interval is under the
        // page's frame: the frame's timer fires at most once in a turn.
        LoopProbe turns(int(page.controller()->options().updateFrame.count() / 4));
        // The tellings of a new step (an update: each has a step of its own), by turn.
        QMap<int, int> toldInTurn;
        QString told;
        QObject context;
        connect(page.controller(), &InstanceProvisioningController::changed, &context, [&] {
            const QString step = page.controller()->stepMessage().value_or(QString());
            if (step != told)
                ++toldInTurn[turns.ticks()];
            told = step;
        });
        const QString last = QStringLiteral("Streaming weights, part %1").arg(total);
        QVERIFY(QTest::qWaitFor([&] { return page.controller()->stepMessage() == last; }, 30000));
        QVERIFY(page.controller()->elapsedSeconds() >= total);
        // At most once for the frame, and once more for the first update's change of state.
        const int most = toldInTurn.isEmpty() ? 0 : *std::max_element(toldInTurn.cbegin(), toldInTurn.cend());
        const int tellings = std::accumulate(toldInTurn.cbegin(), toldInTurn.cend(), 0);
        qInfo("%d updates told in %d tellings over %lld turns, at most %d in a turn", total, tellings,
              qlonglong(toldInTurn.size()), most);
        QVERIFY2(most <= 2, qPrintable(QStringLiteral("%1 tellings in one turn").arg(most)));
        QTRY_COMPARE(told, last); // the last frame ends
        QTRY_COMPARE(page.screen->findChild<QLabel *>("provisioning_step_message")->text(), last);
    }

    // One frame of 50 MB is refused before it is read: the stream is closed for its size
    // as its header comes (the frame limit, not a look at a message read whole), the page
    // follows the instance by polling and tells that live updates stopped.
    void hugeFrameIsRefused()
    {
        auto closedWith = std::make_shared<std::atomic_int>(-1);
        StreamThread peer([closedWith](QWebSocket *socket, int) {
            QObject::connect(socket, &QWebSocket::disconnected, socket,
                             [socket, closedWith] { closedWith->store(int(socket->closeCode())); });
            socket->sendTextMessage(progressMessage(1));
            QString huge = progressMessage(2);
            huge.insert(huge.indexOf(QLatin1String("Streaming")), QString(50 * 1024 * 1024, QLatin1Char('x')));
            socket->sendTextMessage(huge);
        });
        Page page(peer.restBase());
        QTRY_VERIFY_WITH_TIMEOUT(peer.closedByClient() == 1, 20000);
        QTRY_COMPARE(closedWith->load(), int(QWebSocketProtocol::CloseCodeTooMuchData));
        QCOMPARE(page.controller()->elapsedSeconds(), 1);
        QTRY_VERIFY(page.f.count("/gpu/instances/inst-1") > 0);
    }
};

QTEST_MAIN(TestStatusStreamGuard)
#include "tst_status_stream_guard.moc"
