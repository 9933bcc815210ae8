#include "services/library/generation_rows.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

#include "services/library/legacy_model_names.h"
#include "models/record_read_error.h"
#include "services/library/sql_statements.h"

namespace GenerationRows {

namespace {
enum Column {
    Id,
    Prompt,
    NegativePrompt,
    AspectRatio,
    ModelName,
    Timestamp,
    Status,
    ImagePath,
    Seed,
    InferenceTimeMs,
    ActiveLoras,
    ErrorMessage,
};

QString requiredText(const QSqlQuery &query, int column, const char *name)
{
    const QVariant value = query.value(column);
    if (query.isNull(column) || value.metaType().id() != QMetaType::QString)
        throw RecordReadError(QStringLiteral("GenerationItem: the column \"%1\" is not text").arg(QLatin1String(name)));
    return value.toString();
}

std::optional<QString> optionalText(const QSqlQuery &query, int column)
{
    if (query.isNull(column))
        return std::nullopt;
    return query.value(column).toString();
}

std::optional<qint64> optionalInteger(const QSqlQuery &query, int column)
{
    if (query.isNull(column))
        return std::nullopt;
    return query.value(column).toLongLong();
}
} // namespace

QString insertColumns()
{
    return QStringLiteral("id, project_id, prompt, negative_prompt, aspect_ratio, model_name, "
                          "timestamp, status, image_path, seed, inference_time_ms, active_loras, "
                          "error_message");
}

QVariantList insertValues(const GenerationItem &item)
{
    using namespace SqlStatements;
    return {
        text(item.id),
        text(item.projectId),
        text(item.prompt),
        text(item.negativePrompt),
        text(item.aspectRatio),
        text(item.modelName),
        item.timestamp.toMSecsSinceEpoch(),
        GenerationStatuses::name(item.status),
        optional(item.imagePath),
        optional(item.seed),
        optional(item.inferenceTimeMs),
        activeLorasText(item.activeLoras),
        optional(item.errorMessage),
    };
}

QString selectColumns()
{
    return QStringLiteral("id, prompt, negative_prompt, aspect_ratio, model_name, timestamp, "
                          "status, image_path, seed, inference_time_ms, active_loras, error_message");
}

GenerationItem fromQuery(const QSqlQuery &query, const QString &projectId)
{
    GenerationItem item;
    item.id = requiredText(query, Id, "id");
    item.prompt = requiredText(query, Prompt, "prompt");
    item.projectId = projectId;
    item.negativePrompt = optionalText(query, NegativePrompt).value_or(QString());
    item.aspectRatio = optionalText(query, AspectRatio).value_or(QStringLiteral("9:16"));
    item.modelName = LegacyModelNames::current(optionalText(query, ModelName).value_or(QString()));
    // The stored instant, in UTC: a local time would look up the time zone for every row of a
    // project read. Views show it in local time.
    item.timestamp = QDateTime::fromMSecsSinceEpoch(optionalInteger(query, Timestamp).value_or(0), Qt::UTC);
    item.status = GenerationStatuses::fromName(optionalText(query, Status).value_or(QString()))
                      .value_or(GenerationStatus::failed);
    item.imagePath = optionalText(query, ImagePath);
    item.seed = optionalInteger(query, Seed);
    item.inferenceTimeMs = optionalInteger(query, InferenceTimeMs);
    item.activeLoras = activeLorasFromText(optionalText(query, ActiveLoras).value_or(QString()));
    item.errorMessage = optionalText(query, ErrorMessage);
    return item;
}

QString activeLorasText(const LoraMap &loras)
{
    return QString::fromUtf8(QJsonDocument(LoraMaps::toJson(loras)).toJson(QJsonDocument::Compact));
}

LoraMap activeLorasFromText(const QString &text)
{
    if (text.isEmpty())
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isObject())
        return {};
    try {
        return LoraMaps::fromJson(document.object());
    } catch (const RecordReadError &) {
        return {};
    }
}

} // namespace GenerationRows
