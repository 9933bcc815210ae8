#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QUrl>

#include <QCoro/QCoroTask>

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
// Runs on the worker: what decode() does.
QImage decodeNow(const QByteArray &bytes, QSize box, Fit fit);

} // namespace FeedPictures
