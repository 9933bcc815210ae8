/*
 * Checks how SecureTokenStore keeps tokens in the system keychain and what it does when that
 * fails: it switches to a fallback mode with copies in memory and in files that only the owner can
 * read. A TempHome redirects the home folder and a FakeKeychain answers the calls as working,
 * failing or silent, so both sides can be inspected directly. TempHome must exist before the store
 * is used, or the fallback files would land in the real home folder. Tests that need a fresh
 * process state use a second store, because fallback mode and the memory copies belong to one
 * store object.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <sys/stat.h>

#include "fixtures/fake_keychain.h"
#include "services/session/secure_token_store.h"
#include "support/await_task.h"
#include "support/temp_home.h"

using namespace std::chrono_literals;

namespace {
const QString accessKey = QStringLiteral("taverin.access_token");
const QString refreshKey = QStringLiteral("taverin.refresh_token");

// Returns the permission bits alone: a regular file with st_mode 0100600 gives 0600 after the mask
// has dropped the file type. A path that can't be examined gives -1, which equals no real mode, so
// the comparison fails instead of passing by accident.
int modeOf(const QString &path)
{
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

QString fallbackFolder(const TempHome &home)
{
    return home.filePath(QStringLiteral(".config/velmora"));
}

// For accessKey the name is ".taverin.access_token.session". The layout is repeated here on
// purpose of checking it from outside, so a change of folder or naming in the store has to be made
// here too.
QString fallbackFile(const TempHome &home, const QString &key)
{
    return fallbackFolder(home) + QStringLiteral("/.") + key + QStringLiteral(".session");
}

// Runs the read to its end. nullopt stands for a missing token, which differs from a stored empty
// string.
std::optional<QString> readKey(SecureTokenStore &store, const QString &key)
{
    return AwaitTask::run(store.read(key));
}
} // namespace

class TestSecureTokenStore : public QObject
{
    Q_OBJECT
private slots:
    void workingKeychainKeepsTokensThereOnly()
    {
        TempHome home;
        FakeKeychain keychain;
        SecureTokenStore store;
        AwaitTask::run(store.write(accessKey, QStringLiteral("tok-A")));
        QCOMPARE(keychain.items().value(accessKey), QStringLiteral("tok-A"));
        QCOMPARE(readKey(store, accessKey), std::optional<QString>(QStringLiteral("tok-A")));
        QVERIFY(!store.fallbackMode());
        // As long as the keychain works, no copy of the token may reach the disk.
        QVERIFY(!QFile::exists(fallbackFile(home, accessKey)));
        // Every call carries the keychain options.
        QVERIFY(keychain.state().lastArguments.value("options").toMap().contains("synchronizable"));
    }

    void failedWriteFallsBackToOwnerOnlyFile()
    {
        TempHome home;
        FakeKeychain keychain;
        keychain.setMode(FakeKeychain::Mode::failing);
        SecureTokenStore store;
        // Announced before the write because it applies to messages still to come. It is also a
        // check: Qt Test fails the test if the expected message never appears.
        QTest::ignoreMessage(
            QtDebugMsg,
            QRegularExpression(
                R"(^\[SecureTokenStore\] Keyring/libsecret unavailable \(.*\)\. Falling back to secure local configuration file\.$)"));
        AwaitTask::run(store.write(accessKey, QStringLiteral("tök-Ä/+=")));
        QVERIFY(store.fallbackMode());

        const QString file = fallbackFile(home, accessKey);
        QVERIFY(QFile::exists(file));
        QCOMPARE(modeOf(file), 0600);
        QCOMPARE(modeOf(fallbackFolder(home)), 0700);
        QFile content(file);
        QVERIFY(content.open(QIODevice::ReadOnly));
        // The token mixes non-ASCII letters with characters that have a role in base64. It must be
        // stored as UTF-8 and then base64; a Latin-1 conversion would give other bytes.
        QCOMPARE(content.readAll(), QStringLiteral("tök-Ä/+=").toUtf8().toBase64());
        // No stray temporary files beside it.
        QCOMPARE(QDir(fallbackFolder(home)).entryList(QDir::Files | QDir::Hidden).size(), 1);

        // Later writes skip the keychain; reads come from memory.
        const int writes = keychain.state().writes;
        // The write count is taken just before, so an unchanged value shows that one failure is
        // enough to leave the keychain alone for later writes.
        AwaitTask::run(store.write(refreshKey, QStringLiteral("r-1")));
        QCOMPARE(keychain.state().writes, writes);
        QCOMPARE(readKey(store, accessKey), std::optional<QString>(QStringLiteral("tök-Ä/+=")));
        QCOMPARE(modeOf(fallbackFile(home, refreshKey)), 0600);
    }

    void newRunReadsTheFallbackFile()
    {
        TempHome home;
        FakeKeychain keychain;
        {
            keychain.setMode(FakeKeychain::Mode::failing);
            // The inner scope ends the first store together with its memory copies, so the second
            // one can get the value only from the file.
            SecureTokenStore firstRun;
            QTest::ignoreMessage(QtDebugMsg, QRegularExpression("Keyring/libsecret unavailable"));
            AwaitTask::run(firstRun.write(refreshKey, QStringLiteral("refresh-from-file")));
        }
        keychain.setMode(FakeKeychain::Mode::working); // answers "no value"
        SecureTokenStore secondRun;
        QCOMPARE(readKey(secondRun, refreshKey), std::optional<QString>(QStringLiteral("refresh-from-file")));
        // Reading from the file doesn't switch the store to fallback mode. The keychain answered
        // properly, it merely had no value, so new writes still go there.
        QVERIFY(!secondRun.fallbackMode());
    }

    void failedReadSwitchesToFallback()
    {
        TempHome home;
        FakeKeychain keychain;
        keychain.setMode(FakeKeychain::Mode::failing);
        SecureTokenStore store;
        QTest::ignoreMessage(
            QtDebugMsg,
            QRegularExpression(R"(^\[SecureTokenStore\] secure read failed \(.*\), using local fallback store$)"));
        // A failing read isn't reported to the caller as an error: it turns on fallback mode, and
        // as there is no file either, the token counts as absent.
        QCOMPARE(readKey(store, accessKey), std::nullopt);
        QVERIFY(store.fallbackMode());
        // In fallback mode a read no longer asks the keychain.
        const int reads = keychain.state().reads;
        QCOMPARE(readKey(store, accessKey), std::nullopt);
        QCOMPARE(keychain.state().reads, reads);
    }

    void silentKeychainTimesOut()
    {
        TempHome home;
        FakeKeychain keychain;
        keychain.setMode(FakeKeychain::Mode::silent);
        SecureTokenStore store;
        // A silent keychain sends neither a value nor an error, so only the time-out ends the
        // wait. It is shortened to keep the test quick, and running into it is handled like a
        // failed write.
        store.setKeychainTimeout(50ms);
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("Keyring/libsecret unavailable"));
        AwaitTask::run(store.write(accessKey, QStringLiteral("t")));
        QVERIFY(store.fallbackMode());
        QVERIFY(QFile::exists(fallbackFile(home, accessKey)));
    }

    void deleteRemovesMemoryKeychainAndFile()
    {
        TempHome home;
        FakeKeychain keychain;
        keychain.setMode(FakeKeychain::Mode::failing);
        SecureTokenStore store;
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("Keyring/libsecret unavailable"));
        AwaitTask::run(store.write(accessKey, QStringLiteral("gone soon")));
        // Plants an old value behind the store's back. If remove skipped the keychain in fallback
        // mode, this token would turn up again once a later run finds the keychain working.
        keychain.items().insert(accessKey, QStringLiteral("stale"));
        keychain.setMode(FakeKeychain::Mode::working);
        const int deletes = keychain.state().deletes;
        AwaitTask::run(store.remove(accessKey));
        QCOMPARE(keychain.state().deletes, deletes + 1); // asked also in fallback mode
        QVERIFY(!keychain.items().contains(accessKey));
        QVERIFY(!QFile::exists(fallbackFile(home, accessKey)));
        QCOMPARE(readKey(store, accessKey), std::nullopt);
    }

    void unreadableFileReadsAsAbsent_data()
    {
        QTest::addColumn<QByteArray>("content");
        // The two rows fail at different stages: the first isn't valid base64, while the second
        // decodes without trouble to the bytes ff fe fd, which are not valid UTF-8.
        QTest::newRow("not base64") << QByteArray("***not base64***");
        QTest::newRow("not utf-8") << QByteArray("\xff\xfe\xfd").toBase64();
    }
    void unreadableFileReadsAsAbsent()
    {
        QFETCH(QByteArray, content);
        TempHome home;
        FakeKeychain keychain;
        // Created by hand, since no store has written anything yet. The keychain has no value for
        // the key, so the read goes on to this file and must treat it as absent, not return
        // damaged text.
        QDir().mkpath(fallbackFolder(home));
        QFile file(fallbackFile(home, accessKey));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        SecureTokenStore store;
        QCOMPARE(readKey(store, accessKey), std::nullopt);
    }

    void withoutHomeTokensStayInMemory()
    {
        TempHome home;
        home.unsetEnv("HOME");
        home.unsetEnv("USERPROFILE");
        const QString previous = QDir::currentPath();
        // Without a home folder, a carelessly built path could become relative and end up in the
        // current directory. Moving that into the temporary folder means that such a file would
        // land where the check at the end looks for it.
        QVERIFY(QDir::setCurrent(home.path()));
        FakeKeychain keychain;
        keychain.setMode(FakeKeychain::Mode::failing);
        {
            SecureTokenStore store;
            QTest::ignoreMessage(QtDebugMsg, QRegularExpression("Keyring/libsecret unavailable"));
            QTest::ignoreMessage(
                QtDebugMsg,
                QRegularExpression(
                    R"(^\[SecureTokenStore\] fallback file write failed \(.*\), keeping token in memory$)"));
            AwaitTask::run(store.write(accessKey, QStringLiteral("memory only")));
            // The failed file write costs only persistence: the token remains readable for as long
            // as this store lives.
            QCOMPARE(readKey(store, accessKey), std::optional<QString>(QStringLiteral("memory only")));
            QVERIFY(!store._getFallbackFile(accessKey));
        }
        QVERIFY(!QFileInfo::exists(home.filePath(QStringLiteral(".config")) + QStringLiteral("/velmora")));
        // The current directory belongs to the whole process, and the temporary folder is about to
        // go, so it is put back for the tests that follow.
        QDir::setCurrent(previous);
    }

    void keysThatAreNotFileNamesHaveNoFile()
    {
        TempHome home;
        SecureTokenStore store;
        // The key becomes part of a file name, so one with a path separator could point outside
        // the fallback folder. Such a key gets no file at all.
        QVERIFY(!store._getFallbackFile(QStringLiteral("../escape")));
        QVERIFY(store._getFallbackFile(accessKey).has_value());
    }

    void removeForgetsTheFileBeforeTheKeychainAnswers()
    {
        TempHome home;
        FakeKeychain keychain;
        keychain.setMode(FakeKeychain::Mode::failing);
        SecureTokenStore store;
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("Keyring/libsecret unavailable"));
        AwaitTask::run(store.write(accessKey, QStringLiteral("local copy")));
        QVERIFY(QFile::exists(fallbackFile(home, accessKey)));
        keychain.setMode(FakeKeychain::Mode::silent);
        store.setKeychainTimeout(200ms);
        // The task runs up to its first suspension within this call, so the checks below see the
        // state before the event loop has turned once. They would fail if remove asked the
        // keychain first and cleaned up afterwards.
        auto removing = store.remove(accessKey);
        // The local copies go at once; only the keychain is waited for.
        QVERIFY(!QFile::exists(fallbackFile(home, accessKey)));
        // Still waiting for the silent keychain, whose time-out is 200 ms. This shows that the
        // file was gone before the answer and not as a result of it.
        QVERIFY(!removing.isReady());
        AwaitTask::run(std::move(removing));
        QCOMPARE(readKey(store, accessKey), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestSecureTokenStore)
#include "tst_secure_token_store.moc"
