/*
 * Checks how JSON objects turn into the cloud mode record types, and what the built-in model
 * catalogue holds. Test text goes through parse, then a record's static fromJson, and the result
 * is compared field by field, so no network or shared state is involved. The tests pin down when a
 * missing or null key takes a default, when a value is converted or truncated, and when a wrong
 * kind raises RecordReadError. Table-driven tests take their rows from the slot of the same name
 * ending in _data, which Qt Test runs first.
 */
#include <QJsonDocument>
#include <QtTest>

#include "features/cloud_mode/data/models/cloud_model.h"
#include "features/cloud_mode/data/models/cloud_model_catalog.h"
#include "features/cloud_mode/data/models/live_pricing_estimate.h"
#include "features/cloud_mode/data/models/marketplace_offer.h"
#include "features/cloud_mode/data/models/marketplace_recommended_result.h"
#include "features/cloud_mode/data/models/recommendation_result.h"
#include "features/cloud_mode/data/models/rentals_status.h"
#include "models/cloud_user_profile.h"
#include "models/record_read_error.h"

using OptReal = std::optional<double>;
// Qt Test keeps table cells as QVariant-style metatypes, so the optional type must be registered
// before addColumn and QFETCH can use it. Both sides must spell the type the same way, which the
// alias ensures.
Q_DECLARE_METATYPE(OptReal)

namespace {
// Test JSON is written with single quotes for readability.
QJsonObject parse(const QByteArray &json)
{
    // replace edits in place, so it works on a copy and json stays as written for the failure
    // message. Each single quote is swapped, so a test value can't contain an apostrophe: 'it's'
    // would end the string early.
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json).replace('\'', '"'));
    // A syntax error gives a null document, so this one check catches malformed text as well as a
    // top-level array. Aborting keeps a typo in a test from being mistaken for a record that
    // refused its input.
    if (!document.isObject())
        qFatal("bad test JSON: %s", json.constData());
    return document.object();
}
} // namespace

// Qt Test runs the private slots as separate test functions. A slot ending in _data supplies rows
// for its namesake, and the names must match exactly for the two to be paired.
class TestCloudRecords : public QObject
{
    Q_OBJECT
private slots:
    void cloudModelDefaultsAndNumbers()
    {
        const CloudModel onlyId = CloudModel::fromJson(parse("{'modelId':'x'}"));
        // The whole record is compared through positional initialisation, so reordering or adding
        // fields in CloudModel affects this line. It shows that a model with nothing but an id
        // still reads, with "image" as the one non-empty text default.
        QCOMPARE(onlyId, (CloudModel{"x", "", "image", "", 0, 0}));
        // A JSON null counts as a missing key, so requiredVramGB ends as 0 instead of raising an
        // error. 24 and 24.0 must give the same size, whichever way the number was written.
        const CloudModel integral = CloudModel::fromJson(parse("{'sizeGB':24,'requiredVramGB':null}"));
        const CloudModel real = CloudModel::fromJson(parse("{'sizeGB':24.0}"));
        QCOMPARE(integral.sizeGB, 24.0);
        QCOMPARE(real.sizeGB, integral.sizeGB);
        QCOMPARE(integral.requiredVramGB, 0.0);
    }

    // Every record fails on a present value of the wrong kind.
    void wrongKindsFail_data()
    {
        // The record column selects the reader in wrongKindsFail. A row carries one bad value and
        // leaves the other keys out; since missing keys take defaults, the bad value is what must
        // cause the failure.
        QTest::addColumn<QString>("record");
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("model size as text") << "CloudModel" << QByteArray("{'sizeGB':'24'}");
        QTest::newRow("model id as number") << "CloudModel" << QByteArray("{'modelId':7}");
        QTest::newRow("profile credits as text") << "CloudUserProfile" << QByteArray("{'credits':'5'}");
        // Flags are not treated alike across records: 1 is an error here, while rentalsEnabled
        // quietly reads 1 as false.
        QTest::newRow("profile public as number") << "CloudUserProfile" << QByteArray("{'isPublicProfile':1}");
        QTest::newRow("profile username as number") << "CloudUserProfile" << QByteArray("{'username':1}");
        QTest::newRow("rentals message as flag") << "RentalsStatus" << QByteArray("{'message':false}");
        QTest::newRow("offer vram as text") << "MarketplaceOffer" << QByteArray("{'vramGB':'24'}");
        QTest::newRow("offer cores as text") << "MarketplaceOffer" << QByteArray("{'cpuCores':'8'}");
        // creditsPerHour is read when computeCreditsPerHour is missing, so the fallback key has to
        // be checked for its kind too.
        QTest::newRow("offer fallback price as text") << "MarketplaceOffer" << QByteArray("{'creditsPerHour':'3'}");
        QTest::newRow("ranking offer as list") << "MarketplaceRecommendedResult" << QByteArray("{'cheapestOffer':[]}");
        QTest::newRow("ranking offers element as number")
            << "MarketplaceRecommendedResult" << QByteArray("{'allOffers':[1]}");
        // The list and its element are both of the right kind here; the fault sits one level down,
        // so the error from reading the inner offer must pass out through the outer record.
        QTest::newRow("ranking nested offer field")
            << "MarketplaceRecommendedResult" << QByteArray("{'allOffers':[{'ramGB':'x'}]}");
        QTest::newRow("quote storage as text") << "LivePricingEstimate" << QByteArray("{'storageGB':'50'}");
        QTest::newRow("recommendation models element")
            << "RecommendationResult" << QByteArray("{'selectedModels':['a']}");
        QTest::newRow("recommendation requirements")
            << "RecommendationResult" << QByteArray("{'requirements':{'bufferGB':'1'}}");
        QTest::newRow("recommendation storage as text")
            << "RecommendationResult" << QByteArray("{'recommendedStorage':'50gb'}");
        QTest::newRow("recommendation tier field")
            << "RecommendationResult" << QByteArray("{'compatibleGPUs':[{'fit':1}]}");
        // The tags value itself must be a list, though its elements may be of mixed kinds, as
        // recommendationFull shows.
        QTest::newRow("recommendation tags as text")
            << "RecommendationResult" << QByteArray("{'compatibleGPUs':[{'tags':'fast'}]}");
    }
    void wrongKindsFail()
    {
        QFETCH(QString, record);
        QFETCH(QByteArray, json);
        const QJsonObject object = parse(json);
        // The results are dropped because the throw is all that matters. A new record name in the
        // table needs its own branch here, otherwise the final else aborts the whole run.
        const auto read = [&] {
            if (record == "CloudModel")
                CloudModel::fromJson(object);
            else if (record == "CloudUserProfile")
                CloudUserProfile::fromJson(object);
            else if (record == "RentalsStatus")
                RentalsStatus::fromJson(object);
            else if (record == "MarketplaceOffer")
                MarketplaceOffer::fromJson(object);
            else if (record == "MarketplaceRecommendedResult")
                MarketplaceRecommendedResult::fromJson(object);
            else if (record == "LivePricingEstimate")
                LivePricingEstimate::fromJson(object);
            else if (record == "RecommendationResult")
                RecommendationResult::fromJson(object);
            else
                qFatal("unknown record");
        };
        // Passes when read throws RecordReadError or a type derived from it; returning normally or
        // throwing something else fails the row.
        QVERIFY_THROWS_EXCEPTION(RecordReadError, read());
    }

    void profileId_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("id");
        // _id takes precedence over id, even when it is a number and id is already text. The
        // number is turned into text, so 42 becomes "42".
        QTest::newRow("_id number wins") << QByteArray("{'_id':42,'id':'abc'}") << "42";
        QTest::newRow("id only") << QByteArray("{'id':'abc'}") << "abc";
        // A null _id must not block the fallback or become the text "null".
        QTest::newRow("null _id falls back") << QByteArray("{'_id':null,'id':'abc'}") << "abc";
        QTest::newRow("neither") << QByteArray("{}") << "";
        QTest::newRow("flag as text") << QByteArray("{'id':true}") << "true";
        // The value is too large for 32 bits, so this row catches both a narrowing conversion and
        // number formatting that switches to an exponent.
        QTest::newRow("big integral") << QByteArray("{'_id':12345678901}") << "12345678901";
    }
    void profileId()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, id);
        QCOMPARE(CloudUserProfile::fromJson(parse(json)).id, id);
    }

    void profileDefaults()
    {
        // Credits are cut toward zero, not rounded or floored: 12.9 gives 12, and -3.7 below gives
        // -3 rather than -4.
        const CloudUserProfile profile = CloudUserProfile::fromJson(parse("{'credits':12.9}"));
        QCOMPARE(profile.username, QStringLiteral("user"));
        QCOMPARE(profile.email, QString());
        // These fields stay unset when missing, unlike username and email, which always hold a
        // string.
        QVERIFY(!profile.displayName && !profile.avatarUrl && !profile.bio);
        QVERIFY(profile.isPublicProfile);
        QCOMPARE(profile.storageQuotaGB, 20.0);
        QCOMPARE(profile.storageUsedGB, 0.0);
        QCOMPARE(profile.credits, 12);
        QCOMPARE(CloudUserProfile::fromJson(parse("{'credits':-3.7}")).credits, -3);
    }

    void hasCustomProfile_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("custom");
        // A profile is custom if it has a non-empty bio or avatar, or a non-empty display name
        // that differs from the username. The name comparison is case-sensitive, so 'Mara' against
        // 'mara' counts as custom.
        QTest::newRow("nothing") << QByteArray("{'username':'mara'}") << false;
        QTest::newRow("display name equals handle") << QByteArray("{'username':'mara','displayName':'mara'}") << false;
        QTest::newRow("differs in case") << QByteArray("{'username':'mara','displayName':'Mara'}") << true;
        QTest::newRow("empty display name") << QByteArray("{'username':'mara','displayName':''}") << false;
        QTest::newRow("bio") << QByteArray("{'username':'mara','bio':'hi'}") << true;
        QTest::newRow("empty bio and avatar") << QByteArray("{'bio':'','avatarUrl':''}") << false;
        QTest::newRow("avatar") << QByteArray("{'avatarUrl':'https://a/b.png'}") << true;
    }
    void hasCustomProfile()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, custom);
        QCOMPARE(CloudUserProfile::fromJson(parse(json)).hasCustomProfile(), custom);
    }

    void rentalsEnabled_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("enabled");
        // Nothing but a JSON true enables rentals. Text, numbers and a missing key all read as
        // false without an error, so a malformed reply leaves the feature off.
        QTest::newRow("true") << QByteArray("{'rentalsEnabled':true}") << true;
        QTest::newRow("false") << QByteArray("{'rentalsEnabled':false}") << false;
        QTest::newRow("text true") << QByteArray("{'rentalsEnabled':'true'}") << false;
        QTest::newRow("one") << QByteArray("{'rentalsEnabled':1}") << false;
        QTest::newRow("absent") << QByteArray("{}") << false;
    }
    void rentalsEnabled()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, enabled);
        QCOMPARE(RentalsStatus::fromJson(parse(json)).rentalsEnabled, enabled);
    }

    void offerDefaultsAndText()
    {
        // Numeric ids become text and inetDown loses its fraction, so 950.7 reads as 950. Missing
        // times, sizes and prices stay unset, which keeps "unknown" distinct from zero.
        const MarketplaceOffer offer = MarketplaceOffer::fromJson(parse("{'id':123456,'inetDown':950.7}"));
        QCOMPARE(offer.id, QStringLiteral("123456"));
        QCOMPARE(offer.provider, QStringLiteral("vastai"));
        QCOMPARE(offer.gpuName, QStringLiteral("GPU"));
        QCOMPARE(offer.fit, QStringLiteral("optimal"));
        QCOMPARE(offer.inetDown, 950);
        QVERIFY(!offer.estimatedDownloadTimeMinutes && !offer.storageGB);
        QVERIFY(!offer.computeCreditsPerHour && !offer.totalCreditsPerHour);
        const MarketplaceOffer texts = MarketplaceOffer::fromJson(
            parse("{'driverVersion':535.12,'geolocation':'DE','storageGB':50}"));
        // A numeric driver version must keep its digits when turned into text, with no rounding or
        // padding.
        QCOMPARE(texts.driverVersion, QStringLiteral("535.12"));
        QCOMPARE(texts.storageGB, std::optional<qint64>(50));
    }

    void offerPrices_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<OptReal>("compute");
        QTest::addColumn<OptReal>("storage");
        QTest::addColumn<OptReal>("total");
        QTest::addColumn<OptReal>("bandwidthDown");
        const OptReal none;
        // priceAvailable false clears the compute, storage and total prices even though the keys
        // are present, but bandwidth is priced separately and survives.
        QTest::newRow("not available drops hourly prices, keeps bandwidth") << QByteArray(
            "{'priceAvailable':false,'computeCreditsPerHour':20,'storageCreditsPerHour':1,'totalCreditsPerHour':40,'bandwidthCreditsPerGB':0.01}")
                                                                            << none << none << none << OptReal(0.01);
        // The hourly keys must be skipped before their kind is checked; reading first and clearing
        // later would throw on the text '40'.
        QTest::newRow("not available ignores wrong types too")
            << QByteArray("{'priceAvailable':false,'totalCreditsPerHour':'40'}") << none << none << none << none;
        // The total stays unset although a compute price is known, so it is taken from the input
        // and not summed from the parts.
        QTest::newRow("fallback compute key")
            << QByteArray("{'creditsPerHour':30}") << OptReal(30) << none << none << none;
        QTest::newRow("specific compute key wins")
            << QByteArray("{'creditsPerHour':30,'computeCreditsPerHour':25}") << OptReal(25) << none << none << none;
        QTest::newRow("price available true") << QByteArray(
            "{'priceAvailable':true,'computeCreditsPerHour':20,'storageCreditsPerHour':1.5,'totalCreditsPerHour':21.5}")
                                              << OptReal(20) << OptReal(1.5) << OptReal(21.5) << none;
        // Only a real JSON false hides prices. The text 'false' is neither an error nor a false,
        // so the total of 9 is kept.
        QTest::newRow("price available as text counts as available")
            << QByteArray("{'priceAvailable':'false','totalCreditsPerHour':9}") << none << none << OptReal(9) << none;
        // bandwidthCreditsPerGB is the general key and serves as the download price until the
        // specific key is given, here 0.02 over 0.01.
        QTest::newRow("specific bandwidth key wins")
            << QByteArray("{'bandwidthCreditsPerGB':0.01,'bandwidthDownCreditsPerGB':0.02}") << none << none << none
            << OptReal(0.02);
    }
    void offerPrices()
    {
        QFETCH(QByteArray, json);
        QFETCH(OptReal, compute);
        QFETCH(OptReal, storage);
        QFETCH(OptReal, total);
        QFETCH(OptReal, bandwidthDown);
        const MarketplaceOffer offer = MarketplaceOffer::fromJson(parse(json));
        QCOMPARE(offer.computeCreditsPerHour, compute);
        QCOMPARE(offer.storageCreditsPerHour, storage);
        QCOMPARE(offer.totalCreditsPerHour, total);
        QCOMPARE(offer.bandwidthDownCreditsPerGB, bandwidthDown);
    }

    void recommendedOffers()
    {
        const auto result = MarketplaceRecommendedResult::fromJson(
            parse("{"
                  "'cheapestOffer': {'id': 1}, 'balancedOffer': null,"
                  "'allOffers': [{'id': 'a'}, {'id': 'b', 'gpuName': 'RTX 4090'}]}"));
        // QVERIFY leaves the test function on failure, so the dereference on the next line is
        // never reached with an empty offer.
        QVERIFY(result.cheapestOffer);
        QCOMPARE(result.cheapestOffer->id, QStringLiteral("1"));
        // Two of these keys are missing and balancedOffer is null; both cases must leave the offer
        // unset instead of building one from defaults.
        QVERIFY(!result.fastestOffer && !result.mostReliableOffer && !result.balancedOffer);
        QCOMPARE(result.allOffers.size(), 2);
        QCOMPARE(result.allOffers[1].gpuName, QStringLiteral("RTX 4090"));
        QVERIFY(MarketplaceRecommendedResult::fromJson(parse("{}")).allOffers.isEmpty());
    }

    void pricingEstimateReadsOnlyItsOwnKeys()
    {
        // The input uses keys that MarketplaceOffer would act on. Here priceAvailable false does
        // not drop the total of 41.5, and neither creditsPerHour nor bandwidthCreditsPerGB stands
        // in for the specific key, so sharing the offer's price reading would break this test.
        const auto quote = LivePricingEstimate::fromJson(
            parse("{"
                  "'offerId': 99, 'storageGB': 50.9, 'creditsPerHour': 30, 'priceAvailable': false,"
                  "'totalCreditsPerHour': 41.5, 'bandwidthCreditsPerGB': 0.5, 'bandwidthUpCreditsPerGB': 0.1}"));
        QCOMPARE(quote.offerId, QStringLiteral("99"));
        QCOMPARE(quote.storageGB, 50);
        QVERIFY(!quote.computeCreditsPerHour);
        QCOMPARE(quote.totalCreditsPerHour, OptReal(41.5));
        QVERIFY(!quote.bandwidthDownCreditsPerGB);
        QCOMPARE(quote.bandwidthUpCreditsPerGB, OptReal(0.1));
    }

    void recommendationDefaults()
    {
        const auto result = RecommendationResult::fromJson(parse("{}"));
        QVERIFY(result.selectedModels.isEmpty() && result.compatibleGPUs.isEmpty());
        // Requirements are filled in even when the object is missing. The 7 is the baseOverheadGB
        // default, which recommendationFull also expects when the object is present without that
        // key.
        QCOMPARE(result.requirements, (RecommendationRequirements{0, 7, 0, 0, 0}));
        QCOMPARE(result.recommendedStorage.id, QString());
        QCOMPARE(result.recommendedStorage.name, QString());
        QCOMPARE(result.recommendedStorage.sizeGB, 0.0);
        // The storage record always exists, with empty text and zero size, but its price stays
        // unset so it can't be taken for free.
        QVERIFY(!result.recommendedStorage.creditsPerHour);
    }

    void recommendationFull()
    {
        const auto result = RecommendationResult::fromJson(parse(
            "{"
            "'selectedModels': [{'modelId': 'sdxl-base-1.0', 'extra': [1]}],"
            "'requirements': {'totalModelSizeGB': 6.9, 'maxVramGB': 12},"
            "'recommendedStorage': {'id': '30gb', 'name': 'Starter 30GB', 'sizeGB': 30, 'creditsPerHour': 0.26},"
            "'compatibleGPUs': [{'id': 'rtx-3060-12gb', 'tags': ['budget', 12, true, null], 'reason': 'fits'}]}"));
        QCOMPARE(result.selectedModels.size(), 1);
        // Selected models are kept as raw JSON objects, so keys the reader doesn't know, such as
        // 'extra', must come through intact.
        QCOMPARE(result.selectedModels[0].value("extra").toArray().size(), 1);
        QCOMPARE(result.requirements.totalModelSizeGB, 6.9);
        QCOMPARE(result.requirements.baseOverheadGB, 7.0);
        QCOMPARE(result.recommendedStorage.creditsPerHour, OptReal(0.26));
        QCOMPARE(result.compatibleGPUs.size(), 1);
        const GpuTier &tier = result.compatibleGPUs[0];
        // Each element is turned into text in its original order. Even null is kept, as the word
        // "null", so the list length never changes.
        QCOMPARE(tier.tags, (QStringList{"budget", "12", "true", "null"}));
        QCOMPARE(tier.tier, QStringLiteral("balanced"));
        QCOMPARE(tier.fit, QStringLiteral("optimal"));
        QCOMPARE(tier.reason, std::optional<QString>("fits"));
        QVERIFY(!tier.creditsPerHour);
    }

    void catalogue()
    {
        const QList<CloudModel> &catalog = cloudModelCatalog();
        QCOMPARE(catalog.size(), 13);
        // Comparing addresses, not contents, proves that both functions return the same list;
        // returning an equal copy would fail.
        QCOMPARE(&builtInCloudModels(), &catalog);
        QCOMPARE(catalog.first(), (CloudModel{"sdxl-base-1.0", "SDXL Base 1.0", "image",
                                              "stabilityai/stable-diffusion-xl-base-1.0", 6.9, 12}));
        // These checks go by position, so inserting or reordering models shifts them. A change in
        // the number of models also means updating both counts of 13.
        QCOMPARE(catalog[7].displayName, QStringLiteral("MiniMax-H3 Video+Audio"));
        QCOMPARE(catalog[10].sizeGB, 0.15);
        QCOMPARE(catalog.last().modelId, QStringLiteral("instantid"));
        QSet<QString> ids;
        for (const CloudModel &model : catalog) {
            // A repository id must have the form owner/name, with exactly one slash.
            QVERIFY(model.hfRepoId.count(QLatin1Char('/')) == 1);
            ids.insert(model.modelId);
        }
        // A set drops duplicates, so reaching the full count proves that every modelId is unique.
        QCOMPARE(ids.size(), 13);
    }
};

QTEST_GUILESS_MAIN(TestCloudRecords)
#include "tst_cloud_records.moc"
