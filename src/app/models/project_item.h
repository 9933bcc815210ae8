#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>

// One project of the library.
struct ProjectItem
{
    QString id; // creation time in epoch milliseconds, decimal
    QString title;
    bool isPinned = false;
    QDateTime createdAt;
    QDateTime updatedAt;

    // A projects row: "id" and "title" as text, "is_pinned" as an integer (exactly 1
    // is pinned), "created_at" and "updated_at" as epoch milliseconds, read as local
    // time. A missing key or one of another type throws RecordReadError.
    static ProjectItem fromMap(const QVariantMap &row);
    // The same five keys; "is_pinned" 1 or 0, times in whole epoch milliseconds.
    QVariantMap toMap() const;

    bool operator==(const ProjectItem &) const = default;
};
