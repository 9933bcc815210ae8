/*
 * Reads a project from a map of columns and writes it back under the same keys. Each column goes
 * through required(), then a type check, so the first column that is missing, null or mistyped
 * ends the read with a RecordReadError.
 */
#include "models/project_item.h"

#include "models/record_read_error.h"

namespace {
bool isIntegerType(const QVariant &value)
{
    // Bool and floating-point values fall to the default and are refused; the int and qint64 that
    // toMap() writes are both accepted.
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

QVariant required(const QVariantMap &row, const QString &key)
{
    const auto it = row.constFind(key);
    if (it == row.constEnd() || !it->isValid() || it->isNull())
        throw RecordReadError(QStringLiteral("ProjectItem: \"%1\" is missing").arg(key));
    return *it;
}

QString text(const QVariantMap &row, const QString &key)
{
    const QVariant value = required(row, key);
    // Checked before converting because toString() would turn a number such as 5 into "5" instead
    // of failing.
    if (value.metaType().id() != QMetaType::QString)
        throw RecordReadError::wrongType("ProjectItem", key);
    return value.toString();
}

qint64 integer(const QVariantMap &row, const QString &key)
{
    const QVariant value = required(row, key);
    if (!isIntegerType(value))
        throw RecordReadError::wrongType("ProjectItem", key);
    return value.toLongLong();
}
} // namespace

ProjectItem ProjectItem::fromMap(const QVariantMap &row)
{
    ProjectItem item;
    item.id = text(row, QStringLiteral("id"));
    item.title = text(row, QStringLiteral("title"));
    // Just 1 means pinned; 0 and any other integer, 2 included, mean not pinned.
    item.isPinned = integer(row, QStringLiteral("is_pinned")) == 1;
    item.createdAt = QDateTime::fromMSecsSinceEpoch(integer(row, QStringLiteral("created_at")));
    item.updatedAt = QDateTime::fromMSecsSinceEpoch(integer(row, QStringLiteral("updated_at")));
    return item;
}

QVariantMap ProjectItem::toMap() const
{
    return QVariantMap{
        {QStringLiteral("id"), id},
        {QStringLiteral("title"), title},
        {QStringLiteral("is_pinned"), isPinned ? 1 : 0},
        {QStringLiteral("created_at"), createdAt.toMSecsSinceEpoch()},
        {QStringLiteral("updated_at"), updatedAt.toMSecsSinceEpoch()},
    };
}
