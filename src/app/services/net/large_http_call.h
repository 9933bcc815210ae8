#pragma once

#include <QByteArray>
#include <QNetworkRequest>
#include <QSharedPointer>

#include <chrono>
#include <functional>

#include <QCoro/QCoroTask>

#include "services/net/http_call.h"

class QNetworkAccessManager;

// The outcome of an exchange whose answer may be tens of megabytes.
struct LargeHttpReply
{
    HttpReply reply;             // its body is empty when the answer stayed in `buffer`
    QSharedPointer<char> buffer; // the whole answer, written by Qt's network thread
    qint64 bufferSize = 0;

    // The answer's bytes without a copy; valid while this object (or a copy of it) lives.
    QByteArray body() const;
};

// Told on the event loop each time more of a successful (2xx) answer of known length has
// reached its buffer: the buffer, how many of its bytes are written and the whole length.
// Written bytes are not written again, so a worker thread may read them (holding the
// buffer) while the rest arrives.
using LargeHttpArrival = std::function<void(const QSharedPointer<char> &buffer, qint64 written, qint64 length)>;

// httpSend for answers that may be tens of megabytes. Qt's network thread writes an
// answer of known length straight into one buffer (its zero-copy download buffer), so the
// event loop neither copies the answer nor takes the page faults of fresh memory for it;
// the buffer is handed on as it is. An answer of unknown length is taken from the reply a
// piece at a time as it arrives (at most a megabyte a turn) and joined into such a buffer
// on a worker thread. The answer is asked for without transfer compression (unless the
// request names its own Accept-Encoding), which Qt would undo on the loop. Small answers
// land in reply.body as with httpSend.
QCoro::Task<LargeHttpReply> httpSendLarge(QNetworkAccessManager *manager, QNetworkRequest request, QByteArray verb,
                                          QByteArray body, std::chrono::milliseconds deadline);
// The same, telling `arrived` of the answer as it comes in.
QCoro::Task<LargeHttpReply> httpSendLarge(QNetworkAccessManager *manager, QNetworkRequest request, QByteArray verb,
                                          QByteArray body, std::chrono::milliseconds deadline,
                                          LargeHttpArrival arrived);
