/*
 * Turns a generation into the values of one insert, and result rows back into generations. The
 * column lists, the value list and the Column enum are tied together by position alone, so a
 * change to one has to be carried into the others. Reading goes through readInto(), which takes
 * text in the form the Reader was built for and remembers the last value of five repeating
 * columns, so a Reader carries state from row to row. The adapters are stored as JSON text, which
 * the last two functions write and parse.
 */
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
// Positions in selectColumns(), counted from 0: Id is 0 and ErrorMessage is 11. The project id is
// not among them, as readInto() takes it from the Reader.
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
// Catches a changed count (11 + 1 == 12), but not two columns that swapped places.
static_assert(ErrorMessage + 1 == selectedColumns);
} // namespace

QString insertColumns()
{
    return QStringLiteral("id, project_id, prompt, negative_prompt, aspect_ratio, model_name, "
                          "timestamp, status, image_path, seed, inference_time_ms, active_loras, "
                          "error_message");
}

// Thirteen values in the order of insertColumns(). The timestamp goes in as milliseconds since
// 1970, the unit readInto() expects back.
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

QByteArrayView Reader::raw(const SqliteRows &row, int column, int type) const
{
    if (type == SQLITE_TEXT && m_form == TextForm::text) {
        // The result is only a view, so same() copies the bytes it keeps. The size counts UTF-16
        // units of two bytes each: "9:16" gives 8 bytes.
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

// On false the new type and bytes are already stored while last.made still holds the old value, so
// the caller has to set it at once. The type counts as well as the bytes: NULL and an empty text
// both have none, yet as an aspect ratio the first gives "9:16" and the second stays empty. The
// starting type -1 is no SQLite type, so the first row is always decoded.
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
    // Checked as each field is filled: when prompt throws, the item already has its new id.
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
    // Only the record gets the current name; the row keeps the stored one.
    if (!same(m_modelName, row, ModelName, type))
        m_modelName.made = LegacyModelNames::current(text(row, ModelName, type));
    item.modelName = m_modelName.made;
    // In UTC, as fromQuery reads it.
    item.timestamp = QDateTime::fromMSecsSinceEpoch(optionalInteger(Timestamp).value_or(0), Qt::UTC);
    type = row.type(Status);
    // A name that fromName() does not know reads as failed.
    if (!same(m_status, row, Status, type))
        m_status.made = GenerationStatuses::fromName(text(row, Status, type)).value_or(GenerationStatus::failed);
    item.status = m_status.made;
    type = row.type(ImagePath);
    // Only NULL means no path; an empty text becomes a path that is present but empty.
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
    // Compact form writes an empty map as exactly "{}", the text activeLorasFromText() compares
    // with before parsing.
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
    // One entry that fromJson() rejects drops the whole map, but the row itself is still read.
    try {
        return LoraMaps::fromJson(document.object());
    } catch (const RecordReadError &) {
        return {};
    }
}

} // namespace GenerationRows
