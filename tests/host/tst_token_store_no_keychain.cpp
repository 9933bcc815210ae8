// The token store and the session on the real keychain path with no secret service at
// all (the session bus points nowhere): the tokens land in owner-only fallback files
// and a later run finds them there.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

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

using namespace std::chrono_literals;

namespace {
// Permission bits of a path, or -1 when stat fails, which no expected mode equals. The mask drops
// the file type: a regular file's 0100600 becomes 0600, while setuid, setgid and sticky bits would
// still show up in the comparison.
int modeOf(const QString &path)
{
    // The struct keyword is needed because stat also names the function called below.
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

QString folderOf(const TempHome &home)
{
    return home.filePath(QStringLiteral(".config/velmora"));
}

// A key "abc" maps to .config/velmora/.abc.session under the home; the leading dot makes it a
// hidden file.
QString fileOf(const TempHome &home, const QString &key)
{
    return folderOf(home) + QStringLiteral("/.") + key + QStringLiteral(".session");
}
} // namespace

// Both tests leave a first run's scope before starting the second, so what the second run knows
// has to come from disk.
class TestTokenStoreNoKeychain : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    SecureStoragePlugin m_plugin;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Set before the first keychain call, because a D-Bus session connection takes its address
        // from the environment when it is opened. The path lies in a fresh temporary folder where
        // nothing has created a socket.
        qputenv("DBUS_SESSION_BUS_ADDRESS",
                QByteArray("unix:path=") + m_dir.filePath(QStringLiteral("no-bus")).toUtf8());
        // Bounds each keychain call, so falling back to files costs at most about half a second a
        // call.
        m_plugin.setTimeout(500ms);
        MethodChannel::setHandler(PlatformChannels::secureStorage, m_plugin.handler());
    }

    // The channel's handler is static state; it is cleared while m_plugin still exists.
    void cleanupTestCase() { MethodChannel::setHandler(PlatformChannels::secureStorage, {}); }

    void failedWriteThenNewRunReadsTheFile()
    {
        TempHome home;
        {
            SecureTokenStore firstRun;
            AwaitTask::run(firstRun.write(AuthService::refreshTokenKey, QStringLiteral("r-from-file")));
            // The write itself reports nothing here; the switch to files shows in this flag.
            QVERIFY(firstRun.fallbackMode());
        }
        const QString file = fileOf(home, AuthService::refreshTokenKey);
        QVERIFY(QFile::exists(file));
        QCOMPARE(modeOf(file), 0600);
        // The folder needs the execute bit for its owner to reach the files inside, hence 0700
        // beside the files' 0600.
        QCOMPARE(modeOf(folderOf(home)), 0700);

        SecureTokenStore secondRun;
        QCOMPARE(AwaitTask::run(secondRun.read(AuthService::refreshTokenKey)),
                 std::optional<QString>(QStringLiteral("r-from-file")));
    }

    void sessionRestartsFromTheFallbackFiles()
    {
        VendorFixture f;
        const auto demo = FakeVendorAuth::demoAccount();
        {
            AuthService firstRun(f.vendor->baseUrl());
            AwaitTask::run(firstRun.init());
            AwaitTask::run(firstRun.login(demo.email, demo.password));
            QCOMPARE(firstRun.status(), AuthStatus::authenticated);
        }
        for (const QString &key : {AuthService::accessTokenKey, AuthService::refreshTokenKey})
            QCOMPARE(modeOf(fileOf(f.home, key)), 0600);

        AuthService secondRun(f.vendor->baseUrl());
        AwaitTask::run(secondRun.restoreSession());
        QCOMPARE(secondRun.status(), AuthStatus::authenticated);
        // One refresh over both runs: the login needed none, and the restart traded the stored
        // refresh token once.
        QCOMPARE(f.vendor->refreshCount(), 1);

        AwaitTask::run(secondRun.logout());
        // Logging out has to delete the files as well, or the next start would find the tokens
        // again.
        QVERIFY(!QFile::exists(fileOf(f.home, AuthService::accessTokenKey)));
        QVERIFY(!QFile::exists(fileOf(f.home, AuthService::refreshTokenKey)));
    }
};

QTEST_MAIN(TestTokenStoreNoKeychain)
#include "tst_token_store_no_keychain.moc"
