#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtConcurrent/QtConcurrentRun>

#include <optional>
#include <type_traits>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include "services/common/worker_run.h"

// Base64 for media payloads (tens of megabytes), using OpenSSL's block coder, which is
// several times faster than Qt's; and the rule that moves big payload work off the
// window's event loop.
namespace MediaCodec {

// Payloads above this many bytes or characters are encoded, decoded and parsed on a
// worker thread; smaller ones are not worth the thread hop.
inline constexpr qsizetype kOffLoopThreshold = 1024 * 1024;

// The part after the last comma, so that a data-URL prefix ("data:image/png;base64,")
// is dropped; text without a comma is returned unchanged.
QString stripDataUrl(const QString &text);
QByteArray stripDataUrl(const QByteArray &text);

// Standard Base64 (padding optional). None when the text holds anything else.
std::optional<QByteArray> decodeBase64(QByteArrayView text);
QByteArray encodeBase64(QByteArrayView bytes);
// Decodes whole groups of four alphabet characters (no padding) into `out`, which holds
// text.size() / 4 * 3 bytes, on this thread. False when the length is no multiple of
// four or the text holds anything else; `out` is then partly written.
bool decodeBase64Groups(QByteArrayView text, char *out);

// Runs `work` on a worker thread when `large`, else right here, and hands its result
// back on the caller's thread. `work` must touch only the data it owns.
template<typename Work>
auto runOffLoopIf(bool large, Work work) -> QCoro::Task<std::invoke_result_t<Work>>
{
    if (!large)
        co_return work();
    co_return co_await WorkerRun::run(std::move(work));
}

// Lets go of `value` on a worker thread when `large`: freeing tens of megabytes (and the
// mapping that held them) takes milliseconds that the caller need not wait for.
template<typename Value>
void releaseOffLoopIf(bool large, Value value)
{
    if (large)
        (void)QtConcurrent::run([held = std::move(value)] { Q_UNUSED(held); });
}

} // namespace MediaCodec
