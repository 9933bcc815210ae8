// The worker that backs Qt's download buffer ahead of its network thread.
#include <QtTest>

#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "services/net/download_buffer_backing.h"

namespace {
QSharedPointer<char> freshBuffer(qint64 size)
{
    return QSharedPointer<char>(new char[size_t(size)](), [](char *data) { delete[] data; });
}
} // namespace

class TestDownloadBufferBacking : public QObject
{
    Q_OBJECT
private slots:
    // The worker backs the buffer a bounded stretch ahead of what arrived, and on to the
    // end as the rest arrives: no more memory is taken than the answer is sending.
    void backsABoundedStretchAhead_data()
    {
        QTest::addColumn<qint64>("length");
        QTest::addColumn<qint64>("written");
        const qint64 ahead = DownloadBufferBacking::kAhead;
        QTest::newRow("start of a long answer") << 3 * ahead << qint64(100);
        QTest::newRow("middle of a long answer") << 3 * ahead << ahead + 12345;
        QTest::newRow("near the end") << 3 * ahead << 3 * ahead - 10;
        QTest::newRow("shorter than the stretch") << ahead / 2 << qint64(0);
    }
    void backsABoundedStretchAhead()
    {
        QFETCH(qint64, length);
        QFETCH(qint64, written);
        DownloadBufferBacking backing(freshBuffer(length), length);
        backing.arrived(written);
        const qint64 end = std::min(length, written + DownloadBufferBacking::kAhead);
        QTRY_VERIFY(backing.backed() >= end);
        QVERIFY(backing.backed() - end < 4096);
        QVERIFY(backing.backed() <= length);
        backing.arrived(length);
        QTRY_VERIFY(backing.backed() >= length);
    }

    // The loop learns late how far the network thread has written: bytes the worker backs
    // after they were written stay as written.
    void keepsWhatWasWrittenBeforeIt()
    {
        constexpr qint64 length = 2 * DownloadBufferBacking::kAhead;
        const QSharedPointer<char> buffer = freshBuffer(length);
        for (qint64 i = 0; i < length; ++i)
            buffer.data()[i] = char(1 + (i * 13) % 253);
        const QByteArray written(buffer.data(), length);
        DownloadBufferBacking backing(buffer, length);
        backing.arrived(0);
        backing.arrived(length / 2);
        backing.arrived(length);
        QTRY_VERIFY(backing.backed() >= length);
        QVERIFY(std::memcmp(buffer.data(), written.constData(), size_t(length)) == 0);
    }

    // Bytes the network thread writes while the worker backs the same pages stay as written.
    void neverChangesWhatIsWritten()
    {
        constexpr qint64 length = 3 * DownloadBufferBacking::kAhead + 777;
        const QSharedPointer<char> buffer = freshBuffer(length);
        QByteArray pattern(length, Qt::Uninitialized);
        for (qint64 i = 0; i < length; ++i)
            pattern[i] = char(1 + (i * 7) % 251);
        DownloadBufferBacking backing(buffer, length);
        std::atomic<qint64> arrived{0};
        // Writes in pieces of 64 kB, as Qt's network thread does.
        QThread *writer = QThread::create([&] {
            for (qint64 at = 0; at < length; at += 65536) {
                const qint64 piece = std::min<qint64>(65536, length - at);
                std::memcpy(buffer.data() + at, pattern.constData() + at, size_t(piece));
                arrived.store(at + piece, std::memory_order_release);
            }
        });
        writer->start();
        while (!writer->isFinished()) {
            backing.arrived(arrived.load(std::memory_order_acquire));
            QThread::yieldCurrentThread();
        }
        writer->wait();
        delete writer;
        backing.arrived(length);
        QTRY_VERIFY(backing.backed() >= length);
        QVERIFY(std::memcmp(buffer.data(), pattern.constData(), size_t(length)) == 0);
    }
};

QTEST_GUILESS_MAIN(TestDownloadBufferBacking)
#include "tst_download_buffer_backing.moc"
