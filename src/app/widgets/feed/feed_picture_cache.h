// The feed's decoded pictures, kept by file and display size within a budget of bytes.
#pragma once

#include <QCache>
#include <QPixmap>
#include <QSize>
#include <QString>

#include "models/generation_item.h"

// Pictures decoded from library files for the feed, ready to draw, so that scrolling
// back does not read and decode them again. Bounded by bytes: when a new one does not
// fit, the least recently used go first (the ones scrolled far away). One per process,
// used on the UI loop only. A bubble showing a picture shares it with the cache.
class FeedPictureCache
{
public:
    static constexpr qint64 defaultBudget = qint64(48) * 1024 * 1024;

    static FeedPictureCache &instance();

    void setBudget(qint64 bytes);
    qint64 budget() const { return m_cache.maxCost(); }
    qint64 usedBytes() const { return m_cache.totalCost(); }
    int count() const { return int(m_cache.count()); }
    void clear() { m_cache.clear(); }

    // The key of a file's picture at a display box (device pixels); a rewritten file
    // (other size or time) gets another key.
    static QString keyFor(const StoredMediaFile &file, QSize box);
    // The picture, or a null one; a hit counts as a use.
    QPixmap find(const QString &key);
    // A picture larger than the whole budget is not kept.
    void insert(const QString &key, const QPixmap &picture);
    static qint64 costOf(const QPixmap &picture);

private:
    FeedPictureCache();
    QCache<QString, QPixmap> m_cache;
};
