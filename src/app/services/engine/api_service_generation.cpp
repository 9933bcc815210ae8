// The seven generation calls of the engine client and their offline mock.
#include "services/engine/api_service.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>

#include <functional>

#include <QCoro/QCoroTimer>

#include "services/common/diagnostics.h"
#include "services/engine/engine_answer_reader.h"
#include "services/engine/engine_answer_stream.h"
#include "services/engine/engine_failure.h"
#include "services/engine/engine_json_writer.h"
#include "services/net/http_call.h"
#include "services/net/http_exchange.h"
#include "services/net/large_http_call.h"
#include "services/common/media_codec.h"
#include "services/engine/offline_mock.h"
#include "services/library/media_kind.h"

namespace {

// Sends generation requests to the engine as JSON and turns its Base64 answers into results
// holding raw media bytes. The request methods fill a Call with a path, a time limit, a body
// builder and the rules for reading the answer, then hand it to runGeneration, which does the
// waiting and error handling. Media text is large, so bodies are built and answers decoded on
// worker threads once they pass a size threshold. Image and voice requests can also be answered by
// a mock, either at once or when a local engine cannot be reached.
const QString kImageTimeoutSentence = QStringLiteral(
    "Image generation took longer than expected on CPU. Tip: Switch to \"Rent GPU\" at the top "
    "for instant 3-second generation, or retry.");
// Chosen over the cloud sentence by the address read at the start of the call, not by the address
// in force when the connection closes.
const QString kLocalClosedSentence = QStringLiteral(
    "The engine closed the connection before it answered. Please retry.");
const QString kCloudClosedSentence = QStringLiteral(
    "The cloud GPU closed the connection before it answered. Please retry.");
// Covers an answer that is valid JSON but whose media is missing, null or empty text: the reader
// reports no error for these, so runGeneration has to test for empty media itself.
const QString kNoMediaSentence = QStringLiteral("The engine finished without returning any media. Please try again.");

// An empty text counts as absent, so the body builders that test with this leave its key out, or
// send null, instead of sending "".
bool isSet(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

// Counts characters before any data-URL prefix is removed. That is exact enough, because the sum
// is only compared with the threshold that moves body building to a worker.
qsizetype lengthOf(const std::optional<QString> &text)
{
    return text ? text->size() : 0;
}

// Called inside the body builders rather than when a Call is filled, so that for large media the
// prefix is cut on the worker thread too.
QString media(const QString &text)
{
    return MediaCodec::stripDataUrl(text);
}

// The engine's frame size for a Wan 2.1 aspect ratio.
QSize wanFrameSize(const QString &aspectRatio)
{
    // The sizes keep the area close to 400,000 pixels while the shape changes: 624 x 624 is
    // 389,376 and 960 x 416 is 399,360. Sides are multiples of 16, so the ratios are approximate:
    // 720 / 544 is 1.32, not 1.33.
    if (aspectRatio == QLatin1String("1:1"))
        return {624, 624};
    if (aspectRatio == QLatin1String("9:16"))
        return {480, 832};
    if (aspectRatio == QLatin1String("4:3"))
        return {720, 544};
    if (aspectRatio == QLatin1String("3:4"))
        return {544, 720};
    if (aspectRatio == QLatin1String("21:9"))
        return {960, 416};
    // Reached for "16:9" and also for a ratio not listed above, so an unknown text still gives a
    // valid landscape frame.
    return {832, 480};
}

// Expects an answer without an error and with media, which runGeneration checks first. The answer
// is taken by value so that its bytes can be moved into the result instead of copied.
GenerationResult successResult(MediaKind kind, EngineAnswer answer)
{
    GenerationResult result;
    result.success = true;
    result.seed = answer.seed;
    result.inferenceTimeMs = answer.inferenceTimeMs;
    result.activeLoras = std::move(answer.loras);
    // Exactly one of the three byte fields is filled. A picture sets no flag, so a result with
    // neither isVideo nor isAudio is read as an image.
    switch (kind) {
    case MediaKind::image:
        result.imageBytes = std::move(answer.media);
        break;
    case MediaKind::video:
        result.isVideo = true;
        result.videoBytes = std::move(answer.media);
        break;
    case MediaKind::audio:
        result.isAudio = true;
        result.audioBytes = std::move(answer.media);
        break;
    }
    return result;
}
} // namespace

// Carries one request through runGeneration by value, so it lives in the coroutine's frame and
// stays valid across the waits, whatever the caller does meanwhile.
struct ApiService::Call
{
    QString path;
    std::chrono::milliseconds timeout{0};
    qint64 maxMediaBytes = -1;        // the largest media the answer may carry
    // Must own what it uses: the builders capture copies of their arguments and never touch the
    // client, which may be deleted while a worker runs them.
    std::function<QByteArray()> body; // builds the JSON body; may run on a worker thread
    qsizetype mediaSize = 0;          // characters of media text the body carries
    EngineAnswerSpec answer;
    MediaKind kind = MediaKind::image;
    // Names the mock that may stand in for this request; Mock::none means an unreachable engine is
    // reported as a failure. Whether the mock is used straight away is decided by offlineMock.
    Mock mock = Mock::none;
    bool offlineMock = false; // this request is answered by its mock
    // Filled only for Mock::image, whose picture depends on the requested aspect ratio. The voice
    // mock takes no input.
    GenerationRequest mockRequest;
    bool imageTimeoutSentence = false;
};

// Order matters here: mocks first, then the body, the exchange, and last the sorting of outcomes
// from a 200 answer down to the general error text. Failures come back as a GenerationResult with
// a sentence for the user.
QCoro::Task<GenerationResult> ApiService::runGeneration(Call call)
{
    // The client can be deleted while this coroutine is suspended. The pointer then becomes null,
    // so it is tested after a wait before members are used again; a new co_await needs the same
    // test.
    QPointer<ApiService> self(this);
    if (call.offlineMock && call.mock == Mock::image)
        co_return co_await _mockFallback(call.mockRequest);
    if (call.offlineMock && call.mock == Mock::voice)
        co_return co_await _mockVoiceFallback();

    // Read once: the request, its headers, the mock rule and the error sentence all
    // follow the address of this moment.
    const QString address = m_address->baseUrl();
    const bool local = isLocalAddress(address);
    // Copied here so that the request methods state the kind and limit once, and the reader checks
    // the decoded media against the same values as the size bound on the reply.
    call.answer.kind = call.kind;
    call.answer.maxMediaBytes = call.maxMediaBytes;
    QByteArray body = co_await MediaCodec::runOffLoopIf(call.mediaSize > MediaCodec::kOffLoopThreshold,
                                                        std::move(call.body));
    // self has to be tested first, since m_network is itself a member of the client that may be
    // gone.
    if (!self || !m_network)
        co_return GenerationResult::failure(QStringLiteral("The engine client was closed."));

    QNetworkRequest request{QUrl(address + call.path)};
    for (const auto &header : headersFor(address))
        request.setRawHeader(header.first, header.second);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // The limit is given in media bytes but Base64 is longer, so it is converted: 3,000,000 bytes
    // become 4,000,000 characters plus 65,536 for the other keys. A negative limit gives -1.
    limitAnswerSize(request, EngineAnswerReader::answerBound(call.maxMediaBytes));
    // The media text is decoded on worker threads while the answer arrives; not after a
    // large request, which the network layer holds until the answer is in, so that the
    // decoded media would add to their peak. Named before the wait: GCC 12 destroys lambda
    // temporaries of a co_await expression twice.
    EngineAnswerStream stream(call.answer.mediaKey.toUtf8());
    LargeHttpArrival arrived;
    // Has to be evaluated before the body is moved into httpSendLarge below, after which its size
    // no longer tells anything.
    if (body.size() <= MediaCodec::kOffLoopThreshold) {
        // Holding the stream by reference works because both live in this coroutine's frame, which
        // stays in place while the exchange is awaited.
        arrived = [&stream](const QSharedPointer<char> &buffer, qint64 written, qint64 length) {
            stream.arrived(buffer, written, length);
        };
    }
    LargeHttpReply exchange = co_await httpSendLarge(m_network, request, QByteArrayLiteral("POST"), std::move(body),
                                                     call.timeout, arrived);
    if (!self)
        co_return GenerationResult::failure(QStringLiteral("The engine client was closed."));
    const HttpReply reply = exchange.reply;

    if (reply.status == 200) {
        // Collects what was decoded during arrival. The reader uses it only if it came from the
        // very buffer that holds the body; otherwise it decodes the text from the start.
        StreamedMedia streamed = co_await stream.finish();
        if (!self)
            co_return GenerationResult::failure(QStringLiteral("The engine client was closed."));
        // The answer's text is freed after it is read, on a worker of its own.
        const bool large = exchange.body().size() > MediaCodec::kOffLoopThreshold;
        // The closure keeps its own LargeHttpReply, so the text it reads stays with it on the
        // worker. It is mutable because std::exchange moves the streamed bytes out, which also
        // means it can deliver them only once.
        std::function<EngineAnswer()> readAnswer = [answerText = exchange, spec = call.answer,
                                                    streamed = std::move(streamed)]() mutable {
            return EngineAnswerReader::read(answerText.body(), spec, std::exchange(streamed, {}));
        };
        EngineAnswer answer = co_await MediaCodec::runOffLoopIf(large, std::move(readAnswer));
        // Done before the self test, so the text is let go even when the client is gone. The flag
        // was computed earlier because exchange is empty from here on.
        MediaCodec::releaseOffLoopIf(large, std::exchange(exchange, {}));
        if (!self)
            co_return GenerationResult::failure(QStringLiteral("The engine client was closed."));
        // A 200 status alone is not success: malformed JSON, a key of the wrong type, invalid
        // Base64, oversized media or media of another kind all arrive here as an error text.
        if (answer.error) {
            Diagnostics::log("ApiService", QStringLiteral("The engine's answer was refused: ") + *answer.error);
            co_return GenerationResult::failure(formatFriendlyError(*answer.error, address));
        }
        if (answer.media.isEmpty())
            co_return GenerationResult::failure(kNoMediaSentence);
        co_return successResult(call.kind, std::move(answer));
    }
    // Any other status from the engine ends here. The "detail" value of its JSON is preferred;
    // without one, a 500 gives "Server returned code 500".
    if (reply.answered()) {
        const QString message = EngineAnswerReader::detailText(exchange.body())
                                    .value_or(QStringLiteral("Server returned code %1").arg(reply.status));
        co_return GenerationResult::failure(formatFriendlyError(message, address));
    }
    // Tested before the connection errors below, so that a reply cut off for its size is explained
    // by the limit instead of by a general network message.
    if (reply.tooLarge)
        co_return GenerationResult::failure(EngineAnswerReader::tooLargeSentence(call.kind, call.maxMediaBytes));
    // The mock stands in only for an engine on this computer that the request never
    // reached: a cloud gateway that cannot be reached, or an engine that took the request
    // and closed the connection, is a failure, never a made-up success.
    if (local && EngineFailure::neverReached(reply) && call.mock == Mock::image) {
        Diagnostics::log("ApiService", QStringLiteral("Backend unreachable. Falling back to mock generator."));
        co_return co_await _mockFallback(call.mockRequest);
    }
    if (local && EngineFailure::neverReached(reply) && call.mock == Mock::voice) {
        Diagnostics::log("ApiService", QStringLiteral("Backend unreachable. Falling back to mock voice."));
        co_return co_await _mockVoiceFallback();
    }
    if (EngineFailure::closedAfterRequest(reply)) {
        Diagnostics::log("ApiService",
                         QStringLiteral("The engine closed the connection after the request: ") + reply.errorString);
        co_return GenerationResult::failure(local ? kLocalClosedSentence : kCloudClosedSentence);
    }
    // Only generateImage sets the flag, as the sentence speaks of image generation. Other calls
    // that time out get the general text, which is built from the time limit.
    if (reply.timedOut && call.imageTimeoutSentence)
        co_return GenerationResult::failure(kImageTimeoutSentence);
    co_return GenerationResult::failure(
        formatFriendlyError(EngineFailure::exceptionText(reply, call.timeout), address));
}

QCoro::Task<GenerationResult> ApiService::generateImage(GenerationRequest request, std::optional<bool> offlineMock)
{
    Call call;
    // The caller's own flag wins, even when it is false while the address is in mock mode. Without
    // a flag the mode is read now, at the start of the call.
    call.offlineMock = offlineMock.value_or(m_address->mockMode());
    call.path = QStringLiteral("/generate");
    call.timeout = m_options.generation;
    call.mediaSize = lengthOf(request.imageBase64);
    call.body = [request] {
        // The builder may run on several worker threads at once; C++ guarantees that a local
        // static is initialised only once, and the list is only read afterwards.
        static const QStringList order{"prompt", "negative_prompt", "aspect_ratio", "steps", "guidance_scale",
                                       "seed",   "image_base64",    "strength"};
        const QJsonObject json = request.toJson();
        EngineJsonWriter writer;
        for (const QString &key : order) {
            // Keys that toJson left out stay out of the body; no null is written in their place.
            if (!json.contains(key))
                continue;
            if (key == QLatin1String("image_base64"))
                writer.addText(key, media(json.value(key).toString()));
            else
                writer.add(key, json.value(key));
        }
        // Adds whatever toJson holds beyond the fixed list, so a new request field reaches the
        // engine without a change here. QJsonObject iterates in key order, so these extras follow
        // sorted by name.
        for (auto it = json.begin(); it != json.end(); ++it) {
            if (!order.contains(it.key()))
                writer.add(it.key(), it.value());
        }
        return writer.finish();
    };
    call.answer.mediaKey = QStringLiteral("image_base64");
    call.answer.readInferenceTime = true;
    call.answer.readLoras = true;
    // These values do not reach the result. The reader only checks their type, and a text where a
    // number belongs makes the whole answer fail.
    call.answer.numberKeys = {QStringLiteral("width"), QStringLiteral("height")};
    call.answer.textKeys = {QStringLiteral("aspect_ratio")};
    call.kind = MediaKind::image;
    call.maxMediaBytes = m_options.imageAnswerBytes;
    call.mock = Mock::image;
    call.mockRequest = request;
    call.imageTimeoutSentence = true;
    co_return co_await runGeneration(std::move(call));
}

QCoro::Task<GenerationResult> ApiService::generateWan2_1(QString aspectRatio, std::optional<QString> endImage,
                                                         std::optional<QString> startImage, QString negativePrompt,
                                                         QString prompt, double guidanceScale, int steps, QString task)
{
    // The mock mode is not consulted and no mock is named, so this call goes to the engine even
    // while image and voice requests are mocked.
    Call call;
    call.path = QStringLiteral("/wan2_1");
    call.timeout = m_options.generation;
    call.mediaSize = lengthOf(endImage) + lengthOf(startImage);
    // Captures by value: the strings and optionals are copied into the closure, so it can run on a
    // worker without reaching into this coroutine's parameters.
    call.body = [=] {
        const QSize frame = wanFrameSize(aspectRatio);
        EngineJsonWriter writer;
        writer.addText(QStringLiteral("prompt"), prompt);
        if (!negativePrompt.isEmpty())
            writer.addText(QStringLiteral("negative_prompt"), negativePrompt);
        if (isSet(startImage))
            writer.addText(QStringLiteral("image_base64"), media(*startImage));
        if (isSet(endImage))
            writer.addText(QStringLiteral("end_image_base64"), media(*endImage));
        writer.addText(QStringLiteral("task"), task);
        writer.add(QStringLiteral("width"), frame.width());
        writer.add(QStringLiteral("height"), frame.height());
        writer.addText(QStringLiteral("aspect_ratio"), aspectRatio);
        // 81 frames at 16 frames per second play for about 5 seconds (81 / 16 = 5.06). Changing
        // one of the two numbers alone changes the length.
        writer.add(QStringLiteral("num_frames"), 81);
        writer.add(QStringLiteral("fps"), 16);
        writer.add(QStringLiteral("steps"), steps);
        writer.addReal(QStringLiteral("guidance_scale"), guidanceScale);
        writer.addReal(QStringLiteral("flow_shift"), 3.0);
        writer.add(QStringLiteral("seed"), -1);
        return writer.finish();
    };
    call.answer.mediaKey = QStringLiteral("video_base64");
    call.kind = MediaKind::video;
    call.maxMediaBytes = m_options.videoAnswerBytes;
    co_return co_await runGeneration(std::move(call));
}

QCoro::Task<GenerationResult> ApiService::generateMiniMaxVideo(QString aspectRatio, std::optional<QString> image,
                                                               QString prompt, int steps)
{
    Call call;
    call.path = QStringLiteral("/minimax");
    call.timeout = m_options.generation;
    call.mediaSize = lengthOf(image);
    call.body = [=] {
        EngineJsonWriter writer;
        writer.addText(QStringLiteral("prompt"), prompt);
        // Unlike the Wan request, which drops the key, this one sends an explicit null when there
        // is no start image.
        if (isSet(image))
            writer.addText(QStringLiteral("image_base64"), media(*image));
        else
            writer.addNull(QStringLiteral("image_base64"));
        writer.add(QStringLiteral("duration_seconds"), 5);
        writer.add(QStringLiteral("fps"), 24);
        writer.add(QStringLiteral("steps"), steps);
        writer.addText(QStringLiteral("aspect_ratio"), aspectRatio);
        writer.add(QStringLiteral("seed"), -1);
        return writer.finish();
    };
    call.answer.mediaKey = QStringLiteral("video_base64");
    // If the answer has no seed, the reader puts this value into the result.
    call.answer.seedWhenAbsent = 0;
    call.kind = MediaKind::video;
    call.maxMediaBytes = m_options.videoAnswerBytes;
    co_return co_await runGeneration(std::move(call));
}

QCoro::Task<GenerationResult> ApiService::animateCharacter(QString characterImage, QString prompt, int steps,
                                                           std::optional<QString> motionVideo)
{
    Call call;
    call.path = QStringLiteral("/animate");
    call.timeout = m_options.generation;
    // The character image is required and the motion video optional; both count, because either
    // can make the body large enough for a worker.
    call.mediaSize = characterImage.size() + lengthOf(motionVideo);
    call.body = [=] {
        EngineJsonWriter writer;
        writer.addText(QStringLiteral("image_base64"), media(characterImage));
        if (isSet(motionVideo))
            writer.addText(QStringLiteral("template_video_base64"), media(*motionVideo));
        if (!prompt.isEmpty())
            writer.addText(QStringLiteral("prompt"), prompt);
        // At the 24 frames per second set below, 17 frames last about 0.7 seconds.
        writer.add(QStringLiteral("num_frames"), 17);
        writer.add(QStringLiteral("steps"), steps);
        writer.addReal(QStringLiteral("sample_guide_scale"), 1.0);
        writer.add(QStringLiteral("seed"), -1);
        writer.add(QStringLiteral("width"), 480);
        writer.add(QStringLiteral("height"), 640);
        writer.add(QStringLiteral("fps"), 24);
        return writer.finish();
    };
    call.answer.mediaKey = QStringLiteral("video_base64");
    call.kind = MediaKind::video;
    call.maxMediaBytes = m_options.videoAnswerBytes;
    co_return co_await runGeneration(std::move(call));
}

QCoro::Task<GenerationResult> ApiService::generateVoice(VoiceRequest request, std::optional<bool> offlineMock)
{
    Call call;
    call.offlineMock = offlineMock.value_or(m_address->mockMode());
    call.path = QStringLiteral("/voice");
    call.timeout = m_options.voice;
    call.mediaSize = lengthOf(request.voiceSample);
    call.body = [request] {
        EngineJsonWriter writer;
        writer.addText(QStringLiteral("prompt"), request.prompt);
        writer.addText(QStringLiteral("language"), request.languageCode);
        // Optional fields are left out when empty, while prompt and language are sent even if they
        // are empty.
        if (!request.modelName.isEmpty())
            writer.addText(QStringLiteral("model_name"), request.modelName);
        if (isSet(request.voiceSample))
            writer.addText(QStringLiteral("audio_prompt_base64"), media(*request.voiceSample));
        if (isSet(request.voiceInstruction))
            writer.addText(QStringLiteral("instruction"), *request.voiceInstruction);
        if (isSet(request.referenceTranscript))
            writer.addText(QStringLiteral("ref_text"), *request.referenceTranscript);
        writer.addReal(QStringLiteral("exaggeration"), request.exaggeration);
        writer.addReal(QStringLiteral("cfg_weight"), request.cfgWeight);
        writer.add(QStringLiteral("seed"), -1);
        return writer.finish();
    };
    call.answer.mediaKey = QStringLiteral("audio_base64");
    call.answer.readInferenceTime = true;
    call.answer.numberKeys = {QStringLiteral("sample_rate")};
    call.kind = MediaKind::audio;
    call.maxMediaBytes = m_options.audioAnswerBytes;
    // No mockRequest is stored, because the voice mock returns its sound without looking at the
    // request.
    call.mock = Mock::voice;
    co_return co_await runGeneration(std::move(call));
}

QCoro::Task<GenerationResult> ApiService::generateTryOn(QString garmentCategory, QString garmentImage,
                                                        QString garmentPhotoType, QString personImage, int steps,
                                                        double guidanceScale)
{
    Call call;
    call.path = QStringLiteral("/tryon");
    call.timeout = m_options.tryOn;
    call.mediaSize = garmentImage.size() + personImage.size();
    call.body = [=] {
        EngineJsonWriter writer;
        writer.addText(QStringLiteral("person_image_base64"), media(personImage));
        writer.addText(QStringLiteral("garment_image_base64"), media(garmentImage));
        writer.addText(QStringLiteral("category"), garmentCategory);
        writer.addText(QStringLiteral("garment_photo_type"), garmentPhotoType);
        writer.add(QStringLiteral("steps"), steps);
        writer.addReal(QStringLiteral("guidance_scale"), guidanceScale);
        writer.add(QStringLiteral("seed"), -1);
        writer.add(QStringLiteral("segmentation_free"), true);
        return writer.finish();
    };
    call.answer.mediaKey = QStringLiteral("image_base64");
    call.answer.readInferenceTime = true;
    call.kind = MediaKind::image;
    call.maxMediaBytes = m_options.imageAnswerBytes;
    co_return co_await runGeneration(std::move(call));
}

QCoro::Task<GenerationResult> ApiService::enhanceImage(bool faceRestoration, QString image, QString modelName,
                                                       int scale)
{
    Call call;
    call.path = QStringLiteral("/enhance");
    call.timeout = m_options.enhance;
    call.mediaSize = image.size();
    call.body = [=] {
        EngineJsonWriter writer;
        writer.addText(QStringLiteral("image_base64"), media(image));
        writer.addText(QStringLiteral("model_name"), modelName);
        writer.add(QStringLiteral("scale"), scale);
        writer.add(QStringLiteral("face_enhance"), faceRestoration);
        writer.addReal(QStringLiteral("denoise_strength"), 0.5);
        return writer.finish();
    };
    call.answer.mediaKey = QStringLiteral("image_base64");
    // The seed is not looked up in this answer; the result gets the spec's seedWhenAbsent instead,
    // and a "seed" key of a wrong type cannot make the answer fail.
    call.answer.readSeed = false;
    call.answer.readInferenceTime = true;
    call.answer.numberKeys = {QStringLiteral("width"), QStringLiteral("height")};
    call.kind = MediaKind::image;
    call.maxMediaBytes = m_options.imageAnswerBytes;
    co_return co_await runGeneration(std::move(call));
}

QCoro::Task<GenerationResult> ApiService::_mockFallback(GenerationRequest request)
{
    QPointer<ApiService> self(this);
    co_await QCoro::sleepFor(m_options.imageMockDelay);
    if (!self)
        co_return GenerationResult::failure(QStringLiteral("The engine client was closed."));
    // The size only shapes the placeholder address; the built-in picture is used as it is,
    // whatever the requested ratio.
    const QSize size = OfflineMock::_dimsForRatio(request.aspectRatio);
    // Drawn once and used for both the placeholder address and the result, so the reported seed
    // belongs to the picture shown.
    const qint64 seed = OfflineMock::mockSeed();
    // Set before the download is tried, so a missing network, an error status or an empty reply
    // still leaves a picture to return.
    QByteArray image = OfflineMock::builtInPlaceholderPng();
    if (m_network) {
        QNetworkRequest placeholder(OfflineMock::placeholderUrl(seed, size));
        limitAnswerSize(placeholder, m_options.placeholderBytes);
        const HttpReply reply = co_await httpGet(m_network, placeholder, m_options.placeholder);
        if (!self)
            co_return GenerationResult::failure(QStringLiteral("The engine client was closed."));
        // Only a picture of sensible size replaces the built-in one.
        if (reply.status == 200 && !reply.body.isEmpty()
            && !EngineAnswerReader::isOtherKind(reply.body, MediaKind::image))
            image = reply.body;
    }
    GenerationResult result;
    result.success = true;
    result.imageBytes = image;
    result.seed = seed;
    // A fixed figure, not a measurement; isMock tells the result apart from a real one.
    result.inferenceTimeMs = 1800;
    result.isMock = true;
    co_return result;
}

// Needs no network and differs from the image mock in having nothing to download: after the delay,
// the generated WAV bytes are the whole answer.
QCoro::Task<GenerationResult> ApiService::_mockVoiceFallback()
{
    QPointer<ApiService> self(this);
    co_await QCoro::sleepFor(m_options.voiceMockDelay);
    if (!self)
        co_return GenerationResult::failure(QStringLiteral("The engine client was closed."));
    GenerationResult result;
    result.success = true;
    result.seed = OfflineMock::mockSeed();
    result.inferenceTimeMs = 1200;
    result.isMock = true;
    result.isAudio = true;
    result.audioBytes = OfflineMock::_createMockWavBytes();
    co_return result;
}
