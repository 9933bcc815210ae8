/*
 * Answers sign-in, registration, token renewal, password reset, profile and credit requests from
 * accounts and tokens held in memory. The constructor binds each route to a member function, which
 * reads the request and returns a JSON answer with a success flag. Login, registration and renewal
 * all end in sessionAnswer(), which issues a token pair; the profile and credit routes accept the
 * access token through bearerAccount(). Lower-cased e-mail addresses link accounts, tokens and
 * pending reset codes.
 */
#include "support/fake_vendor_auth.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace {
// The errors key is present even when there are none, as an empty array.
ScriptedResponse failure(int status, const QString &message, const QStringList &errors = {})
{
    return ScriptedResponse::json(
        status, QJsonObject{{"success", false}, {"message", message}, {"errors", QJsonArray::fromStringList(errors)}});
}

// Unlike errors in failure(), an empty message is left out of the body.
ScriptedResponse success(int status, const QJsonObject &data, const QString &message = {})
{
    QJsonObject body{{"success", true}, {"data", data}};
    if (!message.isEmpty())
        body.insert("message", message);
    return ScriptedResponse::json(status, body);
}
} // namespace

FakeVendorAuth::Account FakeVendorAuth::demoAccount()
{
    return {QStringLiteral("u-demo"), QStringLiteral("demo"), QStringLiteral("demo@example.com"),
            QStringLiteral("Demo1234"), 250};
}

FakeVendorAuth::FakeVendorAuth(FakeHttpServer *server, QObject *parent) : QObject(parent), m_server(server)
{
    addAccount(demoAccount());
    // The inner lambda copies the member pointer, since it is called long after this helper has
    // gone out of scope.
    auto route = [this](const QByteArray &method, const QString &name,
                        ScriptedResponse (FakeVendorAuth::*handler)(const RecordedRequest &)) {
        m_server->on(method, path(name),
                     [this, handler](const RecordedRequest &request) { return (this->*handler)(request); });
    };
    route("POST", QStringLiteral("/auth/login"), &FakeVendorAuth::login);
    route("POST", QStringLiteral("/auth/register"), &FakeVendorAuth::registerAccount);
    route("POST", QStringLiteral("/auth/refresh"), &FakeVendorAuth::refresh);
    route("POST", QStringLiteral("/auth/logout"), &FakeVendorAuth::logout);
    route("POST", QStringLiteral("/auth/forgot-password"), &FakeVendorAuth::forgotPassword);
    route("POST", QStringLiteral("/auth/reset-password"), &FakeVendorAuth::resetPassword);
    route("GET", QStringLiteral("/users/me"), &FakeVendorAuth::me);
    route("POST", QStringLiteral("/payments/sync-credits"), &FakeVendorAuth::syncCredits);
}

QUrl FakeVendorAuth::baseUrl() const
{
    QUrl url = m_server->origin();
    url.setPath(basePath);
    return url;
}

// Adding an address again, in whatever case, replaces the earlier account. Only the key is
// lower-cased; the stored e-mail keeps its spelling for the profile. The demo account brings its
// own id, so the first account added without one becomes "u-1".
void FakeVendorAuth::addAccount(const Account &account)
{
    Account stored = account;
    if (stored.id.isEmpty())
        stored.id = QStringLiteral("u-%1").arg(m_nextId++);
    m_accounts.insert(stored.email.toLower(), stored);
}

std::optional<FakeVendorAuth::Account> FakeVendorAuth::account(const QString &email) const
{
    const auto it = m_accounts.constFind(email.toLower());
    if (it == m_accounts.constEnd())
        return std::nullopt;
    return *it;
}

// Both tokens of a pair share one number, and earlier pairs stay valid, so an account can have
// several sessions at once. The address is not checked here; bearerAccount() refuses a token whose
// account does not exist.
FakeVendorAuth::Tokens FakeVendorAuth::issueTokens(const QString &email)
{
    const int n = m_nextToken++;
    Tokens tokens{QStringLiteral("access-%1").arg(n), QStringLiteral("refresh-%1").arg(n)};
    m_access.insert(tokens.accessToken, email.toLower());
    m_refresh.insert(tokens.refreshToken, email.toLower());
    return tokens;
}

// Taken from the server's count for the path, not from the tokens issued.
int FakeVendorAuth::refreshCount() const
{
    return m_server->count(path(QStringLiteral("/auth/refresh")));
}

QJsonObject FakeVendorAuth::profileJson(const Account &account)
{
    return QJsonObject{{"_id", account.id},         {"username", account.username}, {"email", account.email},
                       {"isPublicProfile", true},   {"storageQuotaGB", 20},         {"storageUsedGB", 0},
                       {"credits", account.credits}};
}

// The account must already exist, because the lookup result is dereferenced unchecked. login() has
// found it and registerAccount() has just added it.
ScriptedResponse FakeVendorAuth::sessionAnswer(int status, const QString &email)
{
    const Tokens tokens = issueTokens(email);
    return success(status, QJsonObject{{"user", profileJson(*account(email))},
                                       {"accessToken", tokens.accessToken},
                                       {"refreshToken", tokens.refreshToken}});
}

std::optional<QString> FakeVendorAuth::bearerAccount(const RecordedRequest &request) const
{
    const QByteArray header = request.header("Authorization");
    if (!header.startsWith("Bearer "))
        return std::nullopt;
    // Skips the seven characters of "Bearer ", so "Bearer access-1" looks up "access-1".
    const auto it = m_access.constFind(QString::fromUtf8(header.mid(7)));
    if (it == m_access.constEnd() || !m_accounts.contains(*it))
        return std::nullopt;
    return *it;
}

// An unknown address and a wrong password give the same 401. The address matches in any case, the
// password only exactly.
ScriptedResponse FakeVendorAuth::login(const RecordedRequest &request)
{
    const QJsonObject body = request.json();
    const auto found = account(body.value("email").toString());
    if (!found || found->password != body.value("password").toString())
        return failure(401, QStringLiteral("Invalid email or password"));
    return sessionAnswer(200, found->email);
}

ScriptedResponse FakeVendorAuth::registerAccount(const RecordedRequest &request)
{
    const QJsonObject body = request.json();
    const QString username = body.value("username").toString();
    const QString email = body.value("email").toString();
    const QString password = body.value("password").toString();
    // Problems are collected, not returned one by one: username "ab" with password "1234567"
    // yields one 400 listing both. The check for a taken address comes after these and answers
    // 409.
    QStringList errors;
    if (!QRegularExpression(QStringLiteral("^[a-zA-Z0-9]{3,30}$")).match(username).hasMatch())
        errors << QStringLiteral("Username must be 3-30 alphanumeric characters.");
    if (!email.contains(QLatin1Char('@')))
        errors << QStringLiteral("Email is invalid.");
    if (password.size() < 8)
        errors << QStringLiteral("Password is too short.");
    if (!errors.isEmpty())
        return failure(400, QStringLiteral("Validation failed"), errors);
    if (account(email))
        return failure(409, QStringLiteral("Registration failed"), {QStringLiteral("Email already registered.")});
    // The empty id makes addAccount() assign one. The account has to be stored before
    // sessionAnswer() looks it up.
    addAccount({QString(), username, email, password, 0});
    return sessionAnswer(201, email);
}

ScriptedResponse FakeVendorAuth::refresh(const RecordedRequest &request)
{
    const QString token = request.json().value("refreshToken").toString();
    const auto it = m_refresh.constFind(token);
    ScriptedResponse answer = failure(401, QStringLiteral("Invalid or expired refresh token"));
    if (it != m_refresh.constEnd()) {
        // The address is copied first because remove() invalidates the iterator. The token is used
        // up now, not when the delayed answer goes out, so of two overlapping renewals with the
        // same token the second gets 401. The old access token stays valid until
        // expireAccessTokens().
        const QString email = *it;
        m_refresh.remove(token);
        answer = sessionAnswer(200, email);
    }
    // Refusals are delayed as well as renewals.
    answer.delayMs = m_refreshDelayMs;
    return answer;
}

// Only the refresh token is dropped; the access token keeps working. An unknown token also gets
// 200.
ScriptedResponse FakeVendorAuth::logout(const RecordedRequest &request)
{
    m_refresh.remove(request.json().value("refreshToken").toString());
    return ScriptedResponse::json(200, QJsonObject{{"success", true}, {"message", "Logged out"}});
}

ScriptedResponse FakeVendorAuth::forgotPassword(const RecordedRequest &request)
{
    const QString email = request.json().value("email").toString();
    if (!email.contains(QLatin1Char('@')))
        return failure(400, QStringLiteral("Validation failed"), {QStringLiteral("Email is invalid.")});
    // Unknown addresses get the same answer: the service does not tell who has an account.
    m_codesSent.insert(email.toLower());
    return ScriptedResponse::json(
        200, QJsonObject{{"success", true}, {"message", QStringLiteral("We sent a 6-digit code to %1.").arg(email)}});
}

// Needs an earlier forgotPassword() for the same address, and one message covers all three reasons
// for refusal. A wrong code leaves the request pending, while success uses it up, so a second
// reset needs a new request. Issued tokens are not touched.
ScriptedResponse FakeVendorAuth::resetPassword(const RecordedRequest &request)
{
    const QJsonObject body = request.json();
    const QString email = body.value("email").toString().toLower();
    auto it = m_accounts.find(email);
    if (it == m_accounts.end() || !m_codesSent.contains(email) || body.value("code").toString() != m_resetCode)
        return failure(400, QStringLiteral("Invalid or expired verification code"));
    it->password = body.value("newPassword").toString();
    m_codesSent.remove(email);
    return ScriptedResponse::json(
        200,
        QJsonObject{{"success", true}, {"message", QStringLiteral("Your password was changed. Sign in with it.")}});
}

ScriptedResponse FakeVendorAuth::me(const RecordedRequest &request)
{
    const auto email = bearerAccount(request);
    if (!email)
        return failure(401, QStringLiteral("Unauthorized"));
    return success(200, profileJson(*account(*email)));
}

ScriptedResponse FakeVendorAuth::syncCredits(const RecordedRequest &request)
{
    const auto email = bearerAccount(request);
    if (!email)
        return failure(401, QStringLiteral("Unauthorized"));
    // A reference, so the sum is kept in the stored account; account() would return a copy.
    // bearerAccount() has checked that the key exists, so operator[] inserts nothing. With the
    // defaults, the demo account goes from 250 to 350 on the first call.
    Account &stored = m_accounts[*email];
    stored.credits += m_creditsPerSync;
    return success(200, QJsonObject{{"addedCredits", m_creditsPerSync}, {"credits", stored.credits}});
}
