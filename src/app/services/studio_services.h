#pragma once

// The studio's one process-wide state: the services record, its builder and the record installed now.
#include <QPointer>

#include <memory>

class AuthService;
class CloudApiService;
class DatabaseService;
class EngineAddress;
class EngineProcessManager;
class EpochIdSource;
class InstanceStatusClient;
class ModelDownloadService;
class ModelPresence;
class ModelSwitchQueue;
class VideoRecoveryGate;

// The services the studio works with, as one record: start-up installs the one the
// builder made (StudioServicesBuilder) and every controller, screen and dialog reads it
// (or is handed one). A test installs the fakes it needs in one line and the builder
// makes the rest over them:
//
//     ScopedStudioServices services({.database = &db, .auth = &auth});
//
// A record handed to one object may name a few services only: a member it leaves
// empty (or whose service went away) is the installed record's.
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
    // Which model may use an engine address now, and which pending videos may be recovered.
    QPointer<ModelSwitchQueue> switches{};
    QPointer<VideoRecoveryGate> recoveries{};
    // Where the engine client sends its calls (the local engine or a rented gateway).
    QPointer<EngineAddress> address{};

    // The named service: the one set here, else the installed record's.
    DatabaseService *databaseService() const;
    AuthService *authService() const;
    CloudApiService *cloudService() const;
    ModelDownloadService *downloadService() const;
    EngineProcessManager *engineManager() const;
    ModelPresence *modelPresence() const;
    InstanceStatusClient *statusClient() const;
    EpochIdSource &idSource() const;
    ModelSwitchQueue &switchQueue() const;
    VideoRecoveryGate &recoveryGate() const;
    EngineAddress &engineAddress() const;

    // True when every member is set.
    bool complete() const;

    // The record installed now: the process-wide one until another is installed.
    static const StudioServices &current();
    // Installs a complete record (one a builder made).
    static void install(const StudioServices &services);
    // The process-wide record: the builder's, over nothing given, made when first asked
    // for and never destroyed (the engine it starts must outlive the studio).
    static const StudioServices &processWide();
};

// Makes each service the given record leaves empty, over the others, in this order:
// the engine address; the session; the library; the cloud client over the session and the library; the
// downloads; the engine process manager over the downloads; the model presence over
// the downloads; the status stream over the session and the cloud client; the ids, the
// model switch queue and the video recovery gate. A given service is kept as it is, and
// the services made over it follow it. Owns what it made.
class StudioServicesBuilder
{
public:
    explicit StudioServicesBuilder(const StudioServices &given = {});
    ~StudioServicesBuilder();
    StudioServicesBuilder(const StudioServicesBuilder &) = delete;
    StudioServicesBuilder &operator=(const StudioServicesBuilder &) = delete;

    // The complete record: the given services and the ones made.
    const StudioServices &services() const { return m_services; }

private:
    struct Made;
    std::unique_ptr<Made> m_made;
    StudioServices m_services;
};

// Builds a record over the given services and installs it for its lifetime, then puts
// the earlier one back (tests). Without a given engine address it keeps the one in use.
class ScopedStudioServices
{
public:
    explicit ScopedStudioServices(const StudioServices &given);
    ~ScopedStudioServices();
    ScopedStudioServices(const ScopedStudioServices &) = delete;
    ScopedStudioServices &operator=(const ScopedStudioServices &) = delete;

    const StudioServices &services() const { return m_built.services(); }

private:
    StudioServicesBuilder m_built;
    StudioServices m_previous;
};
