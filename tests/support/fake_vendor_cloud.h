#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <optional>

#include "support/fake_http_server.h"

class FakeStatusSocketServer;
class FakeVendorLibrary;

// The vendor's cloud endpoints on a FakeHttpServer, with state: a small GPU market,
// rentals that go through provisioning to ready (also pushed over the status stream on
// the same origin), instances that can be listed and stopped, and (FakeVendorLibrary)
// the user's profile and personal library. Routes live under basePath; a test overrides
// any of them by adding its own route to the server afterwards (newest route wins).
//
// Signed-in endpoints want "Authorization: Bearer <token>": any non-empty token, or one
// that acceptsToken approves when it is set (e.g. FakeVendorAuth's issued tokens);
// otherwise they answer 401.
class FakeVendorCloud : public QObject
{
    Q_OBJECT
public:
    explicit FakeVendorCloud(FakeHttpServer *server, const QString &basePath = QStringLiteral("/ai-api/api/v1"));
    ~FakeVendorCloud() override;

    FakeHttpServer *server() const { return m_server; }
    FakeStatusSocketServer *stream() const { return m_stream; }
    FakeVendorLibrary *library() const { return m_library; }
    // origin + basePath
    QUrl baseUrl() const;
    // basePath + endpoint, the path a route or a request log entry uses.
    QString path(const QString &endpoint) const { return m_basePath + endpoint; }

    std::function<bool(const QString &)> acceptsToken;
    // Time between two provisioning steps of a rented instance.
    int provisioningStepMs = 1500;
    // A new stream connection for an instance is sent that instance's current status
    // at once, so a client that subscribes after a step still learns it.
    bool sendsStatusOnOpen = false;
    int rentCount = 0;
    // How a rent is answered once the instance is made: at once, `rentAnswerDelayMs`
    // late, never (the connection is cut without an answer byte), or with a body no
    // client can read. Every request to the rent route still counts in rentRequests.
    enum class RentAnswer { normal, late, dropped, unreadable };
    RentAnswer rentAnswer = RentAnswer::normal;
    int rentAnswerDelayMs = 0;
    int rentRequests = 0;
    // The instance list answers this late (the list is held while a page waits for it).
    int listDelayMs = 0;

    // The market: catalogue models, offers and GPU series it answers with.
    QJsonArray models;
    QJsonArray offers;
    QJsonObject gpuSeries;
    QJsonObject rentalsStatus{{"rentalsEnabled", true}};

    // Instances by id, in rent order.
    QList<QJsonObject> instances() const;
    std::optional<QJsonObject> instance(const QString &id) const;
    void putInstance(const QJsonObject &instance);
    // Forgets every instance (their provisioning stops) and empties the library, as a
    // vendor that has never seen this user; the profile is the library's to restore.
    void forgetRentals();

    // True when the request carries a token this fake accepts.
    bool authorised(const RecordedRequest &request) const;
    static ScriptedResponse unauthorised();
    static ScriptedResponse data(int status, const QJsonValue &payload);
    static ScriptedResponse message(int status, const QString &text);
    // The path segments after `prefix`, each percent-decoded; empty when it does not match.
    QStringList segmentsAfter(const RecordedRequest &request, const QString &prefix) const;

private:
    void installMarket();
    void installRentals();
    ScriptedResponse rent(const RecordedRequest &request);
    ScriptedResponse stop(const QString &id);
    void advance(const QString &id);
    void publish(const QJsonObject &instance);
    QJsonObject offerById(const QString &id) const;

    QPointer<FakeHttpServer> m_server;
    QString m_basePath;
    FakeStatusSocketServer *m_stream = nullptr;
    FakeVendorLibrary *m_library = nullptr;
    QList<QString> m_order;
    QHash<QString, QJsonObject> m_instances;
    QHash<QString, int> m_steps;
    QHash<QString, QTimer *> m_timers;
};
