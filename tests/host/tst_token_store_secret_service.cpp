// The token store and the session on the real keychain path: QtKeychain behind the
// host's secure-storage plug-in, against the Secret Service that scripts/test starts.
// Skipped when no secret service answers on the session bus.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QUuid>
#include <QtTest>

#include <QCoro/QCoroTask>

#include "support/await_task.h"
#include "support/fake_http_server.h"
#include "support/fake_vendor_auth.h"
#include "platform/method_channel.h"
#include "host/secure_storage_plugin.h"
#include "services/session/auth_service.h"
#include "services/session/secure_token_store.h"
#include "support/temp_home.h"
#include "fixtures/vendor_fixture.h"

namespace {
// True when the secrets name already has an owner on the session bus. A missing dbus-send, a
// non-zero exit or no end within 3 seconds all count as no, and the suite is then skipped.
bool secretServiceAnswers()
{
    QProcess probe;
    probe.start(QStringLiteral("dbus-send"),
                {QStringLiteral("--session"), QStringLiteral("--print-reply"), QStringLiteral("--reply-timeout=1000"),
                 QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                 QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
                 QStringLiteral("string:org.freedesktop.secrets")});
    if (!probe.waitForFinished(3000) || probe.exitCode() != 0)
        return false;
    return probe.readAllStandardOutput().contains("boolean true");
}

// Reads an entry through the channel, past SecureTokenStore, so a test sees what the keychain
// holds and not what a store may remember. A failed call and an absent entry both give nullopt.
std::optional<QString> keychainValue(const QString &key)
{
    const ChannelReply reply = AwaitTask::run(
        MethodChannel::invoke(PlatformChannels::secureStorage, PlatformChannels::read, {{"key", key}}));
    if (!reply.ok || reply.value.isNull())
        return std::nullopt;
    return reply.value.toString();
}

// Names of the files in the fallback folder. QDir::Hidden is essential, as the fallback files
// start with a dot and would otherwise be left out; a folder that does not exist gives an empty
// list.
QStringList fallbackFiles(const TempHome &home)
{
    return QDir(home.filePath(QStringLiteral(".config/velmora"))).entryList(QDir::Files | QDir::Hidden | QDir::System);
}
} // namespace

// The counterpart of the run without a keychain: here the tokens must be found in the keyring and
// the fallback folder must stay empty.
class TestTokenStoreSecretService : public QObject
{
    Q_OBJECT
private:
    SecureStoragePlugin m_plugin;

private slots:
    void initTestCase()
    {
        if (!secretServiceAnswers())
            QSKIP("No Secret Service on the session bus");
        // Suites share the keyring: a service name of our own keeps the entries apart.
        m_plugin.setService(QStringLiteral("halvex.test.") + QUuid::createUuid().toString(QUuid::WithoutBraces));
        // Bound after the service name is set, so no call over the channel can reach entries under
        // the default name.
        MethodChannel::setHandler(PlatformChannels::secureStorage, m_plugin.handler());
    }

    void cleanupTestCase()
    {
        // The entries go first, because removal itself travels over the channel that the last line
        // unbinds. The replies are ignored: the keys may be gone already, and after a skip no
        // handler was set.
        for (const QString &key : {AuthService::accessTokenKey, AuthService::refreshTokenKey})
            AwaitTask::run(
                MethodChannel::invoke(PlatformChannels::secureStorage, PlatformChannels::remove, {{"key", key}}));
        MethodChannel::setHandler(PlatformChannels::secureStorage, {});
    }

    void tokensLiveInTheKeychainOnly()
    {
        TempHome home;
        {
            SecureTokenStore store;
            AwaitTask::run(store.write(AuthService::accessTokenKey, QStringLiteral("kc-access ✓")));
            // Without this check the read below could be answered from a fallback file and still
            // match.
            QVERIFY(!store.fallbackMode());
            QCOMPARE(AwaitTask::run(store.read(AuthService::accessTokenKey)),
                     std::optional<QString>(QStringLiteral("kc-access ✓")));
        }
        QCOMPARE(keychainValue(AuthService::accessTokenKey), std::optional<QString>(QStringLiteral("kc-access ✓")));
        // A new store object has seen no write, so its answer has to come from storage.
        SecureTokenStore nextRun;
        QCOMPARE(AwaitTask::run(nextRun.read(AuthService::accessTokenKey)),
                 std::optional<QString>(QStringLiteral("kc-access ✓")));
        AwaitTask::run(nextRun.remove(AuthService::accessTokenKey));
        QCOMPARE(keychainValue(AuthService::accessTokenKey), std::nullopt);
        // Checked at the end, so it covers the write, both reads and the removal.
        QCOMPARE(fallbackFiles(home), QStringList());
    }

    void signedInSessionSurvivesARestart()
    {
        VendorFixture f;
        const auto demo = FakeVendorAuth::demoAccount();
        {
            AuthService firstRun(f.vendor->baseUrl());
            AwaitTask::run(firstRun.init());
            AwaitTask::run(firstRun.login(demo.email, demo.password));
            QCOMPARE(firstRun.status(), AuthStatus::authenticated);
            // Compares against the token the running session holds, which shows that login stored
            // the current one.
            QCOMPARE(keychainValue(AuthService::refreshTokenKey), std::optional<QString>(firstRun.refreshToken()));
        }
        AuthService secondRun(f.vendor->baseUrl());
        AwaitTask::run(secondRun.restoreSession());
        QCOMPARE(secondRun.status(), AuthStatus::authenticated);
        // Still one login request after both runs: the second signed in from the stored tokens,
        // with the single refresh counted below.
        QCOMPARE(f.server.count(FakeVendorAuth::path(QStringLiteral("/auth/login"))), 1);
        QCOMPARE(f.vendor->refreshCount(), 1);
        QCOMPARE(fallbackFiles(f.home), QStringList());

        AwaitTask::run(secondRun.signOut());
        // Signing out has to clear both entries, since a refresh token left behind could restore
        // the session on the next start.
        QCOMPARE(keychainValue(AuthService::accessTokenKey), std::nullopt);
        QCOMPARE(keychainValue(AuthService::refreshTokenKey), std::nullopt);
    }
};

QTEST_MAIN(TestTokenStoreSecretService)
#include "tst_token_store_secret_service.moc"
