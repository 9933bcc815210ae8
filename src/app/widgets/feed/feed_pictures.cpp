// Off-loop picture decoding for the feed, at display size.
#include "widgets/feed/feed_pictures.h"

#include <QBuffer>
#include <QFile>
#include <QThreadPool>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include "widgets/common/remote_picture_cache.h"

namespace {

QSize fitted(QSize source, QSize box, FeedPictures::Fit fit)
{
    if (!source.isValid() || !box.isValid())
        return source;
    // A 4000 × 2000 source in an 800 × 800 box becomes 800 × 400 with contain, and 1600 × 800 with
    // cover, where the overhang is left for the caller to crop.
    const QSize scaled = source.scaled(box, fit == FeedPictures::Fit::cover ? Qt::KeepAspectRatioByExpanding
                                                                            : Qt::KeepAspectRatio);
    // Never enlarge: the painter scales up what is smaller than its place.
    return scaled.width() < source.width() ? scaled : source;
}

QImage toDisplay(QImage image)
{
    if (image.isNull())
        return image;
    // Converted here, on the worker, to formats the raster painter handles directly, so that the
    // UI loop does not pay for it at the first paint.
    return image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                   : image.convertToFormat(QImage::Format_RGB32);
}

// The feed's picture workers: two, so that pictures land in the order they were asked
// for (the bubbles the user sees first) and a fast scroll does not flood the machine.
QThreadPool &fileWorkers()
{
    // Made on first use and not deleted: a QThreadPool destructor waits for its running jobs,
    // which would hold up the exit of the process.
    static QThreadPool *pool = [] {
        auto *made = new QThreadPool;
        made->setMaxThreadCount(2);
        made->setExpiryTimeout(5000);
        return made;
    }();
    return *pool;
}

// Atomic because both workers may add to it while another thread reads it.
std::atomic_int g_filesRead{0};

} // namespace

int FeedPictures::filesRead()
{
    return g_filesRead.load();
}

QCoro::Task<QImage> FeedPictures::decodeFileFramed(StoredMediaFile file, QSize frame, qreal radius,
                                                   std::shared_ptr<std::atomic_bool> cancelled)
{
    const QString path = file.path;
    QFuture<QImage> decoding = QtConcurrent::run(&fileWorkers(), [path, frame, radius, cancelled] {
        // Looked at once, when a worker takes the job. Setting the flag later does not stop a read
        // that has begun; the caller has to ignore that result itself.
        if (cancelled && cancelled->load())
            return QImage();
        QFile source(path);
        if (!source.open(QIODevice::ReadOnly))
            return QImage();
        const QByteArray bytes = source.readAll();
        source.close();
        // Counted after the read, so cancelled jobs and files that did not open are left out.
        g_filesRead.fetch_add(1);
        return framedNow(decodeNow(bytes, frame, Fit::contain), frame, radius);
    });
    co_return co_await decoding;
}

QImage FeedPictures::decodeNow(const QByteArray &bytes, QSize box, Fit fit)
{
    if (bytes.isEmpty())
        return {};
    // QBuffer wants a pointer to a non-const array; the copy shares its data, so no picture bytes
    // are duplicated.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // When the header tells the size, the reader scales while decoding, and the full-size image
    // need not be handed out. Formats that give no size up front are read whole and scaled below.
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
        return toDisplay(target == full.size() ? full
                                               : full.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    });
    co_return co_await scaling;
}

QImage FeedPictures::framedNow(const QImage &picture, QSize frame, qreal radius)
{
    if (picture.isNull() || !frame.isValid())
        return {};
    // The output has the fitted size, not the frame's. A 200 × 200 picture in a 400 × 300 frame
    // gives 300 × 300 with an offset of (50, 0), so the rounded box starts at x = -50: its corners
    // lie outside the picture, which keeps its own square ones.
    const QSize fitted = picture.size().scaled(frame, Qt::KeepAspectRatio);
    QImage out(fitted, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and those outside the clip are not painted later.
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The frame's rounded box, in the picture's own coordinates (the picture is centred).
    const QPointF offset((frame.width() - fitted.width()) / 2.0, (frame.height() - fitted.height()) / 2.0);
    QPainterPath box;
    box.addRoundedRect(QRectF(-offset, QSizeF(frame)), radius, radius);
    p.setClipPath(box);
    p.drawImage(QRectF(QPointF(0, 0), QSizeF(fitted)), picture);
    p.end();
    return out;
}

QCoro::Task<QImage> FeedPictures::decodeFramed(QByteArray bytes, QSize frame, qreal radius)
{
    QFuture<QImage> decoding = QtConcurrent::run(
        [bytes, frame, radius] { return framedNow(decodeNow(bytes, frame, Fit::contain), frame, radius); });
    co_return co_await decoding;
}

QCoro::Task<QImage> FeedPictures::loadFramed(QUrl url, QSize frame, qreal radius)
{
    if (!RemotePictureCache::isLoadable(url))
        co_return QImage();
    QImage full = co_await RemotePictureCache::instance()->load(url);
    if (full.isNull())
        co_return QImage();
    // fitted() only shrinks, with smooth scaling; framedNow() then enlarges a picture smaller than
    // the frame and cuts the corners.
    QFuture<QImage> framing = QtConcurrent::run([full, frame, radius] {
        const QSize target = fitted(full.size(), frame, Fit::contain);
        return framedNow(target == full.size() ? full
                                               : full.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
                         frame, radius);
    });
    co_return co_await framing;
}
