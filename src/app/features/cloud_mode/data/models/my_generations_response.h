#pragma once

#include <QList>

#include "features/cloud_mode/data/models/saved_generation.h"

// One page of the personal cloud library.
struct MyGenerationsResponse
{
    QList<SavedGeneration> data;
    int page = 1;  // counted from 1
    int total = 0; // entries in the whole library
    bool hasMore = false;

    // No entries, page 1, total 0, no further page.
    static MyGenerationsResponse empty() { return {}; }
};
