/*
 * Works out what the cloud GPU views show: the models that pass the filters, the wording of
 * prices, speeds and sizes, the launch labels and the instance status lines. For the storage
 * inspector, storageFigures first reduces slider, recommendation, offer and live estimate to one
 * StorageFigures, and the label and bandwidth functions then read that result. Apart from the
 * fixed list of mode words, no state is kept between calls.
 */
#include "features/cloud_mode/data/services/cloud_screen_texts.h"

#include <algorithm>
#include <cmath>

#include "features/cloud_mode/data/models/cloud_formatters.h"

namespace CloudScreenTexts {

const QStringList &modeWords()
{
    static const QStringList words{"all", "image", "video", "motion", "voice", "vton", "enhancer"};
    return words;
}

bool modePasses(const QString &selectedMode, const QString &modelMode)
{
    if (selectedMode == QLatin1String("all"))
        return true;
    // Only the model's mode is lowercased. The selected mode must already be lowercase, as in
    // modeWords(); "Video" would match no model.
    const QString mode = modelMode.toLower();
    // These two chips share one group: either of them shows the models of both modes.
    if (selectedMode == QLatin1String("video") || selectedMode == QLatin1String("motion"))
        return mode == QLatin1String("video") || mode == QLatin1String("motion");
    return mode == selectedMode;
}

QList<CloudModel> visibleModels(const QList<CloudModel> &models, const QString &selectedMode, const QString &searchText)
{
    const QString needle = searchText.toLower();
    QList<CloudModel> visible;
    for (const CloudModel &model : models) {
        if (!modePasses(selectedMode, model.mode))
            continue;
        // The search text may stand in the name or in the id, whatever its case. It is not
        // trimmed, so a trailing space has to match as well.
        if (!needle.isEmpty() && !model.displayName.toLower().contains(needle)
            && !model.modelId.toLower().contains(needle))
            continue;
        visible.push_back(model);
    }
    return visible;
}

QString shortDecimal(double value)
{
    // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 gives "0.3". The 'g' format
    // drops trailing zeros, so 24 arrives as "24" and gets ".0" below, while exponent forms,
    // infinity and NaN are left alone.
    QString text = QString::number(value, 'g', 15);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && std::isfinite(value))
        text += QStringLiteral(".0");
    return text;
}

QString vramText(double requiredVramGB)
{
    // Cut, not rounded: 11.9 shows as "11 GB VRAM".
    return QString::number(qint64(std::trunc(requiredVramGB))) + QStringLiteral(" GB VRAM");
}

QString diskText(double sizeGB)
{
    return shortDecimal(sizeGB) + QStringLiteral(" GB Disk");
}

QString formatSpeed(qint64 mbps)
{
    // 999 gives "999 Mbps", 1000 gives "1.0 Gbps" and 2500 gives "2.5 Gbps".
    if (mbps < 1000)
        return QString::number(mbps) + QStringLiteral(" Mbps");
    return QString::number(double(mbps) / 1000.0, 'f', 1) + QStringLiteral(" Gbps");
}

QString bandwidthText(const MarketplaceOffer &offer)
{
    const auto down = offer.bandwidthDownCreditsPerGB;
    const auto up = offer.bandwidthUpCreditsPerGB;
    auto four = [](std::optional<double> v) { return v ? QString::number(*v, 'f', 4) : QStringLiteral("?"); };
    if (!down && !up)
        return QStringLiteral("Bandwidth: price unavailable");
    // Up to 0.005 counts as free, the same limit as class 0 in GpuOfferRanking::priceClass. Both
    // prices missing was answered above, so at least one is known here.
    if ((!down || *down <= 0.005) && (!up || *up <= 0.005))
        return QStringLiteral("Bandwidth: FREE ($0/TB)");
    // Here the upload is known and above 0.005, otherwise the test above would have returned. The
    // reverse case, a paid download with a free upload, goes to the last line: 0.02 and 0 print as
    // 0.0200 and 0.0000.
    if (down && *down <= 0.005)
        return QStringLiteral("Bandwidth: FREE In \u00B7 \u2191 ") + four(up) + QStringLiteral(" cr/GB");
    return QStringLiteral("\u2193 ") + four(down) + QStringLiteral(" \u00B7 \u2191 ") + four(up)
           + QStringLiteral(" cr/GB (by usage)");
}

QString launchLabel(const std::optional<QString> &blockMessage, bool hasModelsSelected,
                    const std::optional<MarketplaceOffer> &selectedOffer)
{
    // The order sets which obstacle is named when several apply: the block message, then the
    // model, the offer and the price. launchAllowed tests the same four conditions, so the "Rent &
    // Launch" label and an allowed launch go together; change both at once.
    if (blockMessage)
        return *blockMessage;
    if (!hasModelsSelected)
        return QStringLiteral("Select a model to continue");
    if (!selectedOffer)
        return QStringLiteral("Select a GPU offer to continue");
    if (!selectedOffer->totalCreditsPerHour)
        return QStringLiteral("Rent unavailable: price unavailable");
    return QStringLiteral("Rent & Launch ") + selectedOffer->gpuName + QStringLiteral(" (")
           + formatCreditsRate(selectedOffer->totalCreditsPerHour, QStringLiteral("credits/hr")) + QLatin1Char(')');
}

bool launchAllowed(const std::optional<QString> &blockMessage, bool hasModelsSelected,
                   const std::optional<MarketplaceOffer> &selectedOffer)
{
    // The total only has to be present; a total of 0 still allows the launch.
    return !blockMessage && hasModelsSelected && selectedOffer && selectedOffer->totalCreditsPerHour;
}

QString priceBreakdown(const MarketplaceOffer &offer)
{
    if (!offer.totalCreditsPerHour)
        return {};
    const QString storage = offer.storageGB ? QString::number(*offer.storageGB) : QStringLiteral("?");
    // The plus sign has no space before it because the rate with an empty unit is relied on to end
    // in one; trimmed() takes off the last such space.
    return (QStringLiteral("GPU ") + formatCreditsRate(offer.computeCreditsPerHour, QString()) + QStringLiteral("+ ")
            + storage + QStringLiteral(" GB storage ") + formatCreditsRate(offer.storageCreditsPerHour, QString()))
        .trimmed();
}

QString cudaText(const MarketplaceOffer &offer)
{
    return QStringLiteral("CUDA ") + shortDecimal(offer.cudaVersion) + QStringLiteral(" (v") + offer.driverVersion
           + QLatin1Char(')');
}

StorageFigures storageFigures(double sliderValue, const std::optional<RecommendationResult> &recommendation,
                              const std::optional<MarketplaceOffer> &offer,
                              const std::optional<LivePricingEstimate> &live, bool estimating)
{
    StorageFigures f;
    f.size = int(std::lround(sliderValue));
    // An estimate counts only for this very offer and the rounded size. With the slider at 60.3
    // the size is 60, so an estimate made for 50 GB is left out and no outdated price is shown.
    if (offer && live && live->offerId == offer->id && live->storageGB == f.size)
        f.current = live;
    // An estimate that does not fit also means pending, even when estimating is false. With no
    // estimate at all and estimating false, the price texts say "price unavailable" instead.
    f.pending = estimating || (offer && live && !f.current);
    const GpuTier *tier = recommendation && !recommendation->compatibleGPUs.isEmpty()
                              ? &recommendation->compatibleGPUs.first()
                              : nullptr;
    // The chosen offer comes first, then the first compatible tier, then a fixed default; fit, GPU
    // memory and headroom follow the same order, so they describe the same card as the title.
    f.title = offer ? offer->gpuName : tier ? tier->name : QStringLiteral("RTX 4090");
    f.fit = offer ? offer->fit : tier ? tier->fit : QStringLiteral("optimal");
    f.requiredVram = recommendation ? recommendation->requirements.maxVramGB : 12;
    f.gpuVram = offer ? offer->vramGB : tier ? tier->vramGB : 24;
    f.headroom = offer ? offer->headroomVramGB : tier ? tier->headroomVramGB : 12;
    f.footprint = recommendation ? recommendation->requirements.totalWithBufferGB : 15.97;
    // Uses the raw slider value, not the rounded size. A footprint of 15.97 on 50 GB gives a usage
    // of 0.3194 and 34.03 GB free; on 10 GB the usage is held at 1 and the free space at 0. A
    // slider at 0 counts as full and avoids the division.
    f.usage = sliderValue > 0 ? std::clamp(f.footprint / sliderValue, 0.0, 1.0) : 1.0;
    f.freeSpace = std::max(0.0, sliderValue - f.footprint);
    // Without a recommendation these three keep the defaults of StorageFigures.
    if (recommendation) {
        f.modelWeights = recommendation->requirements.totalModelSizeGB;
        f.engine = recommendation->requirements.baseOverheadGB;
        f.buffer = recommendation->requirements.bufferGB;
    }
    return f;
}

QString priceText(std::optional<double> price, bool pending, const QString &unit)
{
    // A known price wins over pending; the flag only picks the wording when the price is missing.
    if (price)
        return formatCreditsRate(price, unit);
    return pending ? QStringLiteral("updating\u2026") : QStringLiteral("price unavailable");
}

QString storageBandwidthText(const StorageFigures &f)
{
    // Only when both directions lack a price does one phrase replace the line; a single known
    // price is still shown.
    if (!f.current || (!f.current->bandwidthDownCreditsPerGB && !f.current->bandwidthUpCreditsPerGB))
        return f.pending ? QStringLiteral("updating\u2026") : QStringLiteral("price unavailable");
    return QStringLiteral("\u2193 ") + formatCreditsRate(f.current->bandwidthDownCreditsPerGB, QString(), 4)
           + QStringLiteral("\u00B7 \u2191 ")
           + formatCreditsRate(f.current->bandwidthUpCreditsPerGB, QStringLiteral("cr/GB"), 4);
}

double startingStorage(int storageGB, const std::optional<RecommendationResult> &recommendation)
{
    double start = 50;
    if (storageGB > 0)
        start = storageGB;
    else if (recommendation && recommendation->recommendedStorage.sizeGB > 0)
        start = std::trunc(recommendation->recommendedStorage.sizeGB);
    return std::clamp(start, 10.0, 1000.0);
}

QString storageLaunchLabel(const std::optional<QString> &blockMessage, const StorageFigures &f)
{
    if (blockMessage)
        return *blockMessage;
    return QStringLiteral("Rent & Launch ") + f.title + QStringLiteral(" (")
           + priceText(f.current ? f.current->totalCreditsPerHour : std::nullopt, f.pending,
                       QStringLiteral("credits/hr"))
           + QLatin1Char(')');
}

QString launchBusyLabel(LaunchBusy busy)
{
    switch (busy) {
    case LaunchBusy::preparing:
        return QStringLiteral("Preparing launch\u2026");
    case LaunchBusy::renting:
        return QStringLiteral("Renting GPU\u2026");
    case LaunchBusy::checking:
        return QStringLiteral("Checking your GPUs\u2026");
    // Listed instead of a default label, so that compilers can warn when a new LaunchBusy value
    // has no text.
    case LaunchBusy::none:
        break;
    }
    return {};
}

QString rentLostNote(bool checking)
{
    const QString lost = QStringLiteral("No answer came to the rent, but the GPU may have started.");
    return lost
           + (checking
                  ? QStringLiteral(" Checking your GPUs\u2026")
                  : QStringLiteral(
                      " It shows under Your active GPUs once the service lists it; check there before renting again."));
}

bool isReadyInstance(const QJsonObject &instance)
{
    const QJsonValue status = instance.value(QLatin1String("status"));
    // Comparing JSON values makes a missing or non-text status simply unequal. The match is
    // case-sensitive.
    return status == QJsonValue(QStringLiteral("ready")) || status == QJsonValue(QStringLiteral("running"));
}

QString instanceStatusLine(const QJsonObject &instance)
{
    QString state = QStringLiteral("Starting\u2026");
    const QJsonValue progress = instance.value(QLatin1String("progress"));
    // Ready wins over a progress message that is still present; "Starting…" stays when there is no
    // message text.
    if (isReadyInstance(instance))
        state = QStringLiteral("Ready");
    else if (progress.isObject() && progress.toObject().value(QLatin1String("message")).isString())
        state = progress.toObject().value(QLatin1String("message")).toString();
    // toObject() gives an empty object when "billing" is missing or of another type, so the line
    // then ends in "price unavailable" and "charged 0.00".
    const QJsonObject billing = instance.value(QLatin1String("billing")).toObject();
    const QJsonValue rate = billing.value(QLatin1String("creditsPerHour"));
    const QString rateText = rate.isDouble() ? QString::number(rate.toDouble(), 'f', 2) + QStringLiteral(" credits/hr")
                                             : QStringLiteral("price unavailable");
    const QJsonValue charged = billing.value(QLatin1String("creditsCharged"));
    const QString chargedText = QStringLiteral("charged ")
                                + QString::number(charged.isDouble() ? charged.toDouble() : 0.0, 'f', 2);
    return state + QStringLiteral(" \u00B7 ") + rateText + QStringLiteral(" \u00B7 ") + chargedText;
}

} // namespace CloudScreenTexts
