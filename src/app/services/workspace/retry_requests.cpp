// The bounded store of failed requests that Retry can replay.
#include "services/workspace/retry_requests.h"

#include "services/common/media_codec.h"

namespace {
// Converts failed requests to and from a compact form and stores them by generation id under
// limits on count and bytes. compact() yields the Kept that keep() stores; take() hands it back
// and forgets it, and expand() rebuilds the submission. The hash, the order list and the byte
// total describe the same entries, so they must change together.
qsizetype sizeOf(const std::optional<QString> &text)
{
    return text ? text->size() : 0;
}

qsizetype sizeOf(const std::optional<QByteArray> &bytes)
{
    return bytes ? bytes->size() : 0;
}

std::optional<QByteArray> toBytes(std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    // Base64 is plain ASCII, so UTF-8 takes one byte a character and toText() restores the same
    // text.
    QByteArray bytes = text->toUtf8();
    // Emptied here so that the head later moved into Kept does not carry the media a second time.
    text.reset();
    return bytes;
}

std::optional<QString> toText(const std::optional<QByteArray> &bytes)
{
    if (!bytes)
        return std::nullopt;
    return QString::fromUtf8(*bytes);
}
} // namespace

qsizetype RetryRequests::Kept::bytes() const
{
    // Prompts stay UTF-16 and count double: 1,000,000 bytes of media and a 100-character prompt
    // give 1,000,200. The head's other texts are not counted.
    return sizeOf(imageBase64) + sizeOf(videoBase64) + sizeOf(audioBase64) + sizeOf(garmentBase64)
           + sizeOf(endImageBase64) + head.prompt.size() * 2 + head.negativePrompt.size() * 2;
}

QCoro::Task<RetryRequests::Kept> RetryRequests::compact(PromptSubmission submission)
{
    // Measured before the submission is moved into the lambda, which leaves nothing to measure.
    const qsizetype media = sizeOf(submission.imageBase64) + sizeOf(submission.videoBase64)
                            + sizeOf(submission.audioBase64) + sizeOf(submission.garmentBase64)
                            + sizeOf(submission.endImageBase64);
    // Named, not a temporary of the co_await: GCC 12 destroys such a temporary twice.
    auto work = [s = std::move(submission)]() mutable {
        Kept kept;
        kept.imageBase64 = toBytes(s.imageBase64);
        kept.videoBase64 = toBytes(s.videoBase64);
        kept.audioBase64 = toBytes(s.audioBase64);
        kept.garmentBase64 = toBytes(s.garmentBase64);
        kept.endImageBase64 = toBytes(s.endImageBase64);
        // Stored with the generation or read by no engine call.
        s.imageBytes.reset();
        s.referenceVideoBytes.reset();
        s.referenceAudioBytes.reset();
        s.garmentBytes.reset();
        s.endImageBytes.reset();
        kept.head = std::move(s);
        return kept;
    };
    Kept kept = co_await MediaCodec::runOffLoopIf(media > MediaCodec::kOffLoopThreshold, std::move(work));
    co_return kept;
}

QCoro::Task<PromptSubmission> RetryRequests::expand(Kept kept)
{
    // Read before the move below empties kept.
    const bool large = kept.bytes() > MediaCodec::kOffLoopThreshold;
    auto work = [k = std::move(kept)]() {
        PromptSubmission s = k.head;
        s.imageBase64 = toText(k.imageBase64);
        s.videoBase64 = toText(k.videoBase64);
        s.audioBase64 = toText(k.audioBase64);
        s.garmentBase64 = toText(k.garmentBase64);
        s.endImageBase64 = toText(k.endImageBase64);
        return s;
    };
    PromptSubmission submission = co_await MediaCodec::runOffLoopIf(large, std::move(work));
    co_return submission;
}

void RetryRequests::setLimits(const Limits &limits)
{
    m_limits = limits;
    trim();
}

void RetryRequests::keep(const QString &generationId, Kept kept)
{
    // Runs before the size test, so an earlier request under this id is gone even when the new one
    // is refused.
    remove(generationId);
    if (kept.bytes() > m_limits.maxBytes || m_limits.maxRequests <= 0)
        return;
    // Added before the move, while kept still has its media.
    m_totalBytes += kept.bytes();
    m_kept.insert(generationId, std::move(kept));
    m_order.append(generationId);
    trim();
}

std::optional<RetryRequests::Kept> RetryRequests::take(const QString &generationId)
{
    const auto it = m_kept.find(generationId);
    if (it == m_kept.end())
        return std::nullopt;
    Kept kept = std::move(*it);
    m_kept.erase(it);
    m_order.removeOne(generationId);
    // A stored Kept is not altered, so this subtracts the same figure keep() added.
    m_totalBytes -= kept.bytes();
    return kept;
}

void RetryRequests::remove(const QString &generationId)
{
    (void)take(generationId);
}

void RetryRequests::trim()
{
    // With a 768 MB budget and two requests of 300 MB, a third makes 900 MB; the oldest goes and
    // 600 MB remain.
    while (!m_order.isEmpty() && (m_order.size() > m_limits.maxRequests || m_totalBytes > m_limits.maxBytes)) {
        const QString oldest = m_order.takeFirst();
        const auto it = m_kept.find(oldest);
        if (it == m_kept.end())
            continue;
        m_totalBytes -= it->bytes();
        // Tens of megabytes are let go on a worker.
        MediaCodec::releaseOffLoopIf(it->bytes() > MediaCodec::kOffLoopThreshold, std::move(*it));
        m_kept.erase(it);
    }
}
