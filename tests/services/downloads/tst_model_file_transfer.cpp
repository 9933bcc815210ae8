// One file transfer: every status class of the answer, the partial file's fate, the
// byte deltas reported, and the error it raises.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QtTest>

#include <QCoro/QCoroTask>

#include "support/await_task.h"
#include "support/fake_http_server.h"
#include "support/fake_model_files.h"
#include "support/raw_socket_server.h"
#include "services/net/http_call.h"
#include "services/downloads/model_download_errors.h"
#include "services/downloads/model_download_service.h"
#include "services/downloads/model_file_transfer.h"
#include "services/downloads/sha256_stream.h"
#include "support/task_outcome.h"
#include "support/temp_home.h"

using namespace std::chrono_literals;
using Answer = FakeModelFiles::Answer;

namespace {
// The bytes repeat only after 32768 positions, so a resumed body written at the wrong offset shows
// up when the file is compared. Plain i * 13 would repeat every 256 bytes; the i >> 7 term shifts
// each such block by 2. Byte 0 is 0, while byte 256 is (3328 + 2) & 0xFF = 2.
QByteArray pattern(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 13 + (i >> 7)) & 0xFF);
    return bytes;
}

// How a transfer ended, as transfer() reads it from the error text. The data table stores it as
// int so that QFETCH and QCOMPARE can handle it without registering the enum.
enum class Raised { nothing, urlExpired, fatal, transient, restart };

} // namespace

// Each test runs real HTTP requests against a local fake server. It prepares a partial file and a
// queued answer, takes a signed link from link(), runs transfer(), then checks the partial file,
// the deltas, the digest and the requests the server saw.
class TestModelFileTransfer : public QObject
{
    Q_OBJECT
private:
    // m_files holds a raw pointer to the server, so it is declared after it and is destroyed
    // before it.
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<FakeHttpServer> m_server;
    std::unique_ptr<FakeModelFiles> m_files;
    // Signed byte counts from the latest transfer() call; negative ones take back bytes that were
    // dropped.
    QList<qint64> m_deltas;
    // Outlives the single test, so init() resets it. A transfer has to leave it covering the whole
    // file, including bytes that an earlier attempt wrote.
    Sha256Stream m_hasher;
    QByteArray m_content;

    QString target() const { return m_home->filePath("model/w.bin"); }
    // Transfers leave their data here even on success, so the tests read this path and not
    // target().
    QString part() const { return target() + ".part"; }

    QString link()
    {
        // The file list gives the signed link.
        QNetworkAccessManager manager;
        const QByteArray list =
            AwaitTask::run(
                httpGet(&manager, QNetworkRequest(QUrl(m_server->origin().toString() + m_files->linkPath("m"))), 5s))
                .body;
        return QJsonDocument::fromJson(list)
            .object()["data"]
            .toObject()["files"]
            .toArray()
            .first()
            .toObject()["downloadUrl"]
            .toString();
    }

    // Runs one transfer and tells how it ended.
    Raised transfer(const QString &url, qint64 size, QString *what = nullptr, std::chrono::milliseconds head = 5s,
                    std::chrono::milliseconds stall = 5s)
    {
        // A new job for each run, so no paused or aborted state carries over.
        auto job = std::make_shared<DownloadJob>();
        const FileTransferSettings settings{head, stall, [] { return new QNetworkAccessManager; }};
        auto run = [&] {
            // Cleared here so that sum() and m_deltas.first() speak of this run alone, even when a
            // test runs several.
            m_deltas.clear();
            return ModelFileTransfer::_fetchFile(
                size, job, [this](qint64 d) { m_deltas.append(d); }, target(), url, &m_hasher, settings);
        };
        const TaskOutcome any = outcomeOf(run());
        if (what)
            *what = any.what;
        if (!any.threw)
            return Raised::nothing;
        // The kind of error is told by its text, so rewording a message can move it to another
        // class. Whatever matches no test below counts as transient.
        if (any.what.startsWith("HTTP ") || any.what.startsWith("Could not"))
            return Raised::fatal;
        if (any.what == QLatin1String("The download link was refused or has expired."))
            return Raised::urlExpired;
        if (any.what.contains("restarting"))
            return Raised::restart;
        return Raised::transient;
    }

    // Net change in counted bytes. Restarting over 20000 old bytes and then loading 50000 gives
    // -20000 + 50000 = 30000.
    qint64 sum() const
    {
        qint64 total = 0;
        for (qint64 d : m_deltas)
            total += d;
        return total;
    }

private slots:
    // Runs before every test and every data row, so no row sees another's files or queued answers.
    // The server starts before the file list is built on it.
    void init()
    {
        m_home = std::make_unique<TempHome>();
        m_server = std::make_unique<FakeHttpServer>();
        QVERIFY(m_server->start());
        m_files = std::make_unique<FakeModelFiles>(m_server.get());
        m_content = pattern(50000);
        m_files->addModel("m", {{"w.bin", m_content}});
        // The tests write the partial file themselves, and QFile does not create missing
        // directories.
        QDir().mkpath(m_home->filePath("model"));
        m_hasher.reset();
    }

    void cleanup()
    {
        // Same order as the members' own destruction: the user of the server goes before the
        // server.
        m_files.reset();
        m_server.reset();
        m_home.reset();
    }

    void statusClasses_data()
    {
        QTest::addColumn<int>("partial"); // bytes already in the partial file (-1: none)
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<int>("raised");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("partialAfter"); // -1: deleted
        QTest::addColumn<QByteArray>("range"); // the Range header sent
        QTest::newRow("fresh 200") << -1 << Answer{} << int(Raised::nothing) << "" << 50000 << QByteArray();
        QTest::newRow("resumed 206") << 20000 << Answer{} << int(Raised::nothing) << "" << 50000
                                     << QByteArray("bytes=20000-");
        QTest::newRow("range ignored, 200 restarts") << 20000 << Answer{Answer::ignoreRange} << int(Raised::nothing)
                                                     << "" << 50000 << QByteArray("bytes=20000-");
        QTest::newRow("206 elsewhere") << 20000 << Answer{Answer::wrongRange} << int(Raised::restart)
                                       << "Unexpected Content-Range; restarting the file" << -1
                                       << QByteArray("bytes=20000-");
        // A 400 is ambiguous, so its body decides: expiry in any letter case or a signature
        // mismatch means a stale link, anything else is fatal. The text column stays empty for
        // stale links because Raised::urlExpired already demands the exact message.
        QTest::newRow("400 expired") << -1 << Answer{Answer::withStatus, 400, "Request has EXPIRED"}
                                     << int(Raised::urlExpired) << "" << -1 << QByteArray();
        QTest::newRow("400 signature") << -1 << Answer{Answer::withStatus, 400, "<Code>SignatureDoesNotMatch</Code>"}
                                       << int(Raised::urlExpired) << "" << -1 << QByteArray();
        QTest::newRow("400 other") << -1 << Answer{Answer::withStatus, 400, "bad"} << int(Raised::fatal)
                                   << "HTTP 400 while downloading w.bin" << -1 << QByteArray();
        QTest::newRow("401") << -1 << Answer{Answer::withStatus, 401} << int(Raised::urlExpired) << "" << -1
                             << QByteArray();
        // A refused link says nothing against the bytes on disk, so the 100 bytes stay for a
        // resume with a new link. A 416 or a wrong range, in contrast, deletes them.
        QTest::newRow("403") << 100 << Answer{Answer::withStatus, 403} << int(Raised::urlExpired) << "" << 100
                             << QByteArray("bytes=100-");
        QTest::newRow("410") << -1 << Answer{Answer::withStatus, 410} << int(Raised::urlExpired) << "" << -1
                             << QByteArray();
        QTest::newRow("416 incomplete") << 100 << Answer{Answer::withStatus, 416} << int(Raised::restart)
                                        << "Range not satisfiable; restarting the file" << -1
                                        << QByteArray("bytes=100-");
        QTest::newRow("404") << -1 << Answer{Answer::withStatus, 404} << int(Raised::fatal)
                             << "HTTP 404 while downloading w.bin" << -1 << QByteArray();
        QTest::newRow("503") << -1 << Answer{Answer::withStatus, 503} << int(Raised::transient) << "Server error 503"
                             << -1 << QByteArray();
        QTest::newRow("ends at 70 %") << -1 << Answer{Answer::cutAfter, 200, {}, 35000} << int(Raised::transient)
                                      << "Connection ended early (35000 of 50000 bytes)" << 35000 << QByteArray();
        // The 10 bytes beyond the listed size make the content doubtful, so the file is deleted
        // and the bytes already counted are taken back.
        QTest::newRow("longer than listed") << -1 << Answer{Answer::extraBytes, 200, {}, 10} << int(Raised::restart)
                                            << "File larger than expected; restarting it" << -1 << QByteArray();
    }
    void statusClasses()
    {
        QFETCH(int, partial);
        QFETCH(Answer, answer);
        QFETCH(int, raised);
        QFETCH(QString, text);
        QFETCH(int, partialAfter);
        QFETCH(QByteArray, range);
        // The file object ends with this block, which flushes and closes it before the transfer
        // looks at its size.
        if (partial >= 0) {
            QFile file(part());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(m_content.left(partial));
        }
        m_files->queue("m", "w.bin", answer);
        QString what;
        QCOMPARE(int(transfer(link(), m_content.size(), &what)), raised);
        if (!text.isEmpty())
            QCOMPARE(what, text);
        QCOMPARE(m_files->fileRequests("m", "w.bin").first().header("range"), range);
        // Without this header Qt asks for compressed bodies and unpacks them itself, and then
        // received bytes would no longer match file offsets and the listed size.
        QCOMPARE(m_files->fileRequests("m", "w.bin").first().header("accept-encoding"), QByteArray("identity"));
        // The rule in both branches: bytes there at the start plus all deltas equal the bytes left
        // on disk. For the ignored range that is 20000 + (-20000 + 50000) = 50000. The max() turns
        // -1, no file, into 0.
        if (partialAfter < 0) {
            QVERIFY(!QFileInfo::exists(part()));
            QCOMPARE(sum() + std::max(partial, 0), qint64(0)); // what was counted is given back
        } else {
            QCOMPARE(QFileInfo(part()).size(), qint64(partialAfter));
            QCOMPARE(sum() + std::max(partial, 0), qint64(partialAfter));
        }
        if (raised == int(Raised::nothing)) {
            QFile file(part());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), m_content);
            // After a resume the hasher must also have taken in the 20000 old bytes, not just the
            // 30000 received ones.
            QCOMPARE(m_hasher.length(), qint64(m_content.size()));
            QCOMPARE(m_hasher.hexDigest(), FakeModelFiles::sha256Hex(m_content));
        }
    }

    // If the drop were reported last, a running total would climb to 20000 + 50000 = 70000 of
    // 50000 bytes before falling back.
    void restartReportsTheDroppedBytesFirst()
    {
        QFile file(part());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(m_content.left(20000));
        file.close();
        m_files->queue("m", "w.bin", Answer{Answer::ignoreRange});
        QCOMPARE(transfer(link(), m_content.size()), Raised::nothing);
        QCOMPARE(m_deltas.first(), qint64(-20000));
    }

    void completePartialNeedsNoRequest()
    {
        QFile file(part());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(m_content);
        file.close();
        QCOMPARE(transfer(link(), m_content.size()), Raised::nothing);
        // The list request made by link() is not counted here; only requests for the file itself
        // are.
        QCOMPARE(m_files->fileRequests("m", "w.bin").size(), 0);
    }

    // An empty file needs no request; its (empty) partial file is there for the rename.
    void emptyFileNeedsNoRequest()
    {
        // The size argument decides, not the server's file, which still has 50000 bytes here.
        QCOMPARE(transfer(link(), 0), Raised::nothing);
        QVERIFY(QFileInfo(part()).isFile());
        QCOMPARE(QFileInfo(part()).size(), qint64(0));
        QCOMPARE(m_files->fileRequests("m", "w.bin").size(), 0);
        QCOMPARE(m_hasher.hexDigest(), FakeModelFiles::sha256Hex(QByteArray()));
    }

    // A partial file of 50005 bytes cannot be the start of a 50000-byte file, so all of it is
    // dropped and counted back, and the request asks for the whole file without a Range header.
    void longerPartialStartsAgain()
    {
        QFile file(part());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(m_content + "extra");
        file.close();
        QCOMPARE(transfer(link(), m_content.size()), Raised::nothing);
        QCOMPARE(m_deltas.first(), qint64(-(m_content.size() + 5)));
        QVERIFY(m_files->fileRequests("m", "w.bin").first().header("range").isEmpty());
    }

    // Each half shortens one limit and leaves the other at 5 s, so the message shows which one
    // fired: first the wait for an answer, then the gap between pieces of the body.
    void timeouts()
    {
        RawSocketServer silent(RawSocketServer::Behaviour::Stall);
        QVERIFY(silent.start());
        QString what;
        QCOMPARE(transfer(silent.origin().toString() + "/f?sig=abc", 100, &what, 200ms), Raised::transient);
        QVERIFY2(what.startsWith("No answer from the download server"), qPrintable(what));

        m_files->queue("m", "w.bin", Answer{Answer::stallAfter, 200, {}, 1000});
        QCOMPARE(transfer(link(), m_content.size(), &what, 5s, 300ms), Raised::transient);
        QVERIFY2(what.startsWith("No data from the download server"), qPrintable(what));
        QCOMPARE(QFileInfo(part()).size(), qint64(1000)); // kept for the next attempt
    }

    // Error texts never carry the link's signature.
    void errorsHideTheSignedQuery()
    {
        QString what;
        // The test starts no server at this address, so the error comes from the failed connection
        // and not from an HTTP status.
        QCOMPARE(transfer("http://127.0.0.1:9/f?X-Amz-Signature=topsecret", 100, &what), Raised::transient);
        QVERIFY(!what.contains("topsecret"));
    }

    void pauseClosesTheTransfer()
    {
        m_files->queue("m", "w.bin", Answer{Answer::stallAfter, 200, {}, 1000});
        auto job = std::make_shared<DownloadJob>();
        // The 60 s stall limit is far longer than the wait below, so only the abort can end this
        // transfer.
        const FileTransferSettings settings{5s, 60s, [] { return new QNetworkAccessManager; }};
        auto task = ModelFileTransfer::_fetchFile(
            m_content.size(), job, [](qint64) {}, target(), link(), &m_hasher, settings);
        // Runs the event loop until the first 1000 bytes are on disk, which proves the transfer is
        // in the middle of the body when it is paused.
        QTRY_COMPARE(QFileInfo(part()).size(), qint64(1000));
        QVERIFY(job->client);
        // Set before abort(), so the flag is already up when the request breaks off.
        job->paused = true;
        job->abort();
        const TaskOutcome outcome = outcomeOf(std::move(task));
        QVERIFY(outcome.threw);
        // The job must not keep a client after the transfer has ended, also when it ended by an
        // exception.
        QVERIFY(!job->client);
    }
};

// Gives the tests an event loop without a GUI. The moc include below is needed because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestModelFileTransfer)
#include "tst_model_file_transfer.moc"
