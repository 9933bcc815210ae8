#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpSocket>

#include <memory>
#include <optional>

#include "support/fake_http_server.h"

// The vendor's model downloads on a FakeHttpServer: the file list with signed links at
// "/ai-api/api/v1/models/<id>/download-urls", and the files at "/files/<id>/<name>?sig=..."
// served with correct Range answers (206 with Content-Range, 416 past the end). Tests
// script faults per file; the stand-in serves one model throttled, so that a download
// can be paused by hand.
class FakeModelFiles : public QObject
{
    Q_OBJECT
public:
    struct File
    {
        File(QString name, QByteArray bytes, bool listSha = true)
            : filename(std::move(name)), content(std::move(bytes)), withSha(listSha)
        {
        }

        QString filename;
        QByteArray content;
        bool withSha = true;              // list the content's SHA-256 (in upper case)
        std::optional<QString> sha256;    // list this instead
        std::optional<qint64> listedSize; // list this size instead of the content's
        bool listed = true;               // offered in the file list
    };

    // One scripted answer to a file request, used once, in the order queued.
    struct Answer
    {
        enum Kind {
            normal,
            withStatus,  // `status` with `body`
            ignoreRange, // 200 with the whole file even when a range was asked
            wrongRange,  // 206 whose Content-Range starts elsewhere
            cutAfter,    // the head and `bytes` bytes of the body, then the connection closes
            stallAfter,  // the head and `bytes` bytes, then silence
            extraBytes,  // the answer runs `bytes` bytes longer than the file
            corrupt,     // the right length, wrong bytes
        };
        Answer(Kind answerKind = normal, int answerStatus = 200, QByteArray answerBody = {}, qint64 answerBytes = 0)
            : kind(answerKind), status(answerStatus), body(std::move(answerBody)), bytes(answerBytes)
        {
        }

        Kind kind = normal;
        int status = 200;
        QByteArray body;
        qint64 bytes = 0;
    };

    static inline const QString basePath = QStringLiteral("/ai-api/api/v1");

    // Installs the routes; the server must outlive this object.
    explicit FakeModelFiles(FakeHttpServer *server, QObject *parent = nullptr);
    ~FakeModelFiles() override;

    void addModel(const QString &id, const QList<File> &files, bool withTotalBytes = true);
    void setListed(const QString &id, const QString &filename, bool listed);
    // The next `times` link requests answer this status and body.
    void failLinkRequests(int status, const QByteArray &body, int times = 1);
    void queue(const QString &id, const QString &filename, const Answer &answer);
    // Serve file bodies in chunks of `bytes` every `intervalMs` (0: at once).
    void setThrottle(qint64 bytes, int intervalMs);

    QString linkPath(const QString &id) const { return basePath + QStringLiteral("/models/%1/download-urls").arg(id); }
    int linkRequests(const QString &id) const { return m_server->count(linkPath(id)); }
    QList<RecordedRequest> fileRequests(const QString &id, const QString &filename) const;
    // Body bytes sent for the file so far.
    qint64 bytesServed(const QString &id, const QString &filename) const;
    static QString sha256Hex(const QByteArray &content);

private:
    struct Model
    {
        QList<File> files;
        bool withTotalBytes = true;
    };
    ScriptedResponse fileList(const RecordedRequest &request);
    void serveFile(const RecordedRequest &request, std::shared_ptr<DeferredResponder> responder);
    void sendBody(const QString &key, std::shared_ptr<DeferredResponder> responder, QByteArray body, bool closeAfter);

    QPointer<FakeHttpServer> m_server;
    QHash<QString, Model> m_models;
    QHash<QString, QList<Answer>> m_answers; // "<id>/<filename>"
    QHash<QString, qint64> m_served;
    QHash<QString, QString> m_digests; // "<id>/<filename>" to its SHA-256
    QList<std::shared_ptr<DeferredResponder>> m_held;
    QList<std::pair<int, QByteArray>> m_linkFailures;
    qint64 m_throttleBytes = 0;
    int m_throttleIntervalMs = 0;
    int m_signature = 0;
};
