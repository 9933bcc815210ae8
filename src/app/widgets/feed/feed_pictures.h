#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <atomic>
#include <memory>

#include "models/generation_item.h"

// Pictures for the feed, decoded on a worker thread at the size they are shown:
// from memory, or from an http(s) address through the library's capped remote loader.
namespace FeedPictures {

// How the picture is fitted into `box` (device pixels).
enum class Fit { contain, cover };

// The picture in `bytes` decoded to fit `box`; never larger than the original. A null
// image when the bytes are no picture.
QCoro::Task<QImage> decode(QByteArray bytes, QSize box, Fit fit = Fit::contain);
// The same for a remote picture (http or https only, at most 10 MB).
QCoro::Task<QImage> load(QUrl url, QSize box);
// The picture in `bytes` fitted inside a frame of `frame` device pixels (contain) and cut
// to the frame's rounded corners (`radius` device pixels), ready to be copied.
QCoro::Task<QImage> decodeFramed(QByteArray bytes, QSize frame, qreal radius);
// The same for a remote picture.
QCoro::Task<QImage> loadFramed(QUrl url, QSize frame, qreal radius);
// The picture file read and decoded like decodeFramed(), on the feed's own workers (a
// few, first asked first served); nothing is read when `cancelled` is set before the
// work starts. A null image when the file is gone or holds no picture.
QCoro::Task<QImage> decodeFileFramed(StoredMediaFile file, QSize frame, qreal radius,
                                     std::shared_ptr<std::atomic_bool> cancelled);
// How many picture files the feed's workers have read so far (for tests and benchmarks).
int filesRead();
// Run on the worker: what decode() and decodeFramed() do.
QImage decodeNow(const QByteArray &bytes, QSize box, Fit fit);
QImage framedNow(const QImage &picture, QSize frame, qreal radius);

} // namespace FeedPictures
