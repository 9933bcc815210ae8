// The deadline, abort and redirect rule shared by httpSend and httpSendLarge, and the
// once-only sending of requests that change something.
#include "services/net/http_exchange.h"

#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPointer>
#include <QElapsedTimer>
#include <QFuture>
#include <QHash>
#include <QPromise>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroNetworkReply>

void keepRedirectsInOrigin(QNetworkRequest &request)
{
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
}

namespace {
constexpr auto kAnswerLimitAttribute = QNetworkRequest::Attribute(QNetworkRequest::User + 1);
} // namespace

void limitAnswerSize(QNetworkRequest &request, qint64 bytes)
{
    request.setAttribute(kAnswerLimitAttribute, bytes);
}

qint64 answerSizeLimit(const QNetworkRequest &request)
{
    const QVariant limit = request.attribute(kAnswerLimitAttribute);
    return limit.isValid() ? limit.toLongLong() : -1;
}

bool isSafeMethod(const QByteArray &verb)
{
    const QByteArray upper = verb.toUpper();
    return upper == "GET" || upper == "HEAD" || upper == "OPTIONS" || upper == "TRACE";
}

namespace {

// A request body that can be read once only. When a connection closes before any answer
// came, Qt's HTTP channel rewinds the body and sends the request again on a new
// connection; a body that cannot be rewound turns that resend into an error instead.
class OnceOnlyBody : public QIODevice
{
public:
    explicit OnceOnlyBody(QByteArray data, QObject *parent) : QIODevice(parent), m_data(std::move(data))
    {
        // Unbuffered: pos() is where readData reads next.
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_data.size(); }
    bool reset() override { return false; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 count = std::min<qint64>(maxSize, m_data.size() - pos());
        if (count <= 0)
            return count == 0 ? 0 : -1;
        std::memcpy(data, m_data.constData() + pos(), size_t(count));
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_data;
};

// A manager of its own for one request, so that the request goes out on a connection
// of its own, never on one an earlier exchange left open (which the server may close at
// any moment); it takes over the caller's manager's settings and goes with it.
QNetworkAccessManager *freshManager(QNetworkAccessManager *manager)
{
    auto *own = new QNetworkAccessManager(manager);
    own->setRedirectPolicy(manager->redirectPolicy());
    own->setTransferTimeout(manager->transferTimeout());
    own->setProxy(manager->proxy());
    own->setStrictTransportSecurityEnabled(manager->isStrictTransportSecurityEnabled());
    return own;
}

// Requests that go out on managers of their own still keep to the connection limit of
// the manager they were sent through (six, like Qt's own per host): a seventh waits
// until one of the six ends.
class OnceOnlySlots
{
public:
    static constexpr int limit = 6;

    static std::shared_ptr<OnceOnlySlots> of(QNetworkAccessManager *manager)
    {
        static QHash<QNetworkAccessManager *, std::shared_ptr<OnceOnlySlots>> gates;
        auto &entry = gates[manager];
        if (!entry) {
            entry = std::make_shared<OnceOnlySlots>();
            QObject::connect(manager, &QObject::destroyed, [manager] { gates.remove(manager); });
        }
        return entry;
    }

    // Completes when the caller holds a slot.
    QFuture<void> acquire()
    {
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        QFuture<void> future = promise->future();
        if (m_used < limit) {
            ++m_used;
            promise->finish();
        } else {
            m_waiting.push_back(promise);
        }
        return future;
    }

    void release()
    {
        if (!m_waiting.empty()) {
            const auto next = m_waiting.front();
            m_waiting.pop_front();
            next->finish();
        } else if (m_used > 0) {
            --m_used;
        }
    }

private:
    int m_used = 0;
    std::deque<std::shared_ptr<QPromise<void>>> m_waiting;
};

} // namespace

QCoro::Task<HttpReply> httpExchange(QNetworkAccessManager *manager, QNetworkRequest request, QByteArray verb,
                                    QByteArray body, std::chrono::milliseconds deadline, HttpBodyReader readBody)
{
    return httpExchange(manager, std::move(request), std::move(verb), std::move(body), deadline, std::move(readBody),
                        HttpReplyWatch());
}

QCoro::Task<HttpReply> httpExchange(QNetworkAccessManager *manager, QNetworkRequest request, QByteArray verb,
                                    QByteArray body, std::chrono::milliseconds deadline, HttpBodyReader readBody,
                                    HttpReplyWatch watch)
{
    if (request.hasRawHeader("Authorization"))
        keepRedirectsInOrigin(request);

    // A request that creates, charges or changes something is sent at most once: on a
    // connection of its own, with a body that cannot be sent a second time.
    const bool onceOnly = !isSafeMethod(verb);
    std::shared_ptr<OnceOnlySlots> gate;
    if (onceOnly) {
        QPointer<QNetworkAccessManager> caller(manager);
        gate = OnceOnlySlots::of(manager);
        QElapsedTimer waited;
        waited.start();
        co_await gate->acquire();
        if (!caller) {
            gate->release();
            HttpReply cancelled;
            cancelled.error = QNetworkReply::OperationCanceledError;
            cancelled.errorString = QStringLiteral("Request was cancelled");
            co_return cancelled;
        }
        deadline = std::max(std::chrono::milliseconds(1), deadline - std::chrono::milliseconds(waited.elapsed()));
    }
    const auto releaseSlot = qScopeGuard([&gate] {
        if (gate)
            gate->release();
    });
    QPointer<QNetworkAccessManager> own = onceOnly ? freshManager(manager) : nullptr;
    QPointer<QNetworkReply> reply;
    if (onceOnly) {
        auto *upload = new OnceOnlyBody(std::move(body), own);
        reply = own->sendCustomRequest(request, verb, upload);
        upload->setParent(reply);
    } else {
        reply = manager->sendCustomRequest(request, verb, body);
    }
    body = QByteArray(); // the manager keeps its own reference while it uploads
    HttpReply result;
    // Deletes the request's own manager (and with it the reply) when the exchange ends.
    const auto dropOwn = qScopeGuard([&own] {
        if (own)
            own->deleteLater();
    });

    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, reply, [&result, reply] {
        result.timedOut = true;
        if (reply)
            reply->abort();
    });
    timer.start(deadline);

    // Too long an answer is cut off as soon as it is announced or received.
    QMetaObject::Connection announced;
    QMetaObject::Connection received;
    if (const qint64 limit = answerSizeLimit(request); limit >= 0) {
        const auto check = [&result, reply, limit](qint64 size) {
            if (size <= limit || result.tooLarge || !reply)
                return;
            result.tooLarge = true;
            QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
        };
        announced = QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, check] {
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid())
                check(length.toLongLong());
        });
        received = QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                                    [check](qint64 bytes, qint64) { check(bytes); });
    }

    QMetaObject::Connection watched;
    if (watch)
        watched = watch(*reply);

    if (!reply->isFinished())
        co_await qCoro(reply.data()).waitForFinished(std::chrono::milliseconds(-1));
    timer.stop();
    QObject::disconnect(announced);
    QObject::disconnect(received);
    QObject::disconnect(watched);
    if (!reply) {
        result.error = QNetworkReply::OperationCanceledError;
        result.errorString = QStringLiteral("Request was cancelled");
        co_return result;
    }
    if (result.tooLarge) {
        result.error = QNetworkReply::OperationCanceledError;
        result.errorString = QStringLiteral("The answer is larger than its limit");
        reply->deleteLater();
        co_return result;
    }

    result.error = reply->error();
    result.errorString = reply->errorString();
    if (result.error == QNetworkReply::ContentReSendError) {
        // The connection closed before any answer, and the request was not sent again.
        result.error = QNetworkReply::RemoteHostClosedError;
        result.errorString = QStringLiteral("The connection closed before the answer came");
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && !result.timedOut)
        result.status = status.toInt();
    if (!result.timedOut) {
        result.headers = reply->rawHeaderPairs();
        if (readBody)
            readBody(*reply, result);
    }
    reply->deleteLater();
    co_return result;
}
