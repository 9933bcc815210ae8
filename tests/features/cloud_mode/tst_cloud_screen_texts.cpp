/*
 * Checks the labels, number formats and filters of the cloud GPU views by calling the functions of
 * CloudScreenTexts on hand-built models, offers and JSON, then comparing the returned text.
 * Table-driven slots come in pairs: a slot ending in _data fills the rows, and Qt Test runs the
 * slot of the same name once per row, fetching the columns by name. The helpers set just the
 * fields a case needs and leave the rest at their defaults. No state is carried from one slot to
 * the next, so the order of the slots does not matter.
 */
#include <QtTest>

#include "features/cloud_mode/data/services/cloud_screen_texts.h"

using namespace CloudScreenTexts;

// Lets a whole offer be a table column, as in bandwidth_data(), and be fetched again by type. The
// macro has to stand at global scope, outside the namespace below.
Q_DECLARE_METATYPE(MarketplaceOffer)

namespace {
// The repo id is derived from the id: "flux" gives "owner/flux-repo". The shared "-repo" ending is
// what the search test uses to show that this field is not looked at.
CloudModel model(const QString &id, const QString &name, const QString &mode)
{
    CloudModel m;
    m.modelId = id;
    m.displayName = name;
    m.mode = mode;
    m.hfRepoId = "owner/" + id + "-repo";
    return m;
}
// Keeps the order of the models, so comparing the result checks the order as well as the
// selection.
QStringList idsOf(const QList<CloudModel> &models)
{
    QStringList out;
    for (const auto &m : models)
        out << m.modelId;
    return out;
}
// An empty optional stands for a missing price, which differs from a price of 0.
MarketplaceOffer priced(std::optional<double> down, std::optional<double> up)
{
    MarketplaceOffer o;
    o.bandwidthDownCreditsPerGB = down;
    o.bandwidthUpCreditsPerGB = up;
    return o;
}
} // namespace

// The texts and filters of the cloud GPU views, by table.
class TestCloudScreenTexts : public QObject
{
    Q_OBJECT

private slots:
    void modelFilter_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("all") << "all"
                             << "" << QStringList{"flux", "wan", "anim", "img", "odd"};
        // "video" and "motion" form one group: either word lists the models of both modes, here
        // "wan" and "anim".
        QTest::newRow("video lists motion") << "video"
                                            << "" << QStringList{"wan", "anim"};
        QTest::newRow("motion lists video") << "motion"
                                            << "" << QStringList{"wan", "anim"};
        QTest::newRow("capitalised Image") << "image"
                                           << "" << QStringList{"flux", "img"};
        // A mode outside the known groups, such as the "hologram" of "odd", is reachable through
        // "all" alone.
        QTest::newRow("other mode only under all") << "voice"
                                                   << "" << QStringList{};
        QTest::newRow("FLUX by name") << "all"
                                      << "FLUX" << QStringList{"flux"};
        // If repo ids were searched, this row would list all five models.
        QTest::newRow("repo id is not searched") << "all"
                                                 << "-repo" << QStringList{};
        // The search text is used untrimmed. " Kontext" is found inside "FLUX.1 Kontext [dev]",
        // while " wan" finds nothing because "Wan 2.1" has no blank before its first word.
        QTest::newRow("leading blank kept") << "all"
                                            << " Kontext" << QStringList{"flux"};
        QTest::newRow("leading blank without match") << "all"
                                                     << " wan" << QStringList{};
    }
    void modelFilter()
    {
        QFETCH(QString, mode);
        QFETCH(QString, search);
        QFETCH(QStringList, expected);
        // "Image" is capitalised on purpose: the filter has to compare modes without regard to
        // case.
        const QList<CloudModel> models{model("flux", "FLUX.1 Kontext [dev]", "image"), model("wan", "Wan 2.1", "video"),
                                       model("anim", "Animate", "motion"), model("img", "Pic", "Image"),
                                       model("odd", "Odd", "hologram")};
        QCOMPARE(idsOf(visibleModels(models, mode, search)), expected);
        QVERIFY(visibleModels({}, mode, search).isEmpty());
    }

    void numbers()
    {
        QCOMPARE(vramText(24.0), QStringLiteral("24 GB VRAM"));
        // VRAM is cut to whole gigabytes, not rounded, so 23.9 never reads as 24.
        QCOMPARE(vramText(23.9), QStringLiteral("23 GB VRAM"));
        QCOMPARE(diskText(6.9), QStringLiteral("6.9 GB Disk"));
        QCOMPARE(diskText(24), QStringLiteral("24.0 GB Disk"));
        // Small sizes keep a second decimal; with one, 0.15 would lose its last digit.
        QCOMPARE(diskText(0.15), QStringLiteral("0.15 GB Disk"));
        QCOMPARE(formatSpeed(999), QStringLiteral("999 Mbps"));
        // From 1000 Mbps the unit changes: 1468 / 1000 = 1.468, shown as 1.5.
        QCOMPARE(formatSpeed(1000), QStringLiteral("1.0 Gbps"));
        QCOMPARE(formatSpeed(1468), QStringLiteral("1.5 Gbps"));
    }

    void bandwidth_data()
    {
        QTest::addColumn<MarketplaceOffer>("offer");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none") << priced({}, {}) << "Bandwidth: price unavailable";
        // 0.005 still counts as free and 0.006 no longer does. Both directions must be free for
        // the short text; otherwise the paid one is shown with four decimals, and a missing one as
        // "?".
        QTest::newRow("free") << priced(0.005, 0.001) << "Bandwidth: FREE ($0/TB)";
        QTest::newRow("free in") << priced(0.005, 0.02) << "Bandwidth: FREE In \u00B7 \u2191 0.0200 cr/GB";
        QTest::newRow("paid, no up") << priced(0.006, {}) << "\u2193 0.0060 \u00B7 \u2191 ? cr/GB (by usage)";
    }
    void bandwidth()
    {
        QFETCH(MarketplaceOffer, offer);
        QFETCH(QString, expected);
        QCOMPARE(bandwidthText(offer), expected);
    }

    void launchLabels()
    {
        // The offer is filled in step by step, because the label names the first obstacle: a
        // blocking message, then no model, no offer and no price. Later checks rely on fields set
        // earlier.
        MarketplaceOffer offer;
        offer.gpuName = "RTX 4090";
        QCOMPARE(launchLabel(QString("Paused."), true, offer), QStringLiteral("Paused."));
        QCOMPARE(launchLabel({}, false, offer), QStringLiteral("Select a model to continue"));
        QCOMPARE(launchLabel({}, true, std::nullopt), QStringLiteral("Select a GPU offer to continue"));
        QCOMPARE(launchLabel({}, true, offer), QStringLiteral("Rent unavailable: price unavailable"));
        QVERIFY(!launchAllowed({}, true, offer));
        offer.totalCreditsPerHour = 1.5;
        QCOMPARE(launchLabel({}, true, offer), QStringLiteral("Rent & Launch RTX 4090 (1.50 credits/hr)"));
        QVERIFY(launchAllowed({}, true, offer));
        // A blocking message forbids the launch even when model, offer and price are all there.
        QVERIFY(!launchAllowed(QString("Paused."), true, offer));
        offer.computeCreditsPerHour = 1.0;
        offer.storageCreditsPerHour = 0.5;
        // The storage size is unset here, so it reads "?" while its cost is still shown.
        QCOMPARE(priceBreakdown(offer), QStringLiteral("GPU 1.00 + ? GB storage 0.50"));
        offer.cudaVersion = 13;
        offer.driverVersion = "595.84";
        QCOMPARE(cudaText(offer), QStringLiteral("CUDA 13.0 (v595.84)"));
    }

    void storage_data()
    {
        QTest::addColumn<double>("slider");
        QTest::addColumn<double>("footprint");
        QTest::addColumn<double>("usage");
        QTest::addColumn<double>("freeSpace");
        // Usage is footprint / slider, at most 1, and free space is slider - footprint, at least
        // 0. For 20 GB: 16 / 20 = 0.8 and 4 left. For 10 GB: 1.6 becomes 1.0 and -6 becomes 0.
        QTest::newRow("20 GB") << 20.0 << 16.0 << 0.8 << 4.0;
        QTest::newRow("10 GB") << 10.0 << 16.0 << 1.0 << 0.0;
        QTest::newRow("30 GB") << 30.0 << 16.0 << 16.0 / 30.0 << 14.0;
    }
    void storage()
    {
        QFETCH(double, slider);
        QFETCH(double, footprint);
        QFETCH(double, usage);
        QFETCH(double, freeSpace);
        RecommendationResult r;
        r.requirements.totalWithBufferGB = footprint;
        const auto f = storageFigures(slider, r, std::nullopt, std::nullopt, false);
        QCOMPARE(f.usage, usage);
        QCOMPARE(f.freeSpace, freeSpace);
    }

    void storageDefaultsAndEstimates()
    {
        const auto none = storageFigures(50, std::nullopt, std::nullopt, std::nullopt, false);
        // Compared as text with one decimal, so a tiny rounding error in the sum does not matter.
        QCOMPARE(QString::number(none.footprint, 'f', 1), QStringLiteral("16.0"));
        QCOMPARE(none.modelWeights, 6.9);
        QCOMPARE(none.title, QStringLiteral("RTX 4090"));
        QCOMPARE(priceText(std::nullopt, false, "cr/hr"), QStringLiteral("price unavailable"));
        MarketplaceOffer offer;
        offer.id = "o1";
        LivePricingEstimate live;
        live.offerId = "o1";
        live.storageGB = 50;
        live.totalCreditsPerHour = 2;
        live.bandwidthDownCreditsPerGB = 0.01;
        live.bandwidthUpCreditsPerGB = 0.01;
        // The estimate is current because both its offer id and its 50 GB match the request. The
        // offer itself has no prices, so the texts below can come from the estimate alone.
        auto f = storageFigures(50, std::nullopt, offer, live, false);
        QVERIFY(f.current && !f.pending);
        QCOMPARE(storageBandwidthText(f), QStringLiteral("\u2193 0.0100 \u00B7 \u2191 0.0100 cr/GB"));
        QCOMPARE(storageLaunchLabel({}, f), QStringLiteral("Rent & Launch GPU (2.00 credits/hr)"));
        f = storageFigures(60, std::nullopt, offer, live, false); // an answer for another size
        QVERIFY(!f.current && f.pending);
        QCOMPARE(priceText(std::nullopt, f.pending, "credits/hr"), QStringLiteral("updating\u2026"));
        RecommendationResult plan;
        plan.recommendedStorage.sizeGB = 100;
        // A size of 0 takes the plan's size, or 50 without a plan. Other sizes are kept in range:
        // 5 is raised to 10 and 2000 lowered to 1000.
        QCOMPARE(startingStorage(0, plan), 100.0);
        QCOMPARE(startingStorage(0, std::nullopt), 50.0);
        QCOMPARE(startingStorage(5, std::nullopt), 10.0);
        QCOMPARE(startingStorage(2000, std::nullopt), 1000.0);
    }

    void instanceLines_data()
    {
        QTest::addColumn<QJsonObject>("instance");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ready") << QJsonObject{{"status", "ready"},
                                              {"billing",
                                               QJsonObject{{"creditsPerHour", 1.25}, {"creditsCharged", 0.4}}}}
                               << "Ready \u00B7 1.25 credits/hr \u00B7 charged 0.40";
        // A progress message replaces the status word. Without billing the price is unavailable,
        // but the charge still reads 0.00.
        QTest::newRow("progress") << QJsonObject{{"status", "Running"},
                                                 {"progress", QJsonObject{{"message", "Booting"}}}}
                                  << "Booting \u00B7 price unavailable \u00B7 charged 0.00";
        QTest::newRow("nothing") << QJsonObject{} << "Starting\u2026 \u00B7 price unavailable \u00B7 charged 0.00";
    }
    void instanceLines()
    {
        QFETCH(QJsonObject, instance);
        QFETCH(QString, expected);
        QCOMPARE(instanceStatusLine(instance), expected);
    }
};

// Makes a main() without a GUI application, so no display is needed.
QTEST_GUILESS_MAIN(TestCloudScreenTexts)
#include "tst_cloud_screen_texts.moc"
