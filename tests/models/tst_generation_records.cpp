/*
 * Pins down the forms in which generation data is sent, stored and read back: the request JSON,
 * the failed result, status names, project rows and LoRA settings. Absent or null LoRA values fall
 * back to defaults, while project rows must be complete; a wrong type in either throws
 * RecordReadError. Round-trip tests write a record and read it again, so a change to one direction
 * has to be matched in the other.
 */
#include <QJsonDocument>
#include <QtTest>

#include "models/generation_request.h"
#include "models/generation_result.h"
#include "models/generation_status.h"
#include "models/lora_config.h"
#include "models/lora_info.h"
#include "models/project_item.h"
#include "models/record_read_error.h"

namespace {
// Test JSON is written with single quotes for readability.
QJsonObject parse(const QByteArray &json)
{
    // Malformed text yields an empty object here without any complaint. A test that expects a
    // throw would then fail, but one that expects defaults could pass on a typo.
    return QJsonDocument::fromJson(QByteArray(json).replace('\'', '"')).object();
}
} // namespace

class TestGenerationRecords : public QObject
{
    Q_OBJECT
private slots:
    void requestCarriesImageKeysOnlyWithAnImage_data()
    {
        QTest::addColumn<std::optional<QString>>("image");
        QTest::addColumn<bool>("withImageKeys");
        QTest::newRow("no image") << std::optional<QString>() << false;
        // The optional has a value, but the string in it is empty. Testing has_value() alone would
        // send the image keys with nothing in them.
        QTest::newRow("empty image") << std::optional<QString>(QString()) << false;
        QTest::newRow("image") << std::optional<QString>(QStringLiteral("aGk=")) << true;
    }
    void requestCarriesImageKeysOnlyWithAnImage()
    {
        QFETCH(std::optional<QString>, image);
        QFETCH(bool, withImageKeys);
        // The fields are filled by position, so reordering the struct changes what this means. The
        // seed 1234 differs from the expected -1 on purpose; with -1 here the seed check would
        // prove nothing.
        GenerationRequest request{"a cat", "blurry", "16:9", 28, 3.5, 1234, image, 0.6};
        const QJsonObject json = request.toJson();
        QCOMPARE(json.value("prompt").toString(), QStringLiteral("a cat"));
        QCOMPARE(json.value("negative_prompt").toString(), QStringLiteral("blurry"));
        QCOMPARE(json.value("aspect_ratio").toString(), QStringLiteral("16:9"));
        QCOMPARE(json.value("steps").toInt(), 28);
        QCOMPARE(json.value("guidance_scale").toDouble(), 3.5);
        // Whatever the record holds, the engine picks the seed.
        QCOMPARE(json.value("seed").toInt(), -1);
        QCOMPARE(json.contains("image_base64"), withImageKeys);
        QCOMPARE(json.contains("strength"), withImageKeys);
        if (withImageKeys) {
            QCOMPARE(json.value("image_base64").toString(), *image);
            QCOMPARE(json.value("strength").toDouble(), 0.6);
        }
        // The size catches keys that the checks above don't name: six are always sent, and
        // image_base64 with strength makes eight.
        QCOMPARE(json.size(), withImageKeys ? 8 : 6);
    }

    void failureIsTheFailedForm()
    {
        const GenerationResult result = GenerationResult::failure(QStringLiteral("Engine offline"));
        QVERIFY(!result.success);
        // A null QByteArray is also empty, so both checks are needed to require bytes that are
        // present but of length zero.
        QVERIFY(!result.imageBytes.isNull());
        QVERIFY(result.imageBytes.isEmpty());
        QCOMPARE(result.seed, -1);
        QCOMPARE(result.inferenceTimeMs, 0);
        QVERIFY(result.activeLoras.isEmpty());
        QCOMPARE(result.error, std::optional<QString>(QStringLiteral("Engine offline")));
        QVERIFY(!result.isMock && !result.isVideo && !result.isAudio);
        QVERIFY(!result.videoBytes.has_value());
        QVERIFY(!result.audioBytes.has_value());
    }

    void statusNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("status"); // -1: no status has this name
        QTest::newRow("generating") << "generating" << int(GenerationStatus::generating);
        QTest::newRow("completed") << "completed" << int(GenerationStatus::completed);
        QTest::newRow("failed") << "failed" << int(GenerationStatus::failed);
        // Names match case-sensitively, so Completed is not completed.
        QTest::newRow("other case") << "Completed" << -1;
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("unknown") << "done" << -1;
    }
    void statusNames()
    {
        QFETCH(QString, name);
        QFETCH(int, status);
        const auto parsed = GenerationStatuses::fromName(name);
        // Rows without a status must leave before parsed is dereferenced below.
        if (status < 0) {
            QVERIFY(!parsed.has_value());
            return;
        }
        QCOMPARE(int(*parsed), status);
        // Writing the parsed status gives back the same text, so both directions have to use one
        // spelling.
        QCOMPARE(GenerationStatuses::name(*parsed), name);
    }

    void projectFromMap_data()
    {
        QTest::addColumn<QVariant>("pinned");
        QTest::addColumn<bool>("isPinned");
        QTest::newRow("one") << QVariant(qint64(1)) << true;
        QTest::newRow("zero") << QVariant(qint64(0)) << false;
        // Only the exact value 1 means pinned. A plain conversion to bool would turn 2, and -1 in
        // the next row, into true.
        QTest::newRow("two is not pinned") << QVariant(qint64(2)) << false;
        // This variant holds an int while the others hold a qint64, so the reader has to accept
        // both integer widths.
        QTest::newRow("minus one") << QVariant(-1) << false;
    }
    void projectFromMap()
    {
        QFETCH(QVariant, pinned);
        QFETCH(bool, isPinned);
        const QVariantMap row{{"id", "1700000000000"},
                              {"title", "Night city"},
                              {"is_pinned", pinned},
                              {"created_at", qint64(1700000000000)},
                              {"updated_at", qint64(1700000005123)}};
        const ProjectItem item = ProjectItem::fromMap(row);
        QCOMPARE(item.id, QStringLiteral("1700000000000"));
        QCOMPARE(item.title, QStringLiteral("Night city"));
        QCOMPARE(item.isPinned, isPinned);
        QCOMPARE(item.createdAt.toMSecsSinceEpoch(), 1700000000000);
        QCOMPARE(item.updatedAt.toMSecsSinceEpoch(), 1700000005123);
        // The instant is the same in any time zone, so the checks above can't see which one is
        // used; this one requires local time.
        QCOMPARE(item.updatedAt.timeSpec(), Qt::LocalTime);
    }

    void projectRoundTrip_data()
    {
        QTest::addColumn<bool>("pinned");
        QTest::newRow("pinned") << true;
        QTest::newRow("not pinned") << false;
    }
    void projectRoundTrip()
    {
        QFETCH(bool, pinned);
        // 1000 is a whole second but 2001 is not, so storing seconds instead of milliseconds would
        // lose the last digit and fail the test.
        const ProjectItem item{"42", "Title", pinned, QDateTime::fromMSecsSinceEpoch(1000),
                               QDateTime::fromMSecsSinceEpoch(2001)};
        const QVariantMap map = item.toMap();
        QCOMPARE(map.size(), 5);
        QCOMPARE(map.value("is_pinned").toInt(), pinned ? 1 : 0);
        QCOMPARE(map.value("created_at").toLongLong(), 1000);
        QCOMPARE(map.value("updated_at").toLongLong(), 2001);
        QCOMPARE(ProjectItem::fromMap(map), item);
    }

    void projectFromBadMapFails_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value"); // invalid: remove the key
        QTest::newRow("id missing") << "id" << QVariant();
        // The number 5 is not converted to text, although QVariant could do it; the stored type
        // itself has to be right.
        QTest::newRow("id a number") << "id" << QVariant(qint64(5));
        // A variant built from a type alone is valid but null. It therefore passes the isValid
        // test in projectFromBadMapFails, stays in the row, and must be refused for being null.
        QTest::newRow("title null") << "title" << QVariant(QMetaType::fromType<QString>());
        QTest::newRow("pinned as text") << "is_pinned" << QVariant("1");
        // A real is refused even when it equals 1, so the check is on the type and not on the
        // value.
        QTest::newRow("pinned as real") << "is_pinned" << QVariant(1.0);
        QTest::newRow("created_at missing") << "created_at" << QVariant();
        QTest::newRow("updated_at as text") << "updated_at" << QVariant("2001");
    }
    void projectFromBadMapFails()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        // Starts from a complete row written by toMap and spoils one key, so that key is the only
        // possible cause of the failure.
        QVariantMap row =
            ProjectItem{"1", "t", false, QDateTime::fromMSecsSinceEpoch(1), QDateTime::fromMSecsSinceEpoch(2)}.toMap();
        if (value.isValid())
            row.insert(key, value);
        else
            row.remove(key);
        // Written out as try and catch because the message is needed: it has to contain the
        // offending key, which an exception type alone can't show.
        try {
            ProjectItem::fromMap(row);
            QFAIL("read should fail");
        } catch (const RecordReadError &error) {
            QVERIFY2(error.message().contains(key), qPrintable(error.message()));
        }
    }

    void loraInfoFromJson_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("path");
        QTest::addColumn<double>("weight");
        QTest::newRow("empty object") << QByteArray("{}") << "" << 0.8;
        // The weight is written without a decimal point but must still be read as a real number,
        // 1.0.
        QTest::newRow("integral weight only") << QByteArray("{'weight':1}") << "" << 1.0;
        // Null acts like a missing key and gives the same defaults, an empty path and the weight
        // 0.8.
        QTest::newRow("nulls") << QByteArray("{'path':null,'weight':null}") << "" << 0.8;
        QTest::newRow("both") << QByteArray("{'path':'/l/a.safetensors','weight':0.35}") << "/l/a.safetensors" << 0.35;
    }
    void loraInfoFromJson()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, path);
        QFETCH(double, weight);
        const LoraInfo info = LoraInfo::fromJson(parse(json));
        QCOMPARE(info.path, path);
        QCOMPARE(info.weight, weight);
        // For rows with missing or null keys this also shows that the defaults filled in by the
        // first read survive being written out.
        QCOMPARE(LoraInfo::fromJson(info.toJson()), info);
    }

    void loraInfoWrongTypesFail_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("weight as text") << QByteArray("{'weight':'0.5'}");
        QTest::newRow("path as number") << QByteArray("{'path':3}");
    }
    void loraInfoWrongTypesFail()
    {
        QFETCH(QByteArray, json);
        QVERIFY_THROWS_EXCEPTION(RecordReadError, LoraInfo::fromJson(parse(json)));
    }

    void loraMapRoundTrip()
    {
        // The empty path and the weight above 1 are both legal and must come back unchanged.
        const LoraMap loras{{"style", LoraInfo{"/a", 0.5}}, {"detail", LoraInfo{"", 1.25}}};
        const QJsonObject json = LoraMaps::toJson(loras);
        QCOMPARE(json.value("style").toObject().value("path").toString(), QStringLiteral("/a"));
        QCOMPARE(json.value("detail").toObject().value("weight").toDouble(), 1.25);
        QCOMPARE(LoraMaps::fromJson(json), loras);
        // Each entry has to be an object; the bare number 1 makes the read of the whole map throw.
        QVERIFY_THROWS_EXCEPTION(RecordReadError, LoraMaps::fromJson(parse("{'x':1}")));
    }

    void loraConfigSendsAdapterNameOnlyWhenSet_data()
    {
        QTest::addColumn<std::optional<QString>>("name");
        QTest::newRow("none") << std::optional<QString>();
        // Unlike the request's empty image, an empty name that is set is still sent: the optional
        // decides, not the length of the text.
        QTest::newRow("empty") << std::optional<QString>(QString());
        QTest::newRow("named") << std::optional<QString>(QStringLiteral("style"));
    }
    void loraConfigSendsAdapterNameOnlyWhenSet()
    {
        QFETCH(std::optional<QString>, name);
        const QJsonObject json = LoraConfig{"org/lora", name, 0.7}.toJson();
        QCOMPARE(json.value("path_or_id").toString(), QStringLiteral("org/lora"));
        QCOMPARE(json.value("weight").toDouble(), 0.7);
        QCOMPARE(json.contains("adapter_name"), name.has_value());
        if (name)
            QCOMPARE(json.value("adapter_name").toString(), *name);
    }
};

QTEST_GUILESS_MAIN(TestGenerationRecords)
#include "tst_generation_records.moc"
