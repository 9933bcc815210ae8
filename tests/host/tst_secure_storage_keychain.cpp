// The secure-storage plug-in against a real Secret Service (scripts/test starts
// gnome-keyring in a private D-Bus session). Skipped when no secret service answers.
#include <QProcess>
#include <QUuid>
#include <QtTest>

#include <QCoro/QCoroTask>

#include "host/plugin_registrar.h"
#include "platform/method_channel.h"
#include "host/secure_storage_plugin.h"

#include "support/await_task.h"

namespace {

// Asks the bus daemon whether the secrets name has an owner, so the probe neither starts a keyring
// nor touches an entry. The reply is read from the text dbus-send prints, which is why
// --print-reply is needed.
bool secretServiceAnswers()
{
    QProcess probe;
    probe.start(QStringLiteral("dbus-send"),
                {QStringLiteral("--session"), QStringLiteral("--print-reply"), QStringLiteral("--reply-timeout=1000"),
                 QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                 QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
                 QStringLiteral("string:org.freedesktop.secrets")});
    // waitForFinished also returns false when dbus-send cannot be started, so a machine without
    // the tool counts as having no service. The 1000 ms reply limit ends well within these 3000
    // ms.
    if (!probe.waitForFinished(3000) || probe.exitCode() != 0)
        return false;
    return probe.readAllStandardOutput().contains("boolean true");
}

// Waits for the channel's asynchronous reply and hands it back as a plain value, so that the tests
// can check calls in sequence.
ChannelReply call(const QString &method, const QVariantMap &arguments)
{
    return AwaitTask::run(MethodChannel::invoke(PlatformChannels::secureStorage, method, arguments));
}

} // namespace

// Qt Test runs the slots in declaration order and they share one registrar, so the slot that
// deletes it has to stay last.
class TestSecureStorageKeychain : public QObject
{
    Q_OBJECT

private:
    QWidget m_view;
    PluginRegistrar *m_registrar = nullptr;
    // Tests of other suites use the same keyring at the same time: keys of our own.
    QString m_key = QStringLiteral("halvex.test.") + QUuid::createUuid().toString(QUuid::WithoutBraces);

private slots:
    void initTestCase()
    {
        // QSKIP here skips all the test slots, yet cleanupTestCase still runs, with m_registrar
        // still null.
        if (!secretServiceAnswers())
            QSKIP("No Secret Service on the session bus");
        m_registrar = new PluginRegistrar(SecureStoragePlugin::registrationKey, &m_view, this);
        SecureStoragePlugin::registerWithRegistrar(m_registrar);
        QVERIFY(MethodChannel::hasHandler(PlatformChannels::secureStorage));
    }

    void cleanupTestCase()
    {
        // Null after a skipped start or once the last test has deleted the registrar; there is no
        // handler of this suite left to call then.
        if (m_registrar)
            call(PlatformChannels::remove, {{"key", m_key}});
    }

    void roundTrip()
    {
        ChannelReply written = call(PlatformChannels::write, {{"key", m_key}, {"value", "first token"}});
        // Shows the plug-in's error code and message on failure, since a bare false would not tell
        // a locked keyring from a bad call.
        QVERIFY2(written.ok, qPrintable(written.errorCode + ": " + written.errorMessage));

        ChannelReply read = call(PlatformChannels::read, {{"key", m_key}});
        QVERIFY(read.ok);
        QCOMPARE(read.value.toString(), QStringLiteral("first token"));

        // A second write replaces the value; non-ASCII text survives.
        QVERIFY(call(PlatformChannels::write, {{"key", m_key}, {"value", "zweites Tökén ✓"}}).ok);
        QCOMPARE(call(PlatformChannels::read, {{"key", m_key}}).value.toString(), QStringLiteral("zweites Tökén ✓"));

        QVERIFY(call(PlatformChannels::remove, {{"key", m_key}}).ok);
        // Reading a removed key succeeds with a null value, so callers tell absence by the value
        // and not by ok.
        read = call(PlatformChannels::read, {{"key", m_key}});
        QVERIFY(read.ok);
        QVERIFY(read.value.isNull());
    }

    void missingEntryIsAnAnswer()
    {
        // Built on this run's random key, so no other suite can have stored it.
        const QString absent = m_key + QStringLiteral(".absent");
        const ChannelReply read = call(PlatformChannels::read, {{"key", absent}});
        QVERIFY(read.ok);
        QVERIFY(read.value.isNull());
        // Removing what is not there succeeds too, so a caller need not read first.
        QVERIFY(call(PlatformChannels::remove, {{"key", absent}}).ok);
    }

    void badCalls_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariantMap>("arguments");
        QTest::addColumn<QString>("code");
        QTest::newRow("no key") << PlatformChannels::read << QVariantMap{} << "InvalidArguments";
        QTest::newRow("empty key") << PlatformChannels::remove << QVariantMap{{"key", ""}} << "InvalidArguments";
        QTest::newRow("key not text") << PlatformChannels::read << QVariantMap{{"key", 7}} << "InvalidArguments";
        QTest::newRow("write without value")
            << PlatformChannels::write << QVariantMap{{"key", "k"}} << "InvalidArguments";
        // The key is valid here, so the method name alone is what gets the call refused.
        QTest::newRow("unknown method") << QStringLiteral("readAll") << QVariantMap{{"key", "k"}} << "NotImplemented";
    }

    void badCalls()
    {
        QFETCH(QString, method);
        QFETCH(QVariantMap, arguments);
        QFETCH(QString, code);
        const ChannelReply reply = call(method, arguments);
        QVERIFY(!reply.ok);
        QCOMPARE(reply.errorCode, code);
    }

    void channelUnboundWithItsRegistrar()
    {
        delete m_registrar;
        m_registrar = nullptr;
        // Deleting the registrar takes the handler off the channel; a later call is still
        // answered, with an error code of its own.
        QVERIFY(!MethodChannel::hasHandler(PlatformChannels::secureStorage));
        QCOMPARE(call(PlatformChannels::read, {{"key", m_key}}).errorCode, QStringLiteral("MissingPlugin"));
    }
};

QTEST_MAIN(TestSecureStorageKeychain)
#include "tst_secure_storage_keychain.moc"
