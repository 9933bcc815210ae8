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
static_assert(ErrorMessage + 1 == selectedColumns);

// A column's text: the driver's text, or in the UTF-8 form the bytes it read.
QString textOf(const QVariant &value)
{
    if (value.metaType().id() == QMetaType::QByteArray)
        return QString::fromUtf8(*static_cast<const QByteArray *>(value.constData()));
    return value.toString();
}

// Each column is looked at once: its value says whether it is null.
QString requiredText(const QVariant &value, const char *name, TextForm form)
{
    // In the UTF-8 form only a text value reaches the record as bytes (see selectColumns).
    const int wanted = form == TextForm::utf8 ? QMetaType::QByteArray : QMetaType::QString;
    if (value.isNull() || value.metaType().id() != wanted)
        throw RecordReadError(QStringLiteral("GenerationItem: the column \"%1\" is not text").arg(QLatin1String(name)));
    return textOf(value);
}

std::optional<QString> optionalText(const QVariant &value)
{
    if (value.isNull())
        return std::nullopt;
    return textOf(value);
}

std::optional<qint64> optionalInteger(const QVariant &value)
{
    if (value.isNull())
        return std::nullopt;
    return value.toLongLong();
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

QString selectColumns(TextForm form)
{
    if (form == TextForm::text)
        return QStringLiteral("id, prompt, negative_prompt, aspect_ratio, model_name, timestamp, "
                              "status, image_path, seed, inference_time_ms, active_loras, error_message");
    // The required texts come as bytes only when they are text, so a value of another type
    // still fails the read; the others read as text would (a number as its digits).
    return QStringLiteral("CASE WHEN typeof(id) = 'text' THEN CAST(id AS BLOB) END, "
                          "CASE WHEN typeof(prompt) = 'text' THEN CAST(prompt AS BLOB) END, "
                          "CAST(negative_prompt AS BLOB), CAST(aspect_ratio AS BLOB), CAST(model_name AS BLOB), "
                          "timestamp, CAST(status AS BLOB), CAST(image_path AS BLOB), seed, inference_time_ms, "
                          "CAST(active_loras AS BLOB), CAST(error_message AS BLOB)");
}

GenerationItem fromQuery(const QSqlQuery &query, const QString &projectId, TextForm form)
{
    GenerationItem item;
    readInto(item, query, projectId, form);
    return item;
}

void readInto(GenerationItem &item, const QSqlQuery &query, const QString &projectId, TextForm form)
{
    item.id = requiredText(query.value(Id), "id", form);
    item.prompt = requiredText(query.value(Prompt), "prompt", form);
    item.projectId = projectId;
    item.negativePrompt = optionalText(query.value(NegativePrompt)).value_or(QString());
    item.aspectRatio = optionalText(query.value(AspectRatio)).value_or(QStringLiteral("9:16"));
    item.modelName = LegacyModelNames::current(optionalText(query.value(ModelName)).value_or(QString()));
    // The stored instant, in UTC: a local time would look up the time zone for every row of a
    // project read. Views show it in local time.
    item.timestamp = QDateTime::fromMSecsSinceEpoch(optionalInteger(query.value(Timestamp)).value_or(0), Qt::UTC);
    item.status = GenerationStatuses::fromName(optionalText(query.value(Status)).value_or(QString()))
                      .value_or(GenerationStatus::failed);
    item.imagePath = optionalText(query.value(ImagePath));
    item.seed = optionalInteger(query.value(Seed));
    item.inferenceTimeMs = optionalInteger(query.value(InferenceTimeMs));
    item.activeLoras = activeLorasFromText(optionalText(query.value(ActiveLoras)).value_or(QString()));
    item.errorMessage = optionalText(query.value(ErrorMessage));
}

QString activeLorasText(const LoraMap &loras)
{
    return QString::fromUtf8(QJsonDocument(LoraMaps::toJson(loras)).toJson(QJsonDocument::Compact));
}

LoraMap activeLorasFromText(const QString &text)
{
    // Most rows have none ("{}", as activeLorasText writes it): no document to parse.
    if (text.isEmpty() || text == QLatin1String("{}"))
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
