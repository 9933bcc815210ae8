// What every HTTP call shares: the redirect rule, the whole-call deadline and the reply's head.
#pragma once

#include <QByteArray>
#include <QNetworkRequest>
#include <QObject>

#include <chrono>
#include <functional>

#include <QCoro/QCoroTask>

#include "services/net/http_call.h"

class QNetworkAccessManager;
class QNetworkReply;

// The request follows redirects only within its own origin: for requests that carry a
// token or a password.
void keepRedirectsInOrigin(QNetworkRequest &request);

// The answer may hold at most `bytes` bytes: a longer one (announced or received) is
// aborted, and the result is tooLarge, without status or body.
void limitAnswerSize(QNetworkRequest &request, qint64 bytes);
// The limit set on the request, or -1.
qint64 answerSizeLimit(const QNetworkRequest &request);

// GET, HEAD, OPTIONS and TRACE: requests that change nothing, which may be sent again.
// Every other request is sent at most once: on a connection of its own, and a
// connection that closes before the answer is a failure (RemoteHostClosedError), never
// a silent second send.
bool isSafeMethod(const QByteArray &verb);

// Takes the answer's body from a reply that finished within its deadline: into out.body,
// or kept elsewhere by the caller.
using HttpBodyReader = std::function<void(QNetworkReply &reply, HttpReply &out)>;
// Told of the reply as soon as it is sent, to follow its answer as it arrives; the
// connection it makes is cut when the exchange ends.
using HttpReplyWatch = std::function<QMetaObject::Connection(QNetworkReply &reply)>;

// Sends one request and waits for the whole answer or the deadline, whichever comes first;
// at the deadline the reply is aborted and the result is timedOut, without status or body.
// A request that carries an Authorization header follows redirects only within its origin.
// The result holds status, error and headers; its body is what readBody put there.
QCoro::Task<HttpReply> httpExchange(QNetworkAccessManager *manager, QNetworkRequest request, QByteArray verb,
                                    QByteArray body, std::chrono::milliseconds deadline, HttpBodyReader readBody);
// The same, with `watch` told of the reply when it is sent (an empty watch is not told).
QCoro::Task<HttpReply> httpExchange(QNetworkAccessManager *manager, QNetworkRequest request, QByteArray verb,
                                    QByteArray body, std::chrono::milliseconds deadline, HttpBodyReader readBody,
                                    HttpReplyWatch watch);
