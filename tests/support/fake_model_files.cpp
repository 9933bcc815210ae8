/*
 * Plays a model download service on a FakeHttpServer. A client first asks for a model's file list,
 * whose links lead back to the same server, and then fetches each file, whole or from an offset.
 * Tests script trouble in two places: queued failures of the list request, and queued answers per
 * file, each used up by one request. Queued answers, byte counts and digests are all kept under
 * the key "id/filename", and throttled or stalled transfers stay in m_held so that the destructor
 * can cut them.
 */
#include "support/fake_model_files.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimer>

namespace {
// The same text as the decoded request path after "/files/", so serveFile can use that path as the
// key. The id must not contain a slash, though the filename may: "sdxl" and "unet/model.bin" give
// "sdxl/unet/model.bin".
QString keyOf(const QString &id, const QString &filename)
{
    return id + QLatin1Char('/') + filename;
}

// The length is passed apart from any body because cut and stalled answers announce more than they
// send.
void writeHead(QHttpServerResponder &responder, int status, qint64 length,
               const QList<QPair<QByteArray, QByteArray>> &extra = {})
{
    responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(status));
    responder.writeHeader("Content-Type", "application/octet-stream");
    responder.writeHeader("Content-Length", QByteArray::number(length));
    for (const auto &header : extra)
        responder.writeHeader(header.first, header.second);
}
} // namespace

// Both routes call back into this object, so it must live for as long as the server can receive
// requests.
FakeModelFiles::FakeModelFiles(FakeHttpServer *server, QObject *parent) : QObject(parent), m_server(server)
{
    server->on("GET", basePath + QStringLiteral("/models/*"),
               [this](const RecordedRequest &request) { return fileList(request); });
    server->onRaw("GET", QStringLiteral("/files/*"),
                  [this](const RecordedRequest &request, std::shared_ptr<DeferredResponder> responder) {
                      serveFile(request, std::move(responder));
                  });
}

FakeModelFiles::~FakeModelFiles()
{
    for (const auto &held : std::as_const(m_held)) {
        if (held->socket())
            held->socket()->abort();
    }
}

QString FakeModelFiles::sha256Hex(const QByteArray &content)
{
    return QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
}

void FakeModelFiles::addModel(const QString &id, const QList<File> &files, bool withTotalBytes)
{
    // Forgets the old digests, so that new content under a known name is hashed again. Byte counts
    // and queued answers are kept.
    for (const File &file : files)
        m_digests.remove(keyOf(id, file.filename));
    m_models.insert(id, Model{files, withTotalBytes});
}

// An unlisted file is left out of the file list but is still served to a client that has its link.
// Add the model first: the lookup would otherwise create an empty one under this id.
void FakeModelFiles::setListed(const QString &id, const QString &filename, bool listed)
{
    for (File &file : m_models[id].files) {
        if (file.filename == filename)
            file.listed = listed;
    }
}

void FakeModelFiles::failLinkRequests(int status, const QByteArray &body, int times)
{
    for (int i = 0; i < times; ++i)
        m_linkFailures.append({status, body});
}

void FakeModelFiles::queue(const QString &id, const QString &filename, const Answer &answer)
{
    // Answers are used in the order queued, one per request; after the last, the file is served
    // normally again.
    m_answers[keyOf(id, filename)].append(answer);
}

// Zero or less for either value turns throttling off. A transfer already under way keeps its
// interval but takes a new chunk size at its next tick.
void FakeModelFiles::setThrottle(qint64 bytes, int intervalMs)
{
    m_throttleBytes = bytes;
    m_throttleIntervalMs = intervalMs;
}

QList<RecordedRequest> FakeModelFiles::fileRequests(const QString &id, const QString &filename) const
{
    // The log holds decoded paths without the query, so one call finds the requests made through
    // every link to this file.
    return m_server->requests(QStringLiteral("/files/") + keyOf(id, filename));
}

// Adds up over all requests for the file and counts bytes handed over for sending, not those the
// client has read. Error bodies are not included.
qint64 FakeModelFiles::bytesServed(const QString &id, const QString &filename) const
{
    return m_served.value(keyOf(id, filename));
}

ScriptedResponse FakeModelFiles::fileList(const RecordedRequest &request)
{
    // The id is exactly one path segment: "/models/sdxl/download-urls" gives "sdxl".
    static const QRegularExpression route(QStringLiteral("^/models/([^/]+)/download-urls$"));
    const auto match = route.match(request.path.mid(basePath.size()));
    if (!match.hasMatch())
        return ScriptedResponse::json(404, QJsonObject{{"success", false}, {"message", "Not found"}});
    // Looked at before the id is checked, so a request for an unknown model uses up a queued
    // failure too.
    if (!m_linkFailures.isEmpty()) {
        const auto failure = m_linkFailures.takeFirst();
        return ScriptedResponse::text(failure.first, failure.second, "application/json");
    }
    const QString id = match.captured(1);
    if (!m_models.contains(id))
        return ScriptedResponse::json(
            404, QJsonObject{{"success", false}, {"message", "This model is not offered for download."}});
    const Model &model = m_models.value(id);
    QJsonArray files;
    qint64 total = 0;
    for (const File &file : model.files) {
        if (!file.listed)
            continue;
        // A listed size may differ from the real content, and the total follows the listed one.
        const qint64 size = file.listedSize.value_or(file.content.size());
        total += size;
        QString encoded;
        // Encoded piece by piece, so the slashes between folders survive: "a b/c#1.bin" becomes
        // "/a%20b/c%231.bin". A bare "#" would cut the link off there.
        for (const QString &segment : file.filename.split(QLatin1Char('/')))
            encoded += QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(segment));
        // Every link gets a new number, so two lists never give the same one. serveFile does not
        // look at the query, so older links go on working.
        QJsonObject entry{{"filename", file.filename},
                          {"size", size},
                          {"downloadUrl", m_server->origin().toString() + QStringLiteral("/files/") + id + encoded
                                              + QStringLiteral("?sig=secret-%1&expires=3600").arg(++m_signature)}};
        if (file.withSha) {
            // Worked out once per file: large files take a moment to hash.
            const QString key = keyOf(id, file.filename);
            if (!m_digests.contains(key))
                m_digests.insert(key, sha256Hex(file.content).toUpper());
            // A digest set on the file replaces the real one. The computed one is in upper case,
            // while sha256Hex gives lower case, so a comparison has to ignore case.
            entry.insert("sha256", file.sha256.value_or(m_digests.value(key)));
        }
        files.append(entry);
    }
    QJsonObject data{{"files", files}};
    if (model.withTotalBytes)
        data.insert("totalBytes", total);
    return ScriptedResponse::json(200, QJsonObject{{"success", true}, {"data", data}});
}

void FakeModelFiles::serveFile(const RecordedRequest &request, std::shared_ptr<DeferredResponder> responder)
{
    const QString key = request.path.mid(QStringLiteral("/files/").size());
    const QString id = key.section(QLatin1Char('/'), 0, 0);
    // Everything after the first slash, so folders stay in the name.
    const QString filename = key.section(QLatin1Char('/'), 1);
    const File *file = nullptr;
    const auto model = m_models.constFind(id);
    if (model != m_models.constEnd()) {
        for (const File &candidate : model->files) {
            if (candidate.filename == filename)
                file = &candidate;
        }
    }
    if (!file) {
        responder->write(ScriptedResponse::text(404, "<Error>NoSuchKey</Error>", "application/xml"));
        return;
    }
    const QByteArray content = file->content;
    Answer answer;
    // value() looks without creating an entry for a file that has nothing queued; such a file gets
    // the default Answer.
    if (!m_answers.value(key).isEmpty())
        answer = m_answers[key].takeFirst();

    // Only an open range such as "bytes=400-" is understood. Anything else, "bytes=0-99" included,
    // counts as no range and gets the whole file.
    static const QRegularExpression rangePattern(QStringLiteral("^bytes=(\\d+)-$"));
    const auto range = rangePattern.match(QString::fromLatin1(request.header("range")));
    const qint64 start = range.hasMatch() ? range.captured(1).toLongLong() : 0;
    QHttpServerResponder &out = responder->responder();

    switch (answer.kind) {
    case Answer::withStatus:
        responder->write(ScriptedResponse::text(answer.status, answer.body, "application/xml"));
        return;
    case Answer::wrongRange: {
        // Header and body agree with each other but start one byte too far. For "bytes=100-" of a
        // 1000-byte file the answer says "bytes 101-999/1000" and carries 899 bytes.
        const qint64 wrong = start + 1;
        writeHead(
            out, 206, content.size() - wrong,
            {{"Content-Range",
              QStringLiteral("bytes %1-%2/%3").arg(wrong).arg(content.size() - 1).arg(content.size()).toLatin1()}});
        sendBody(key, responder, content.mid(wrong), false);
        return;
    }
    case Answer::corrupt: {
        // Every bit is flipped but the size stays right, so a check of the length passes and only
        // the digest gives it away.
        QByteArray wrong = content;
        for (char &c : wrong)
            c = char(~c);
        writeHead(out, 200, wrong.size());
        sendBody(key, responder, wrong, false);
        return;
    }
    case Answer::extraBytes: {
        // The announced length matches the longer body, so the transfer itself looks complete; the
        // excess shows only against the expected size or digest.
        const QByteArray longer = content + QByteArray(answer.bytes, 'x');
        writeHead(out, 200, longer.size());
        sendBody(key, responder, longer, false);
        return;
    }
    default:
        break;
    }

    QByteArray body;
    if (range.hasMatch() && answer.kind != Answer::ignoreRange) {
        if (start >= content.size()) {
            writeHead(out, 416, 0, {{"Content-Range", "bytes */" + QByteArray::number(content.size())}});
            return;
        }
        // For "bytes=400-" of a 1000-byte file this leaves 600 bytes, announced as "bytes
        // 400-999/1000".
        body = content.mid(start);
        writeHead(
            out, 206, body.size(),
            {{"Content-Range",
              QStringLiteral("bytes %1-%2/%3").arg(start).arg(content.size() - 1).arg(content.size()).toLatin1()}});
    } else {
        body = content;
        writeHead(out, 200, body.size());
    }
    // The head has already announced the full length, so the client can tell that bytes are
    // missing. answer.bytes counts from the start of this body, which for a resumed download is
    // the requested offset, not the start of the file.
    if (answer.kind == Answer::cutAfter || answer.kind == Answer::stallAfter) {
        const QByteArray part = body.left(answer.bytes);
        out.writeBody(part.constData(), part.size());
        m_served[key] += part.size();
        if (answer.kind == Answer::cutAfter) {
            if (auto *socket = responder->socket()) {
                socket->flush();
                // Closes only after the pending bytes are sent, so the client gets the part
                // counted above; abort() could discard it.
                socket->disconnectFromHost();
            }
        } else {
            m_held.append(responder);
        }
        return;
    }
    sendBody(key, responder, body, false);
}

void FakeModelFiles::sendBody(const QString &key, std::shared_ptr<DeferredResponder> responder, QByteArray body,
                              bool closeAfter)
{
    if (m_throttleBytes <= 0 || m_throttleIntervalMs <= 0) {
        responder->responder().writeBody(body.constData(), body.size());
        m_served[key] += body.size();
        if (closeAfter && responder->socket())
            responder->socket()->disconnectFromHost();
        return;
    }
    // In chunks, one per interval, for as long as the client listens. The first goes
    // through the responder, which ends the head.
    const qint64 first = std::min<qint64>(m_throttleBytes, body.size());
    responder->responder().writeBody(body.constData(), first);
    m_served[key] += first;
    m_held.append(responder);
    // The lambda cannot change its own copies, so the progress lives behind a pointer that each
    // tick shares.
    auto offset = std::make_shared<qint64>(first);
    auto *timer = new QTimer(this);
    timer->setInterval(m_throttleIntervalMs);
    connect(timer, &QTimer::timeout, this, [this, timer, responder, body, offset, key] {
        // Checked at the start of a tick, so the timer ends one tick after the last chunk. With
        // chunks of 400, a body of 1000 goes out as 400 at once, then 400 and 200, and the third
        // tick cleans up.
        if (!responder->alive() || *offset >= body.size()) {
            timer->deleteLater();
            m_held.removeAll(responder);
            return;
        }
        const qint64 size = std::min<qint64>(m_throttleBytes, body.size() - *offset);
        // Written straight to the socket, which is right only because the head has ended. The
        // alive() check above ensures that the socket is there.
        responder->socket()->write(body.constData() + *offset, size);
        *offset += size;
        m_served[key] += size;
    });
    timer->start();
}
