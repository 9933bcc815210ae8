// A fast file server for download benchmarks, on 127.0.0.1: one generated file of
// FILE_SERVER_SIZE bytes (a repeated 1 MiB block, see blockByte) at
// "/files/bench-model/weights.bin", with Range support, and the vendor's file list for
// it at "/ai-api/api/v1/models/bench-model/download-urls" (sha256 from FILE_SERVER_SHA256).
// Prints "listening <port>" once it serves, and "sent <steady-clock ns>" each time the
// last byte of a full answer has been handed to the kernel.
#include <QCoreApplication>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

#include <chrono>
#include <cstdio>
#include <memory>

namespace {
// Length of the one generated block; the served file is this block repeated and cut at the
// requested size, so memory use does not grow with the file.
constexpr qint64 kBlock = 1024 * 1024;
// How much may wait in a socket's buffer before the sender pauses. The check comes before each
// write of up to 1 MiB, so the buffer can briefly reach just under 9 MiB.
constexpr qint64 kInFlight = 8 * kBlock;

// Works in unsigned 64-bit arithmetic and depends on the index alone, so every run gives the same
// bytes and a checksum computed once stays valid. Byte 0 is 0; byte 1 is 2654435761 >> 13 =
// 324027, whose low eight bits are 187.
char blockByte(qint64 i)
{
    return char((quint64(i) * 2654435761u >> 13) & 0xFF);
}

// Progress of one file answer, shared by the calls that feed the socket. An end of 0 marks an
// answer that has already been reported.
struct Sending
{
    qint64 offset = 0;
    qint64 end = 0;
};

class FileServer : public QObject
{
public:
    FileServer(qint64 size, QString sha256) : m_size(size), m_sha256(std::move(sha256))
    {
        m_block.resize(kBlock);
        for (qint64 i = 0; i < kBlock; ++i)
            m_block[i] = blockByte(i);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the queue is drained.
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                accept(socket);
        });
    }

    quint16 listen(quint16 port) { return m_server.listen(QHostAddress::LocalHost, port) ? m_server.serverPort() : 0; }

private:
    void accept(QTcpSocket *socket)
    {
        // Belongs to one connection and lives as long as the lambda holding it, so a request head
        // that arrives in pieces is joined across reads.
        auto request = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
            request->append(socket->readAll());
            const qsizetype end = request->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray head = request->left(end);
            // Bytes behind the blank line stay in the buffer for the next request on this
            // connection.
            request->remove(0, end + 4);
            answer(socket, head);
        });
    }

    void answer(QTcpSocket *socket, const QByteArray &head)
    {
        // From "GET /a/b?sig=bench HTTP/1.1" this takes "/a/b". Whatever does not end in
        // "/download-urls" gets the file.
        const QByteArray path = head.split(' ').value(1).split('?').value(0);
        if (path.endsWith("/download-urls")) {
            const QString origin = QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
            const QJsonObject list{
                {"success", true},
                {"data",
                 QJsonObject{{"files", QJsonArray{QJsonObject{
                                           {"filename", "weights.bin"},
                                           {"size", m_size},
                                           {"sha256", m_sha256},
                                           {"downloadUrl", origin + "/files/bench-model/weights.bin?sig=bench"}}}},
                             {"totalBytes", m_size}}}};
            const QByteArray body = QJsonDocument(list).toJson(QJsonDocument::Compact);
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                          + QByteArray::number(body.size()) + "\r\n\r\n" + body);
            return;
        }
        // Only the start offset is read, and the answer runs to the end of the file. With a size
        // of 1048576, "bytes=1000-" gives "1000-1048575/1048576" and a length of 1047576.
        static const QRegularExpression range(QStringLiteral("(?i)\\r\\nrange: bytes=(\\d+)-"));
        const auto match = range.match(QString::fromLatin1(head));
        const qint64 start = match.hasMatch() ? match.captured(1).toLongLong() : 0;
        auto sending = std::make_shared<Sending>();
        sending->offset = start;
        sending->end = m_size;
        QByteArray status = "HTTP/1.1 200 OK\r\n";
        if (match.hasMatch())
            status = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + QByteArray::number(start) + "-"
                     + QByteArray::number(m_size - 1) + "/" + QByteArray::number(m_size) + "\r\n";
        socket->write(status + "Content-Type: application/octet-stream\r\nContent-Length: "
                      + QByteArray::number(m_size - start) + "\r\n\r\n");
        // Tops up the socket until the limit is reached, then returns; bytesWritten calls it again
        // as the buffer drains. It stays connected after its answer is done, but with end at 0 it
        // does nothing during later answers on the same connection.
        const auto pump = [this, socket, sending] {
            while (sending->offset < sending->end && socket->bytesToWrite() < kInFlight) {
                // Writes stop at the block's edge, where the content starts over. At offset
                // 1500000 the position in the block is 451424, so at most 597152 bytes go out
                // before the wrap.
                const qint64 inBlock = sending->offset % kBlock;
                const qint64 size = std::min(kBlock - inBlock, sending->end - sending->offset);
                socket->write(m_block.constData() + inBlock, size);
                sending->offset += size;
            }
            // An empty buffer means the kernel has taken the bytes, not that the client has read
            // them.
            if (sending->offset >= sending->end && socket->bytesToWrite() == 0 && sending->end > 0) {
                sending->end = 0; // report once
                const auto now = std::chrono::steady_clock::now().time_since_epoch();
                std::printf("sent %lld\n", static_cast<long long>(std::chrono::nanoseconds(now).count()));
                std::fflush(stdout);
            }
        };
        connect(socket, &QTcpSocket::bytesWritten, socket, pump);
        pump();
    }

    QTcpServer m_server;
    qint64 m_size;
    QString m_sha256;
    QByteArray m_block;
};
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const qint64 size = qEnvironmentVariable("FILE_SERVER_SIZE", QStringLiteral("1048576")).toLongLong();
    FileServer server(size, qEnvironmentVariable("FILE_SERVER_SHA256"));
    // An unset variable gives 0, which lets the OS pick a port; the line printed below tells the
    // caller which.
    const quint16 port = server.listen(quint16(qEnvironmentVariableIntValue("FILE_SERVER_PORT")));
    if (port == 0) {
        std::fprintf(stderr, "file-server: no port\n");
        return 1;
    }
    std::printf("listening %u\n", port);
    // Output to a pipe is buffered, so without the flush a waiting parent process would not see
    // the line.
    std::fflush(stdout);
    return app.exec();
}
