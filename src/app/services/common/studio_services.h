#pragma once

#include <QPointer>

class AuthService;
class CloudApiService;
class DatabaseService;
class EngineAddress;
class EngineProcessManager;
class EpochIdSource;
class InstanceStatusClient;
class ModelDownloadService;
class ModelPresence;

// The services the studio works with, as one record: start-up installs it once and
// every controller, screen and dialog reads it (or is handed one). A member left empty
// is the process-wide service, made when it is first asked for, so a test installs
// only the fakes it needs, in one line:
//
//     ScopedStudioServices services({.database = &db, .auth = &auth});
struct StudioServices
{
    QPointer<DatabaseService> database{};
    QPointer<AuthService> auth{};
    QPointer<CloudApiService> cloud{};
    QPointer<ModelDownloadService> downloads{};
    QPointer<EngineProcessManager> engine{};
    QPointer<ModelPresence> presence{};
    QPointer<InstanceStatusClient> status{};
    EpochIdSource *ids = nullptr;
    QPointer<EngineAddress> address{};

    // The named service: the one set here, else the process-wide one.
    DatabaseService *databaseService() const;
    AuthService *authService() const;
    CloudApiService *cloudService() const;
    ModelDownloadService *downloadService() const;
    EngineProcessManager *engineManager() const;
    ModelPresence *modelPresence() const;
    InstanceStatusClient *statusClient() const;
    EpochIdSource &idSource() const;
    EngineAddress &engineAddress() const;

    // The record installed now (the process-wide services until one is installed).
    static const StudioServices &current();
    static void install(const StudioServices &services);
};

// Installs a record for its lifetime and puts the earlier one back (tests).
class ScopedStudioServices
{
public:
    explicit ScopedStudioServices(const StudioServices &services);
    ~ScopedStudioServices();
    ScopedStudioServices(const ScopedStudioServices &) = delete;
    ScopedStudioServices &operator=(const ScopedStudioServices &) = delete;

private:
    StudioServices m_previous;
};
