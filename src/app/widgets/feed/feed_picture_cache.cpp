/*
 * Keeps decoded pixmaps under a key made from path, file size, time and box, charging each its
 * bytes so that QCache evicts by memory rather than by number.
 */
#include "widgets/feed/feed_picture_cache.h"

#include <algorithm>

FeedPictureCache::FeedPictureCache() : m_cache(defaultBudget) {}

FeedPictureCache &FeedPictureCache::instance()
{
    static FeedPictureCache cache;
    return cache;
}

void FeedPictureCache::setBudget(qint64 bytes)
{
    m_cache.setMaxCost(std::max<qint64>(0, bytes));
}

QString FeedPictureCache::keyFor(const StoredMediaFile &file, QSize box)
{
    return file.path + QLatin1Char('|') + QString::number(file.size) + QLatin1Char('|')
           + QString::number(file.modifiedMs) + QLatin1Char('|') + QString::number(box.width()) + QLatin1Char('x')
           + QString::number(box.height());
}

QPixmap FeedPictureCache::find(const QString &key)
{
    const QPixmap *picture = m_cache.object(key);
    return picture ? *picture : QPixmap();
}

void FeedPictureCache::insert(const QString &key, const QPixmap &picture)
{
    if (picture.isNull())
        return;
    const qint64 cost = costOf(picture);
    // A picture over the budget also clears what the key held, so find() misses instead of
    // returning an older one.
    if (cost > m_cache.maxCost()) {
        m_cache.remove(key);
        return;
    }
    m_cache.insert(key, new QPixmap(picture), cost);
}

qint64 FeedPictureCache::costOf(const QPixmap &picture)
{
    // At 400 × 300 and 32 bits this is 480000 bytes.
    return qint64(picture.width()) * picture.height() * std::max(1, picture.depth()) / 8;
}
