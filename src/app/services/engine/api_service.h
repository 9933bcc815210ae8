#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <chrono>
#include <optional>

#include <QCoro/QCoroTask>

#include "models/available_model_info.h"
#include "models/camera_capture_result.h"
#include "models/camera_frame_result.h"
#include "models/generation_request.h"
#include "models/generation_result.h"
#include "models/lora_config.h"
#include "models/lora_info.h"
#include "models/voice_request.h"
#include "services/engine/engine_address.h"

class QNetworkAccessManager;
class QNetworkRequest;
struct HttpReply;
struct EngineAnswerSpec;
class EngineJsonWriter;

// HTTP client of the inference engine: the local engine program on loopback, or the
// gateway of a rented cloud instance. Every object has its own network manager, so a
// generation that runs for hours never holds back a health probe of another object;
// each works on the engine address it is handed (the studio's, or a generation's own
// copy of it), read by every call when it builds its request.
class ApiService : public QObject
{
    Q_OBJECT
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    // Local: the address's parsed host is this computer ("127.0.0.1", "localhost" or
    // "::1"); a local name elsewhere in the text (path, user, query) does not count, and
    // an address on the vendor origin (a gateway) never counts, wherever it runs.
    static bool isLocalAddress(const QString &address);

    // Time-outs and pauses of the calls (this object's options); tests shrink them.
    struct Options
    {
        std::chrono::milliseconds healthLocal{4000};
        std::chrono::milliseconds healthRemote{8000};
        std::chrono::milliseconds healthRetryPause{250};
        std::chrono::milliseconds models{5000};
        std::chrono::milliseconds modelSwitch{300'000};
        std::chrono::milliseconds generation{14'400'000}; // image and the three video calls
        std::chrono::milliseconds voice{480'000};
        std::chrono::milliseconds tryOn{300'000};
        std::chrono::milliseconds enhance{360'000};
        std::chrono::milliseconds imageMockDelay{1800};
        std::chrono::milliseconds voiceMockDelay{1200};
        std::chrono::milliseconds placeholder{15'000};
        std::chrono::milliseconds loras{5000};
        std::chrono::milliseconds loraLoad{30'000};
        std::chrono::milliseconds loraUnload{10'000};
        std::chrono::milliseconds loraScale{10'000};
        std::chrono::milliseconds cameraFrame{4000};
        std::chrono::milliseconds cameraCapture{8000};
        std::chrono::milliseconds cameraRelease{4000};
        std::chrono::milliseconds videoStatus{4000};
        std::chrono::milliseconds videoLatest{300'000};
        // The largest media an answer may carry, by kind (decoded bytes), and the largest
        // answer without media; anything beyond is refused.
        qint64 imageAnswerBytes = qint64(50) << 20;
        qint64 audioAnswerBytes = qint64(50) << 20;
        qint64 videoAnswerBytes = qint64(500) << 20;
        qint64 jsonAnswerBytes = qint64(4) << 20;
        qint64 placeholderBytes = qint64(10) << 20;
    };
    const Options &options() const { return m_options; }
    void setOptions(const Options &options) { m_options = options; }

    // A client of `address`, which must outlive it.
    explicit ApiService(EngineAddress &address, QObject *parent = nullptr);
    ~ApiService() override;

    EngineAddress &address() const { return *m_address; }

    // Closes this object's network manager; requests in flight end as cancelled.
    void dispose();

    // The engine's device from this object's last successful probe.
    std::optional<QString> deviceName() const { return m_deviceName; }

    // "Content-Type: application/json", and the session's bearer token only when the
    // engine address is the vendor's own origin.
    Headers buildHeaders() const;

    // Finds a working engine address (baseUrl first; a local one falls back to the
    // other local ports) and makes it the address's baseUrl.
    QCoro::Task<bool> checkHealth();
    // The same probe over the local addresses only (starting from baseUrl when it is
    // local, else from localUrl). It updates localUrl, and baseUrl only while that is
    // local, so it never touches a cloud gateway address. Used by the engine manager.
    QCoro::Task<bool> checkLocalHealth();

    QCoro::Task<QList<AvailableModelInfo>> getAvailableModels();
    QCoro::Task<bool> switchModel(QString modelId);

    // Generation calls: never throw; every failure is GenerationResult::failure with a
    // sentence for the user. Media arguments are Base64 text (a data-URL prefix is dropped).
    // `offlineMock` is the request's own mock flag (answered by the offline mock when
    // true); none: the address's mockMode at the time of the call.
    QCoro::Task<GenerationResult> generateImage(GenerationRequest request,
                                                std::optional<bool> offlineMock = std::nullopt);
    QCoro::Task<GenerationResult> generateWan2_1(QString aspectRatio, std::optional<QString> endImage,
                                                 std::optional<QString> startImage, QString negativePrompt,
                                                 QString prompt, double guidanceScale, int steps, QString task);
    QCoro::Task<GenerationResult> generateMiniMaxVideo(QString aspectRatio, std::optional<QString> image,
                                                       QString prompt, int steps);
    QCoro::Task<GenerationResult> animateCharacter(QString characterImage, QString prompt, int steps,
                                                   std::optional<QString> motionVideo);
    QCoro::Task<GenerationResult> generateVoice(VoiceRequest request, std::optional<bool> offlineMock = std::nullopt);
    QCoro::Task<GenerationResult> generateTryOn(QString garmentCategory, QString garmentImage, QString garmentPhotoType,
                                                QString personImage, int steps, double guidanceScale);
    QCoro::Task<GenerationResult> enhanceImage(bool faceRestoration, QString image, QString modelName, int scale);

    // The sentence shown to the user for an error text (engine message, status text or
    // local exception text) of a call to `address`.
    static QString formatFriendlyError(const QString &error, const QString &address);

    // The outcome of a request that changes the engine's adapters: done (status 200),
    // refused (another status), or lost (no answer: it may have been made or not, and
    // only the engine's list can tell).
    struct AdapterChange
    {
        enum class Outcome { done, refused, lost };
        Outcome outcome = Outcome::lost;
        explicit operator bool() const { return outcome == Outcome::done; }
        bool lost() const { return outcome == Outcome::lost; }
    };

    // Adapters.
    QCoro::Task<QMap<QString, LoraInfo>> getActiveLoras();
    QCoro::Task<AdapterChange> loadLora(LoraConfig config);
    QCoro::Task<AdapterChange> unloadLoras();
    QCoro::Task<bool> setLoraScale(QString adapterName, double weight);

    // The engine's webcam.
    QCoro::Task<CameraFrameResult> getCameraFrame();
    QCoro::Task<CameraCaptureResult> captureCameraFrame();
    QCoro::Task<bool> releaseCamera();

    // A finished video whose answer never arrived.
    QCoro::Task<std::optional<QVariantMap>> checkLatestVideoStatus();
    QCoro::Task<std::optional<QByteArray>> downloadLatestVideo();

private:
    // One generation request: where it goes, how its answer is read, which mock (if
    // any) stands in when the engine cannot be reached.
    enum class Mock { none, image, voice };
    struct Call;

    // Probes the candidates; on success makes the answering one baseUrl (when
    // `updateBaseUrl` and baseUrl is still what it was when the probe began).
    QCoro::Task<bool> probe(QStringList candidates, bool remote, bool updateBaseUrl);
    QCoro::Task<GenerationResult> runGeneration(Call call);
    QCoro::Task<GenerationResult> _mockFallback(GenerationRequest request);
    QCoro::Task<GenerationResult> _mockVoiceFallback();

    // Sends one request to baseUrl + path; `withHeaders` selects buildHeaders() or none.
    // The answer may hold `answerLimit` bytes (-1: the bound of answers without media).
    QCoro::Task<HttpReply> send(QByteArray verb, QString path, bool withHeaders, QByteArray body,
                                std::chrono::milliseconds timeout, qint64 answerLimit = -1);

    // The headers of buildHeaders() for a request to `address`.
    static Headers headersFor(const QString &address);
    // The session's access token (absent when signed out).
    static std::optional<QString> sessionAccessToken();

    QPointer<EngineAddress> m_address;
    QPointer<QNetworkAccessManager> m_network;
    std::optional<QString> m_deviceName;
    Options m_options;
};
