#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

#include "features/cloud_mode/data/models/marketplace_offer.h"

// How the GPU card turns the live offers into the list it shows: the tab's filter
// (series or text search), the order (bandwidth price class, then the rank criterion)
// and the series chips' counts. Pure functions of the offers and the card's view state.
namespace GpuOfferRanking {

// Series name and its GPU-name fragments, in the service's order.
using SeriesMap = QList<QPair<QString, QStringList>>;

inline const QString allSeries = QStringLiteral("All");

// "RTX 30-Series", "RTX 40-Series", "RTX 50-Series", "Datacenter".
const QStringList &builtInSeriesNames();

// 0..4 by the download price per GB; a missing price is free (class 0).
int priceClass(const MarketplaceOffer &offer);

bool seriesMatch(const MarketplaceOffer &offer, const QString &series, const SeriesMap &seriesMap);

// The chip badge; none: no market, every chip counts 0.
int seriesCount(const std::optional<QList<MarketplaceOffer>> &offers, const QString &series,
                const SeriesMap &seriesMap);

// Negative when a stands before b. Not a strict weak order (the speed bands are not
// transitive), so it is only used through stableSort below.
int compareOffers(const MarketplaceOffer &a, const MarketplaceOffer &b, const QString &topTab, const QString &rankMode);

// A merge sort that is stable and well defined for any comparator, transitive or not:
// the result is always a permutation of the input.
QList<MarketplaceOffer> stableSort(QList<MarketplaceOffer> offers, const QString &topTab, const QString &rankMode);

// The offers of the current top tab ("recommended", "series", "search"), filtered and
// sorted; the input is never reordered.
QList<MarketplaceOffer> workingList(const QList<MarketplaceOffer> &offers, const QString &topTab,
                                    const QString &rankMode, const QString &selectedSeries, const SeriesMap &seriesMap,
                                    const QString &searchText);

} // namespace GpuOfferRanking
