// The interactive account requests of AuthService: sign-in, registration, the two
// password-reset steps and the credit sync. Kept apart from the session logic.
#include "services/session/auth_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

#include <cmath>

#include "services/session/auth_exception.h"
#include "services/common/diagnostics.h"
#include "services/net/vendor_origin.h"

namespace {
// Tag for the log lines of the credit sync, the one request here that reports through Diagnostics.
constexpr char sessionTag[] = "AuthService";

// These four texts reach the caller inside an AuthException; the credit sync uses none of them,
// since it logs and returns nothing instead.
const QString timedOutMessage = QStringLiteral("Request timed out. Check your connection.");
const QString unreachableMessage = QStringLiteral("Could not reach the server. Check your connection.");
const QString unexpectedMessage = QStringLiteral("Unexpected server response. Try again.");
const QString insecureMessage = QStringLiteral("The server address is not secure (https is required). Check the vendor "
                                               "service setting.");

// Turns one entry of the body's "errors" list into text whatever its JSON type, so a number, an
// object or a null can be joined into the message as well: true gives "true", [1,2] gives "[1,2]".
QString elementText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // Whole numbers are printed as integers, so 5.0 gives "5". The bound stays just under 2^53
        // (about 9.007e15), where doubles still hold each integer exactly, and keeps the cast in
        // range. Other values get 17 significant digits, so 0.1 gives "0.10000000000000001".
        if (std::trunc(d) == d && std::fabs(d) < 9.0e15)
            return QString::number(static_cast<qint64>(d));
        return QString::number(d, 'g', 17);
    }
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("null");
}

// The body's "message" when it is a non-empty text.
std::optional<QString> bodyMessage(const HttpReply &reply)
{
    const QJsonDocument document = reply.json();
    // object() of a body that is not an object is an empty object, so this lookup is harmless
    // before the check below.
    const QJsonValue message = document.object().value(QStringLiteral("message"));
    if (!document.isObject() || !message.isString() || message.toString().isEmpty())
        return std::nullopt;
    return message.toString();
}
} // namespace

// Keeps up to 120 UTF-16 units and adds an ellipsis when something was cut: 121 units become 120
// plus the ellipsis, or 119 plus the ellipsis if the cut would fall inside a surrogate pair.
QString AuthService::_shortError(const QString &text)
{
    constexpr qsizetype limit = 120;
    if (text.size() <= limit)
        return text;
    qsizetype cut = limit;
    // Never split a surrogate pair.
    if (text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut) + QChar(0x2026);
}

// Expects a reply without an answer; sendAccountRequest handles the timeout before it calls this.
// Connection errors get the fixed text, others the shortened error string.
QString AuthService::_networkMessage(const HttpReply &reply)
{
    if (isConnectionError(reply.error))
        return unreachableMessage;
    const QString text = reply.errorString.isEmpty() ? QStringLiteral("no answer") : reply.errorString;
    return QStringLiteral("Network error: ") + _shortError(text);
}

// Builds the text for an unwanted HTTP status. With message "Invalid input" and errors ["Email
// taken", 5] it gives "Invalid input: Email taken 5"; without usable errors it is the message
// alone, and without a non-empty text message the status number is shown.
QString AuthService::_errorMessage(const HttpReply &reply)
{
    const QJsonDocument document = reply.json();
    if (document.isObject()) {
        const QJsonObject object = document.object();
        const QJsonValue message = object.value(QStringLiteral("message"));
        if (message.isString() && !message.toString().isEmpty()) {
            QStringList errors;
            const QJsonValue list = object.value(QStringLiteral("errors"));
            if (list.isArray()) {
                for (const QJsonValue &element : list.toArray())
                    errors.append(elementText(element));
            }
            const QString details = errors.join(QLatin1Char(' '));
            return details.isEmpty() ? message.toString() : message.toString() + QStringLiteral(": ") + details;
        }
    }
    return QStringLiteral("Request failed (HTTP %1). Try again.").arg(reply.status);
}

QCoro::Task<HttpReply> AuthService::sendAccountRequest(QString path, QJsonObject body, bool withDeviceLabel)
{
    const QUrl url = endpoint(path);
    // Must come before the request is built and sent: the body can hold a password or a reset
    // code.
    if (!VendorOrigin::mayCarrySecrets(url))
        throw AuthException(insecureMessage);
    QNetworkRequest request = jsonRequest(url);
    if (withDeviceLabel)
        request.setRawHeader("X-Device-Label", deviceLabel);
    const HttpReply reply = co_await httpSend(m_http, request, QByteArrayLiteral("POST"),
                                              QJsonDocument(body).toJson(QJsonDocument::Compact), m_options.account);
    // Checked before answered(), because a timed-out request has no answer either and would
    // otherwise get the general network text.
    if (reply.timedOut)
        throw AuthException(timedOutMessage);
    if (!reply.answered())
        throw AuthException(_networkMessage(reply));
    co_return reply;
}

// Second half of login and registerUser: checks the whole answer first, then changes the session.
// A bad status, a missing user, an empty token or an unreadable profile throws before any member
// is touched, so a failed sign-in leaves the current session as it was.
QCoro::Task<CloudUserProfile> AuthService::_handleSessionResponse(HttpReply reply)
{
    QPointer<AuthService> self(this);
    if (reply.status != 200 && reply.status != 201)
        throw AuthException(_errorMessage(reply));
    const QJsonDocument document = reply.json();
    const QJsonValue data = document.object().value(QStringLiteral("data"));
    const QJsonObject object = data.toObject();
    const QJsonValue user = object.value(QStringLiteral("user"));
    const QJsonValue access = object.value(QStringLiteral("accessToken"));
    const QJsonValue refresh = object.value(QStringLiteral("refreshToken"));
    if (!document.isObject() || !data.isObject() || !user.isObject() || !access.isString() || !refresh.isString()
        || access.toString().isEmpty() || refresh.toString().isEmpty())
        throw AuthException(unexpectedMessage);
    const auto profile = CloudUserProfile::fromJson(user.toObject(), nullptr);
    if (!profile)
        throw AuthException(unexpectedMessage);

    // Raised before the wait below, so code that runs while the tokens are being stored already
    // sees the new session number.
    ++m_sessionEpoch;
    co_await _persistTokens(access.toString(), refresh.toString());
    // The service may be destroyed during the wait; throwing here keeps the lines below from
    // touching its members.
    if (!self)
        throw AuthException(unexpectedMessage);
    // Set before the status, so whoever reacts to the status change finds the new profile.
    m_currentUser = profile;
    const AuthStatus before = m_status;
    _setStatus(AuthStatus::authenticated);
    if (before == AuthStatus::authenticated)
        emit changed(); // same status, new profile
    co_return *profile;
}

QCoro::Task<CloudUserProfile> AuthService::login(QString email, QString password)
{
    QJsonObject body;
    body.insert(QStringLiteral("email"), email.trimmed());
    // Sent exactly as typed, unlike the email, because spaces can be part of a password.
    body.insert(QStringLiteral("password"), password);
    const QString path = QStringLiteral("/auth/login");
    const HttpReply reply = co_await sendAccountRequest(path, body, true);
    co_return co_await _handleSessionResponse(reply);
}

QCoro::Task<CloudUserProfile> AuthService::registerUser(QString username, QString email, QString password)
{
    QJsonObject body;
    body.insert(QStringLiteral("username"), username.trimmed());
    body.insert(QStringLiteral("email"), email.trimmed());
    body.insert(QStringLiteral("password"), password);
    const QString path = QStringLiteral("/auth/register");
    const HttpReply reply = co_await sendAccountRequest(path, body, true);
    co_return co_await _handleSessionResponse(reply);
}

QCoro::Task<QString> AuthService::requestPasswordReset(QString email)
{
    QJsonObject body;
    body.insert(QStringLiteral("email"), email.trimmed());
    const QString path = QStringLiteral("/auth/forgot-password");
    const HttpReply reply = co_await sendAccountRequest(path, body, false);
    if (reply.status != 200)
        throw AuthException(_errorMessage(reply));
    // The server's own wording wins; the fixed sentence is used when the body has no non-empty
    // text message.
    co_return bodyMessage(reply).value_or(QStringLiteral("Verification code sent to your email."));
}

QCoro::Task<QString> AuthService::resetPassword(QString email, QString code, QString newPassword)
{
    QJsonObject body;
    body.insert(QStringLiteral("email"), email.trimmed());
    body.insert(QStringLiteral("code"), code.trimmed());
    body.insert(QStringLiteral("newPassword"), newPassword);
    const QString path = QStringLiteral("/auth/reset-password");
    const HttpReply reply = co_await sendAccountRequest(path, body, false);
    // Only 200 counts as success for the reset steps, while sign-in and registration accept 201
    // too.
    if (reply.status != 200)
        throw AuthException(_errorMessage(reply));
    co_return bodyMessage(reply).value_or(QStringLiteral("Password reset successfully."));
}

// Returns the server's JSON object, or nothing on failure. m_lastCreditSyncLost tells failures
// apart: true when the outcome is unknown, false when the server gave a clear refusal.
QCoro::Task<std::optional<QJsonObject>> AuthService::syncGumroadCredits(std::optional<QString> gumroadEmail)
{
    QPointer<AuthService> self(this);
    const QString token = co_await getValidAccessToken();
    if (!self || token.isEmpty())
        co_return std::nullopt;
    QJsonObject body;
    // Without an email the request still goes out, with an empty JSON object as its body.
    if (gumroadEmail && !gumroadEmail->isEmpty())
        body.insert(QStringLiteral("gumroadEmail"), *gumroadEmail);
    const QUrl url = endpoint(QStringLiteral("/payments/sync-credits"));
    if (!VendorOrigin::mayCarrySecrets(url)) {
        Diagnostics::log(sessionTag, QStringLiteral("syncGumroadCredits error: refusing to send credentials "
                                                    "to a non-https address"));
        co_return std::nullopt;
    }
    // Cleared just before sending, so the returns above leave the value of the previous sync.
    m_lastCreditSyncLost = false;
    const HttpReply reply = co_await postJson(url, body, m_options.credits, token.toUtf8());
    if (!self)
        co_return std::nullopt;
    if (!reply.answered()) {
        m_lastCreditSyncLost = true;
        Diagnostics::log(sessionTag,
                         QStringLiteral("syncGumroadCredits error: %1")
                             .arg(reply.timedOut ? QStringLiteral("request timed out") : reply.errorString));
        co_return std::nullopt;
    }
    if (reply.status != 200) {
        // Gateway statuses do not show whether the request was carried out, so 503 marks the sync
        // as lost, while 400 or 500 does not.
        m_lastCreditSyncLost = reply.status == 502 || reply.status == 503 || reply.status == 504;
        co_return std::nullopt;
    }
    const QJsonDocument document = reply.json();
    if (!document.isObject()) {
        m_lastCreditSyncLost = true;
        Diagnostics::log(sessionTag, QStringLiteral("syncGumroadCredits error: the answer is not a JSON object"));
        co_return std::nullopt;
    }
    // Runs to its end before the answer is handed back; its result is not used here.
    co_await getCurrentUser(true);
    if (!self)
        co_return std::nullopt;
    co_return document.object();
}
