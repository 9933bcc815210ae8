#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QList>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPair>

#include <chrono>

#include <QCoro/QCoroTask>

class QNetworkAccessManager;

// The outcome of one HTTP exchange, read whole.
struct HttpReply
{
    int status = 0; // 0 when no answer came
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorString;
    bool timedOut = false; // the whole-call deadline passed
    bool tooLarge = false; // the answer passed its size limit
    QList<QPair<QByteArray, QByteArray>> headers;

    // An HTTP answer arrived (any status).
    bool answered() const { return status != 0; }
    bool isSuccess() const { return status >= 200 && status < 300; }
    QByteArray header(const QByteArray &name) const;
    // The body as JSON; a null document when it is not JSON.
    QJsonDocument json() const;
};

// The request never reached a server: refused, closed, unknown host, network or proxy down.
bool isConnectionError(QNetworkReply::NetworkError error);

// Sends one request and waits for the whole answer or the deadline, whichever comes
// first. The deadline covers the whole call (head and body), unlike the transfer timeout.
// A request that carries an Authorization header follows redirects only within its origin.
QCoro::Task<HttpReply> httpSend(QNetworkAccessManager *manager, QNetworkRequest request, QByteArray verb,
                                QByteArray body, std::chrono::milliseconds deadline);

// Shorthands.
QCoro::Task<HttpReply> httpGet(QNetworkAccessManager *manager, QNetworkRequest request,
                               std::chrono::milliseconds deadline);
QCoro::Task<HttpReply> httpPostJson(QNetworkAccessManager *manager, QNetworkRequest request, QByteArray json,
                                    std::chrono::milliseconds deadline);
