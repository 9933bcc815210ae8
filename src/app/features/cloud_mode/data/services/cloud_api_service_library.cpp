// CloudApiService: the user's profile, the personal cloud library and publishing.
#include "features/cloud_mode/data/services/cloud_api_service.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "features/cloud_mode/data/services/cloud_reply.h"
#include "models/json_conversions.h"
#include "models/record_read_error.h"
#include "services/net/api_client.h"
#include "services/session/auth_service.h"

namespace {

using CloudReply::logError;

// Gives none both for a missing member and for one that is not a string, so callers can put their
// own sentence in with value_or. An empty string is still a value and passes through value_or
// unchanged.
std::optional<QString> text(const QJsonObject &body, const char *key)
{
    const QJsonValue value = body.value(QLatin1String(key));
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

// Base64 text needs no JSON escaping; anything else does.
bool plainBase64(const QByteArray &text)
{
    // One byte outside the two Base64 alphabets (the standard one with + and /, the URL one with -
    // and _) is enough to refuse the text, a line break included. An empty text passes.
    for (const char c : text) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+'
                        || c == '/' || c == '=' || c == '-' || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

// {"mediaBase64": ..., the other members}: the media text is copied once, straight into
// the body, instead of passing through a JSON value and its serialisation.
QByteArray saveBody(const QByteArray &mediaBase64, const QJsonObject &rest)
{
    const QByteArray others = QJsonDocument(rest).toJson(QJsonDocument::Compact); // {...}
    // The slow path: the media goes through a JSON value so that quotes, backslashes and control
    // characters get escaped. Pasting such a text between quotes as below could end the string
    // early and break the body.
    if (!plainBase64(mediaBase64)) {
        QJsonObject whole = rest;
        whole.insert(QStringLiteral("mediaBase64"), QString::fromLatin1(mediaBase64));
        return QJsonDocument(whole).toJson(QJsonDocument::Compact);
    }
    static const QByteArray head = QByteArrayLiteral("{\"mediaBase64\":\"");
    QByteArray body;
    // Reserved in one go so that appending a large media text never reallocates and copies it. The
    // 2 is for the closing quote and comma; as the opening brace of the other members is left out,
    // the sum is always enough.
    body.reserve(head.size() + mediaBase64.size() + 2 + others.size());
    body.append(head);
    body.append(mediaBase64);
    // A comma may only stand before a further member. With others = {} (size 2) the body ends in
    // "} after the media text; with others = {"a":1} it goes on as ","a":1}.
    body.append(others.size() > 2 ? QByteArrayLiteral("\",") : QByteArrayLiteral("\""));
    // Skips the opening brace, since head has already opened the object, and keeps the closing
    // one, which ends the whole body.
    body.append(others.constData() + 1, others.size() - 1);
    return body;
}

} // namespace

QCoro::Task<std::optional<CloudUserProfile>> CloudApiService::fetchCurrentUser()
{
    // The service may be destroyed while this coroutine is suspended. The guarded pointer turns
    // null then, so it is tested after every co_await before a member is touched; the other
    // operations below follow the same pattern.
    QPointer<CloudApiService> self(this);
    co_await initAuth();
    // The order matters: isAuthenticated() is a call on this object, so self has to be tested
    // first.
    if (!self || !isAuthenticated())
        co_return std::nullopt;

    auto request = api()->get(QStringLiteral("/users/me"));
    const HttpReply reply = co_await request;
    if (!self)
        co_return std::nullopt;
    co_return CloudReply::readOk<CloudUserProfile>(
        reply, "fetchCurrentUser", [this](const QJsonObject &body) -> std::optional<CloudUserProfile> {
            const auto data = CloudReply::dataObject(body);
            if (!data)
                return std::nullopt;
            const CloudUserProfile profile = CloudUserProfile::fromJson(*data);
            // A profile that was read also replaces the session's cached user, so the session and
            // the caller hold the same data. The session may be absent; the profile is returned
            // all the same.
            if (AuthService *auth = session())
                auth->updateCachedUser(profile);
            return profile;
        });
}

QCoro::Task<bool> CloudApiService::updateProfile(bool isPublicProfile, std::optional<QString> displayName,
                                                 std::optional<QString> avatarUrl, std::optional<QString> bio)
{
    QPointer<CloudApiService> self(this);
    co_await initAuth();
    if (!self || !isAuthenticated())
        co_return false;

    QJsonObject body;
    if (displayName)
        body.insert(QStringLiteral("displayName"), *displayName);
    if (avatarUrl)
        body.insert(QStringLiteral("avatarUrl"), *avatarUrl);
    if (bio)
        body.insert(QStringLiteral("bio"), *bio);
    body.insert(QStringLiteral("isPublicProfile"), isPublicProfile);

    auto request = api()->patch(body);
    const HttpReply reply = co_await request;
    if (!self)
        co_return false;
    try {
        CloudReply::requireAnswer(reply);
        // Looked at before the body is required, so a refusal is reported through its status
        // message even when it carries no readable JSON.
        if (reply.status != 200) {
            m_lastProfileError = CloudReply::statusMessage(
                reply, QStringLiteral("Failed to update profile (%1)").arg(reply.status));
            co_return false;
        }
        const auto data = CloudReply::dataObject(CloudReply::requireBody(reply));
        // A 200 without a data object still counts as a successful update and returns true; the
        // session just keeps the user it had cached.
        const std::optional<CloudUserProfile> profile = data ? std::optional(CloudUserProfile::fromJson(*data))
                                                             : std::nullopt;
        m_lastProfileError.reset();
        if (profile) {
            if (AuthService *auth = session())
                auth->updateCachedUser(*profile);
        }
        co_return true;
    } catch (const RecordReadError &e) {
        m_lastProfileError = e.message();
        logError("updateProfile", e.message());
        co_return false;
    }
}

QCoro::Task<MyGenerationsResponse> CloudApiService::fetchMyGenerations(std::optional<QString> mediaType, int page)
{
    QPointer<CloudApiService> self(this);
    co_await initAuth();
    if (!self || !isAuthenticated())
        co_return MyGenerationsResponse::empty();

    // The query rides on the path so that its order stays page, limit, mediaType.
    QString path = QStringLiteral("/generations/me?page=%1&limit=%2").arg(page).arg(libraryPageSize);
    // No filter is sent for none, an empty text or "all" in any letter case. "Image" becomes
    // &mediaType=image, and the encoding keeps a character such as & from starting another
    // parameter.
    if (mediaType && !mediaType->isEmpty() && mediaType->toLower() != QLatin1String("all"))
        path += QStringLiteral("&mediaType=") + QString::fromLatin1(QUrl::toPercentEncoding(mediaType->toLower()));

    auto request = api()->get(path);
    const HttpReply reply = co_await request;
    if (!self)
        co_return MyGenerationsResponse::unread();
    // Turns one answer into a page. An entry that is not an object throws, so the page is refused
    // as a whole instead of coming back silently shorter than the service sent it.
    const auto read = [page](const QJsonObject &body) {
        MyGenerationsResponse result;
        for (const QJsonValue &element : CloudReply::dataList(body)) {
            if (!element.isObject())
                throw RecordReadError(QStringLiteral("a library entry is not an object"));
            result.data.append(SavedGeneration::fromJson(element.toObject()));
        }
        JsonReader reader(body);
        // A missing pagination object is read as an empty one, and the fallbacks below apply:
        // asking for page 3 and getting 10 entries without pagination gives page 3, total 10 and
        // hasMore false, which also ends the search in findGenerationById.
        JsonReader pagination(reader.object(QStringLiteral("pagination")).value_or(QJsonObject()));
        JsonConversions::requireOk(reader, "MyGenerationsResponse");
        result.page = JsonConversions::truncatedInt(pagination, QStringLiteral("page")).value_or(page);
        result.total =
            JsonConversions::truncatedInt(pagination, QStringLiteral("total")).value_or(int(result.data.size()));
        result.hasMore = pagination.booleanOr(QStringLiteral("hasMore"), false);
        JsonConversions::requireOk(pagination, "MyGenerationsResponse");
        return result;
    };
    // A page that could not be read becomes unread(), not empty(): the two finders below depend on
    // the difference to tell "not in the library" from "could not look".
    co_return CloudReply::readOk<MyGenerationsResponse>(reply, "fetchMyGenerations", read)
        .value_or(MyGenerationsResponse::unread());
}

QCoro::Task<SaveGenerationResponse> CloudApiService::saveGeneration(QByteArray mediaBase64, QString mediaType,
                                                                    QString extension, QString prompt,
                                                                    QString negativePrompt, QString modelId,
                                                                    QJsonObject settings)
{
    QPointer<CloudApiService> self(this);
    co_await initAuth();
    if (!self || !isAuthenticated()) {
        SaveGenerationResponse refused;
        refused.message = QStringLiteral("Please sign in or configure your cloud account to save generations.");
        co_return refused;
    }

    QByteArray body = saveBody(mediaBase64, QJsonObject{{QStringLiteral("mediaType"), mediaType},
                                                        {QStringLiteral("extension"), extension},
                                                        {QStringLiteral("prompt"), prompt},
                                                        {QStringLiteral("negativePrompt"), negativePrompt},
                                                        {QStringLiteral("modelId"), modelId},
                                                        {QStringLiteral("settings"), settings}});
    // The body holds the only further copy of the media; the caller's text may go now.
    mediaBase64 = QByteArray();
    ApiClient *client = api();
    // Goes through _send because the body is already serialised bytes, not a JSON object. It gets
    // the save time-out, 25 s by default against 15 s for ordinary requests, as the media makes
    // the upload large.
    auto request = client->_send(QByteArrayLiteral("POST"), client->_uri(QStringLiteral("/generations")), true, {},
                                 m_options.save, std::move(body));
    const HttpReply reply = co_await request;
    SaveGenerationResponse result;
    if (!self)
        co_return result;
    try {
        CloudReply::requireAnswer(reply);
        // The body is required before the status is looked at, so an answer without a readable one
        // ends in the catch block and is reported as lost, whatever its status.
        const QJsonObject answer = CloudReply::requireBody(reply);
        if (reply.status == 201) {
            // A 201 without a data object is not taken as a success: it falls through to the
            // general failure message at the end.
            if (const auto data = CloudReply::dataObject(answer)) {
                result.success = true;
                result.data = SavedGeneration::fromJson(*data);
                result.message = QStringLiteral("Saved to your library");
                co_return result;
            }
        }
        // The message stays a fixed sentence the screens can show, while detail carries the
        // service's own words, or the same sentence when those are missing or empty.
        if (reply.status == 403) {
            const QString full = QStringLiteral("Storage full — free up space or delete old saves");
            const auto message = text(answer, "message");
            result.message = full;
            result.storageFull = true;
            result.detail = message && !message->isEmpty() ? *message : full;
            co_return result;
        }
        result.message = text(answer, "message").value_or(QStringLiteral("Failed to save generation to cloud"));
        co_return result;
    } catch (const RecordReadError &e) {
        logError("saveGeneration", e.message());
        // Built afresh instead of reusing result, whose success flag is already true if fromJson
        // threw on a 201. The lost flag says that the entry may exist all the same;
        // findSavedGeneration can then look for it.
        SaveGenerationResponse failure;
        failure.message = QStringLiteral("Network error while saving generation: ") + e.message();
        failure.lost = true;
        co_return failure;
    }
}

QCoro::Task<std::optional<std::optional<SavedGeneration>>>
CloudApiService::findSavedGeneration(QString mediaType, QString prompt, QString modelId, QJsonObject settings)
{
    QPointer<CloudApiService> self(this);
    // Reads the first page only, so at most 24 entries are compared. Session preparation happens
    // inside fetchMyGenerations.
    auto read = fetchMyGenerations(mediaType, 1);
    const MyGenerationsResponse page = co_await std::move(read);
    if (!self || page.failed)
        co_return std::nullopt;
    // The settings sent with a value must be the entry's (a service may drop the empty ones).
    const auto sameSettings = [&settings](const QJsonObject &stored) {
        // Compares in one direction: members only the stored entry has are ignored, and null ones
        // sent are skipped. Sent {"steps":20,"seed":null} matches stored {"steps":20,"size":512},
        // but not {"steps":30} or {}.
        for (auto it = settings.constBegin(); it != settings.constEnd(); ++it) {
            if (!it.value().isNull() && stored.value(it.key()) != it.value())
                return false;
        }
        return true;
    };
    for (const SavedGeneration &entry : page.data) {
        if (entry.mediaType == mediaType && entry.prompt == prompt && entry.modelId == modelId
            && sameSettings(entry.settings))
            co_return std::optional<SavedGeneration>(entry);
    }
    // The outer value is set and the inner one empty: the page was read and holds no match.
    // Returning std::nullopt here would instead mean that the library could not be read.
    co_return std::optional<SavedGeneration>();
}

QCoro::Task<std::optional<std::optional<SavedGeneration>>> CloudApiService::findGenerationById(QString id)
{
    QPointer<CloudApiService> self(this);
    // A bound on the pages read: a library past it is not searched to its end.
    constexpr int kPages = 20;
    // Covers at most 20 pages of 24, that is 480 entries. An id further down gives the same empty
    // inner value as one that is not there.
    for (int page = 1; page <= kPages; ++page) {
        auto read = fetchMyGenerations(std::nullopt, page);
        const MyGenerationsResponse answer = co_await std::move(read);
        // One unread page ends the search with none, even after earlier pages were read, because
        // the id could be on the page that is missing.
        if (!self || answer.failed)
            co_return std::nullopt;
        for (const SavedGeneration &entry : answer.data) {
            if (entry.id == id)
                co_return std::optional<SavedGeneration>(entry);
        }
        if (!answer.hasMore)
            break;
    }
    co_return std::optional<SavedGeneration>();
}

QCoro::Task<bool> CloudApiService::deleteGeneration(QString id)
{
    QPointer<CloudApiService> self(this);
    co_await initAuth();
    if (!self || !isAuthenticated())
        co_return false;
    const auto path = pathWithId(QStringLiteral("/generations/"), id);
    if (!path) {
        logError("deleteGeneration", QStringLiteral("not a usable entry id"));
        co_return false;
    }
    auto request = api()->del(*path);
    const HttpReply reply = co_await request;
    if (!self)
        co_return false;
    if (CloudReply::failed(reply)) {
        logError("deleteGeneration", CloudReply::errorText(reply));
        co_return false;
    }
    // Of the answered statuses only 200 counts as deleted; the others give false without a log
    // line.
    co_return reply.status == 200;
}

QCoro::Task<bool> CloudApiService::unpublishGeneration(QString id)
{
    QPointer<CloudApiService> self(this);
    co_await initAuth();
    if (!self || !isAuthenticated())
        co_return false;
    // An id of ".." pasted in as it is would make /generations/../unpublish, which resolves to
    // /unpublish, so pathWithId gives none and nothing is sent.
    const auto path = pathWithId(QStringLiteral("/generations/"), id, QStringLiteral("/unpublish"));
    if (!path) {
        logError("unpublishGeneration", QStringLiteral("not a usable entry id"));
        co_return false;
    }
    // Cleared before the request goes out, so that the flag of an earlier call is not taken for
    // this one's while it runs.
    m_lastUnpublishLost = false;
    auto request = api()->post(*path);
    const HttpReply reply = co_await request;
    if (!self)
        co_return false;
    if (CloudReply::failed(reply)) {
        m_lastUnpublishLost = true;
        logError("unpublishGeneration", CloudReply::errorText(reply));
        co_return false;
    }
    // These statuses can come from a gateway in front of the service, which may have carried out
    // the request anyway. Another refusal, such as 404, is a definite answer and leaves the flag
    // false.
    m_lastUnpublishLost = reply.status == 502 || reply.status == 503 || reply.status == 504;
    co_return reply.status == 200;
}

QCoro::Task<PublishResult> CloudApiService::publishGeneration(QString id)
{
    QPointer<CloudApiService> self(this);
    co_await initAuth();
    if (!self || !isAuthenticated())
        co_return PublishResult{PublishVerdict::error, QStringLiteral("Authentication required to publish creations."),
                                std::nullopt};

    const auto path = pathWithId(QStringLiteral("/generations/"), id, QStringLiteral("/publish"));
    if (!path) {
        logError("publishGeneration", QStringLiteral("not a usable entry id"));
        co_return PublishResult{PublishVerdict::error,
                                QStringLiteral("Connection error during publication check: not a usable entry id"),
                                std::nullopt};
    }
    auto request = api()->post(*path, {}, std::nullopt, m_options.publish);
    const HttpReply reply = co_await request;
    if (!self)
        co_return PublishResult{};
    try {
        CloudReply::requireAnswer(reply);
        const QJsonObject answer = CloudReply::requireBody(reply);
        const auto message = text(answer, "message");
        switch (reply.status) {
        // Both statuses mean the service took the entry, and they share the reading of its data,
        // which may be absent without changing the verdict. 200 is published at once, 202 is
        // accepted but still waiting for a decision.
        case 200:
        case 202: {
            const auto data = CloudReply::dataObject(answer);
            PublishResult result;
            result.data = data ? std::optional(SavedGeneration::fromJson(*data)) : std::nullopt;
            if (reply.status == 200) {
                result.verdict = PublishVerdict::approved;
                result.message = QStringLiteral("Published to Community Gallery 🎉");
            } else {
                result.verdict = PublishVerdict::pendingReview;
                result.message = QStringLiteral(
                    "Your post is under review and will appear in the gallery once approved. This "
                    "usually takes a few minutes — we'll notify you.");
            }
            co_return result;
        }
        case 400:
            co_return PublishResult{PublishVerdict::rejected,
                                    message.value_or(QStringLiteral("This generation cannot be published as it does "
                                                                    "not meet our community safety standards.")),
                                    std::nullopt};
        // Every other status is an error, not a rejection of the content. Without a message from
        // the service, a 500 reads "Failed to publish generation (500)".
        default:
            co_return PublishResult{
                PublishVerdict::error,
                message.value_or(QStringLiteral("Failed to publish generation (%1)").arg(reply.status)), std::nullopt};
        }
    } catch (const RecordReadError &e) {
        logError("publishGeneration", e.message());
        // Reached only after the request went out, when no answer came or it could not be read.
        // The trailing true sets this result apart from the other errors above, which leave that
        // member at its default.
        co_return PublishResult{PublishVerdict::error,
                                QStringLiteral("Connection error during publication check: ") + e.message(),
                                std::nullopt, true};
    }
}
