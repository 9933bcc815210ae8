#pragma once

#include <QByteArray>
#include <QNetworkRequest>
#include <QSharedPointer>

#include <chrono>

#include <QCoro/QCoroTask>

#include "services/net/http_call.h"

class QNetworkAccessManager;

// The outcome of an exchange whose answer may be tens of megabytes.
struct LargeHttpReply
{
    HttpReply reply;                // its body is empty when the answer stayed in `buffer`
    QSharedPointer<char> buffer;    // the whole answer, written by Qt's network thread
    qint64 bufferSize = 0;

    // The answer's bytes without a copy; valid while this object (or a copy of it) lives.
    QByteArray body() const;
};

// httpSend for answers that may be tens of megabytes. Qt's network thread writes an
// answer of known length straight into one buffer (its zero-copy download buffer), so the
// event loop neither copies the answer nor takes the page faults of fresh memory for it;
// the buffer is handed on as it is. Small answers land in reply.body as with httpSend.
QCoro::Task<LargeHttpReply> httpSendLarge(QNetworkAccessManager *manager, QNetworkRequest request,
                                          QByteArray verb, QByteArray body,
                                          std::chrono::milliseconds deadline);
