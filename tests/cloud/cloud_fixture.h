#pragma once

// One studio against the fake vendor for the cloud client: a temporary home, an
// in-memory keychain, the vendor's session routes (FakeVendorAuth) and cloud routes
// (FakeVendorCloud) on one server, a library database in the home, a session and a
// CloudApiService on them. Requests are shrunk to short time-outs.
#include <QtTest>

#include <memory>

#include "../services/fake_keychain.h"
#include "await_task.h"
#include "fake_http_server.h"
#include "fake_vendor_auth.h"
#include "fake_vendor_cloud.h"
#include "fake_vendor_library.h"
#include "log_capture.h"
#include "features/cloud_mode/data/services/cloud_api_service.h"
#include "services/auth_service.h"
#include "services/database_service.h"
#include "temp_home.h"

using namespace std::chrono_literals;

// Console lines written while it lives.
using ConsoleCapture = LogCapture;

struct CloudFixture
{
    TempHome home;
    FakeKeychain keychain;
    FakeHttpServer server;
    std::unique_ptr<FakeVendorAuth> vendorAuth;
    FakeVendorCloud *vendor = nullptr;
    std::unique_ptr<DatabaseService> database;
    std::unique_ptr<AuthService> auth;
    std::unique_ptr<CloudApiService> cloud;

    explicit CloudFixture(bool signedIn = true)
    {
        if (!server.start())
            qFatal("no port for the fake vendor");
        home.setEnv("VELMORA_VENDOR_ORIGIN", server.origin().toString().toUtf8());
        vendorAuth = std::make_unique<FakeVendorAuth>(&server);
        vendor = new FakeVendorCloud(&server);
        vendor->acceptsToken = [this](const QString &token) {
            return vendorAuth->isValidAccessToken(token) || token.startsWith("legacy-");
        };
        if (signedIn) {
            const auto tokens = vendorAuth->issueTokens(FakeVendorAuth::demoAccount().email);
            keychain.items().insert(AuthService::accessTokenKey, tokens.accessToken);
            keychain.items().insert(AuthService::refreshTokenKey, tokens.refreshToken);
        }
        database = std::make_unique<DatabaseService>(home.filePath("library"));
        AwaitTask::run(database->init());
        newClient();
    }

    // A fresh session and cloud client on the same keychain, library and vendor.
    CloudApiService &newClient()
    {
        cloud.reset();
        auth = std::make_unique<AuthService>(vendorAuth->baseUrl());
        AuthService::Timeouts authTimeouts;
        authTimeouts.refresh = 2s;
        authTimeouts.logout = 300ms;
        authTimeouts.profile = 2s;
        auth->setTimeouts(authTimeouts);
        cloud = std::make_unique<CloudApiService>(vendor->baseUrl(), auth.get(), database.get());
        CloudApiService::Timeouts timeouts;
        timeouts.models = timeouts.recommend = timeouts.gpuSeries = 2s;
        timeouts.recommendedOffers = timeouts.pricing = timeouts.rentalsStatus = 2s;
        timeouts.health = timeouts.rest = timeouts.rent = timeouts.stop = 2s;
        timeouts.save = timeouts.publish = 2s;
        cloud->setTimeouts(timeouts);
        return *cloud;
    }

    // Every request of the cloud client gives up after this long.
    void shortTimeouts(std::chrono::milliseconds limit = 250ms)
    {
        CloudApiService::Timeouts t;
        t.models = t.recommend = t.gpuSeries = t.recommendedOffers = t.pricing = limit;
        t.rentalsStatus = t.health = t.rest = t.rent = t.stop = t.save = t.publish = limit;
        cloud->setTimeouts(t);
    }

    QString path(const QString &endpoint) const { return vendor->path(endpoint); }
    void reply(const QByteArray &method, const QString &endpoint, const ScriptedResponse &response)
    {
        server.reply(method, path(endpoint), response);
    }
    int count(const QString &endpoint) const { return server.count(path(endpoint)); }
    RecordedRequest last(const QString &endpoint) const { return server.requests(path(endpoint)).last(); }
    // Every request the cloud routes received (the session's own are left out).
    int cloudRequests() const
    {
        int n = 0;
        for (const auto &request : server.requests()) {
            if (!request.path.startsWith(path("/auth/")))
                ++n;
        }
        return n;
    }
};

Q_DECLARE_METATYPE(ScriptedResponse)

// A scripted answer by name, for the tables.
inline ScriptedResponse scripted(int status, const QByteArray &body,
                                 const QByteArray &type = "application/json")
{
    return ScriptedResponse::text(status, body, type);
}
