// The secure-storage plug-in when the keychain never answers (a session bus that takes
// the connection and stays silent, like a keyring waiting on a password prompt): the
// call is answered with "Timeout" after the plug-in's time-out.
#include <QElapsedTimer>
#include <QtTest>

#include <QCoro/QCoroTask>

#include "host/plugin_registrar.h"
#include "platform/method_channel.h"
#include "support/await_task.h"
#include "support/raw_socket_server.h"
#include "host/secure_storage_plugin.h"

using namespace std::chrono_literals;

class TestSecureStorageStalled : public QObject
{
    Q_OBJECT

private:
    RawSocketServer m_bus{RawSocketServer::Behaviour::Stall};
    SecureStoragePlugin m_plugin;

private slots:
    void initTestCase()
    {
        QVERIFY(m_bus.start());
        qputenv("DBUS_SESSION_BUS_ADDRESS",
                QByteArrayLiteral("tcp:host=127.0.0.1,port=") + QByteArray::number(m_bus.port()));
        QCOMPARE(m_plugin.timeout(), 2000ms);
        m_plugin.setTimeout(200ms);
        MethodChannel::setHandler(PlatformChannels::secureStorage, m_plugin.handler());
    }

    void cleanupTestCase() { MethodChannel::setHandler(PlatformChannels::secureStorage, {}); }

    void stalledKeychainAnswersTimeout_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariantMap>("arguments");
        QTest::newRow("read") << PlatformChannels::read << QVariantMap{{"key", "taverin.access_token"}};
        // Jobs queue behind the stalled one: each later call is still bounded.
        QTest::newRow("write") << PlatformChannels::write
                               << QVariantMap{{"key", "taverin.access_token"}, {"value", "t"}};
        QTest::newRow("delete") << PlatformChannels::remove << QVariantMap{{"key", "taverin.access_token"}};
    }

    void stalledKeychainAnswersTimeout()
    {
        QFETCH(QString, method);
        QFETCH(QVariantMap, arguments);
        const ChannelReply reply = AwaitTask::run(
            MethodChannel::invoke(PlatformChannels::secureStorage, method, arguments));
        QVERIFY(!reply.ok);
        QCOMPARE(reply.errorCode, QStringLiteral("Timeout"));
        QVERIFY(m_bus.connections() >= 1); // the keychain really reached the silent bus
    }

    void lateAnswerAfterThePluginIsGone()
    {
        // The plug-in may go away while a job is stuck; the call still ends.
        auto *plugin = new SecureStoragePlugin;
        plugin->setTimeout(100ms);
        auto task = plugin->handleMethodCall(PlatformChannels::read, {{"key", "k"}});
        delete plugin;
        const ChannelReply reply = AwaitTask::run(std::move(task));
        QCOMPARE(reply.errorCode, QStringLiteral("Timeout"));
    }
};

QTEST_MAIN(TestSecureStorageStalled)
#include "tst_secure_storage_stalled.moc"
