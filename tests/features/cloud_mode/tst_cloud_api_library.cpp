#include <QSignalSpy>
#include <QtTest>

#include "fixtures/cloud_fixture.h"
#include "models/record_read_error.h"

namespace {
// These texts are shown to the user and compared word for word, so a change of wording in the
// service has to be made here too.
const QString storageFull = QStringLiteral("Storage full — free up space or delete old saves");
const QString safety = QStringLiteral(
    "This generation cannot be published as it does not meet our community safety standards.");
const QString underReview = QStringLiteral(
    "Your post is under review and will appear in the gallery once approved. This usually takes "
    "a few minutes — we'll notify you.");

// Fills in everything but the bytes and the prompt, so a test varies only what it is about. The
// bytes are given raw and encoded here. The task is returned unawaited, and the caller runs it.
QCoro::Task<SaveGenerationResponse> saveImage(CloudApiService &cloud, const QByteArray &bytes,
                                              const QString &prompt = QStringLiteral("a cat"))
{
    return cloud.saveGeneration(bytes.toBase64(), "image", "png", prompt, "blurry", "SDXL Base 1.0",
                                QJsonObject{{"aspectRatio", "1:1"}, {"seed", 42}});
}
} // namespace

class TestCloudApiLibrary : public QObject
{
    Q_OBJECT

private slots:
    // The fetched profile must reach two places: the caller and the auth service, which announces
    // it. At least one signal is asked for, not exactly one, so further announcements do not break
    // the test.
    void currentUserIsCached()
    {
        CloudFixture f;
        QSignalSpy changed(f.auth.get(), &AuthService::changed);
        const auto profile = AwaitTask::run(f.cloud->fetchCurrentUser());
        QVERIFY(profile);
        QCOMPARE(profile->username, QStringLiteral("ada"));
        QVERIFY(f.auth->currentUser());
        QCOMPARE(*f.auth->currentUser(), *profile);
        QVERIFY(changed.count() >= 1);
    }

    // All rows end without a profile, but not all are logged. An error status or an answer without
    // "data" passes quietly, while an answer that cannot be read, such as "many" for the credits,
    // leaves a line in the console.
    void currentUserFailures_data()
    {
        QTest::addColumn<ScriptedResponse>("answer");
        QTest::addColumn<bool>("logged");
        QTest::newRow("500") << scripted(500, "{}") << false;
        QTest::newRow("no data") << scripted(200, "{}") << false;
        QTest::newRow("wrong field type") << scripted(200, R"({"data":{"credits":"many"}})") << true;
        QTest::newRow("not json") << scripted(200, "<html>", "text/html") << true;
    }
    void currentUserFailures()
    {
        QFETCH(ScriptedResponse, answer);
        QFETCH(bool, logged);
        CloudFixture f;
        f.reply("GET", "/users/me", answer);
        // The capture has to exist before the call, or the logged line would be missed.
        ConsoleCapture console;
        QVERIFY(!AwaitTask::run(f.cloud->fetchCurrentUser()));
        QVERIFY(!f.auth->currentUser());
        QCOMPARE(console.contains("[CloudApiService] fetchCurrentUser error: "), logged);
    }

    // Without a sign-in each call answers by itself with its own kind of refusal: no profile, an
    // empty page, a message or an error verdict. The request count at the end covers all the calls
    // above it, so a single one that reached the network would fail the test.
    void signedOutSendsNothing()
    {
        CloudFixture f(false);
        QVERIFY(!AwaitTask::run(f.cloud->fetchCurrentUser()));
        QVERIFY(!AwaitTask::run(f.cloud->updateProfile(true)));
        // The refused update returns false but records no error, so false alone does not mean that
        // lastProfileError holds a text.
        QCOMPARE(f.cloud->lastProfileError(), std::nullopt);
        const MyGenerationsResponse page = AwaitTask::run(f.cloud->fetchMyGenerations("video", 2));
        QVERIFY(page.data.isEmpty());
        // Page 2 was asked for, yet the empty page always says 1: it is a fixed answer and does
        // not echo the request.
        QCOMPARE(page.page, 1);
        QCOMPARE(page.total, 0);
        QVERIFY(!page.hasMore);
        const SaveGenerationResponse saved = AwaitTask::run(saveImage(*f.cloud, "png"));
        QVERIFY(!saved.success);
        QCOMPARE(saved.message, QStringLiteral("Please sign in or configure your cloud account to save generations."));
        QVERIFY(!saved.storageFull);
        QVERIFY(!saved.data && !saved.detail);
        QVERIFY(!AwaitTask::run(f.cloud->deleteGeneration("gen-1")));
        QVERIFY(!AwaitTask::run(f.cloud->unpublishGeneration("gen-1")));
        const PublishResult published = AwaitTask::run(f.cloud->publishGeneration("gen-1"));
        QCOMPARE(published.verdict, PublishVerdict::error);
        QCOMPARE(published.message, QStringLiteral("Authentication required to publish creations."));
        QCOMPARE(f.cloudRequests(), 0);
    }

    // Separates a field that is not given from one given as empty text. An invalid QVariant must
    // leave the key out of the body, while "" must send the key with an empty value, which is how
    // a user clears a bio.
    void profileBody_data()
    {
        QTest::addColumn<bool>("isPublic");
        QTest::addColumn<QVariant>("displayName"); // invalid: not given
        QTest::addColumn<QVariant>("avatarUrl");
        QTest::addColumn<QVariant>("bio");
        QTest::addColumn<QJsonObject>("body");
        QTest::newRow("only the flag") << false << QVariant() << QVariant() << QVariant()
                                       << QJsonObject{{"isPublicProfile", false}};
        // The avatar is not given and the bio is empty, so the body has "displayName", "bio" and
        // the flag but no "avatarUrl".
        QTest::newRow("name and empty bio")
            << true << QVariant("Ada L.") << QVariant() << QVariant("")
            << QJsonObject{{"displayName", "Ada L."}, {"bio", ""}, {"isPublicProfile", true}};
        QTest::newRow("all empty texts") << true << QVariant("") << QVariant("") << QVariant("")
                                         << QJsonObject{{"displayName", ""},
                                                        {"avatarUrl", ""},
                                                        {"bio", ""},
                                                        {"isPublicProfile", true}};
    }
    void profileBody()
    {
        QFETCH(bool, isPublic);
        QFETCH(QVariant, displayName);
        QFETCH(QVariant, avatarUrl);
        QFETCH(QVariant, bio);
        QFETCH(QJsonObject, body);
        // QVariant("") is valid although its text is empty, so it becomes an engaged optional, and
        // only a default-built QVariant becomes nullopt.
        auto given = [](const QVariant &v) {
            return v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt;
        };
        CloudFixture f;
        QVERIFY(AwaitTask::run(f.cloud->updateProfile(isPublic, given(displayName), given(avatarUrl), given(bio))));
        const RecordedRequest request = f.last("/users/me/profile");
        QCOMPARE(request.method, QByteArray("PATCH"));
        QCOMPARE(request.json(), body);
        // The cached user has to follow the update without another fetch.
        QCOMPARE(f.auth->currentUser()->isPublicProfile, isPublic);
        QCOMPARE(f.cloud->lastProfileError(), std::nullopt);
    }

    // Shows where the error text comes from. A readable "message" wins, a JSON answer without one
    // gives the 422 text with its status, and a body that is not JSON or a message that is not
    // text falls back to "Server error" with the status. An empty error column stands for no error
    // at all.
    void profileErrors_data()
    {
        QTest::addColumn<ScriptedResponse>("answer");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("error");
        QTest::newRow("422 with message")
            << scripted(422, R"({"message":"Display name is too long"})") << false << "Display name is too long";
        QTest::newRow("422 without message")
            << scripted(422, R"({"errors":[]})") << false << "Failed to update profile (422)";
        QTest::newRow("500 html") << scripted(500, "<html>", "text/html") << false << "Server error (500)";
        QTest::newRow("message not text") << scripted(400, R"({"message":5})") << false << "Server error (400)";
        // A successful status with no "data" still counts as a success, unlike "data" of the wrong
        // type two rows below.
        QTest::newRow("200 without data") << scripted(200, "{}") << true << "";
        QTest::newRow("200 not json") << scripted(200, "ok", "text/plain") << false
                                      << "the answer is not a JSON object";
        QTest::newRow("200 data is a list") << scripted(200, R"({"data":[]})") << false << "\"data\" is not an object";
        QTest::newRow("time-out") << ScriptedResponse::stall() << false << "The request timed out";
    }
    void profileErrors()
    {
        QFETCH(ScriptedResponse, answer);
        QFETCH(bool, ok);
        QFETCH(QString, error);
        CloudFixture f;
        // Set before the call, so that the row whose answer never comes runs into its time-out
        // soon.
        f.shortTimeoutsFor(answer);
        f.reply("PATCH", "/users/me/profile", answer);
        QCOMPARE(AwaitTask::run(f.cloud->updateProfile(true, QStringLiteral("Ada"))), ok);
        QCOMPARE(f.cloud->lastProfileError(), error.isEmpty() ? std::nullopt : std::optional<QString>(error));
    }

    // The second update is refused before anything is sent, so it must leave the error of the
    // first one in place. The count of 1 proves that only the signed-in call reached the service.
    void profileErrorStaysWhileSignedOut()
    {
        CloudFixture f;
        f.reply("PATCH", "/users/me/profile", scripted(422, R"({"message":"No"})"));
        QVERIFY(!AwaitTask::run(f.cloud->updateProfile(true)));
        AwaitTask::run(f.auth->logout());
        QVERIFY(!AwaitTask::run(f.cloud->updateProfile(true)));
        QCOMPARE(f.cloud->lastProfileError(), std::optional<QString>("No"));
        QCOMPARE(f.count("/users/me/profile"), 1);
    }

    // The media type is sent in lower case, so "aUdIo" becomes "audio". No type, an empty one and
    // "All" mean no filter and leave the parameter out. The query is compared as a whole, so the
    // order of its parameters counts as well.
    void libraryQuery_data()
    {
        QTest::addColumn<QVariant>("mediaType");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("query");
        QTest::newRow("no type") << QVariant() << 1 << "page=1&limit=24";
        QTest::newRow("All") << QVariant("All") << 2 << "page=2&limit=24";
        QTest::newRow("Video") << QVariant("Video") << 1 << "page=1&limit=24&mediaType=video";
        QTest::newRow("empty") << QVariant("") << 3 << "page=3&limit=24";
        QTest::newRow("mixed case") << QVariant("aUdIo") << 4 << "page=4&limit=24&mediaType=audio";
    }
    void libraryQuery()
    {
        QFETCH(QVariant, mediaType);
        QFETCH(int, page);
        QFETCH(QString, query);
        CloudFixture f;
        AwaitTask::run(f.cloud->fetchMyGenerations(
            mediaType.isValid() ? std::optional<QString>(mediaType.toString()) : std::nullopt, page));
        QCOMPARE(f.last("/generations/me").url.query(QUrl::FullyEncoded), query);
    }

    // Page 3 is requested in all rows, which shows what fills a gap. Without "pagination" the
    // result takes the requested page 3 and the number of entries, 10, as the total. Any part of
    // the wrong type drops the whole answer for the empty page, with page 1 and total 0.
    void libraryPages_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("entries"); // -1: the empty page
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("total");
        QTest::addColumn<bool>("hasMore");
        QJsonArray entries;
        for (int i = 0; i < 10; ++i)
            entries.push_back(QJsonObject{{"_id", QStringLiteral("g%1").arg(i)}});
        const QByteArray ten = QJsonDocument(QJsonObject{{"data", entries}}).toJson();
        QTest::newRow("no pagination") << ten << 10 << 3 << 10 << false;
        QTest::newRow("pagination") << QByteArray(
            R"({"data":[{"_id":"a"}],"pagination":{"page":2,"total":50,"hasMore":true}})")
                                    << 1 << 2 << 50 << true;
        // Pagination is used even when the list is missing: the total of 7 comes from the answer,
        // and the page, which it lacks, from the request.
        QTest::newRow("no data") << QByteArray(R"({"pagination":{"total":7}})") << 0 << 3 << 7 << false;
        QTest::newRow("data not a list") << QByteArray(R"({"data":{}})") << -1 << 1 << 0 << false;
        // One bad entry spoils the list: the good entry before it is not returned either.
        QTest::newRow("entry not an object") << QByteArray(R"({"data":[{"_id":"a"},1]})") << -1 << 1 << 0 << false;
        QTest::newRow("pagination not an object")
            << QByteArray(R"({"data":[],"pagination":[]})") << -1 << 1 << 0 << false;
        QTest::newRow("page of the wrong type")
            << QByteArray(R"({"data":[],"pagination":{"page":"2"}})") << -1 << 1 << 0 << false;
    }
    void libraryPages()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, entries);
        QFETCH(int, page);
        QFETCH(int, total);
        QFETCH(bool, hasMore);
        CloudFixture f;
        f.reply("GET", "/generations/me", scripted(200, body));
        const MyGenerationsResponse result = AwaitTask::run(f.cloud->fetchMyGenerations("all", 3));
        // The -1 that marks the empty page becomes 0 here, as a list cannot have a negative size.
        QCOMPARE(int(result.data.size()), std::max(entries, 0));
        QCOMPARE(result.page, page);
        QCOMPARE(result.total, total);
        QCOMPARE(result.hasMore, hasMore);
    }

    void theLibraryKeepsWhatIsSaved()
    {
        CloudFixture f;
        // The length of 8 is given for the signature and 1000 bytes follow, so the picture has
        // 1008 bytes. The size check below expects this number and not the 1344 characters of its
        // base64 text.
        const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(1000, 'x');
        const SaveGenerationResponse first = AwaitTask::run(saveImage(*f.cloud, png, "first"));
        QVERIFY2(first.success, qPrintable(first.message));
        QCOMPARE(first.message, QStringLiteral("Saved to your library"));
        QVERIFY(first.data);
        QCOMPARE(first.data->prompt, QStringLiteral("first"));
        QCOMPARE(first.data->userId, QStringLiteral("user-1"));
        QCOMPARE(first.data->fileSizeBytes, png.size());
        QCOMPARE(f.vendor->library()->media.value(first.data->storageKey), png);
        QVERIFY(AwaitTask::run(f.cloud->saveGeneration(QByteArray("voice").toBase64(), "audio", "wav", "second", "",
                                                       "Chatterbox TTS", {}))
                    .success);

        const MyGenerationsResponse all = AwaitTask::run(f.cloud->fetchMyGenerations("all", 1));
        QCOMPARE(all.total, 2);
        // The list starts with the entry saved last.
        QCOMPARE(all.data.first().prompt, QStringLiteral("second"));
        const MyGenerationsResponse audio = AwaitTask::run(f.cloud->fetchMyGenerations("Audio", 1));
        QCOMPARE(audio.data.size(), 1);
        QCOMPARE(audio.data.first().mediaType, QStringLiteral("audio"));

        // The same id is deleted twice: the first call removes the entry and leaves a total of 1,
        // and the second must report failure because nothing is left to delete.
        QVERIFY(AwaitTask::run(f.cloud->deleteGeneration(first.data->id)));
        QCOMPARE(AwaitTask::run(f.cloud->fetchMyGenerations({}, 1)).total, 1);
        QVERIFY(!AwaitTask::run(f.cloud->deleteGeneration(first.data->id)));
    }

    void saveBody()
    {
        CloudFixture f;
        // Large enough that stray copies would matter; the body must still be exact JSON.
        QByteArray media(6 * 1024 * 1024, '\0');
        // Fills the media with a pattern instead of one repeated byte: index 9 gives 279 % 251 =
        // 28. It repeats every 251 bytes, which fits no power-of-two block size, so a lost or
        // swapped block would show in the comparison.
        for (qsizetype i = 0; i < media.size(); ++i)
            media[i] = char(i * 31 % 251);
        const QJsonObject settings{{"aspectRatio", "16:9"}, {"seed", 7}, {"language", "en"}};
        QVERIFY(AwaitTask::run(f.cloud->saveGeneration(media.toBase64(), "video", "mp4", "a \"quoted\" prompt", "",
                                                       "Wan 2.1 T2V 1.3B", settings))
                    .success);
        const RecordedRequest request = f.last("/generations");
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        QVERIFY(request.header("Authorization").startsWith("Bearer "));
        QJsonParseError error;
        const QJsonObject body = QJsonDocument::fromJson(request.body, &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        // QJsonObject returns its keys sorted, so this checks the exact set of fields and not the
        // order they were written in. "negativePrompt" has to be there although it was given as
        // empty text.
        QCOMPARE(body.keys(), (QStringList{"extension", "mediaBase64", "mediaType", "modelId", "negativePrompt",
                                           "prompt", "settings"}));
        QCOMPARE(QByteArray::fromBase64(body.value("mediaBase64").toString().toLatin1()), media);
        QCOMPARE(body.value("mediaType").toString(), QStringLiteral("video"));
        QCOMPARE(body.value("extension").toString(), QStringLiteral("mp4"));
        QCOMPARE(body.value("prompt").toString(), QStringLiteral("a \"quoted\" prompt"));
        QCOMPARE(body.value("settings").toObject(), settings);
    }

    // The media text holds a quote, a backslash and a line break, none of which belongs in base64.
    // They must still arrive unchanged, which works only if the service escapes them when it
    // writes the body. The outcome of the save does not matter here.
    void saveBodyWithUnusualText()
    {
        CloudFixture f;
        AwaitTask::run(f.cloud->saveGeneration("QUJD\"\\\n", "image", "png", "p", "", "m", {}));
        const QJsonObject body = f.last("/generations").json();
        QCOMPARE(body.value("mediaBase64").toString(), QStringLiteral("QUJD\"\\\n"));
    }

    // Only 201 with an entry counts as saved: 200 with the same kind of entry is a failure. 403
    // means a full library whatever its body says. An empty detail column stands for a detail that
    // is absent.
    void saveOutcomes_data()
    {
        QTest::addColumn<ScriptedResponse>("answer");
        QTest::addColumn<bool>("success");
        QTest::addColumn<bool>("full");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("detail");
        QTest::newRow("201") << scripted(201, R"({"data":{"_id":"g1","mediaType":"image"}})") << true << false
                             << "Saved to your library"
                             << "";
        QTest::newRow("403 without message")
            << scripted(403, R"({"success":false})") << false << true << storageFull << storageFull;
        // The user's message stays the fixed text, and the service's own wording goes into the
        // detail. When that wording is missing or empty, as in the rows around this one, the
        // detail repeats the fixed text.
        QTest::newRow("403 with message") << scripted(403, R"({"message":"1.0 of 1.0 GB used"})") << false << true
                                          << storageFull << "1.0 of 1.0 GB used";
        QTest::newRow("403 empty message")
            << scripted(403, R"({"message":""})") << false << true << storageFull << storageFull;
        QTest::newRow("200 is no success")
            << scripted(200, R"({"data":{"_id":"g1"}})") << false << false << "Failed to save generation to cloud"
            << "";
        QTest::newRow("201 without data")
            << scripted(201, R"({"data":null})") << false << false << "Failed to save generation to cloud"
            << "";
        QTest::newRow("500 with message")
            << scripted(500, R"({"message":"Disk on fire"})") << false << false << "Disk on fire"
            << "";
        QTest::newRow("bad json") << scripted(201, "{\"data\":", "application/json") << false << false
                                  << "Network error while saving generation: the answer is not a JSON object"
                                  << "";
        QTest::newRow("data not an object") << scripted(201, R"({"data":"g1"})") << false << false
                                            << "Network error while saving generation: \"data\" is not an object"
                                            << "";
        QTest::newRow("time-out") << ScriptedResponse::stall() << false << false
                                  << "Network error while saving generation: The request timed out"
                                  << "";
    }
    void saveOutcomes()
    {
        QFETCH(ScriptedResponse, answer);
        QFETCH(bool, success);
        QFETCH(bool, full);
        QFETCH(QString, message);
        QFETCH(QString, detail);
        CloudFixture f;
        f.shortTimeoutsFor(answer);
        f.reply("POST", "/generations", answer);
        ConsoleCapture console;
        const SaveGenerationResponse result = AwaitTask::run(saveImage(*f.cloud, "png-bytes"));
        QCOMPARE(result.success, success);
        // An entry comes with a success and never without one, so callers may rely on either sign.
        QCOMPARE(bool(result.data), success);
        QCOMPARE(result.storageFull, full);
        QCOMPARE(result.message, message);
        QCOMPARE(result.detail.value_or(QString()), detail);
        // Only a broken exchange, meaning a time-out or an unreadable answer, is written to the
        // console. A refusal with a proper status is not, so the start of the message decides what
        // is expected.
        QCOMPARE(console.contains("[CloudApiService] saveGeneration error: "), message.startsWith("Network error"));
    }

    void storageQuotaIsEnforcedByTheService()
    {
        CloudFixture f;
        f.vendor->library()->profile.insert("storageQuotaGB", 0.000001);
        const SaveGenerationResponse result = AwaitTask::run(saveImage(*f.cloud, QByteArray(5000, 'a')));
        QVERIFY(result.storageFull);
        QCOMPARE(result.detail, std::optional<QString>("Your library is full"));
    }

    // The status code picks the verdict: 200 approves, 202 leaves the post under review, 400
    // rejects and other codes are errors. A message from the service replaces the standard text on
    // a refusal, and an unreadable body turns even 200 or 202 into an error.
    void publishVerdicts_data()
    {
        QTest::addColumn<ScriptedResponse>("answer");
        QTest::addColumn<int>("verdict");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("entry");
        // The entry says "pending_review" even in the 200 row, which must still be approved: the
        // verdict does not follow the entry's own moderation status.
        const QByteArray entry = R"({"data":{"_id":"g1","isPublic":true,"moderationStatus":"pending_review"}})";
        QTest::newRow("200") << scripted(200, entry) << int(PublishVerdict::approved)
                             << "Published to Community Gallery 🎉" << true;
        QTest::newRow("200 without entry")
            << scripted(200, "{}") << int(PublishVerdict::approved) << "Published to Community Gallery 🎉" << false;
        QTest::newRow("202") << scripted(202, entry) << int(PublishVerdict::pendingReview) << underReview << true;
        QTest::newRow("400 without message") << scripted(400, "{}") << int(PublishVerdict::rejected) << safety << false;
        // The answer carries an entry, but a rejected result must not pass it on.
        QTest::newRow("400 with message") << scripted(400, R"({"message":"Nudity detected","data":{"_id":"g1"}})")
                                          << int(PublishVerdict::rejected) << "Nudity detected" << false;
        QTest::newRow("500") << scripted(500, "{}") << int(PublishVerdict::error)
                             << "Failed to publish generation (500)" << false;
        QTest::newRow("409 with message") << scripted(409, R"({"message":"Already public"})")
                                          << int(PublishVerdict::error) << "Already public" << false;
        QTest::newRow("200 not json") << scripted(200, "yes", "text/plain") << int(PublishVerdict::error)
                                      << "Connection error during publication check: the answer is not a JSON object"
                                      << false;
        QTest::newRow("202 data not an object")
            << scripted(202, R"({"data":7})") << int(PublishVerdict::error)
            << "Connection error during publication check: \"data\" is not an object" << false;
        QTest::newRow("time-out") << ScriptedResponse::stall() << int(PublishVerdict::error)
                                  << "Connection error during publication check: The request timed out" << false;
    }
    void publishVerdicts()
    {
        QFETCH(ScriptedResponse, answer);
        QFETCH(int, verdict);
        QFETCH(QString, message);
        QFETCH(bool, entry);
        CloudFixture f;
        f.shortTimeoutsFor(answer);
        // The id has a space on purpose. The path of the recorded request below must hold it as
        // %20.
        f.reply("POST", "/generations/g 1/publish", answer);
        const PublishResult result = AwaitTask::run(f.cloud->publishGeneration("g 1"));
        QCOMPARE(int(result.verdict), verdict);
        QCOMPARE(result.message, message);
        QCOMPARE(bool(result.data), entry);
        if (entry) {
            QVERIFY(result.data->isPublic);
            QCOMPARE(result.data->moderationStatus, QStringLiteral("pending_review"));
        }
        const RecordedRequest request = f.last("/generations/g 1/publish");
        QCOMPARE(request.url.path(QUrl::FullyEncoded), f.path("/generations/g%201/publish"));
        QVERIFY(request.body.isEmpty());
    }

    void publishAndUnpublishAgainstTheLibrary()
    {
        CloudFixture f;
        const auto plain = AwaitTask::run(saveImage(*f.cloud, "a", "sunset")).data;
        const auto review = AwaitTask::run(saveImage(*f.cloud, "b", "portrait [review]")).data;
        const auto reject = AwaitTask::run(saveImage(*f.cloud, "c", "thing [reject]")).data;
        QVERIFY(plain && review && reject);
        const PublishResult approved = AwaitTask::run(f.cloud->publishGeneration(plain->id));
        QCOMPARE(approved.verdict, PublishVerdict::approved);
        QVERIFY(approved.data && approved.data->isPublic && approved.data->publishedAt);
        QCOMPARE(AwaitTask::run(f.cloud->publishGeneration(review->id)).verdict, PublishVerdict::pendingReview);
        const PublishResult rejected = AwaitTask::run(f.cloud->publishGeneration(reject->id));
        QCOMPARE(rejected.verdict, PublishVerdict::rejected);
        QCOMPARE(rejected.message, QStringLiteral("This post breaks the community rules"));
        QVERIFY(AwaitTask::run(f.cloud->unpublishGeneration(plain->id)));
        QVERIFY(!AwaitTask::run(f.cloud->unpublishGeneration("missing")));
    }

    // Reads an entry whose fields come in unusual shapes: a number as the id becomes the text
    // "42", a user object is reduced to its "_id", and 3.9 likes are cut to 3. Fields that are
    // absent take the defaults checked below, while a missing publishing date stays empty.
    void savedGenerationReading()
    {
        const SavedGeneration entry = SavedGeneration::fromJson(
            QJsonObject{{"_id", 42},
                        {"userId", QJsonObject{{"_id", "u-7"}, {"username", "ada"}}},
                        {"storageKey", "u-7/g 1.png"},
                        {"createdAt", "2024-05-01T10:00:00.000Z"},
                        {"likesCount", 3.9},
                        {"settings", QJsonObject{{"seed", 1}}}});
        QCOMPARE(entry.id, QStringLiteral("42"));
        QCOMPARE(entry.userId, QStringLiteral("u-7"));
        QCOMPARE(entry.mediaType, QStringLiteral("image"));
        QCOMPARE(entry.modelId, QStringLiteral("default"));
        QCOMPARE(entry.moderationStatus, QStringLiteral("approved"));
        QCOMPARE(entry.likesCount, 3);
        QCOMPARE(entry.createdAt.timeSpec(), Qt::UTC);
        QCOMPARE(entry.createdAt, QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC));
        QVERIFY(!entry.publishedAt);
        QCOMPARE(entry.settings.value("seed").toInt(), 1);
        const QUrl origin("https://vendor.example");
        // The address is built from the origin and the storage key, with the space encoded and the
        // slash kept as a separator.
        QCOMPARE(entry.publicUrl(origin).toString(QUrl::FullyEncoded),
                 QStringLiteral("https://vendor.example/media/u-7/g%201.png"));
        QCOMPARE(entry.webGalleryUrl(origin).toString(), QStringLiteral("https://vendor.example/gallery/42"));

        SavedGeneration withUrl = entry;
        // An address carried by the entry itself wins over the one built from the storage key.
        withUrl.url = QStringLiteral("https://cdn.example/x.png");
        QCOMPARE(withUrl.publicUrl(origin).toString(), QStringLiteral("https://cdn.example/x.png"));

        // An unreadable creation date falls back to the present moment in local time. The bound is
        // taken one second early, so a small difference between the two clock readings cannot fail
        // the test.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        const SavedGeneration undated = SavedGeneration::fromJson(
            QJsonObject{{"id", "g"}, {"userId", "plain"}, {"createdAt", "not a date"}});
        QCOMPARE(undated.userId, QStringLiteral("plain"));
        QVERIFY(undated.createdAt >= before);
        QVERIFY(undated.createdAt.timeSpec() == Qt::LocalTime);

        // A missing field gets a default, but a field of the wrong type is refused: the text "yes"
        // is not accepted as a boolean.
        QVERIFY_THROWS_EXCEPTION(RecordReadError, SavedGeneration::fromJson(QJsonObject{{"isPublic", "yes"}}));
    }
};

// These tests use no widgets, so an application without a GUI is enough, and they run without a
// display.
QTEST_GUILESS_MAIN(TestCloudApiLibrary)
#include "tst_cloud_api_library.moc"
