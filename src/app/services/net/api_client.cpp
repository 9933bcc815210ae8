/*
 * Turns a path, headers and JSON into HTTP exchanges and hands back their replies. The verb
 * methods build the address and pass it to _send(), which makes the headers anew for each attempt
 * and, after a 401 on a signed call, renews the session and sends once more. Both _send() and
 * getAt() go through exchange(), which applies the answer limit and rewrites a cut answer as an
 * unanswered one. The coroutines may resume after the client is gone, so they check a QPointer
 * before touching its members again.
 */
#include "services/net/api_client.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

#include "services/session/auth_service.h"
#include "services/common/diagnostics.h"
#include "services/net/http_exchange.h"
#include "services/net/vendor_origin.h"

namespace {
constexpr char apiClientTag[] = "ApiClient";

// QJsonDocument holds only objects and arrays, so a bare value is wrapped first: 7 becomes "[7]",
// and dropping the first and last byte leaves "7".
QByteArray jsonText(const QJsonValue &value)
{
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // A bare value: written as the single element of a list, without the brackets.
    QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return text.mid(1, text.size() - 2);
}

// Keeps one entry for a name whatever its case: setting "content-type" replaces an existing
// "Content-Type", spelling included, instead of adding a second header.
void setHeader(ApiClient::HeaderList &headers, const QByteArray &name, const QByteArray &value)
{
    for (auto &pair : headers) {
        if (pair.first.compare(name, Qt::CaseInsensitive) == 0) {
            pair = {name, value};
            return;
        }
    }
    headers.append({name, value});
}

void dropHeader(ApiClient::HeaderList &headers, const QByteArray &name)
{
    headers.removeIf([&](const auto &pair) { return pair.first.compare(name, Qt::CaseInsensitive) == 0; });
}

// Cuts every answer whose body passes the client's limit, as soon as its announced length
// or its received bytes show it, so that no long answer is ever held whole.
class BoundedNetwork : public QNetworkAccessManager
{
public:
    BoundedNetwork(const qint64 *limit, QObject *parent) : QNetworkAccessManager(parent), m_limit(limit) {}

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request, QIODevice *outgoing) override
    {
        QNetworkReply *reply = QNetworkAccessManager::createRequest(operation, request, outgoing);
        // Copied for this request, so a limit changed later applies to new requests and not to
        // those under way.
        const qint64 limit = *m_limit;
        const auto check = [reply, limit] {
            // The announced length can stop an answer before its body comes; the count of
            // received, still unread bytes covers answers that announce none. A body of exactly
            // the limit passes.
            const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
            if ((announced.isValid() && announced.toLongLong() > limit) || reply->bytesAvailable() > limit)
                reply->abort();
        };
        // The reply is also the context object, so these connections end with it.
        connect(reply, &QNetworkReply::metaDataChanged, reply, check);
        connect(reply, &QNetworkReply::readyRead, reply, check);
        return reply;
    }

private:
    // Points at the client's own field and is read as each request is created.
    const qint64 *m_limit;
};

QString megabytes(qint64 bytes)
{
    // Three significant digits without trailing zeros: 4194304 bytes give "4" and 1572864 give
    // "1.5".
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'g', 3);
}

bool hasHeader(const ApiClient::HeaderList &headers, const QByteArray &name)
{
    for (const auto &pair : headers) {
        if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}
} // namespace

// The network manager gets only the address of m_maxAnswerBytes here. That field is declared after
// m_http and so has no value yet; it is first read when a request is made.
ApiClient::ApiClient(std::optional<QUrl> baseUrl, AuthService *session, QObject *parent)
    : QObject(parent), m_session(session), m_http(new BoundedNetwork(&m_maxAnswerBytes, this)),
      m_baseUrl(baseUrl.value_or(VendorOrigin::apiBaseUrl()))
{
}

ApiClient::~ApiClient() = default;

// Joins base and path as text with exactly one slash between them, which keeps the base's own
// path: a base ending in "/v1/" and the path "users" give "/v1/users". Resolving "/users" as a
// relative address would lose the "/v1".
QUrl ApiClient::_uri(QString path, const Headers &queryParameters) const
{
    if (!path.startsWith(QLatin1Char('/')))
        path.prepend(QLatin1Char('/'));
    QString base = m_baseUrl.toString(QUrl::FullyEncoded);
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    QUrl url(base + path);
    if (!queryParameters.isEmpty()) {
        QUrlQuery query;
        // Keys and values are encoded before they are joined, so a "&", "=" or "+" inside one is
        // not taken for a separator or a space: "a+b" goes out as "a%2Bb".
        for (auto it = queryParameters.constBegin(); it != queryParameters.constEnd(); ++it)
            query.addQueryItem(QString::fromUtf8(QUrl::toPercentEncoding(it.key())),
                               QString::fromUtf8(QUrl::toPercentEncoding(it.value())));
        url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    }
    return url;
}

ApiClient::HeaderList ApiClient::_headers(const Headers &extra, bool auth, const QUrl &url) const
{
    HeaderList headers{{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")}};
    // The caller's headers come after the default, so a caller can replace the content type.
    for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
        setHeader(headers, it.key().toUtf8(), it.value().toUtf8());
    // Runs before the session token is added, so it concerns only an Authorization header given by
    // the caller.
    if (hasHeader(headers, "Authorization") && !VendorOrigin::mayCarrySecrets(url)) {
        Diagnostics::log(
            apiClientTag,
            QStringLiteral("dropping the Authorization header for %1: not https").arg(Diagnostics::redactedUrl(url)));
        dropHeader(headers, "Authorization");
    }
    // Read on each call, which is how the second attempt in _send() picks up the renewed token.
    // The token is set last and so replaces a caller's Authorization header on the vendor origin.
    const QString token = auth && m_session ? m_session->accessToken() : QString();
    if (!token.isEmpty()) {
        if (VendorOrigin::isVendorOrigin(url))
            setHeader(headers, "Authorization", "Bearer " + token.toUtf8());
        else
            Diagnostics::log(apiClientTag, QStringLiteral("not sending the session token to %1: not the "
                                                          "vendor origin")
                                               .arg(Diagnostics::redactedUrl(url)));
    }
    return headers;
}

// The time-out holds for each attempt, so a call that needs a renewal can take two of them plus
// the renewal itself.
QCoro::Task<HttpReply> ApiClient::_send(QByteArray method, QUrl url, bool auth, Headers extra,
                                        std::chrono::milliseconds timeout, QByteArray body)
{
    QPointer<ApiClient> self(this);
    // Captures the parameters by reference; they live in this coroutine's frame, which lasts until
    // both attempts are over. It also uses the client, so it may run again only after self has
    // been checked.
    auto sendOnce = [&]() -> QCoro::Task<HttpReply> {
        QNetworkRequest request(url);
        for (const auto &[name, value] : _headers(extra, auth, url))
            request.setRawHeader(name, value);
        const bool withBody = method == "POST" || method == "PATCH";
        // A method other than these three is sent as GET, and a body is passed on only for POST
        // and PATCH.
        const QByteArray verb = method == "POST" || method == "PATCH" || method == "DELETE" ? method
                                                                                            : QByteArrayLiteral("GET");
        return exchange(request, verb, withBody ? body : QByteArray(), timeout);
    };

    HttpReply reply = co_await sendOnce();
    // A 401 on an unsigned call, or with no session left, is the caller's to handle, as a renewal
    // could not change it.
    if (!self || reply.status != 401 || !auth || !m_session)
        co_return reply;

    const bool renewed = co_await m_session->refreshTokens();
    if (!self)
        co_return reply;
    // Without a new token a second attempt would fail alike, so the first 401 is returned.
    if (!renewed) {
        Diagnostics::log(apiClientTag, QStringLiteral("%1 %2 still 401 after refresh; session ended, UI gate "
                                                      "will redirect to login.")
                                           .arg(QString::fromLatin1(method), Diagnostics::redactedUrl(url)));
        co_return reply;
    }
    // This reply is returned whatever its status, a second 401 included, so there is no loop of
    // renewals.
    co_return co_await sendOnce();
}

QCoro::Task<HttpReply> ApiClient::exchange(QNetworkRequest request, QByteArray verb, QByteArray body,
                                           std::chrono::milliseconds timeout)
{
    QPointer<ApiClient> self(this);
    // Kept for the message below, because the request itself is moved into httpSend().
    const QUrl url = request.url();
    const qint64 limit = m_maxAnswerBytes;
    // Also for requests that go out on a manager of their own (those that change something).
    limitAnswerSize(request, limit);
    HttpReply reply = co_await httpSend(m_http, std::move(request), verb, std::move(body), timeout);
    // Nothing but the deadline and the answer bound aborts this client's exchanges.
    if (self && !reply.timedOut && reply.error == QNetworkReply::OperationCanceledError) {
        // The status and headers may have arrived before the cut; clearing them with the partial
        // body keeps a caller from taking it for a complete answer.
        reply.status = 0;
        reply.body.clear();
        reply.headers.clear();
        reply.errorString = QStringLiteral("The answer to %1 %2 is larger than %3 MB; it was not read.")
                                .arg(QString::fromLatin1(verb), Diagnostics::redactedUrl(url), megabytes(limit));
        Diagnostics::log(apiClientTag, reply.errorString);
    }
    co_return reply;
}

// Goes past _send(), so a 401 comes back as it is, with no renewal and no second attempt.
QCoro::Task<HttpReply> ApiClient::getAt(QUrl url, Headers headers, std::chrono::milliseconds timeout)
{
    QNetworkRequest request(url);
    for (auto it = headers.constBegin(); it != headers.constEnd(); ++it)
        request.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
    return exchange(std::move(request), QByteArrayLiteral("GET"), QByteArray(), timeout);
}

QCoro::Task<HttpReply> ApiClient::get(QString path, bool auth, Headers headers, Headers queryParameters)
{
    return _send(QByteArrayLiteral("GET"), _uri(std::move(path), queryParameters), auth, std::move(headers),
                 m_defaultTimeout);
}

// An absent body sends no bytes, while a JSON null that is present is sent as the text "null".
// After a 401 and a renewal the same body is posted again.
QCoro::Task<HttpReply> ApiClient::post(QString path, Headers headers, std::optional<QJsonValue> jsonBody,
                                       std::optional<std::chrono::milliseconds> timeout)
{
    return _send(QByteArrayLiteral("POST"), _uri(std::move(path)), true, std::move(headers),
                 timeout.value_or(m_defaultTimeout), jsonBody ? jsonText(*jsonBody) : QByteArray());
}

QCoro::Task<HttpReply> ApiClient::del(QString path, std::optional<std::chrono::milliseconds> timeout)
{
    return _send(QByteArrayLiteral("DELETE"), _uri(std::move(path)), true, {}, timeout.value_or(m_defaultTimeout));
}

// An empty object still has a body, "{}".
QCoro::Task<HttpReply> ApiClient::patch(QJsonObject body)
{
    return _send(QByteArrayLiteral("PATCH"), _uri(QStringLiteral("/users/me/profile")), true, {}, m_defaultTimeout,
                 QJsonDocument(body).toJson(QJsonDocument::Compact));
}
