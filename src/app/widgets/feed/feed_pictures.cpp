// Off-loop picture decoding for the feed, at display size.
#include "widgets/feed/feed_pictures.h"

#include <QBuffer>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include "screens/library/remote_picture_cache.h"

namespace {

QSize fitted(QSize source, QSize box, FeedPictures::Fit fit)
{
    if (!source.isValid() || !box.isValid())
        return source;
    const QSize scaled =
        source.scaled(box, fit == FeedPictures::Fit::cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    // Never enlarge: the painter scales up what is smaller than its place.
    return scaled.width() < source.width() ? scaled : source;
}

QImage toDisplay(QImage image)
{
    if (image.isNull())
        return image;
    return image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                   : image.convertToFormat(QImage::Format_RGB32);
}

} // namespace

QImage FeedPictures::decodeNow(const QByteArray &bytes, QSize box, Fit fit)
{
    if (bytes.isEmpty())
        return {};
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid())
        reader.setScaledSize(fitted(size, box, fit));
    QImage image = reader.read();
    if (!image.isNull() && !size.isValid()) {
        const QSize target = fitted(image.size(), box, fit);
        if (target != image.size())
            image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return toDisplay(std::move(image));
}

QCoro::Task<QImage> FeedPictures::decode(QByteArray bytes, QSize box, Fit fit)
{
    // Built before the await: GCC 12 destroys a temporary inside a co_await expression twice.
    QFuture<QImage> decoding = QtConcurrent::run([bytes, box, fit] { return decodeNow(bytes, box, fit); });
    co_return co_await decoding;
}

QCoro::Task<QImage> FeedPictures::load(QUrl url, QSize box)
{
    if (!RemotePictureCache::isLoadable(url))
        co_return QImage();
    QImage full = co_await RemotePictureCache::instance()->load(url);
    if (full.isNull())
        co_return QImage();
    QFuture<QImage> scaling = QtConcurrent::run([full, box] {
        const QSize target = fitted(full.size(), box, Fit::contain);
        return toDisplay(target == full.size() ? full : full.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    });
    co_return co_await scaling;
}
