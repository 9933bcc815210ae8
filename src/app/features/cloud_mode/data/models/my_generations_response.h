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
    // The page could not be read (no answer, refused, unreadable): the library is
    // unknown, not empty.
    bool failed = false;

    // No entries, page 1, total 0, no further page.
    static MyGenerationsResponse empty() { return {}; }
    // The same, marked as a page that could not be read.
    static MyGenerationsResponse unread()
    {
        MyGenerationsResponse response;
        response.failed = true;
        return response;
    }
};
