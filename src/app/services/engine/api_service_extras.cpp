// Adapters, the engine's webcam and the recovery of a finished video.
#include "services/engine/api_service.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>

#include <exception>
#include <functional>

#include "services/common/diagnostics.h"
#include "services/engine/engine_answer_reader.h"
#include "services/engine/engine_failure.h"
#include "services/engine/engine_json_writer.h"
#include "services/net/http_call.h"
#include "services/net/http_exchange.h"
#include "services/net/large_http_call.h"
#include "services/common/media_codec.h"

namespace {
// The body of a status-200 answer as a JSON object, or the exception text.
std::optional<QJsonObject> objectBody(const HttpReply &reply, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(reply.body, &parseError);
    // Both tests are needed: a body of "[]" parses without error but is an array, not an object.
    // An empty body already fails the parse.
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        *error = QStringLiteral("FormatException: the engine's answer is not a JSON object");
        return std::nullopt;
    }
    return document.object();
}

// ": <detail>" of an error answer, or nothing.
QString detailSuffix(const QByteArray &body)
{
    // With the detail "no camera" a caller's "(503%2)" becomes "(503: no camera)"; without a
    // detail it closes as "(503)".
    const auto detail = EngineAnswerReader::detailText(body);
    return detail ? QStringLiteral(": ") + *detail : QString();
}

// The code separates the failures of getCameraFrame(): "http_error" for a status other than 200,
// "network_error" for a missing answer, an unreadable body or an object deleted during the wait.
CameraFrameResult frameFailure(const QString &code, const QString &text)
{
    CameraFrameResult result;
    result.success = false;
    result.feedbackCode = code;
    result.feedbackText = text;
    result.canCapture = false;
    return result;
}

CameraCaptureResult captureFailure(const QString &text)
{
    CameraCaptureResult result;
    result.success = false;
    result.feedbackText = text;
    return result;
}
} // namespace

// An empty map means either that no adapter is active or that the call failed; the log tells some
// of these failures apart, but the caller cannot.
QCoro::Task<QMap<QString, LoraInfo>> ApiService::getActiveLoras()
{
    QPointer<ApiService> self(this);
    // The false argument sends the request without the content type and without the bearer token.
    const HttpReply reply = co_await send("GET", QStringLiteral("/loras"), false, {}, m_options.loras);
    if (!self)
        co_return {};
    QString error;
    if (!reply.answered()) {
        error = EngineFailure::exceptionText(reply, m_options.loras);
    } else if (reply.status != 200) {
        // Another status is an answer, not a lost connection, and gives the empty map without a
        // log entry.
        co_return {};
    } else if (const auto object = objectBody(reply, &error)) {
        const QJsonValue loras = object->value(QStringLiteral("active_loras"));
        // A missing or null "active_loras" is read as no active adapters, not as an error.
        if (loras.isUndefined() || loras.isNull())
            co_return {};
        if (!loras.isObject()) {
            error = QStringLiteral("FormatException: \"active_loras\" is not an object");
        } else {
            try {
                co_return LoraMaps::fromJson(loras.toObject());
            } catch (const std::exception &failure) {
                // The exception is turned into error text here, so it does not reach whoever
                // awaits the call.
                error = QString::fromUtf8(failure.what());
            }
        }
    }
    // Reached only with an error set: no answer, a body that is not an object, the wrong type of
    // "active_loras", or a failed conversion.
    Diagnostics::log("ApiService", QStringLiteral("Failed to fetch active LoRAs: ") + error);
    co_return {};
}

namespace {
// Any answer settles the outcome, so status 500 gives refused, while a time-out gives lost because
// the engine may have carried out the change.
ApiService::AdapterChange adapterChangeOf(const HttpReply &reply)
{
    using Outcome = ApiService::AdapterChange::Outcome;
    if (!reply.answered())
        return {Outcome::lost};
    return {reply.status == 200 ? Outcome::done : Outcome::refused};
}
} // namespace

QCoro::Task<ApiService::AdapterChange> ApiService::loadLora(LoraConfig config)
{
    QPointer<ApiService> self(this);
    const QJsonObject json = config.toJson();
    EngineJsonWriter writer;
    // Only these three keys are passed on, in this order, whatever else toJson() holds. A key it
    // leaves out is left out of the request too, not sent as null.
    for (const char *key : {"path_or_id", "adapter_name", "weight"}) {
        if (json.contains(QLatin1String(key)))
            writer.add(QLatin1String(key), json.value(QLatin1String(key)));
    }
    const HttpReply reply = co_await send("POST", QStringLiteral("/loras/load"), true, writer.finish(),
                                          m_options.loraLoad);
    // The default AdapterChange is lost, which fits here: nobody has looked at the answer.
    if (!self)
        co_return AdapterChange{};
    if (!reply.answered())
        Diagnostics::log("ApiService", QStringLiteral("Failed to load LoRA: ")
                                           + EngineFailure::exceptionText(reply, m_options.loraLoad));
    co_return adapterChangeOf(reply);
}

QCoro::Task<ApiService::AdapterChange> ApiService::unloadLoras()
{
    QPointer<ApiService> self(this);
    const HttpReply reply = co_await send("POST", QStringLiteral("/loras/unload"), false, {}, m_options.loraUnload);
    if (!self)
        co_return AdapterChange{};
    if (!reply.answered())
        Diagnostics::log("ApiService", QStringLiteral("Failed to unload LoRAs: ")
                                           + EngineFailure::exceptionText(reply, m_options.loraUnload));
    co_return adapterChangeOf(reply);
}

// Unlike loading and unloading, this reports a refusal and a lost answer both as false, so false
// does not prove that the old weight still applies.
QCoro::Task<bool> ApiService::setLoraScale(QString adapterName, double weight)
{
    QPointer<ApiService> self(this);
    EngineJsonWriter writer;
    writer.addText(QStringLiteral("adapter_name"), adapterName);
    writer.add(QStringLiteral("weight"), weight);
    const HttpReply reply = co_await send("POST", QStringLiteral("/loras/scale"), true, writer.finish(),
                                          m_options.loraScale);
    if (!self)
        co_return false;
    if (!reply.answered()) {
        Diagnostics::log("ApiService", QStringLiteral("Failed to scale LoRA: ")
                                           + EngineFailure::exceptionText(reply, m_options.loraScale));
        co_return false;
    }
    co_return reply.status == 200;
}

QCoro::Task<CameraFrameResult> ApiService::getCameraFrame()
{
    QPointer<ApiService> self(this);
    // A frame answer carries an image, so its bound is derived from imageAnswerBytes (by default
    // 50 << 20 = 52,428,800 bytes) instead of the small one send() would use.
    const HttpReply reply = co_await send("GET", QStringLiteral("/api/camera/frame"), false, {}, m_options.cameraFrame,
                                          EngineAnswerReader::answerBound(m_options.imageAnswerBytes));
    if (!self)
        co_return frameFailure(QStringLiteral("network_error"), QString());
    QString error;
    if (!reply.answered()) {
        error = EngineFailure::exceptionText(reply, m_options.cameraFrame);
    } else if (reply.status != 200) {
        // The detail is filled in last, so a "%1" inside the engine's own text is not taken for a
        // placeholder.
        co_return frameFailure(
            QStringLiteral("http_error"),
            QStringLiteral("Camera service error (%1%2)").arg(reply.status).arg(detailSuffix(reply.body)));
    } else if (const auto object = objectBody(reply, &error)) {
        try {
            co_return CameraFrameResult::fromJson(*object);
        } catch (const std::exception &failure) {
            error = QString::fromUtf8(failure.what());
        }
    }
    // Also the end for a body that arrived but could not be read, so this sentence does not prove
    // that the connection failed.
    co_return frameFailure(QStringLiteral("network_error"),
                           QStringLiteral("Cannot connect to camera engine: ") + error);
}

// Follows the steps of getCameraFrame(), but its failures carry only a text and no code.
QCoro::Task<CameraCaptureResult> ApiService::captureCameraFrame()
{
    QPointer<ApiService> self(this);
    const HttpReply reply = co_await send("POST", QStringLiteral("/api/camera/capture"), false, {},
                                          m_options.cameraCapture,
                                          EngineAnswerReader::answerBound(m_options.imageAnswerBytes));
    if (!self)
        co_return captureFailure(QString());
    QString error;
    if (!reply.answered()) {
        error = EngineFailure::exceptionText(reply, m_options.cameraCapture);
    } else if (reply.status != 200) {
        co_return captureFailure(
            QStringLiteral("Capture failed (%1%2)").arg(reply.status).arg(detailSuffix(reply.body)));
    } else if (const auto object = objectBody(reply, &error)) {
        try {
            co_return CameraCaptureResult::fromJson(*object);
        } catch (const std::exception &failure) {
            error = QString::fromUtf8(failure.what());
        }
    }
    co_return captureFailure(QStringLiteral("Capture request failed: ") + error);
}

QCoro::Task<bool> ApiService::releaseCamera()
{
    QPointer<ApiService> self(this);
    const HttpReply reply = co_await send("POST", QStringLiteral("/api/camera/release"), false, {},
                                          m_options.cameraRelease);
    // False also when this object was deleted during the wait, even if the engine did release the
    // camera.
    co_return self &&reply.status == 200;
}

// Every failure gives nullopt, and nothing is logged: the text objectBody() leaves in error is
// dropped.
QCoro::Task<std::optional<QVariantMap>> ApiService::checkLatestVideoStatus()
{
    QPointer<ApiService> self(this);
    const HttpReply reply = co_await send("GET", QStringLiteral("/video/status"), true, {}, m_options.videoStatus);
    if (!self || reply.status != 200)
        co_return std::nullopt;
    QString error;
    if (const auto object = objectBody(reply, &error))
        co_return object->toVariantMap();
    co_return std::nullopt;
}

// Does not use send(), because the video needs the exchange made for large bodies; the test for a
// closed client and the headers are therefore repeated here. The check of the kind looks at no
// more than the first 16 bytes, and a shorter body is passed whole, since first() must not be
// asked for more than there is.
QCoro::Task<std::optional<QByteArray>> ApiService::downloadLatestVideo()
{
    QPointer<ApiService> self(this);
    if (!m_network)
        co_return std::nullopt;
    QNetworkRequest request{QUrl(m_address->baseUrl() + QStringLiteral("/video/latest"))};
    // buildHeaders() reads the base URL again, but there is no wait in between, so the headers
    // match the request's address.
    for (const auto &header : buildHeaders())
        request.setRawHeader(header.first, header.second);
    limitAnswerSize(request, m_options.videoAnswerBytes);
    // A finished video: tens of megabytes, received and copied off the event loop.
    LargeHttpReply exchange = co_await httpSendLarge(m_network, request, QByteArrayLiteral("GET"), {},
                                                     m_options.videoLatest);
    if (!self || exchange.reply.status != 200)
        co_return std::nullopt;
    // Whatever it is, it must not be recognisably something else than a video.
    if (EngineAnswerReader::isOtherKind(exchange.body().first(std::min<qsizetype>(exchange.body().size(), 16)),
                                        MediaKind::video))
        co_return std::nullopt;
    // Must be read before the exchange is moved into the lambda below.
    const bool large = exchange.bufferSize > 0;
    // The lambda owns the exchange, which keeps the received bytes alive until they have been
    // copied.
    std::function<QByteArray()> copy = [answer = std::move(exchange)] {
        const QByteArray view = answer.body();
        // Building from pointer and size makes a real copy, so the result does not depend on the
        // exchange once that is gone.
        return QByteArray(view.constData(), view.size());
    };
    QByteArray video = co_await MediaCodec::runOffLoopIf(large, std::move(copy));
    // The copy was a second wait, so the object is tested again.
    if (!self)
        co_return std::nullopt;
    co_return video;
}
