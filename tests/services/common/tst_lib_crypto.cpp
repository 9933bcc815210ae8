// OpenSSL's libcrypto is opened on its first use, not when the process starts: the
// studio's libraries do not name it, and hashing and Base64 open it when they need it.
#include <QtTest>

#include <dlfcn.h>

#include "services/common/lib_crypto.h"
#include "services/common/media_codec.h"
#include "services/downloads/sha256_stream.h"

class TestLibCrypto : public QObject
{
    Q_OBJECT

private:
    static bool loaded()
    {
        void *library = dlopen(LibCrypto::libraryName(), RTLD_LAZY | RTLD_NOLOAD);
        if (library)
            dlclose(library); // drops only the reference taken here
        return library != nullptr;
    }

private slots:
    // First: nothing in this process has hashed yet.
    void notLoadedAtStart() { QVERIFY(!loaded()); }

    void openedByTheFirstHash()
    {
        Sha256Stream stream;
        QVERIFY(loaded());
        stream.update(QByteArrayView("abc"));
        QCOMPARE(stream.hexDigest(),
                 QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
        QCOMPARE(stream.length(), qint64(3));
    }

    void sameFunctionsFromEveryThread()
    {
        const LibCrypto::Functions *here = &LibCrypto::functions();
        const LibCrypto::Functions *there = nullptr;
        QThread *thread = QThread::create([&] { there = &LibCrypto::functions(); });
        thread->start();
        QVERIFY(thread->wait(10000));
        delete thread;
        QCOMPARE(there, here);
        QCOMPARE(MediaCodec::encodeBase64(QByteArrayView("abc")), QByteArray("YWJj"));
        QCOMPARE(MediaCodec::decodeBase64(QByteArrayView("YWJj")), std::optional<QByteArray>(QByteArray("abc")));
    }
};

QTEST_GUILESS_MAIN(TestLibCrypto)
#include "tst_lib_crypto.moc"
