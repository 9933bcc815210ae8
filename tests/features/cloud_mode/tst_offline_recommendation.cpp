/*
 * Checks the recommendation computed from a list of model ids: sizes, memory need, storage plan,
 * fitting GPU tiers and the models recognised. A table of rows drives the main test, and the
 * remaining tests cover a plan boundary, independence from input order, and the fixed plan and
 * tier lists. In the rows the buffer is 30% of the model total, and the sum with buffer also
 * includes a base of 7 GB.
 */
#include <QtTest>

#include "features/cloud_mode/data/services/offline_recommendation.h"

class TestOfflineRecommendation : public QObject
{
    Q_OBJECT
private slots:
    void recommendation_data()
    {
        // Values are streamed into a row in the order of these columns and must match their types
        // exactly, which is why whole numbers are written as 4.0 and not 4.
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("buffer");
        QTest::addColumn<double>("withBuffer");
        QTest::addColumn<double>("vram");
        QTest::addColumn<QString>("plan");
        QTest::addColumn<QStringList>("tiers");
        QTest::addColumn<QStringList>("selected");
        // Tiers run from smallest to largest memory, so mid(1) drops the 12 GB card and mid(3)
        // leaves the two A100s.
        const QStringList all{"rtx-3060-12gb", "rtx-3090-24gb", "rtx-4090-24gb", "a100-40gb", "a100-80gb"};
        // 1.2 + 7 + 0.36 = 8.56, which fits the 30 GB plan, and a need of 4 GB of memory fits
        // every tier.
        QTest::newRow("chatterbox") << QStringList{"chatterbox-tts"} << 1.2 << 0.36 << 8.56 << 4.0 << "30gb" << all
                                    << QStringList{"chatterbox-tts"};
        QTest::newRow("flux") << QStringList{"flux-kontext-dev"} << 24.0 << 7.2 << 38.2 << 24.0 << "50gb" << all.mid(1)
                              << QStringList{"flux-kontext-dev"};
        QTest::newRow("qwen") << QStringList{"qwen-image-2.1"} << 33.0 << 9.9 << 49.9 << 16.0 << "50gb" << all.mid(1)
                              << QStringList{"qwen-image-2.1"};
        // The small upscaler tips the sum over a plan limit: 33.15 + 7 + 9.945 = 50.095, just past
        // 50, where qwen alone stays at 49.9. The selected models come back in an order of their
        // own, not the order asked for.
        QTest::newRow("qwen and upscaler")
            << QStringList{"realesrgan-x4plus", "qwen-image-2.1"} << 33.15 << 9.945 << 50.095 << 16.0 << "100gb"
            << all.mid(1) << QStringList{"qwen-image-2.1", "realesrgan-x4plus"};
        // Memory is the largest single need and not a sum, so three models together still ask for
        // 12 GB and keep the smallest tier.
        QTest::newRow("three image models")
            << QStringList{"instantid", "z-image-turbo", "sdxl-base-1.0"} << 17.7 << 5.31 << 30.01 << 12.0 << "50gb"
            << all << QStringList{"sdxl-base-1.0", "z-image-turbo", "instantid"};
        // 194.2 GB is more than the largest plan holds, and the result is still that plan.
        QTest::newRow("minimax") << QStringList{"minimax-h3"} << 144.0 << 43.2 << 194.2 << 32.0 << "100gb" << all.mid(3)
                                 << QStringList{"minimax-h3"};
        // Ids match by exact spelling, so a display-style name counts as unknown. With nothing
        // recognised the base of 7 GB remains and the memory need falls back to 12 GB, the same as
        // for an empty list.
        QTest::newRow("unknown ids only")
            << QStringList{"nope", "SDXL Base 1.0"} << 0.0 << 0.0 << 7.0 << 12.0 << "30gb" << all << QStringList{};
        QTest::newRow("empty") << QStringList{} << 0.0 << 0.0 << 7.0 << 12.0 << "30gb" << all << QStringList{};
        // The repeated id is counted once and the unknown one ignored, giving the same numbers as
        // the single chatterbox row.
        QTest::newRow("repeated and unknown") << QStringList{"chatterbox-tts", "x", "chatterbox-tts"} << 1.2 << 0.36
                                              << 8.56 << 4.0 << "30gb" << all << QStringList{"chatterbox-tts"};
    }
    void recommendation()
    {
        QFETCH(QStringList, ids);
        QFETCH(double, total);
        QFETCH(double, buffer);
        QFETCH(double, withBuffer);
        QFETCH(double, vram);
        QFETCH(QString, plan);
        QFETCH(QStringList, tiers);
        QFETCH(QStringList, selected);
        const RecommendationResult result = OfflineRecommendation::calculateOfflineFallback(ids);
        QCOMPARE(result.requirements.totalModelSizeGB, total); // fuzzy compare for doubles
        QCOMPARE(result.requirements.baseOverheadGB, 7.0);
        QCOMPARE(result.requirements.bufferGB, buffer);
        QCOMPARE(result.requirements.totalWithBufferGB, withBuffer);
        QCOMPARE(result.requirements.maxVramGB, vram);
        QCOMPARE(result.recommendedStorage.id, plan);
        QStringList gotTiers;
        for (const GpuTier &tier : result.compatibleGPUs)
            gotTiers.append(tier.id);
        QCOMPARE(gotTiers, tiers);
        QStringList gotSelected;
        for (const QJsonObject &model : result.selectedModels) {
            // Exactly five keys: the four type-checked below and modelId, which is compared
            // through the list. An added field fails here.
            QCOMPARE(model.size(), 5);
            QVERIFY(model.value("sizeGB").isDouble() && model.value("requiredVramGB").isDouble());
            QVERIFY(model.value("displayName").isString() && model.value("mode").isString());
            gotSelected.append(model.value("modelId").toString());
        }
        QCOMPARE(gotSelected, selected);
    }

    void justAboveThirtyIsTheMiddlePlan()
    {
        // 17.7 + 7 + 5.31 lands a hair above 30 in binary; the plan follows the exact value.
        const auto result = OfflineRecommendation::calculateOfflineFallback(
            {"sdxl-base-1.0", "z-image-turbo", "instantid"});
        QVERIFY(result.requirements.totalWithBufferGB > 30);
        QCOMPARE(result.recommendedStorage.name, QStringLiteral("Creator 50GB"));
    }

    void orderAndRepetitionsDoNotMatter()
    {
        const auto a = OfflineRecommendation::calculateOfflineFallback({"wan-2.1-i2v-14b", "chatterbox-tts"});
        const auto b = OfflineRecommendation::calculateOfflineFallback(
            {"chatterbox-tts", "wan-2.1-i2v-14b", "chatterbox-tts"});
        // Compares the whole results, so a difference in any field that takes part in their
        // equality fails the test.
        QCOMPARE(a, b);
    }

    void fixedTables()
    {
        const auto &plans = OfflineRecommendation::storagePlans();
        QCOMPARE(plans.size(), 3);
        QCOMPARE(plans[1], (StoragePlan{"50gb", "Creator 50GB", 50, 6.25, 312, 0.43}));
        const auto &tiers = OfflineRecommendation::gpuTiers();
        QCOMPARE(tiers.size(), 5);
        QCOMPARE(tiers[0].fit, QStringLiteral("minimum"));
        QCOMPARE(tiers[2].tags, (QStringList{"fast", "wan"}));
        QCOMPARE(tiers[4].creditsPerHour, std::optional<double>(115.6));
        for (const GpuTier &tier : tiers) {
            QCOMPARE(tier.headroomVramGB, 0.0);
            QVERIFY(!tier.reason);
        }
    }
};

QTEST_GUILESS_MAIN(TestOfflineRecommendation)
#include "tst_offline_recommendation.moc"
