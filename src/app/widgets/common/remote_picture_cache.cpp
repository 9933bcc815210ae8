// Loading, capping and caching the library's thumbnails.
#include "widgets/common/remote_picture_cache.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroNetworkReply>

#include <memory>

namespace {
// Fetches pictures over the network, decodes them on a worker thread and keeps them in a cache
// keyed by the address's text. A load goes through the address check, the cache, the capped
// download and the decoding; a failure on the way gives a null image, which is not cached. The
// object may go away while a load is suspended, so a guarded pointer is checked after each await.
constexpr int kCacheKilobytes = 96 * 1024;
constexpr int kTimeoutMs = 20000;
} // namespace

RemotePictureCache *RemotePictureCache::instance()
{
    static RemotePictureCache *cache = new RemotePictureCache;
    return cache;
}

RemotePictureCache::RemotePictureCache(QObject *parent) : QObject(parent), m_http(new QNetworkAccessManager(this))
{
    m_cache.setMaxCost(kCacheKilobytes);
}

bool RemotePictureCache::isLoadable(const QUrl &url)
{
    return url.isValid() && !url.host().isEmpty()
           && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}

QCoro::Task<QImage> RemotePictureCache::load(QUrl url)
{
    if (!isLoadable(url))
        co_return QImage();
    const QString key = url.toString();
    // The cache owns the image and may evict it at a later insert, so the caller gets a copy.
    if (const QImage *cached = m_cache.object(key))
        co_return *cached;
    QPointer<RemotePictureCache> self(this);
    QNetworkRequest request(url);
    request.setTransferTimeout(kTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(m_http->get(request),
                                                                    [](QNetworkReply *r) { r->deleteLater(); });
    QNetworkReply *raw = reply.get();
    // The total is -1 while the length is unknown, so the bytes received are checked as well.
    // abort() ends the reply with an error, which gives a null image below.
    connect(raw, &QNetworkReply::downloadProgress, raw, [raw](qint64 received, qint64 total) {
        if (received > maxBytes || total > maxBytes)
            raw->abort();
    });
    co_await qCoro(raw).waitForFinished(std::chrono::milliseconds(-1));
    if (!self || raw->error() != QNetworkReply::NoError)
        co_return QImage();
    const QByteArray bytes = raw->readAll();
    if (bytes.isEmpty() || bytes.size() > maxBytes)
        co_return QImage();
    // Built before the await: GCC 12 destroys a temporary inside a co_await expression twice.
    QFuture<QImage> decoding = QtConcurrent::run([bytes] { return QImage::fromData(bytes); });
    const QImage image = co_await decoding;
    if (!self || image.isNull())
        co_return QImage();
    // The cost is in kilobytes: 4,000,000 bytes of pixels cost 3906 of the 98304 allowed. The
    // least cost is 1, so tiny pictures count too.
    m_cache.insert(key, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes() / 1024));
    co_return image;
}
