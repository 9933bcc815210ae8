#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/net/http_call.h"

class AuthService;
class QNetworkAccessManager;

// The general client of the vendor's REST service. Builds each address from the base
// address and a path, sends JSON with the session's bearer token and a time-out, and
// after a 401 asks the session for one renewal and sends the request once more.
//
// Every request completes with the raw HttpReply whatever its status: an HTTP error
// status is a result for the caller to read; a reply that is not answered() is the
// connection failure or time-out (timedOut), passed on without retry.
//
// The session token is only ever added for the vendor origin (VendorOrigin), and a
// caller's own Authorization header only goes over https or loopback http.
//
// Answers are JSON of a few megabytes at most: one whose announced or received body
// passes maxAnswerBytes() is not read (the exchange is cut there) and the call completes
// unanswered, with an errorString that says so.
class ApiClient : public QObject
{
    Q_OBJECT
public:
    using Headers = QMap<QString, QString>;
    using HeaderList = QList<QPair<QByteArray, QByteArray>>;

    // The vendor base address when none is given; `session` signs the calls that ask for it
    // (none: they go unsigned).
    explicit ApiClient(std::optional<QUrl> baseUrl, AuthService *session, QObject *parent = nullptr);
    ~ApiClient() override;

    QUrl baseUrl() const { return m_baseUrl; }
    std::chrono::milliseconds defaultTimeout() const { return m_defaultTimeout; }
    void setDefaultTimeout(std::chrono::milliseconds timeout) { m_defaultTimeout = timeout; }
    static constexpr qint64 defaultMaxAnswerBytes = qint64(4) * 1024 * 1024;
    qint64 maxAnswerBytes() const { return m_maxAnswerBytes; }
    void setMaxAnswerBytes(qint64 bytes) { m_maxAnswerBytes = bytes; }

    QCoro::Task<HttpReply> get(QString path, bool auth = true, Headers headers = {}, Headers queryParameters = {});
    // No body when jsonBody is absent.
    QCoro::Task<HttpReply> post(QString path, Headers headers = {}, std::optional<QJsonValue> jsonBody = std::nullopt,
                                std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    // DELETE ("delete" is a C++ keyword).
    QCoro::Task<HttpReply> del(QString path, std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    // PATCH of "/users/me/profile".
    QCoro::Task<HttpReply> patch(QJsonObject body);
    // GET of a whole address with exactly these headers (no content type, no session
    // token), bounded like every answer of this client.
    QCoro::Task<HttpReply> getAt(QUrl url, Headers headers, std::chrono::milliseconds timeout);

    QUrl _uri(QString path, const Headers &queryParameters = {}) const;
    // The request headers for the address: JSON content type, the caller's headers, and
    // the session token when auth is set and the address is the vendor origin.
    HeaderList _headers(const Headers &extra, bool auth, const QUrl &url) const;
    QCoro::Task<HttpReply> _send(QByteArray method, QUrl url, bool auth, Headers extra,
                                 std::chrono::milliseconds timeout, QByteArray body = {});

private:
    // One exchange on the client's own connections, with the answer bound applied.
    QCoro::Task<HttpReply> exchange(QNetworkRequest request, QByteArray verb, QByteArray body,
                                    std::chrono::milliseconds timeout);

    QPointer<AuthService> m_session;
    QNetworkAccessManager *m_http = nullptr;
    std::chrono::milliseconds m_defaultTimeout{15000};
    QUrl m_baseUrl;
    qint64 m_maxAnswerBytes = defaultMaxAnswerBytes;
};
