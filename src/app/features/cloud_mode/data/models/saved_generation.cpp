/*
 * Reads one library entry from JSON and builds the two web addresses that belong to it. fromJson
 * accepts several shapes: two id keys, an owner given as text or as an object, and times with or
 * without milliseconds. Both address methods percent-encode the entry's own text and then let
 * withPath put the result behind the web origin.
 */
#include "features/cloud_mode/data/models/saved_generation.h"

#include <QStringList>

#include "models/json_conversions.h"

namespace {

std::optional<QDateTime> parsedTime(JsonReader &reader, const QString &key)
{
    // Text that is not a time gives none, like a missing key, so it does not make the whole entry
    // unreadable.
    const auto text = reader.string(key);
    if (!text)
        return std::nullopt;
    // A zone designator ("Z", "+02:00") makes the time UTC or offset; without one it is local.
    QDateTime time = QDateTime::fromString(*text, Qt::ISODateWithMs);
    if (!time.isValid())
        time = QDateTime::fromString(*text, Qt::ISODate);
    if (!time.isValid())
        return std::nullopt;
    return time;
}

// The address with `path` appended to the origin's (empty) path, encoded as given.
QUrl withPath(const QUrl &origin, const QString &encodedPath)
{
    // A path, query or fragment in the given origin is dropped. Trailing slashes go as well,
    // because the appended path brings its own leading slash.
    QString base = origin.toString(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::FullyEncoded);
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    // The path is already encoded, so strict parsing is used to keep Qt from correcting it.
    return QUrl(base + encodedPath, QUrl::StrictMode);
}

// Encodes slashes too: "a/b" becomes "a%2Fb" and stays one path segment. A caller that wants to
// keep slashes has to split first.
QString encodedSegment(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

} // namespace

SavedGeneration SavedGeneration::fromJson(const QJsonObject &json)
{
    using namespace JsonConversions;
    JsonReader reader(json);
    SavedGeneration entry;
    // "_id" wins when it has a value, but "id" is read in either case, as the argument of value_or
    // is evaluated beforehand.
    entry.id =
        anyText(reader, QStringLiteral("_id")).value_or(anyText(reader, QStringLiteral("id")).value_or(QString()));
    const QJsonValue owner = json.value(QStringLiteral("userId"));
    if (owner.isObject()) {
        // The nested object needs a reader of its own; an owner without "_id" leaves userId empty.
        const JsonReader ownerReader(owner.toObject());
        entry.userId = anyText(ownerReader, QStringLiteral("_id")).value_or(QString());
    } else {
        entry.userId = anyText(reader, QStringLiteral("userId")).value_or(QString());
    }
    entry.mediaType = reader.stringOr(QStringLiteral("mediaType"), QStringLiteral("image"));
    entry.storageKey = reader.stringOr(QStringLiteral("storageKey"));
    entry.prompt = reader.stringOr(QStringLiteral("prompt"));
    entry.negativePrompt = reader.stringOr(QStringLiteral("negativePrompt"));
    entry.modelId = reader.stringOr(QStringLiteral("modelId"), QStringLiteral("default"));
    const QJsonValue settings = json.value(QStringLiteral("settings"));
    // Settings of another type are ignored and leave an empty object.
    if (settings.isObject())
        entry.settings = settings.toObject();
    entry.fileSizeBytes = truncatedInteger(reader, QStringLiteral("fileSizeBytes")).value_or(0);
    entry.isPublic = reader.booleanOr(QStringLiteral("isPublic"), false);
    entry.moderationStatus = reader.stringOr(QStringLiteral("moderationStatus"), QStringLiteral("approved"));
    entry.likesCount = truncatedInteger(reader, QStringLiteral("likesCount")).value_or(0);
    entry.viewsCount = truncatedInteger(reader, QStringLiteral("viewsCount")).value_or(0);
    entry.reportsCount = truncatedInteger(reader, QStringLiteral("reportsCount")).value_or(0);
    // Without a usable creation time the entry gets the moment of reading, so two reads of the
    // same JSON can differ. A missing publishing time stays none.
    entry.createdAt = parsedTime(reader, QStringLiteral("createdAt")).value_or(QDateTime::currentDateTime());
    entry.publishedAt = parsedTime(reader, QStringLiteral("publishedAt"));
    entry.url = reader.string(QStringLiteral("url"));
    requireOk(reader, "SavedGeneration");
    return entry;
}

QUrl SavedGeneration::publicUrl(const QUrl &webOrigin) const
{
    // An address sent by the service is used as it stands, and webOrigin plays no part.
    if (url)
        return QUrl(*url);
    // The key may name folders: each of its parts is encoded, the slashes stay.
    QStringList parts = storageKey.split(QLatin1Char('/'));
    // The key "u1/my pic.png" ends up as "/media/u1/my%20pic.png".
    for (QString &part : parts)
        part = encodedSegment(part);
    return withPath(webOrigin, QStringLiteral("/media/") + parts.join(QLatin1Char('/')));
}

QUrl SavedGeneration::webGalleryUrl(const QUrl &webOrigin) const
{
    // The id is one segment, so a slash in it is encoded, unlike those in a storage key.
    return withPath(webOrigin, QStringLiteral("/gallery/") + encodedSegment(id));
}
