// Remote pictures for the library cards and the feed: loaded from http or https only, capped in size, and kept in memory.
#pragma once

#include <QCache>
#include <QImage>
#include <QObject>
#include <QUrl>

#include <QCoro/QCoroTask>

class QNetworkAccessManager;

class RemotePictureCache : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 maxBytes = 10 * 1024 * 1024;

    static RemotePictureCache *instance();

    // The decoded picture, or a null image when the address is not http(s), the answer
    // fails, is larger than maxBytes or is no picture. Pictures are decoded off the loop.
    QCoro::Task<QImage> load(QUrl url);

    static bool isLoadable(const QUrl &url);
    bool contains(const QUrl &url) const { return m_cache.contains(url.toString()); }

private:
    explicit RemotePictureCache(QObject *parent = nullptr);

    QNetworkAccessManager *m_http = nullptr;
    QCache<QString, QImage> m_cache;
};
