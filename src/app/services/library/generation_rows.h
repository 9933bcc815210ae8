#pragma once

#include <QSqlQuery>
#include <QString>
#include <QVariantList>

#include "models/generation_item.h"

// The mapping between GenerationItem and a row of the generations table. Only the
// thirteen columns are stored; every other field lives in memory only.
namespace GenerationRows {

// The column list of the insert, in table order.
QString insertColumns();
// The values of insertColumns() for this item.
QVariantList insertValues(const GenerationItem &item);

// The columns read back, in the order fromQuery() expects.
QString selectColumns();
// The current row of a query over selectColumns(), without its media (see
// LibraryMediaFolder::load). Throws RecordReadError when id or prompt is not text.
GenerationItem fromQuery(const QSqlQuery &query, const QString &projectId);

// The stored form of the adapters: {"<name>": {"path": ..., "weight": ...}}.
QString activeLorasText(const LoraMap &loras);
// Absent, empty, undecodable or malformed text reads as no adapters.
LoraMap activeLorasFromText(const QString &text);

} // namespace GenerationRows
