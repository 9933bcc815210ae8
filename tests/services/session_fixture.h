#pragma once

// One signed-out studio against the fake vendor: a temporary home, an in-memory
// keychain, the fake vendor's session routes, and a fresh AuthService on them.
#include <QStringList>
#include <QtTest>

#include <memory>

#include "fake_http_server.h"
#include "fake_keychain.h"
#include "fake_vendor_auth.h"
#include "services/auth_service.h"
#include "temp_home.h"

// Collects the console lines written while it lives (and still lets QTest see them).
class LogCapture
{
public:
    LogCapture() : m_previous(qInstallMessageHandler(&LogCapture::handler)) { current() = this; }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        current() = nullptr;
    }
    const QStringList &lines() const { return m_lines; }
    bool contains(const QString &text) const
    {
        for (const QString &line : m_lines) {
            if (line.contains(text))
                return true;
        }
        return false;
    }
    QString joined() const { return m_lines.join(QLatin1Char('\n')); }

private:
    static LogCapture *&current()
    {
        static LogCapture *capture = nullptr;
        return capture;
    }
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (LogCapture *capture = current()) {
            capture->m_lines.append(message);
            if (capture->m_previous)
                capture->m_previous(type, context, message);
        }
    }

    QtMessageHandler m_previous;
    QStringList m_lines;
};

struct SessionFixture
{
    TempHome home;
    FakeKeychain keychain;
    FakeHttpServer server;
    std::unique_ptr<FakeVendorAuth> vendor;
    std::unique_ptr<AuthService> auth;

    SessionFixture()
    {
        if (!server.start())
            qFatal("no port for the fake vendor");
        vendor = std::make_unique<FakeVendorAuth>(&server);
        home.setEnv("VELMORA_VENDOR_ORIGIN", server.origin().toString().toUtf8());
        newRun();
    }

    // A fresh session object on the same keychain, home and vendor: the next start.
    AuthService &newRun()
    {
        auth = std::make_unique<AuthService>(vendor->baseUrl());
        AuthService::Timeouts timeouts;
        timeouts.refresh = std::chrono::milliseconds(2000);
        timeouts.logout = std::chrono::milliseconds(300);
        timeouts.profile = std::chrono::milliseconds(2000);
        timeouts.account = std::chrono::milliseconds(2000);
        timeouts.credits = std::chrono::milliseconds(2000);
        auth->setTimeouts(timeouts);
        return *auth;
    }

    // Tokens as an earlier run would have left them in the keychain.
    FakeVendorAuth::Tokens storeSession()
    {
        const auto tokens = vendor->issueTokens(FakeVendorAuth::demoAccount().email);
        keychain.items().insert(AuthService::accessTokenKey, tokens.accessToken);
        keychain.items().insert(AuthService::refreshTokenKey, tokens.refreshToken);
        return tokens;
    }

    QString path(const QString &route) const { return FakeVendorAuth::path(route); }
};

template<typename T>
T await(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}
inline void await(QCoro::Task<void> task)
{
    QCoro::waitFor(std::move(task));
}
