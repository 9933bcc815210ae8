#include "services/engine/engine_answer_reader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <exception>

#include "services/common/media_codec.h"
#include "models/json_reader.h"

namespace EngineAnswerReader {

namespace {
EngineAnswer failed(const QString &text)
{
    EngineAnswer answer;
    answer.error = text;
    return answer;
}

QString wrongType(const QString &key)
{
    return QStringLiteral("FormatException: the engine's answer has a \"%1\" of the wrong type")
        .arg(key);
}
} // namespace

EngineAnswer read(const QByteArray &body, const EngineAnswerSpec &spec)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return failed(QStringLiteral("FormatException: the engine's answer is not JSON (%1)")
                          .arg(parseError.errorString()));
    if (!document.isObject())
        return failed(QStringLiteral("FormatException: the engine's answer is not a JSON object"));

    JsonReader reader(document.object());
    EngineAnswer answer;
    for (const QString &key : spec.numberKeys) {
        reader.number(key);
    }
    for (const QString &key : spec.textKeys) {
        reader.string(key);
    }
    if (spec.readSeed) {
        const auto seed = reader.number(QStringLiteral("seed"));
        answer.seed = seed ? qint64(*seed) : spec.seedWhenAbsent;
    } else {
        answer.seed = spec.seedWhenAbsent;
    }
    if (spec.readInferenceTime) {
        const auto time = reader.number(QStringLiteral("inference_time_ms"));
        answer.inferenceTimeMs = time ? qint64(*time) : 0;
    }
    std::optional<QJsonObject> loras;
    if (spec.readLoras)
        loras = reader.object(QStringLiteral("active_loras"));
    const std::optional<QString> media = reader.string(spec.mediaKey);
    if (!reader.ok())
        return failed(wrongType(reader.failedKey()));

    if (loras) {
        try {
            answer.loras = LoraMaps::fromJson(*loras);
        } catch (const std::exception &error) {
            return failed(QStringLiteral("FormatException: %1").arg(QString::fromUtf8(error.what())));
        }
    }

    if (media && !media->isEmpty()) {
        const QByteArray text = MediaCodec::stripDataUrl(*media).toLatin1();
        auto decoded = MediaCodec::decodeBase64(text);
        if (!decoded)
            return failed(QStringLiteral("FormatException: Invalid Base64 in \"%1\"").arg(spec.mediaKey));
        answer.media = std::move(*decoded);
    }
    return answer;
}

std::optional<QString> detailText(const QByteArray &body)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue detail = document.object().value(QStringLiteral("detail"));
    if (detail.isUndefined() || detail.isNull())
        return std::nullopt;
    if (detail.isString())
        return detail.toString();
    if (detail.isObject())
        return QString::fromUtf8(QJsonDocument(detail.toObject()).toJson(QJsonDocument::Compact));
    if (detail.isArray())
        return QString::fromUtf8(QJsonDocument(detail.toArray()).toJson(QJsonDocument::Compact));
    const QByteArray wrapped = QJsonDocument(QJsonArray{detail}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

} // namespace EngineAnswerReader
