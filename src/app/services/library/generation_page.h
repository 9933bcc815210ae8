// A stretch of a project's feed as the library reads it, and the places that bound it.
#pragma once

#include <QList>
#include <QtGlobal>

#include <optional>

#include "models/generation_item.h"

// A generation's place in its project's feed order: its time, then the order in which
// the rows were written (for rows of the same time).
struct FeedPlace
{
    qint64 timestampMs = 0;
    qint64 row = 0;
    auto operator<=>(const FeedPlace &) const = default;
};

// Consecutive generations of one project, oldest first.
struct GenerationPage
{
    QList<GenerationItem> items;
    // Where the stretch begins: the place of its oldest row, or the bound the read began
    // at when it found none. The next older stretch is read before it.
    std::optional<FeedPlace> start;
    // The project holds rows older than `start`.
    bool olderLeft = false;
};
