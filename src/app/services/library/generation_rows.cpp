#include "services/library/generation_rows.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

#include "services/library/legacy_model_names.h"
#include "models/record_read_error.h"
#include "services/library/sql_statements.h"
#include "services/library/sqlite_rows.h"

#include <sqlite3.h>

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

QByteArrayView Reader::raw(const SqliteRows &row, int column, int type) const
{
    if (type == SQLITE_TEXT && m_form == TextForm::text) {
        const QStringView text = row.utf16(column);
        return QByteArrayView(reinterpret_cast<const char *>(text.data()), text.size() * 2);
    }
    return row.utf8(column);
}

QString Reader::text(const SqliteRows &row, int column, int type) const
{
    if (type == SQLITE_NULL)
        return {};
    // A text in the library's own encoding; anything else (a number, a blob) as its bytes
    // read as UTF-8, as the SQL driver reads it.
    if (type == SQLITE_TEXT && m_form == TextForm::text)
        return row.utf16(column).toString();
    return QString::fromUtf8(row.utf8(column));
}

template<typename Made>
bool Reader::same(Repeat<Made> &last, const SqliteRows &row, int column, int type) const
{
    const QByteArrayView bytes = type == SQLITE_NULL ? QByteArrayView() : raw(row, column, type);
    if (type == last.type && bytes == QByteArrayView(last.raw))
        return true;
    last.type = type;
    last.raw = bytes.toByteArray();
    return false;
}

void Reader::readInto(GenerationItem &item, const SqliteRows &row)
{
    const auto required = [&](int column, const char *name) {
        const int type = row.type(column);
        if (type != SQLITE_TEXT)
            throw RecordReadError(
                QStringLiteral("GenerationItem: the column \"%1\" is not text").arg(QLatin1String(name)));
        return text(row, column, type);
    };
    const auto optionalInteger = [&](int column) -> std::optional<qint64> {
        if (row.isNull(column))
            return std::nullopt;
        return row.integer(column);
    };
    item.id = required(Id, "id");
    item.prompt = required(Prompt, "prompt");
    item.projectId = m_projectId;
    int type = row.type(NegativePrompt);
    if (!same(m_negativePrompt, row, NegativePrompt, type))
        m_negativePrompt.made = text(row, NegativePrompt, type);
    item.negativePrompt = m_negativePrompt.made;
    type = row.type(AspectRatio);
    if (!same(m_aspectRatio, row, AspectRatio, type))
        m_aspectRatio.made = type == SQLITE_NULL ? QStringLiteral("9:16") : text(row, AspectRatio, type);
    item.aspectRatio = m_aspectRatio.made;
    type = row.type(ModelName);
    if (!same(m_modelName, row, ModelName, type))
        m_modelName.made = LegacyModelNames::current(text(row, ModelName, type));
    item.modelName = m_modelName.made;
    // In UTC, as fromQuery reads it.
    item.timestamp = QDateTime::fromMSecsSinceEpoch(optionalInteger(Timestamp).value_or(0), Qt::UTC);
    type = row.type(Status);
    if (!same(m_status, row, Status, type))
        m_status.made = GenerationStatuses::fromName(text(row, Status, type)).value_or(GenerationStatus::failed);
    item.status = m_status.made;
    type = row.type(ImagePath);
    item.imagePath = type == SQLITE_NULL ? std::nullopt : std::optional<QString>(text(row, ImagePath, type));
    item.seed = optionalInteger(Seed);
    item.inferenceTimeMs = optionalInteger(InferenceTimeMs);
    type = row.type(ActiveLoras);
    if (!same(m_activeLoras, row, ActiveLoras, type))
        m_activeLoras.made = activeLorasFromText(text(row, ActiveLoras, type));
    item.activeLoras = m_activeLoras.made;
    type = row.type(ErrorMessage);
    item.errorMessage = type == SQLITE_NULL ? std::nullopt : std::optional<QString>(text(row, ErrorMessage, type));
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
