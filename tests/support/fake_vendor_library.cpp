/*
 * Keeps one user's profile, saved generations and their media bytes in memory and serves them over
 * HTTP. A save checks the quota, then stores the bytes under a storage key and an entry that names
 * this key; the media route serves them by it and a delete removes both. Used space and credits
 * are worked out through currentProfile(), so the routes and the rental code see the same figures.
 * The cloud supplies the server, paths, token check and answer format, and calls install() once
 * these are in place.
 */
#include "support/fake_vendor_library.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

#include "support/fake_vendor_cloud.h"

namespace {
// Decimal gigabytes: a 1.0 GB quota is 1,000,000,000 bytes.
constexpr double kBytesPerGB = 1e9;
} // namespace

FakeVendorLibrary::FakeVendorLibrary(FakeVendorCloud *cloud) : QObject(cloud), m_cloud(cloud)
{
    profile = QJsonObject{
        {"_id", "user-1"},          {"username", "ada"},     {"email", "ada@example.com"}, {"displayName", "ada"},
        {"isPublicProfile", false}, {"storageQuotaGB", 1.0}, {"storageUsedGB", 0.0},       {"credits", 500}};
}

QJsonObject FakeVendorLibrary::currentProfile() const
{
    // The overlay works on a copy, so its changes do not reach the stored profile. It can alter
    // the credits and quota that the checks use, but not the used space, which is inserted after
    // it from the real entries.
    QJsonObject current = profile;
    if (profileOverlay)
        profileOverlay(current);
    current.insert("storageUsedGB", usedGB());
    return current;
}

double FakeVendorLibrary::credits() const
{
    return currentProfile().value("credits").toDouble();
}

void FakeVendorLibrary::spendCredits(double amount)
{
    // With a callback set, the balance belongs to whoever set it and the profile stays as it is.
    // Otherwise the result is cut to a whole number: 500 - 0.99 = 499.01 is stored as 499.
    if (onCreditsSpent)
        onCreditsSpent(amount);
    else
        profile.insert("credits", qint64(credits() - amount));
}

double FakeVendorLibrary::usedGB() const
{
    // Summed afresh on each call, so a save or delete needs no counter kept in step. 500,000,000
    // bytes give 0.5.
    double bytes = 0;
    for (const auto &entry : entries)
        bytes += entry.value("fileSizeBytes").toDouble();
    return bytes / kBytesPerGB;
}

int FakeVendorLibrary::indexOf(const QString &id) const
{
    // The position holds until entries changes, so callers use it at once. An unknown id gives -1.
    for (int i = 0; i < entries.size(); ++i) {
        if (entries.at(i).value("_id").toString() == id)
            return i;
    }
    return -1;
}

void FakeVendorLibrary::install()
{
    // The handlers keep a plain pointer to the cloud, which is this object's parent.
    FakeHttpServer *server = m_cloud->server();
    FakeVendorCloud *cloud = m_cloud;

    server->on("GET", cloud->path("/users/me"), [this, cloud](const RecordedRequest &request) {
        if (!cloud->authorised(request))
            return FakeVendorCloud::unauthorised();
        return FakeVendorCloud::data(200, currentProfile());
    });
    server->on("PATCH", cloud->path("/users/me/profile"), [this, cloud](const RecordedRequest &request) {
        if (!cloud->authorised(request))
            return FakeVendorCloud::unauthorised();
        const QJsonObject body = request.json();
        // The length counts UTF-16 units: 50 pass and 51 give 422. A body without displayName
        // reads as an empty string and passes both checks.
        if (body.value("displayName").toString().size() > 50)
            return FakeVendorCloud::message(422, QStringLiteral("Display name is too long"));
        if (body.value("displayName").toString().contains(QLatin1String("[fail]")))
            return FakeVendorCloud::message(500, QStringLiteral("The profile could not be saved right now"));
        // Just these four keys can be changed by a client; others, such as credits, are ignored.
        // Keys left out of the body keep their old value.
        for (const char *key : {"displayName", "avatarUrl", "bio", "isPublicProfile"}) {
            if (body.contains(key))
                profile.insert(key, body.value(key));
        }
        return FakeVendorCloud::data(200, currentProfile());
    });

    server->on("GET", cloud->path("/generations/me"), [this, cloud](const RecordedRequest &request) {
        if (!cloud->authorised(request))
            return FakeVendorCloud::unauthorised();
        // A missing page reads as 0 and becomes 1. A missing limit also reads as 0 and becomes 1,
        // so a client that wants more than one item must say so.
        const int page = std::max(1, request.query.queryItemValue("page").toInt());
        const int limit = std::clamp(request.query.queryItemValue("limit").toInt(), 1, pageLimitCap);
        const QString type = request.query.queryItemValue("mediaType");
        QList<QJsonObject> matching;
        // New entries are appended, so walking backwards lists the newest first. The filter comes
        // before paging, which makes the total and the pages count matching entries.
        for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
            if (type.isEmpty() || it->value("mediaType").toString() == type)
                matching.push_back(*it);
        }
        QJsonArray items;
        // With 45 matches and a limit of 20, page 3 covers indexes 40 to 44, and hasMore is false
        // as 60 is not below 45. A page past the end gives an empty list with the total still
        // filled in.
        for (int i = (page - 1) * limit; i < std::min<int>(matching.size(), page * limit); ++i)
            items.push_back(matching.at(i));
        const bool more = page * limit < matching.size();
        // Built directly, as pagination sits beside data and the shared helper has no room for it.
        return ScriptedResponse::json(200, QJsonObject{{"data", items},
                                                       {"pagination", QJsonObject{{"page", page},
                                                                                  {"limit", limit},
                                                                                  {"total", int(matching.size())},
                                                                                  {"hasMore", more}}}});
    });

    server->on("POST", cloud->path("/generations"), [this, cloud](const RecordedRequest &request) {
        if (!cloud->authorised(request))
            return FakeVendorCloud::unauthorised();
        const QJsonObject body = request.json();
        // Decoding skips characters that are not base64 by default, so the 400 below is for input
        // that decodes to no bytes at all.
        const QByteArray bytes = QByteArray::fromBase64(body.value("mediaBase64").toString().toLatin1());
        if (bytes.isEmpty())
            return FakeVendorCloud::message(400, QStringLiteral("No media in the request"));
        // Counts the decoded bytes, not the longer base64 text. A file that fills the quota
        // exactly is still accepted.
        if (usedGB() + double(bytes.size()) / kBytesPerGB > currentProfile().value("storageQuotaGB").toDouble())
            return FakeVendorCloud::message(403, QStringLiteral("Your library is full"));
        // Deleting does not lower the counter, so an id is not given out twice.
        const QString id = QStringLiteral("gen-%1").arg(++m_saved);
        const QJsonObject owner = currentProfile();
        // Gives keys such as user-1/gen-1.png, with bin when no extension is sent. The media route
        // takes its content type from this ending.
        const QString key =
            QStringLiteral("%1/%2.%3").arg(owner.value("_id").toString(), id, body.value("extension").toString("bin"));
        media.insert(key, bytes);
        const QJsonObject entry{
            {"_id", id},
            {"userId", QJsonObject{{"_id", owner.value("_id")}, {"username", owner.value("username")}}},
            {"mediaType", body.value("mediaType").toString("image")},
            {"storageKey", key},
            {"prompt", body.value("prompt")},
            {"negativePrompt", body.value("negativePrompt")},
            {"modelId", body.value("modelId")},
            {"settings", body.value("settings")},
            {"fileSizeBytes", qint64(bytes.size())},
            {"isPublic", false},
            {"moderationStatus", "approved"},
            {"likesCount", 0},
            {"viewsCount", 0},
            {"reportsCount", 0},
            {"createdAt", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
        };
        entries.push_back(entry);
        return FakeVendorCloud::data(201, entry);
    });

    server->on("DELETE", cloud->path("/generations/*"), [this, cloud](const RecordedRequest &request) {
        if (!cloud->authorised(request))
            return FakeVendorCloud::unauthorised();
        const QStringList rest = cloud->segmentsAfter(request, "/generations/");
        const int index = rest.size() == 1 ? indexOf(rest.first()) : -1;
        if (index < 0)
            return FakeVendorCloud::message(404, QStringLiteral("Generation not found"));
        // The storage key is read from the entry, so the bytes have to go before the entry does.
        media.remove(entries.at(index).value("storageKey").toString());
        entries.removeAt(index);
        return FakeVendorCloud::message(200, QStringLiteral("Deleted"));
    });

    server->on("POST", cloud->path("/generations/*"), [this, cloud](const RecordedRequest &request) {
        if (!cloud->authorised(request))
            return FakeVendorCloud::unauthorised();
        const QStringList rest = cloud->segmentsAfter(request, "/generations/");
        // Needs two segments, the id and the action. An unknown id gives 404 before the action is
        // looked at.
        const int index = rest.size() == 2 ? indexOf(rest.first()) : -1;
        if (index < 0)
            return FakeVendorCloud::message(404, QStringLiteral("Generation not found"));
        QJsonObject entry = entries.at(index);
        if (rest.at(1) == QLatin1String("unpublish")) {
            // The moderation status is left as it was; just the public flag and the publishing
            // time are taken back.
            entry.insert("isPublic", false);
            entry.remove("publishedAt");
            entries[index] = entry;
            return FakeVendorCloud::data(200, entry);
        }
        if (rest.at(1) != QLatin1String("publish"))
            return FakeVendorCloud::message(404, QStringLiteral("Not found"));
        const QString prompt = entry.value("prompt").toString();
        // Markers in the prompt let a test choose the outcome. This one is tested first and wins
        // over the others. The rejection is stored, while isPublic keeps its value.
        if (prompt.contains(QLatin1String("[reject]"))) {
            entry.insert("moderationStatus", "rejected");
            entries[index] = entry;
            return FakeVendorCloud::message(400, QStringLiteral("This post breaks the community rules"));
        }
        // A post under review answers 202 instead of 200, yet is already marked public.
        const bool review = prompt.contains(QLatin1String("[review]"));
        entry.insert("isPublic", true);
        entry.insert("moderationStatus", review ? "pending_review" : "approved");
        entry.insert("publishedAt", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
        entries[index] = entry;
        ScriptedResponse answer = FakeVendorCloud::data(review ? 202 : 200, entry);
        // Just the answer waits: the entry was stored above, so other requests see it as published
        // in the meantime.
        if (prompt.contains(QLatin1String("[moderating]")))
            answer.delayMs = moderatingMs;
        return answer;
    });

    // Lies outside the cloud's base path and asks for no token.
    server->on("GET", QStringLiteral("/media/*"), [this](const RecordedRequest &request) {
        const QString key = request.path.mid(QStringLiteral("/media/").size());
        const auto it = media.constFind(key);
        if (it == media.constEnd())
            return ScriptedResponse::text(404, "not found");
        // Takes what follows the last dot. The match is case-sensitive, so PNG in capitals, like
        // an unknown ending, is served as plain bytes.
        const QString extension = key.section(QLatin1Char('.'), -1);
        const QByteArray type = extension == QLatin1String("png")   ? "image/png"
                                : extension == QLatin1String("mp4") ? "video/mp4"
                                : extension == QLatin1String("wav") ? "audio/wav"
                                                                    : "application/octet-stream";
        return ScriptedResponse::text(200, *it, type);
    });
}
