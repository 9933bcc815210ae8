/*
 * Talks HTTP to the engine for health probes, the model list and model switches. Ordinary calls go
 * through send(), which reads the base URL at the moment of the call, bounds the answer size and
 * awaits the exchange. The health checks go through probe(), which builds its own requests because
 * it also tries addresses other than the base URL, and which writes the one that answered into the
 * shared EngineAddress for later calls to use. Coroutines that touch members after a wait hold a
 * QPointer to their object and test it first, since the object can be deleted while they are
 * suspended.
 */
#include "services/engine/api_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <QCoro/QCoroTimer>

#include "services/session/auth_service.h"
#include "services/common/diagnostics.h"
#include "services/engine/engine_failure.h"
#include "services/net/http_call.h"
#include "services/net/http_exchange.h"
#include "services/net/vendor_origin.h"
#include "services/studio_services.h"

ApiService::ApiService(EngineAddress &address, QObject *parent)
    : QObject(parent), m_address(&address), m_network(new QNetworkAccessManager(this))
{
}

ApiService::~ApiService()
{
    dispose();
}

void ApiService::dispose()
{
    // Aborted replies end their calls as cancelled instead of leaving them waiting.
    QNetworkAccessManager *network = m_network;
    // Cleared before the aborts: an abort can wake a waiting call, and that call must already find
    // no manager, or it could start a new request on the one being closed.
    m_network = nullptr;
    // A second call ends here, as when the destructor runs after an explicit dispose().
    if (!network)
        return;
    for (QNetworkReply *reply : network->findChildren<QNetworkReply *>())
        reply->abort();
    // Deferred, because the aborted replies may still be in use further up the stack.
    network->deleteLater();
}

bool ApiService::isLocalAddress(const QString &address)
{
    // The vendor's own origin is a gateway even when it is on this computer (stand-ins,
    // tests): it is never the local engine.
    if (VendorOrigin::isVendorOrigin(QUrl(address)))
        return false;
    // QUrl gives an IPv6 host without its brackets, hence the bare "::1". Text without a scheme
    // has no parsed host, so it counts as remote.
    const QString host = QUrl(address).host().toLower();
    return host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost") || host == QLatin1String("::1");
}

std::optional<QString> ApiService::sessionAccessToken()
{
    // Asked for on every use and not kept, so a token changed in the auth service reaches the next
    // request.
    const QString token = StudioServices::current().authService()->accessToken();
    return token.isEmpty() ? std::nullopt : std::optional<QString>(token);
}

namespace {
// Decides by the address the request goes to, not by the current base URL, because probe() also
// asks for candidates that are not the base URL. Any address off the vendor origin gets no token,
// even while the user is signed in.
std::optional<QByteArray> bearerFor(const QString &address, const std::optional<QString> &token)
{
    if (!token || token->isEmpty() || !VendorOrigin::isVendorOrigin(QUrl(address)))
        return std::nullopt;
    return QByteArrayLiteral("Bearer ") + token->toUtf8();
}

// Tells the errors of an engine that is simply not up from those worth a log entry. The match is
// case-sensitive and rests on the wording of the error text, so a change of that wording would
// bring the log entries back.
bool isQuietModelListError(const QString &text)
{
    return text.contains(QLatin1String("Connection refused")) || text.contains(QLatin1String("TimeoutException"))
           || text.contains(QLatin1String("reset by peer"));
}
} // namespace

ApiService::Headers ApiService::buildHeaders() const
{
    return headersFor(m_address->baseUrl());
}

ApiService::Headers ApiService::headersFor(const QString &address)
{
    Headers headers{{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")}};
    if (const auto bearer = bearerFor(address, sessionAccessToken()))
        headers.append({QByteArrayLiteral("Authorization"), *bearer});
    return headers;
}

// The arguments are taken by value so that the coroutine owns them for the whole wait.
QCoro::Task<HttpReply> ApiService::send(QByteArray verb, QString path, bool withHeaders, QByteArray body,
                                        std::chrono::milliseconds timeout, qint64 answerLimit)
{
    // After dispose() the caller gets a cancelled reply, so a closed client needs no separate
    // handling in the calls.
    if (!m_network) {
        HttpReply cancelled;
        cancelled.error = QNetworkReply::OperationCanceledError;
        cancelled.errorString = QStringLiteral("The engine client was closed");
        co_return cancelled;
    }
    // One reading of the base URL serves both the request and its headers, so the token is decided
    // for the very address that is contacted.
    const QString address = m_address->baseUrl();
    QNetworkRequest request{QUrl(address + path)};
    if (withHeaders) {
        for (const auto &header : headersFor(address))
            request.setRawHeader(header.first, header.second);
    }
    // A negative limit selects the bound for answers without media, by default 4 << 20 = 4,194,304
    // bytes; zero is taken as a real limit.
    limitAnswerSize(request, answerLimit >= 0 ? answerLimit : m_options.jsonAnswerBytes);
    co_return co_await httpSend(m_network, request, std::move(verb), std::move(body), timeout);
}

QCoro::Task<bool> ApiService::checkHealth()
{
    const QString start = m_address->baseUrl();
    const bool remote = !isLocalAddress(start);
    QStringList candidates{start};
    // A remote address gets no fallbacks, so a silent gateway is never replaced by an engine on
    // this computer.
    if (!remote)
        candidates += m_address->localFallbackUrls();
    // Keeps the first of equal entries, so the starting address stays first and no address gets a
    // second round of attempts.
    candidates.removeDuplicates();
    co_return co_await probe(candidates, remote, true);
}

QCoro::Task<bool> ApiService::checkLocalHealth()
{
    const EngineAddress::State now = m_address->state();
    const bool baseIsLocal = isLocalAddress(now.baseUrl);
    QStringList candidates{baseIsLocal ? now.baseUrl : now.localUrl};
    candidates += now.localFallbackUrls;
    candidates.removeDuplicates();
    // The last argument keeps a remote baseUrl as it is: a local engine that answers then changes
    // localUrl only.
    co_return co_await probe(candidates, false, baseIsLocal);
}

// Each candidate gets two attempts, and the first status 200 ends the search. With the default
// options a silent local candidate can take 4000 + 250 + 4000 = 8250 ms before the next one is
// tried.
QCoro::Task<bool> ApiService::probe(QStringList candidates, bool remote, bool updateBaseUrl)
{
    QPointer<ApiService> self(this);
    const auto timeout = remote ? m_options.healthRemote : m_options.healthLocal;
    const auto pause = m_options.healthRetryPause;
    // An address set by someone else while the probe waited (the user entering cloud
    // mode) is theirs to keep.
    const QString startAddress = m_address->baseUrl();
    for (const QString &candidate : std::as_const(candidates)) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            // Tested before every attempt, since dispose() may have run during the last wait or
            // pause.
            if (!m_network)
                co_return false;
            QNetworkRequest request{QUrl(candidate + QStringLiteral("/health"))};
            request.setRawHeader("Connection", "close");
            limitAnswerSize(request, m_options.jsonAnswerBytes);
            if (const auto bearer = bearerFor(candidate, sessionAccessToken()))
                request.setRawHeader("Authorization", *bearer);
            const HttpReply reply = co_await httpGet(m_network, request, timeout);
            if (!self || !m_address)
                co_return false;
            if (reply.status == 200) {
                // Read again after the wait, so that changes others made to the state meanwhile
                // are not overwritten by an old copy.
                EngineAddress::State found = m_address->state();
                if (updateBaseUrl && found.baseUrl == startAddress)
                    found.baseUrl = candidate;
                if (remote)
                    found.cloudUrl = candidate;
                else
                    found.localUrl = candidate;
                m_address->setState(std::move(found));
                const QJsonDocument document = reply.json();
                if (document.isObject()) {
                    const QJsonObject object = document.object();
                    const QJsonValue device = object.value(QStringLiteral("device"));
                    const QJsonValue name = object.value(QStringLiteral("device_name"));
                    const bool deviceOk = device.isUndefined() || device.isNull() || device.isString();
                    const bool nameOk = name.isUndefined() || name.isNull() || name.isString();
                    // A wrong type in either field keeps the former device name, while a missing
                    // or null name clears it. The probe succeeds in both cases, because status 200
                    // alone decides.
                    if (deviceOk && nameOk) {
                        m_deviceName = name.isString() ? std::optional<QString>(name.toString()) : std::nullopt;
                    }
                }
                co_return true;
            }
            if (reply.answered())
                continue; // another status: the next try starts at once
            if (attempt == 0) {
                co_await QCoro::sleepFor(pause);
                if (!self)
                    co_return false;
            }
        }
    }
    co_return false;
}

// Failures also give an empty list, so a caller cannot tell them from an engine without models.
QCoro::Task<QList<AvailableModelInfo>> ApiService::getAvailableModels()
{
    QPointer<ApiService> self(this);
    const HttpReply reply = co_await send("GET", QStringLiteral("/models/available"), true, {}, m_options.models);
    if (!self)
        co_return {};
    QString error;
    if (!reply.answered()) {
        error = EngineFailure::exceptionText(reply, m_options.models);
    } else if (reply.status != 200) {
        co_return {};
    } else {
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(reply.body, &parseError);
        if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
            error = QStringLiteral("FormatException: the model list is not a JSON object");
        } else {
            const QJsonValue models = document.object().value(QStringLiteral("models"));
            if (models.isUndefined() || models.isNull())
                co_return {};
            if (!models.isArray()) {
                error = QStringLiteral("FormatException: \"models\" is not a list");
            } else {
                QList<AvailableModelInfo> list;
                for (const QJsonValue &entry : models.toArray()) {
                    QString failedKey;
                    const auto info = entry.isObject() ? AvailableModelInfo::fromJson(entry.toObject(), &failedKey)
                                                       : std::nullopt;
                    if (!info) {
                        error = entry.isObject()
                                    ? QStringLiteral("FormatException: a model has a \"%1\" of the wrong type")
                                          .arg(failedKey)
                                    : QStringLiteral("FormatException: a model entry is not an object");
                        // One bad entry gives up the whole list: if the third of five fails, the
                        // two already read are dropped as well.
                        break;
                    }
                    list.append(*info);
                }
                if (error.isEmpty())
                    co_return list;
            }
        }
    }
    if (!isQuietModelListError(error))
        Diagnostics::log("ApiService", QStringLiteral("Failed to fetch available models: ") + error);
    co_return {};
}

// True only for status 200. Another status gives false without a log entry; a missing answer is
// logged.
QCoro::Task<bool> ApiService::switchModel(QString modelId)
{
    QPointer<ApiService> self(this);
    const QByteArray body =
        QJsonDocument(QJsonObject{{QStringLiteral("model_id"), modelId}}).toJson(QJsonDocument::Compact);
    const HttpReply reply = co_await send("POST", QStringLiteral("/models/switch"), true, body, m_options.modelSwitch);
    if (!self)
        co_return false;
    if (!reply.answered()) {
        Diagnostics::log("ApiService", QStringLiteral("Failed to switch model: ")
                                           + EngineFailure::exceptionText(reply, m_options.modelSwitch));
        co_return false;
    }
    co_return reply.status == 200;
}
