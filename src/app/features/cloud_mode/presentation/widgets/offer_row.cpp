// One live GPU offer in the marketplace's list, its texts brought up to date in place.
#include "features/cloud_mode/presentation/widgets/offer_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "features/cloud_mode/data/models/cloud_formatters.h"
#include "features/cloud_mode/data/services/cloud_screen_texts.h"
#include "features/cloud_mode/presentation/widgets/cloud_view_kit.h"
#include "widgets/common/eliding_label.h"
#include "widgets/common/material_icons.h"

using namespace CloudViewKit;
namespace T = CloudScreenTexts;

namespace {

// Serves the visible rate and the accessible name alike, so both read the same.
QString rateText(const MarketplaceOffer &offer)
{
    return formatCreditsRate(offer.totalCreditsPerHour, QStringLiteral("cr/hr"));
}

// Reliability and RAM are cut to whole numbers, not rounded: a reliability of 0.997 reads "99%
// SLA" and 128.6 reads "128GB RAM". The label wraps, so the line may break between figures.
QString figuresText(const MarketplaceOffer &offer)
{
    const QStringList mini{
        QStringLiteral("\u2193 ") + T::formatSpeed(offer.inetDown) + QStringLiteral(" / \u2191 ")
            + T::formatSpeed(offer.inetUp),
        T::bandwidthText(offer),
        QStringLiteral("\u26A1 ") + QString::number(offer.dlperf, 'f', 1) + QStringLiteral(" dlperf"),
        QStringLiteral("\U0001F6E1 ") + QString::number(qint64(offer.reliability * 100)) + QStringLiteral("% SLA"),
        QString::number(offer.cpuCores) + QStringLiteral(" vCPU \u00B7 ") + QString::number(qint64(offer.ramGB))
            + QStringLiteral("GB RAM"),
        QStringLiteral("\u23F1 ") + formatDownloadMinutes(offer.estimatedDownloadTimeMinutes)
            + QStringLiteral(" download")};
    return mini.join(QStringLiteral("   "));
}

QString vramText(const MarketplaceOffer &offer)
{
    return QString::number(qint64(offer.vramGB)) + QStringLiteral("GB VRAM");
}

QString locationText(const MarketplaceOffer &offer)
{
    return QStringLiteral("\U0001F4CD ") + offer.geolocation;
}

} // namespace

// The mark, the recommended tag and the presence of a location are fixed here for the life of the
// row. The caller runs finish() once the row is polished, as sizes are not read here.
OfferRow::OfferRow(const MarketplaceOffer &offer, bool selected, bool recommended, QWidget *parent)
    : QPushButton(parent), m_offer(offer)
{
    setObjectName(QStringLiteral("offer_") + offer.id);
    setProperty("role", "cloud-offer");
    setProperty("selected", selected);
    setProperty("recommended", recommended);
    setAccessibleName(offer.gpuName + QStringLiteral(" ") + rateText(offer));
    setCursor(Qt::PointingHandCursor);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(10, 8, 10, 8);
    v->setSpacing(4);
    auto *first = new QHBoxLayout;
    first->setSpacing(6);
    first->addWidget(
        MaterialIcons::label(selected ? QStringLiteral("check_circle") : QStringLiteral("radio_button_unchecked"), 16,
                             this, selected ? QStringLiteral("info") : QStringLiteral("muted")));
    m_name = CloudViewKit::text(offer.gpuName, QStringLiteral("title"), {}, TextRole::bodyBold);
    first->addWidget(m_name);
    if (recommended)
        first->addWidget(CloudViewKit::text(QStringLiteral("\u2605 Recommended"), QStringLiteral("cloud-tag"),
                                            QStringLiteral("warning"), TextRole::smallStrong));
    m_vram = CloudViewKit::text(vramText(offer), QStringLiteral("cloud-tag"), QStringLiteral("info"),
                                TextRole::smallStrong);
    first->addWidget(m_vram);
    // Without a location m_location stays null and a stretch takes its place, so the rate still
    // sits at the right edge.
    if (!offer.geolocation.isEmpty()) {
        m_location = cutText(locationText(offer), QStringLiteral("muted"), {}, TextRole::note);
        first->addWidget(m_location, 1);
    } else {
        first->addStretch(1);
    }
    m_rate = CloudViewKit::text(rateText(offer), {}, QStringLiteral("warning"), TextRole::captionBold);
    first->addWidget(m_rate);
    v->addLayout(first);
    auto *tags = new QHBoxLayout;
    tags->setSpacing(4);
    m_figures = CloudViewKit::text(figuresText(offer), QStringLiteral("muted"), {}, TextRole::note);
    m_figures->setWordWrap(true);
    tags->addWidget(m_figures, 1);
    v->addLayout(tags);
}

// Gives a key to compare: offer 42, selected, not recommended and with a location gives "42/s-l".
// A different key means the row has to be made anew, since setOffer() cannot add or remove parts.
QString OfferRow::shape(const MarketplaceOffer &offer, bool selected, bool recommended)
{
    return offer.id + QLatin1Char('/') + QLatin1Char(selected ? 's' : '-') + QLatin1Char(recommended ? 'r' : '-')
           + QLatin1Char(offer.geolocation.isEmpty() ? '-' : 'l');
}

// Expects an offer with the same shape() as the row; the object name, mark and recommended tag are
// left as built.
void OfferRow::setOffer(const MarketplaceOffer &offer)
{
    m_offer = offer;
    setAccessibleName(offer.gpuName + QStringLiteral(" ") + rateText(offer));
    m_name->setText(offer.gpuName);
    m_vram->setText(vramText(offer));
    // A row built without a location has null here, the cast passes null on, and the text is
    // skipped.
    if (auto *location = qobject_cast<ElidingLabel *>(m_location))
        location->setFullText(locationText(offer));
    m_rate->setText(rateText(offer));
    m_figures->setText(figuresText(offer));
    // The new texts may need another width or height, so the minimum sizes are taken again.
    finish();
}

// A push button's size hint comes from its own text and icon, not from a layout set on it. This
// button has no text of its own, so without an explicit minimum height a parent layout could
// squeeze its two lines.
void OfferRow::finish()
{
    // The old minimum is dropped before measuring, so a shorter rate can narrow the label again.
    // The rate comes before the row because the layout's hint includes it.
    m_rate->setMinimumWidth(0);
    m_rate->setMinimumWidth(m_rate->sizeHint().width());
    setMinimumHeight(0);
    setMinimumHeight(layout()->sizeHint().height());
}
