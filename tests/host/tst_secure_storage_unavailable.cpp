// The secure-storage plug-in when no keychain can be reached: every call is answered
// with an error over the channel, within the plug-in's time-out, never a hang.
#include <QTemporaryDir>
#include <QtTest>

#include <QCoro/QCoroTask>

#include "host/plugin_registrar.h"
#include "platform/method_channel.h"
#include "host/secure_storage_plugin.h"

#include "support/await_task.h"

class TestSecureStorageUnavailable : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QWidget m_view;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // A session bus address where nothing listens: no D-Bus, no secret service.
        qputenv("DBUS_SESSION_BUS_ADDRESS",
                QByteArray("unix:path=") + m_dir.filePath(QStringLiteral("no-bus")).toUtf8());
        auto *registrar = new PluginRegistrar(SecureStoragePlugin::registrationKey, &m_view, this);
        SecureStoragePlugin::registerWithRegistrar(registrar);
    }

    void everyCallAnswersAnError_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariantMap>("arguments");
        QTest::newRow("write") << PlatformChannels::write
                               << QVariantMap{{"key", "taverin.access_token"}, {"value", "t"}};
        QTest::newRow("read") << PlatformChannels::read << QVariantMap{{"key", "taverin.access_token"}};
        QTest::newRow("delete") << PlatformChannels::remove << QVariantMap{{"key", "taverin.refresh_token"}};
    }

    void everyCallAnswersAnError()
    {
        QFETCH(QString, method);
        QFETCH(QVariantMap, arguments);
        // The plug-in's own 2 s bound is what ends the wait if the backend never answers.
        const ChannelReply reply = AwaitTask::run(
            MethodChannel::invoke(PlatformChannels::secureStorage, method, arguments));
        QVERIFY(!reply.ok);
        QVERIFY(!reply.errorCode.isEmpty());
        QVERIFY(reply.errorCode != QStringLiteral("MissingPlugin"));
    }
};

QTEST_MAIN(TestSecureStorageUnavailable)
#include "tst_secure_storage_unavailable.moc"
