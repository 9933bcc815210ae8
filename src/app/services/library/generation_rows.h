#pragma once

#include <QString>
#include <QVariantList>

#include "models/generation_item.h"

class SqliteRows;

// The mapping between GenerationItem and a row of the generations table. Only the
// thirteen columns are stored; every other field lives in memory only.
namespace GenerationRows {

// The column list of the insert, in table order.
QString insertColumns();
// The values of insertColumns() for this item.
QVariantList insertValues(const GenerationItem &item);

// How a read takes the text columns: as text, which the SQL driver turns into UTF-16 with
// a copy of its own, or, in a library that keeps its text as UTF-8, as those bytes, which
// the record decodes at once (a read of thousands of rows takes about a fifth less).
enum class TextForm { text, utf8 };

// The columns read back, in the order the Reader expects.
QString selectColumns();
// How many columns selectColumns() names: a statement's further columns follow them.
inline constexpr int selectedColumns = 12;

// Makes records of the rows of a SqliteRows over selectColumns(), without their media (see
// LibraryMediaFolder::load), with the same checks on every row. A text that a column repeats from row to row (the
// model, the aspect ratio, the status, the adapters) is decoded once and shared by the
// records, so a row costs the record and its own texts alone.
class Reader
{
public:
    Reader(QString projectId, TextForm form) : m_projectId(std::move(projectId)), m_form(form) {}
    // Throws RecordReadError when id or prompt is not text.
    void readInto(GenerationItem &item, const SqliteRows &row);

private:
    // The last value a column held, as SQLite gave it (its type and bytes), and what it made.
    template<typename Made>
    struct Repeat
    {
        int type = -1;
        QByteArray raw;
        Made made{};
    };
    QByteArrayView raw(const SqliteRows &row, int column, int type) const;
    QString text(const SqliteRows &row, int column, int type) const;
    // Whether the column holds what `last` saw; if not, `last` takes its type and bytes.
    template<typename Made>
    bool same(Repeat<Made> &last, const SqliteRows &row, int column, int type) const;

    QString m_projectId;
    TextForm m_form;
    Repeat<QString> m_negativePrompt;
    Repeat<QString> m_aspectRatio;
    Repeat<QString> m_modelName;
    Repeat<GenerationStatus> m_status;
    Repeat<LoraMap> m_activeLoras;
};

// The stored form of the adapters: {"<name>": {"path": ..., "weight": ...}}.
QString activeLorasText(const LoraMap &loras);
// Absent, empty, undecodable or malformed text reads as no adapters.
LoraMap activeLorasFromText(const QString &text);

} // namespace GenerationRows
