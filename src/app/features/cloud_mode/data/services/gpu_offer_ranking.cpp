/*
 * Picks the offers that fit the current tab and puts them in order. workingList filters into a
 * list of its own and passes it to stableSort, which asks compareOffers about pairs: price class
 * first, then the criterion of the tab and rank mode. Series filtering and chip counts both go
 * through seriesMatch, where the caller's fragments take precedence over the built-in table.
 */
#include "features/cloud_mode/data/services/gpu_offer_ranking.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

namespace GpuOfferRanking {

namespace {

// The first entry with the name wins. The pointer leads into the caller's map, so it must not
// outlive or be kept across changes to that map.
const QStringList *fragmentsOf(const QString &series, const SeriesMap &seriesMap)
{
    for (const auto &entry : seriesMap) {
        if (entry.first == series)
            return &entry.second;
    }
    return nullptr;
}

// Yes or no by the built-in table; none for a name outside it.
std::optional<bool> builtInMatch(const QString &gpuName, const QString &series)
{
    // A plain, case-sensitive search in the whole name: "RTX 4090" holds "40" and so belongs to
    // the 40 series. Fragments from the map are compared without regard to case instead.
    if (series == QLatin1String("RTX 30-Series"))
        return gpuName.contains(QLatin1String("30"));
    if (series == QLatin1String("RTX 40-Series"))
        return gpuName.contains(QLatin1String("40"));
    if (series == QLatin1String("RTX 50-Series"))
        return gpuName.contains(QLatin1String("50"));
    if (series == QLatin1String("Datacenter"))
        return gpuName.contains(QLatin1String("A100")) || gpuName.contains(QLatin1String("H100"))
               || gpuName.contains(QLatin1String("Tesla")) || gpuName.contains(QLatin1String("Ada"));
    return std::nullopt;
}

double totalOrInfinity(const MarketplaceOffer &offer)
{
    // Infinity puts an offer without a total behind the priced ones when totals are compared; two
    // such offers tie.
    return offer.totalCreditsPerHour.value_or(std::numeric_limits<double>::infinity());
}

// Swapping the arguments gives descending order, which is how "reliable" puts the highest
// reliability first.
int ascending(double a, double b)
{
    if (a < b)
        return -1;
    if (b < a)
        return 1;
    return 0;
}

// The offer with the higher download speed first when the speeds differ by more than
// `band` Mbps; 0 when they are close.
int bySpeed(const MarketplaceOffer &a, const MarketplaceOffer &b, qint64 band)
{
    // Differences of very large values must not overflow.
    const double d = double(b.inetDown) - double(a.inetDown);
    // A positive difference means b is faster and goes first. With a band of 200, speeds of 900
    // and 700 are close, while 901 and 700 are not.
    if (std::abs(d) > double(band))
        return d > 0 ? 1 : -1;
    return 0;
}

} // namespace

const QStringList &builtInSeriesNames()
{
    static const QStringList names{QStringLiteral("RTX 30-Series"), QStringLiteral("RTX 40-Series"),
                                   QStringLiteral("RTX 50-Series"), QStringLiteral("Datacenter")};
    return names;
}

int priceClass(const MarketplaceOffer &offer)
{
    const double price = offer.bandwidthDownCreditsPerGB.value_or(0.0);
    // Upper limits belong to the lower class: 0.35 is class 1 and 0.36 is class 2.
    if (price <= 0.005)
        return 0;
    if (price <= 0.35)
        return 1;
    if (price <= 0.6)
        return 2;
    if (price <= 1.05)
        return 3;
    return 4;
}

bool seriesMatch(const MarketplaceOffer &offer, const QString &series, const SeriesMap &seriesMap)
{
    const QStringList *fragments = fragmentsOf(series, seriesMap);
    // A series listed with no fragments is treated like one not listed and goes to the built-in
    // table.
    if (fragments && !fragments->isEmpty()) {
        const QString name = offer.gpuName.toLower();
        for (const QString &fragment : *fragments) {
            if (name.contains(fragment.toLower()))
                return true;
        }
        return false;
    }
    // A name known to neither table lets every offer pass.
    return builtInMatch(offer.gpuName, series).value_or(true);
}

int seriesCount(const std::optional<QList<MarketplaceOffer>> &offers, const QString &series, const SeriesMap &seriesMap)
{
    if (!offers)
        return 0;
    if (series == allSeries)
        return int(offers->size());
    const QStringList *fragments = fragmentsOf(series, seriesMap);
    const bool hasFragments = fragments && !fragments->isEmpty();
    // For such an unknown series seriesMatch accepts everything, so without this test the chip
    // would show the full number of offers.
    if (!hasFragments && !builtInSeriesNames().contains(series))
        return 0;
    int n = 0;
    for (const MarketplaceOffer &offer : *offers) {
        if (seriesMatch(offer, series, seriesMap))
            ++n;
    }
    return n;
}

int compareOffers(const MarketplaceOffer &a, const MarketplaceOffer &b, const QString &topTab, const QString &rankMode)
{
    // The class outranks every criterion below: even under "cheapest", a class 1 offer stands
    // before a class 2 offer with a lower total.
    const int classes = priceClass(a) - priceClass(b);
    if (classes != 0)
        return classes < 0 ? -1 : 1;
    if (topTab == QLatin1String("recommended")) {
        if (rankMode == QLatin1String("cheapest"))
            return ascending(totalOrInfinity(a), totalOrInfinity(b));
        if (rankMode == QLatin1String("reliable"))
            return ascending(b.reliability, a.reliability);
        if (rankMode == QLatin1String("balanced")) {
            if (const int speed = bySpeed(a, b, 200))
                return speed;
            return ascending(totalOrInfinity(a), totalOrInfinity(b));
        }
    }
    // Reached by the other tabs, and by "recommended" with a rank mode not named above. Closeness
    // does not carry over: 1000 and 850 tie, 850 and 700 tie, yet 1000 stands before 700.
    if (const int speed = bySpeed(a, b, 150))
        return speed;
    if (const int perf = ascending(a.dlperf, b.dlperf))
        return perf;
    return ascending(totalOrInfinity(a), totalOrInfinity(b));
}

QList<MarketplaceOffer> stableSort(QList<MarketplaceOffer> offers, const QString &topTab, const QString &rankMode)
{
    const qsizetype n = offers.size();
    if (n < 2)
        return offers;
    // Sort indices bottom-up; each merge takes from the right run only when its head
    // stands strictly before the left run's head, so equal offers keep their order and
    // every index is taken exactly once whatever the comparator answers.
    std::vector<qsizetype> order(static_cast<size_t>(n));
    std::vector<qsizetype> scratch(static_cast<size_t>(n));
    for (qsizetype i = 0; i < n; ++i)
        order[size_t(i)] = i;
    // Runs double with each pass: five offers take three passes, with widths 1, 2 and 4. The
    // std::min calls cut the last runs at n, and a left run without a partner is just copied.
    for (qsizetype width = 1; width < n; width *= 2) {
        for (qsizetype lo = 0; lo < n; lo += 2 * width) {
            const qsizetype mid = std::min(lo + width, n);
            const qsizetype hi = std::min(lo + 2 * width, n);
            qsizetype l = lo, r = mid, out = lo;
            while (l < mid && r < hi) {
                const bool right = compareOffers(offers[order[size_t(r)]], offers[order[size_t(l)]], topTab, rankMode)
                                   < 0;
                scratch[size_t(out++)] = right ? order[size_t(r++)] : order[size_t(l++)];
            }
            while (l < mid)
                scratch[size_t(out++)] = order[size_t(l++)];
            while (r < hi)
                scratch[size_t(out++)] = order[size_t(r++)];
        }
        // The merged pass becomes the input of the next one, so after the loop the result is in
        // order, not in scratch.
        order.swap(scratch);
    }
    QList<MarketplaceOffer> sorted;
    sorted.reserve(n);
    for (const qsizetype index : order)
        sorted.push_back(offers[index]);
    return sorted;
}

QList<MarketplaceOffer> workingList(const QList<MarketplaceOffer> &offers, const QString &topTab,
                                    const QString &rankMode, const QString &selectedSeries, const SeriesMap &seriesMap,
                                    const QString &searchText)
{
    QList<MarketplaceOffer> kept;
    // With "All" selected, the series tab falls to the last branch and keeps the whole list.
    if (topTab == QLatin1String("series") && selectedSeries != allSeries) {
        for (const MarketplaceOffer &offer : offers) {
            if (seriesMatch(offer, selectedSeries, seriesMap))
                kept.push_back(offer);
        }
    } else if (topTab == QLatin1String("search")) {
        // Trimmed, so a search of blanks alone keeps every offer.
        const QString needle = searchText.trimmed().toLower();
        for (const MarketplaceOffer &offer : offers) {
            if (needle.isEmpty() || offer.gpuName.toLower().contains(needle))
                kept.push_back(offer);
        }
    } else {
        kept = offers;
    }
    return stableSort(std::move(kept), topTab, rankMode);
}

} // namespace GpuOfferRanking
