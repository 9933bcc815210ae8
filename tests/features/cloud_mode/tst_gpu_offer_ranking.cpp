/*
 * Pins down how GPU offers are filtered, ordered and counted. Pairs of offers at the edges of the
 * limits go through compareOffers in both directions and then through workingList, the call that
 * filters and sorts a whole list. Five named offers check the filters of workingList and the
 * matching numbers of seriesCount, and 500 random ones check that sorting loses or repeats
 * nothing. Offers are built anew in the slots, so the tests share no state.
 */
#include <QtTest>

#include <QRandomGenerator>

#include <algorithm>

#include "features/cloud_mode/data/services/gpu_offer_ranking.h"

using namespace GpuOfferRanking;

namespace {

// The defaults make two offers that differ only by id tie on everything: speed 1000, total 1.0, no
// bandwidth price, dlperf 50, reliability 0.99. A row therefore spells out just the fields that
// should decide. An empty {} in the bandwidth position leaves the offer unpriced there, which puts
// it in class 0.
MarketplaceOffer offer(const QString &id, const QString &name = QStringLiteral("RTX 4090"), qint64 down = 1000,
                       std::optional<double> total = 1.0, std::optional<double> bandwidth = std::nullopt,
                       double dlperf = 50, double reliability = 0.99)
{
    MarketplaceOffer o;
    o.id = id;
    o.gpuName = name;
    o.inetDown = down;
    o.totalCreditsPerHour = total;
    o.bandwidthDownCreditsPerGB = bandwidth;
    o.dlperf = dlperf;
    o.reliability = reliability;
    return o;
}

// Keeps the list's order, since most checks below are about order.
QStringList ids(const QList<MarketplaceOffer> &offers)
{
    QStringList out;
    for (const auto &o : offers)
        out << o.id;
    return out;
}

} // namespace

// Needed for the offer columns of orders_data(), which hold whole offers; it has to stand outside
// any namespace.
Q_DECLARE_METATYPE(MarketplaceOffer)

// The card's offer list: filters per tab, the price classes and rank orders, the
// series chips' counts, and a sort that stays sound with its non-transitive order.
class TestGpuOfferRanking : public QObject
{
    Q_OBJECT

private slots:
    void priceClasses_data()
    {
        QTest::addColumn<std::optional<double>>("price");
        QTest::addColumn<int>("expected");
        // A missing bandwidth price shares class 0 with a free one. The other rows sit at the
        // upper edges: 0.005 is the last tested value of class 0, 0.35 of class 1, 0.6 of class 2
        // and 1.05 of class 3.
        QTest::newRow("missing") << std::optional<double>() << 0;
        QTest::newRow("0") << std::optional<double>(0.0) << 0;
        QTest::newRow("0.005") << std::optional<double>(0.005) << 0;
        QTest::newRow("0.006") << std::optional<double>(0.006) << 1;
        QTest::newRow("0.35") << std::optional<double>(0.35) << 1;
        QTest::newRow("0.36") << std::optional<double>(0.36) << 2;
        QTest::newRow("0.6") << std::optional<double>(0.6) << 2;
        QTest::newRow("1.05") << std::optional<double>(1.05) << 3;
        QTest::newRow("1.06") << std::optional<double>(1.06) << 4;
    }
    void priceClasses()
    {
        QFETCH(std::optional<double>, price);
        QFETCH(int, expected);
        // The total price stays at 1.0 throughout, so the bandwidth price alone can change the
        // class.
        QCOMPARE(priceClass(offer("a", "X", 1000, 1.0, price)), expected);
    }

    // Two offers in the order the tab and rank mode give them.
    void orders_data()
    {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("rank");
        QTest::addColumn<MarketplaceOffer>("first");
        QTest::addColumn<MarketplaceOffer>("second");
        const QStringList ranks{"fastest", "balanced", "cheapest", "reliable"};
        for (const QString &rank : ranks) {
            // The price class is compared before anything the rank mode looks at. "paid" is faster
            // (5000 against 100), cheaper (0.1 against 9.0), lower in dlperf and more reliable,
            // yet its bandwidth price of 0.01 puts it in class 1, behind the unpriced offer.
            QTest::addRow("unpriced class 0 before class 1 (%s)", qPrintable(rank))
                << "recommended" << rank << offer("free", "A", 100, 9.0) << offer("paid", "B", 5000, 0.1, 0.01, 1, 1.0);
        }
        QTest::newRow("cheapest 2.50 before 3.00")
            << "recommended"
            << "cheapest" << offer("a", "A", 1000, 2.5) << offer("b", "B", 1000, 3.0);
        // A missing total sorts after a known one, so it is not treated as 0.
        QTest::newRow("cheapest priced before unpriced")
            << "recommended"
            << "cheapest" << offer("a", "A", 1000, 3.0) << offer("b", "B", 1000, std::nullopt);
        // Speeds up to 150 apart count as equal in "fastest", and then the lower dlperf comes
        // first: 1000 - 900 = 100, so 20 goes before 35 although that offer is slower.
        QTest::newRow("fastest close by dlperf ascending")
            << "recommended"
            << "fastest" << offer("a", "A", 900, 1, {}, 20.0) << offer("b", "B", 1000, 1, {}, 35.0);
        QTest::newRow("fastest 150 apart is close")
            << "recommended"
            << "fastest" << offer("a", "A", 850, 1, {}, 20.0) << offer("b", "B", 1000, 1, {}, 35.0);
        // One step past the band: 1001 - 850 = 151, so speed decides and dlperf is not looked at.
        QTest::newRow("fastest 151 apart by speed")
            << "recommended"
            << "fastest" << offer("b", "B", 1001, 1, {}, 35.0) << offer("a", "A", 850, 1, {}, 20.0);
        QTest::newRow("fastest 200 apart by speed")
            << "recommended"
            << "fastest" << offer("b", "B", 1000, 1, {}, 35.0) << offer("a", "A", 800, 1, {}, 20.0);
        // With speed and dlperf tied, the total price decides, again with the missing one last.
        QTest::newRow("fastest equal dlperf by price")
            << "recommended"
            << "fastest" << offer("a", "A", 1000, 1.0) << offer("b", "B", 1000, std::nullopt);
        QTest::newRow("balanced 150 apart by price")
            << "recommended"
            << "balanced" << offer("a", "A", 850, 1.0) << offer("b", "B", 1000, 2.0);
        // The band of "balanced" is wider and its edge is included: at 200 apart the price still
        // decides, at 201 the speed does. Inside the band it goes by price, not by dlperf.
        QTest::newRow("balanced 200 apart by price")
            << "recommended"
            << "balanced" << offer("a", "A", 800, 1.0) << offer("b", "B", 1000, 2.0);
        QTest::newRow("balanced 201 apart by speed")
            << "recommended"
            << "balanced" << offer("b", "B", 1001, 2.0) << offer("a", "A", 800, 1.0);
        QTest::newRow("balanced 210 apart by speed")
            << "recommended"
            << "balanced" << offer("b", "B", 1000, 2.0) << offer("a", "A", 790, 1.0);
        // Reliability outweighs both speed (100 against 5000) and price (5 against 1).
        QTest::newRow("reliable 0.99 before 0.95")
            << "recommended"
            << "reliable" << offer("a", "A", 100, 5, {}, 1, 0.99) << offer("b", "B", 5000, 1, {}, 99, 0.95);
        // The speeds are 200 apart, outside the 150 band of "fastest", so the faster offer leads
        // although "cheapest" was asked for and it costs 9.0 against 1.0.
        QTest::newRow("series tab ranks by speed whatever the mode")
            << "series"
            << "cheapest" << offer("b", "B", 1200, 9.0) << offer("a", "A", 1000, 1.0);
        QTest::newRow("search tab ranks by speed whatever the mode")
            << "search"
            << "reliable" << offer("b", "B", 1200, 1, {}, 50, 0.5) << offer("a", "A", 1000, 1, {}, 50, 0.99);
    }
    void orders()
    {
        QFETCH(QString, tab);
        QFETCH(QString, rank);
        QFETCH(MarketplaceOffer, first);
        QFETCH(MarketplaceOffer, second);
        // Both directions are checked, as a comparison that is right one way could still call the
        // pair equal, or give the same sign, the other way.
        QVERIFY(compareOffers(first, second, tab, rank) < 0);
        QVERIFY(compareOffers(second, first, tab, rank) > 0);
        // The pair goes in the wrong way round, so a list returned unsorted would fail.
        const auto sorted = workingList({second, first}, tab, rank, allSeries, {}, {});
        QCOMPARE(ids(sorted), (QStringList{first.id, second.id}));
    }

    void equalOffersKeepTheirOrder()
    {
        // Four offers that tie on every field but the id: the sort has to be stable, or the cards
        // could change places for no visible reason.
        const QList<MarketplaceOffer> offers{offer("1"), offer("2"), offer("3"), offer("4")};
        QCOMPARE(ids(workingList(offers, "recommended", "cheapest", allSeries, {}, {})),
                 (QStringList{"1", "2", "3", "4"}));
    }

    void filters_data()
    {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("series");
        QTest::addColumn<SeriesMap>("map");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("expected");
        const SeriesMap none;
        // The series and the search text are both set here and both ignored, as this tab has no
        // filter.
        QTest::newRow("recommended keeps all")
            << "recommended"
            << "Datacenter" << none << "4090" << QStringList{"4090", "a100", "t4", "4080s", "4070"};
        // The built-in rule looks for "40" anywhere in the name, which is why "A100 40GB" is
        // listed. "Tesla T4" has no "40" and stays out.
        QTest::newRow("built-in 40 includes A100 40GB")
            << "series"
            << "RTX 40-Series" << none << "" << QStringList{"4090", "a100", "4080s", "4070"};
        QTest::newRow("built-in datacenter") << "series"
                                             << "Datacenter" << none << "" << QStringList{"a100", "t4"};
        QTest::newRow("series All") << "series"
                                    << "All" << none << "" << QStringList{"4090", "a100", "t4", "4080s", "4070"};
        // Fragments from the map replace the built-in rule: "A100 40GB" and "RTX 4070" drop out,
        // because neither name contains "4090" or "4080".
        const SeriesMap fragments{{"RTX 40-Series", {"4090", "4080"}}};
        QTest::newRow("service fragments, case-folded")
            << "series"
            << "RTX 40-Series" << fragments << "" << QStringList{"4090", "4080s"};
        const SeriesMap emptyEntry{{"Mystery", {}}};
        // With neither a built-in rule nor fragments nothing can be filtered, so the list shows
        // everything. seriesCount gives 0 for the same input; the two differ on purpose in these
        // tables.
        QTest::newRow("unknown series without fragments lists all")
            << "series"
            << "Mystery" << emptyEntry << "" << QStringList{"4090", "a100", "t4", "4080s", "4070"};
        QTest::newRow("search trimmed and case-folded") << "search"
                                                        << "All" << none << "  RTX 4090 " << QStringList{"4090"};
        QTest::newRow("search of blanks lists all")
            << "search"
            << "Datacenter" << none << "   " << QStringList{"4090", "a100", "t4", "4080s", "4070"};
        // The search matches any part of the name, so "40" also finds "A100 40GB".
        QTest::newRow("search ignores the series")
            << "search"
            << "Datacenter" << none << "40" << QStringList{"4090", "a100", "4080s", "4070"};
    }
    void filters()
    {
        QFETCH(QString, tab);
        QFETCH(QString, series);
        QFETCH(SeriesMap, map);
        QFETCH(QString, search);
        QFETCH(QStringList, expected);
        // All five tie on speed, dlperf and price, so they keep this order, and the expected lists
        // are written in it.
        const QList<MarketplaceOffer> offers{offer("4090", "RTX 4090"), offer("a100", "A100 40GB"),
                                             offer("t4", "Tesla T4"), offer("4080s", "rtx 4080 super"),
                                             offer("4070", "RTX 4070")};
        QCOMPARE(ids(workingList(offers, tab, "fastest", series, map, search)), expected);
    }

    void counts_data()
    {
        QTest::addColumn<bool>("market");
        QTest::addColumn<QString>("series");
        QTest::addColumn<SeriesMap>("map");
        QTest::addColumn<int>("expected");
        const SeriesMap none;
        // No market at all, an empty optional, counts as 0 even for "All".
        QTest::newRow("no market") << false << "All" << none << 0;
        QTest::newRow("All counts everything") << true << "All" << none << 5;
        QTest::newRow("built-in 40") << true << "RTX 40-Series" << none << 4;
        QTest::newRow("built-in datacenter") << true << "Datacenter" << none << 2;
        QTest::newRow("built-in 30") << true << "RTX 30-Series" << none << 0;
        QTest::newRow("fragments") << true << "RTX 40-Series" << SeriesMap{{"RTX 40-Series", {"4090", "4080"}}} << 2;
        QTest::newRow("unknown without fragments counts 0") << true << "Mystery" << SeriesMap{{"Mystery", {}}} << 0;
        QTest::newRow("unknown with fragments") << true << "Mystery" << SeriesMap{{"Mystery", {"T4"}}} << 1;
    }
    void counts()
    {
        QFETCH(bool, market);
        QFETCH(QString, series);
        QFETCH(SeriesMap, map);
        QFETCH(int, expected);
        // The same five offers as in filters(), so the counts can be held against the lists there:
        // four for the built-in 40 series, two for the datacenter and two with fragments.
        const QList<MarketplaceOffer> offers{offer("4090", "RTX 4090"), offer("a100", "A100 40GB"),
                                             offer("t4", "Tesla T4"), offer("4080s", "rtx 4080 super"),
                                             offer("4070", "RTX 4070")};
        const auto input = market ? std::optional(offers) : std::nullopt;
        QCOMPARE(seriesCount(input, series, map), expected);
    }

    // The speed bands make the order non-transitive; the sort must still give back
    // every offer exactly once, for every tab and mode.
    void randomOffersComeBackAsAPermutation()
    {
        // The fixed seed gives the same offers on each run, so a failure can be repeated.
        QRandomGenerator random(20240611);
        QList<MarketplaceOffer> offers;
        for (int i = 0; i < 500; ++i) {
            MarketplaceOffer o;
            o.id = QString::number(i);
            o.gpuName = QStringLiteral("GPU %1").arg(random.bounded(6000));
            o.inetDown = random.bounded(3000);
            // Just four dlperf values, and few prices, so that ties are common. About a quarter of
            // the offers get no total and a third no bandwidth price.
            o.dlperf = random.bounded(4) * 10.0;
            o.reliability = random.bounded(100) / 100.0;
            if (random.bounded(4) != 0)
                o.totalCreditsPerHour = random.bounded(5) * 0.5;
            if (random.bounded(3) != 0)
                o.bandwidthDownCreditsPerGB = random.bounded(1200) / 1000.0;
            offers.push_back(o);
        }
        QStringList expected = ids(offers);
        expected.sort();
        // Example of a cycle in "fastest": speeds 1000, 1100 and 1200 with dlperf 10, 20 and 30.
        // The first beats the second and the second the third, both by dlperf at 100 apart, but
        // the third beats the first by speed at 200 apart. std::sort needs a consistent order and
        // may misbehave on such a comparison.
        for (const QString tab : {"recommended", "series", "search"}) {
            for (const QString rank : {"fastest", "balanced", "cheapest", "reliable"}) {
                const auto sorted = workingList(offers, tab, rank, allSeries, {}, {});
                QStringList got = ids(sorted);
                // Both sides are sorted as text, so this compares which ids came back and how
                // often, not their rank.
                got.sort();
                QCOMPARE(got, expected);
                // Whatever happens inside a class, the classes themselves must stay in order.
                for (qsizetype i = 1; i < sorted.size(); ++i)
                    QVERIFY(priceClass(sorted[i - 1]) <= priceClass(sorted[i]));
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestGpuOfferRanking)
#include "tst_gpu_offer_ranking.moc"
