#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include "services/engine/api_service.h"
#include "services/workspace/prompt_submission.h"

class DatabaseService;

// One generation's engine call and the storing of its outcome, independent of the
// workspace that started it: the job is a child of the library database, runs on its
// own engine client over its own copy of the engine address (every call of the
// generation, the model switch too, goes to the address it was started with), stores
// the answer even when the workspace went away, and marks the generation failed when
// the answer cannot be stored. It deletes itself when done.
class GenerationJob : public QObject
{
    Q_OBJECT
public:
    // A job for a stored generation, sent to `address` (the studio's address when the
    // user pressed); the engine client gets `engineOptions`. Connect to finished(), then
    // begin().
    static GenerationJob *create(DatabaseService *database, const EngineAddress::State &address,
                                 const ApiService::Options &engineOptions, QString generationId, QString projectId);
    // Sends the request (the first bytes leave before this returns when no model
    // switch has to wait).
    void begin(PromptSubmission submission);

    // A job of this run is still working on the generation.
    static bool isLive(const QString &generationId);
    static int liveCount();

    QString generationId() const { return m_generationId; }
    // Whether the stored outcome also touches the project (true; a retry does not).
    void setTouchesProject(bool touches) { m_touchesProject = touches; }

signals:
    // After the outcome was stored (or could not be). `success` is the engine's
    // answer stored as completed; `isMock` marks an offline mock answer.
    void finished(const QString &generationId, const QString &projectId, bool success, bool isMock);

private:
    GenerationJob(DatabaseService *database, const EngineAddress::State &address, QString generationId,
                  QString projectId);
    QCoro::Task<void> run(PromptSubmission submission);
    QCoro::Task<bool> store(GenerationResult result);

    QPointer<DatabaseService> m_database;
    EngineAddress *m_address = nullptr;
    ApiService *m_api = nullptr;
    QString m_generationId;
    QString m_projectId;
    bool m_touchesProject = true;
    static inline QSet<QString> s_live;
};
