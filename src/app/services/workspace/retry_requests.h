#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

#include <QCoro/QCoroTask>

#include "services/workspace/prompt_submission.h"

// The failed requests a workspace can still replay with Retry. A request is kept with
// its Base64 media as bytes (one byte a character, not UTF-16 text) and without the
// byte copies no engine call reads; the store holds at most a few requests and a
// bounded total of bytes, dropping the oldest first, so failed large uploads do not
// pin memory for the workspace's life.
class RetryRequests
{
public:
    struct Limits
    {
        int maxRequests = 6;
        qsizetype maxBytes = qsizetype(768) * 1024 * 1024;
    };

    // One kept request.
    struct Kept
    {
        PromptSubmission head; // media fields emptied
        std::optional<QByteArray> imageBase64;
        std::optional<QByteArray> videoBase64;
        std::optional<QByteArray> audioBase64;
        std::optional<QByteArray> garmentBase64;
        std::optional<QByteArray> endImageBase64;
        qsizetype bytes() const;
    };

    // The compact form of a request, and the request again (the same texts and inputs
    // every engine call reads). Large media are converted on a worker thread.
    static QCoro::Task<Kept> compact(PromptSubmission submission);
    static QCoro::Task<PromptSubmission> expand(Kept kept);

    const Limits &limits() const { return m_limits; }
    void setLimits(const Limits &limits);

    // Keeps the request for the generation (replacing an earlier one), then drops the
    // oldest until the limits hold; a request larger than the whole budget is not kept.
    void keep(const QString &generationId, Kept kept);
    bool contains(const QString &generationId) const { return m_kept.contains(generationId); }
    std::optional<Kept> take(const QString &generationId);
    void remove(const QString &generationId);
    qsizetype totalBytes() const { return m_totalBytes; }
    int size() const { return int(m_kept.size()); }

private:
    void trim();

    Limits m_limits;
    QHash<QString, Kept> m_kept;
    QList<QString> m_order; // oldest first
    qsizetype m_totalBytes = 0;
};
