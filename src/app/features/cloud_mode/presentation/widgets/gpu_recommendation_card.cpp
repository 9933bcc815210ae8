#include "features/cloud_mode/presentation/widgets/gpu_recommendation_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "features/cloud_mode/data/models/cloud_formatters.h"
#include "features/cloud_mode/data/services/cloud_api_service.h"
#include "features/cloud_mode/data/services/cloud_screen_texts.h"
#include "features/cloud_mode/presentation/widgets/cloud_view_kit.h"
#include "services/net/start_detached.h"
#include "widgets/common/material_icons.h"

using namespace CloudViewKit;
namespace T = CloudScreenTexts;

namespace {

QString noDecimals(double v)
{
    return QString::number(v, 'f', 0);
}

QCoro::Task<void> fetchSeries(QPointer<GpuRecommendationCard> card, QPointer<CloudApiService> client,
                              std::function<void(GpuOfferRanking::SeriesMap)> apply)
{
    try {
        if (!client)
            co_return;
        const auto series = co_await client->fetchGpuSeries();
        if (card && series && !series->isEmpty())
            apply(*series);
    } catch (...) {
    }
}

} // namespace

GpuRecommendationCard::GpuRecommendationCard(Inputs inputs, OfferCallback onOfferSelected, bool isDark,
                                             LaunchCallback onLaunch, QWidget *parent, StudioServices services)
    : QWidget(parent), m_in(std::move(inputs)), m_services(services), m_onOfferSelected(std::move(onOfferSelected)),
      m_onLaunch(std::move(onLaunch))
{
    Q_UNUSED(isDark)
    styleAsCard(this, QStringLiteral("gpuRecommendationCard"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);

    QHBoxLayout *header = cardHeader(this, QStringLiteral("speed"), QStringLiteral("info"),
                                     QStringLiteral("Live GPU Marketplace"));
    m_fit = text({}, QStringLiteral("cloud-tag"), {}, TextRole::smallStrong);
    m_fit->setObjectName(QStringLiteral("fitBadge"));
    header->addWidget(m_fit);
    column->addLayout(header);

    auto *tabs = new QHBoxLayout;
    tabs->setSpacing(6);
    const QList<std::array<QString, 3>> tabSpecs{{"recommended", "Recommended", "auto_awesome"},
                                                 {"series", "By Series", "layers"},
                                                 {"search", "Search", "search"}};
    for (const auto &spec : tabSpecs) {
        auto *tab = button(spec[1], QStringLiteral("cloud-chip"), QStringLiteral("tab_") + spec[0], spec[2],
                           QStringLiteral("info"));
        const QString key = spec[0];
        connect(tab, &QPushButton::clicked, this, [this, key] {
            m_topTab = key;
            rebuild();
        });
        tabs->addWidget(tab, 1);
        m_tabs.push_back(tab);
    }
    column->addLayout(tabs);

    m_controlHost = new QWidget;
    m_controls = new QHBoxLayout(m_controlHost);
    m_controls->setContentsMargins(0, 0, 0, 0);
    m_controls->setSpacing(6);
    auto *controlScroll = new QScrollArea;
    controlScroll->setFocusPolicy(Qt::NoFocus); // its contents take the focus, not the container
    controlScroll->setProperty("role", "transparent");
    controlScroll->setFrameShape(QFrame::NoFrame);
    controlScroll->setWidgetResizable(true);
    controlScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    controlScroll->setWidget(m_controlHost);
    controlScroll->setFixedHeight(44);
    column->addWidget(controlScroll);

    // The search field lives as long as the card, so its text and focus survive rebuilds.
    m_searchBox = new QWidget;
    auto *searchRow = new QHBoxLayout(m_searchBox);
    searchRow->setContentsMargins(0, 0, 0, 0);
    m_searchField = searchField(QStringLiteral("gpuSearch"),
                                QStringLiteral("Search GPU models (e.g. 4090, 3090, A100)..."),
                                QStringLiteral("Search GPU models"));
    connect(m_searchField, &QLineEdit::textChanged, this, [this](const QString &value) {
        m_search = value;
        rebuild();
    });
    searchRow->addWidget(m_searchField, 1);
    m_clearSearch = new QPushButton;
    m_clearSearch->setObjectName(QStringLiteral("clearSearch"));
    m_clearSearch->setProperty("role", "text-button");
    m_clearSearch->setIcon(MaterialIcons::icon(QStringLiteral("close"), 16, ColorRole::muted));
    m_clearSearch->setToolTip(QStringLiteral("Clear search"));
    m_clearSearch->setAccessibleName(QStringLiteral("Clear search"));
    connect(m_clearSearch, &QPushButton::clicked, m_searchField, &QLineEdit::clear);
    searchRow->addWidget(m_clearSearch);
    m_controls->addWidget(m_searchBox, 1);

    auto *contentHost = new QWidget;
    m_content = new QVBoxLayout(contentHost);
    m_content->setContentsMargins(0, 0, 6, 0);
    m_content->setSpacing(8);
    auto *scroll = new QScrollArea;
    scroll->setFocusPolicy(Qt::NoFocus); // its contents take the focus, not the container
    scroll->setObjectName(QStringLiteral("gpuCardScroll"));
    scroll->setProperty("role", "transparent");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(contentHost);
    column->addWidget(scroll, 1);

    m_launch = button({}, QStringLiteral("cloud-launch"), QStringLiteral("gpu_card_launch_btn"),
                      QStringLiteral("rocket_launch"));
    connect(m_launch, &QPushButton::clicked, this, [this] {
        if (m_in.launchBusy == T::LaunchBusy::none
            && T::launchAllowed(m_in.blockMessage, m_in.hasModelsSelected, m_in.selectedOffer) && m_onLaunch)
            m_onLaunch(m_in.selectedOffer, std::nullopt);
    });
    column->addWidget(m_launch);
    rebuild();
    loadSeries();
}

void GpuRecommendationCard::loadSeries()
{
    QPointer<GpuRecommendationCard> self(this);
    std::function<void(GpuOfferRanking::SeriesMap)> apply = [self](GpuOfferRanking::SeriesMap series) {
        if (!self)
            return;
        self->m_series = std::move(series);
        self->rebuild();
    };
    startDetached(fetchSeries(self, m_services.cloudService(), apply), "GpuRecommendationCard", "Fetching the series");
}

void GpuRecommendationCard::setInputs(Inputs inputs)
{
    m_in = std::move(inputs);
    rebuild();
}

std::optional<MarketplaceOffer> GpuRecommendationCard::suggestion() const
{
    if (!m_in.hasModelsSelected || m_topTab != QLatin1String("recommended") || !m_in.market
        || m_in.market->allOffers.isEmpty())
        return std::nullopt;
    if (m_rankMode == QLatin1String("cheapest"))
        return m_in.market->cheapestOffer;
    if (m_rankMode == QLatin1String("fastest"))
        return m_in.market->fastestOffer;
    if (m_rankMode == QLatin1String("reliable"))
        return m_in.market->mostReliableOffer;
    return m_in.market->balancedOffer;
}

void GpuRecommendationCard::choose(const std::optional<MarketplaceOffer> &offer)
{
    QTimer::singleShot(0, this, [this, offer] {
        if (m_onOfferSelected)
            m_onOfferSelected(offer);
    });
}

void GpuRecommendationCard::rebuild()
{
    const auto suggested = suggestion();
    const auto shown = m_in.selectedOffer ? m_in.selectedOffer : suggested;
    QString fit = QStringLiteral("optimal");
    if (shown)
        fit = shown->fit;
    else if (m_in.recommendation && !m_in.recommendation->compatibleGPUs.isEmpty())
        fit = m_in.recommendation->compatibleGPUs.first().fit;
    m_fit->setText(fit.toUpper());
    restyle(m_fit, "tone", fitTone(fit));
    for (QPushButton *tab : m_tabs)
        restyle(tab, "active", tab->objectName() == QStringLiteral("tab_") + m_topTab);
    buildControls();
    buildContent();
    const bool busy = m_in.launchBusy != T::LaunchBusy::none;
    const bool allowed = !busy && T::launchAllowed(m_in.blockMessage, m_in.hasModelsSelected, m_in.selectedOffer);
    setButtonText(m_launch, busy ? T::launchBusyLabel(m_in.launchBusy)
                                 : T::launchLabel(m_in.blockMessage, m_in.hasModelsSelected, m_in.selectedOffer));
    m_launch->setEnabled(allowed);
    restyle(m_launch, "busy", busy);
    m_launch->setIcon(MaterialIcons::icon(busy      ? QStringLiteral("hourglass_top")
                                          : allowed ? QStringLiteral("rocket_launch")
                                                    : QStringLiteral("lock"),
                                          16, allowed ? ColorRole::onAccent : ColorRole::muted));
}

void GpuRecommendationCard::buildControls()
{
    // Everything but the search box is rebuilt.
    for (int i = m_controls->count() - 1; i >= 0; --i) {
        QLayoutItem *item = m_controls->itemAt(i);
        if (item->widget() == m_searchBox)
            continue;
        QLayoutItem *taken = m_controls->takeAt(i);
        delete taken->widget();
        delete taken;
    }
    m_searchBox->setVisible(m_topTab == QLatin1String("search"));
    m_clearSearch->setVisible(!m_search.isEmpty());
    if (m_topTab == QLatin1String("recommended") && m_in.market && !m_in.market->allOffers.isEmpty()
        && m_in.hasModelsSelected) {
        const QList<std::array<QString, 2>> ranks{{"fastest", "\u26A1 Fastest"},
                                                  {"balanced", "\u2696 Balanced"},
                                                  {"cheapest", "\U0001F4B0 Lowest Cost"},
                                                  {"reliable", "\U0001F6E1 99%+ Uptime"}};
        const auto &m = *m_in.market;
        for (const auto &rank : ranks) {
            const QString key = rank[0];
            const bool enabled = key == "fastest"    ? bool(m.fastestOffer)
                                 : key == "balanced" ? bool(m.balancedOffer)
                                 : key == "cheapest" ? bool(m.cheapestOffer)
                                                     : bool(m.mostReliableOffer);
            auto *chip = button(rank[1], QStringLiteral("cloud-chip"), QStringLiteral("rank_") + key);
            chip->setEnabled(enabled);
            chip->setProperty("active", key == m_rankMode);
            connect(chip, &QPushButton::clicked, this, [this, key] {
                m_rankMode = key;
                QTimer::singleShot(0, this, [this] { rebuild(); });
            });
            m_controls->insertWidget(m_controls->count() - 1, chip);
        }
    } else if (m_topTab == QLatin1String("series")) {
        QStringList names{GpuOfferRanking::allSeries};
        if (m_series.isEmpty())
            names += GpuOfferRanking::builtInSeriesNames();
        for (const auto &entry : m_series)
            names.push_back(entry.first);
        const auto offers = m_in.market ? std::optional(m_in.market->allOffers) : std::nullopt;
        for (const QString &name : names) {
            const int count = GpuOfferRanking::seriesCount(offers, name, m_series);
            auto *chip = button(name + QStringLiteral("  ") + QString::number(count), QStringLiteral("cloud-chip"),
                                QStringLiteral("series_") + name);
            chip->setAccessibleName(name);
            chip->setProperty("active", name == m_selectedSeries);
            connect(chip, &QPushButton::clicked, this, [this, name] {
                m_selectedSeries = name;
                QTimer::singleShot(0, this, [this] { rebuild(); });
            });
            m_controls->insertWidget(m_controls->count() - 1, chip);
        }
    }
}

QWidget *GpuRecommendationCard::offerPanel(const MarketplaceOffer &offer, bool suggestionOnShow)
{
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("offerPanel"));
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setProperty("role", "cloud-panel");
    panel->setProperty("tone", suggestionOnShow ? "warning" : "info");
    auto *v = new QVBoxLayout(panel);
    v->setSpacing(6);
    auto *top = new QHBoxLayout;
    auto *name = text(offer.gpuName, QStringLiteral("title"), {}, TextRole::dialogTitle);
    top->addWidget(name);
    top->addWidget(text(QString::number(offer.inetDown) + QStringLiteral(" Mbps \u2193"), QStringLiteral("cloud-tag"),
                        QStringLiteral("success"), TextRole::smallStrong));
    top->addStretch(1);
    auto *rates = new QVBoxLayout;
    auto *total = text(formatCreditsRate(offer.totalCreditsPerHour, QStringLiteral("credits/hr")), {},
                       QStringLiteral("warning"), TextRole::cardTitle);
    total->setObjectName(QStringLiteral("gpu_card_total_rate"));
    rates->addWidget(total, 0, Qt::AlignRight);
    if (offer.totalCreditsPerHour)
        rates->addWidget(text(T::priceBreakdown(offer), QStringLiteral("muted"), {}, TextRole::note), 0,
                         Qt::AlignRight);
    top->addLayout(rates);
    v->addLayout(top);
    auto *reason = text(offer.fitReason.isEmpty()
                            ? QStringLiteral("Best balance of VRAM headroom, network bandwidth, and cost.")
                            : offer.fitReason,
                        QStringLiteral("muted"), {}, TextRole::caption);
    reason->setWordWrap(true);
    v->addWidget(reason);
    const double required = m_in.recommendation ? m_in.recommendation->requirements.maxVramGB : 12;
    auto *vram = new QHBoxLayout;
    vram->addWidget(text(QStringLiteral("VRAM Required: ") + noDecimals(required) + QStringLiteral(" GB"), {}, {},
                         TextRole::caption));
    vram->addStretch(1);
    vram->addWidget(text(noDecimals(offer.vramGB) + QStringLiteral(" GB (+") + noDecimals(offer.headroomVramGB)
                             + QStringLiteral(" GB)"),
                         {}, {}, TextRole::captionStrong));
    v->addLayout(vram);
    auto *fill = bar(QStringLiteral("vramBar"), fitTone(offer.fit));
    fill->setAccessibleName(QStringLiteral("VRAM needed"));
    setFraction(fill, offer.vramGB > 0 ? required / offer.vramGB : 1.0);
    v->addWidget(fill);
    auto *telemetry = new QWidget;
    telemetry->setObjectName(QStringLiteral("telemetryBox"));
    telemetry->setAttribute(Qt::WA_StyledBackground);
    telemetry->setProperty("role", "cloud-inset");
    auto *grid = new QVBoxLayout(telemetry);
    grid->setSpacing(4);
    auto badge = [](const QString &icon, const QString &label, const QString &value) {
        auto *w = new QWidget;
        auto *h = new QHBoxLayout(w);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(4);
        h->addWidget(MaterialIcons::label(icon, 14, w, QStringLiteral("muted")));
        auto *t = text(label + QStringLiteral(": ") + value, {}, {}, TextRole::note);
        t->setWordWrap(true);
        t->setMinimumWidth(60);
        h->addWidget(t, 1);
        return w;
    };
    auto row = [&](std::initializer_list<std::pair<QWidget *, int>> items) {
        auto *h = new QHBoxLayout;
        for (const auto &[w, stretch] : items)
            h->addWidget(w, stretch);
        grid->addLayout(h);
    };
    row({{badge("lan", "Network",
                QStringLiteral("\u2193 ") + T::formatSpeed(offer.inetDown) + QStringLiteral(" / \u2191 ")
                    + T::formatSpeed(offer.inetUp)),
          1},
         {badge("swap_vert", "Bandwidth", T::bandwidthText(offer)), 1},
         {badge("download", "Download", formatDownloadMinutes(offer.estimatedDownloadTimeMinutes)), 1}});
    row({{badge("public", "Location", offer.geolocation.isEmpty() ? QStringLiteral("Global") : offer.geolocation), 1},
         {badge("verified", "Uptime", QString::number(offer.reliability * 100, 'f', 1) + QStringLiteral("%")), 1},
         {badge("bolt", "AI Compute", QString::number(offer.dlperf, 'f', 1) + QStringLiteral(" dlperf")), 1}});
    row({{badge("memory", "System",
                QString::number(offer.cpuCores) + QStringLiteral(" vCPU \u00B7 ") + QString::number(qint64(offer.ramGB))
                    + QStringLiteral("GB RAM \u00B7 ") + QString::number(offer.diskGB) + QStringLiteral("GB Disk")),
          3},
         {badge("developer_board", "NVIDIA", T::cudaText(offer)), 2}});
    v->addWidget(telemetry);
    return panel;
}

QWidget *GpuRecommendationCard::offerRow(const MarketplaceOffer &offer, bool selected, bool recommended)
{
    auto *row = new QPushButton;
    row->setObjectName(QStringLiteral("offer_") + offer.id);
    row->setProperty("role", "cloud-offer");
    row->setProperty("selected", selected);
    row->setProperty("recommended", recommended);
    row->setAccessibleName(offer.gpuName + QStringLiteral(" ")
                           + formatCreditsRate(offer.totalCreditsPerHour, QStringLiteral("cr/hr")));
    row->setCursor(Qt::PointingHandCursor);
    auto *v = new QVBoxLayout(row);
    v->setContentsMargins(10, 8, 10, 8);
    v->setSpacing(4);
    auto *first = new QHBoxLayout;
    first->setSpacing(6);
    first->addWidget(
        MaterialIcons::label(selected ? QStringLiteral("check_circle") : QStringLiteral("radio_button_unchecked"), 16,
                             row, selected ? QStringLiteral("info") : QStringLiteral("muted")));
    first->addWidget(text(offer.gpuName, QStringLiteral("title"), {}, TextRole::bodyBold));
    if (recommended)
        first->addWidget(text(QStringLiteral("\u2605 Recommended"), QStringLiteral("cloud-tag"),
                              QStringLiteral("warning"), TextRole::smallStrong));
    first->addWidget(text(QString::number(qint64(offer.vramGB)) + QStringLiteral("GB VRAM"),
                          QStringLiteral("cloud-tag"), QStringLiteral("info"), TextRole::smallStrong));
    if (!offer.geolocation.isEmpty()) {
        first->addWidget(
            cutText(QStringLiteral("\U0001F4CD ") + offer.geolocation, QStringLiteral("muted"), {}, TextRole::note), 1);
    } else {
        first->addStretch(1);
    }
    // The rate is never cut: the place before it gives way.
    QLabel *rate = text(formatCreditsRate(offer.totalCreditsPerHour, QStringLiteral("cr/hr")), {},
                        QStringLiteral("warning"), TextRole::captionBold);
    rate->setMinimumWidth(rate->sizeHint().width());
    first->addWidget(rate);
    v->addLayout(first);
    auto *tags = new QHBoxLayout;
    tags->setSpacing(4);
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
    auto *tagText = text(mini.join(QStringLiteral("   ")), QStringLiteral("muted"), {}, TextRole::note);
    tagText->setWordWrap(true);
    tags->addWidget(tagText, 1);
    v->addLayout(tags);
    row->setMinimumHeight(v->sizeHint().height());
    connect(row, &QPushButton::clicked, this, [this, offer] { choose(offer); });
    return row;
}

void GpuRecommendationCard::buildContent()
{
    clear(m_content);
    const auto suggested = suggestion();
    const bool suggestionOnShow = !m_in.selectedOffer && suggested;
    const auto shown = m_in.selectedOffer ? m_in.selectedOffer : suggested;
    if (!shown) {
        auto *prompt = new QWidget;
        prompt->setObjectName(QStringLiteral("gpu_selection_prompt"));
        auto *p = new QVBoxLayout(prompt);
        p->setAlignment(Qt::AlignCenter);
        p->addWidget(
            MaterialIcons::label(m_in.hasModelsSelected ? QStringLiteral("touch_app") : QStringLiteral("layers"), 32,
                                 prompt, QStringLiteral("muted")),
            0, Qt::AlignCenter);
        p->addWidget(
            text(m_in.hasModelsSelected ? QStringLiteral("No GPU Selected") : QStringLiteral("No Models Selected"),
                 QStringLiteral("title"), {}, TextRole::cardTitle),
            0, Qt::AlignCenter);
        // Wrapped: the marketplace of the smallest window is narrower than the line.
        QLabel *hint = text(m_in.hasModelsSelected
                                ? QStringLiteral("Tap a GPU below to select it")
                                : QStringLiteral("Select a model to see personalized recommendations"),
                            QStringLiteral("muted"), {}, TextRole::caption);
        hint->setWordWrap(true);
        hint->setAlignment(Qt::AlignCenter);
        p->addWidget(hint);
        m_content->addWidget(prompt);
    } else {
        if (suggestionOnShow) {
            auto *line = new QHBoxLayout;
            line->addWidget(
                MaterialIcons::label(QStringLiteral("auto_awesome"), 16, nullptr, QStringLiteral("warning")));
            auto *hint = text(QStringLiteral("Top recommendation for your models \u2014 tap it to select"), {}, {},
                              TextRole::caption);
            hint->setWordWrap(true);
            line->addWidget(hint, 1);
            auto *pick = button(QStringLiteral("Select this GPU"), QStringLiteral("text-button"),
                                QStringLiteral("select_recommended_btn"), {}, QStringLiteral("info"));
            const MarketplaceOffer offer = *suggested;
            connect(pick, &QPushButton::clicked, this, [this, offer] { choose(offer); });
            line->addWidget(pick);
            m_content->addLayout(line);
        }
        m_content->addWidget(offerPanel(*shown, suggestionOnShow));
    }

    const QList<MarketplaceOffer> offers = m_in.market ? m_in.market->allOffers : QList<MarketplaceOffer>();
    const auto list = GpuOfferRanking::workingList(offers, m_topTab, m_rankMode, m_selectedSeries, m_series, m_search);
    const QString n = QStringLiteral(" (") + QString::number(list.size()) + QLatin1Char(')');
    QString heading = QStringLiteral("Live Available GPU Instances") + n;
    if (m_topTab == QLatin1String("series"))
        heading = QStringLiteral("GPUs in ") + m_selectedSeries + n;
    else if (m_topTab == QLatin1String("search"))
        heading = QStringLiteral("Search Results") + n;
    auto *headingRow = new QHBoxLayout;
    auto *headingLabel = text(heading, QStringLiteral("title"), {}, TextRole::label);
    headingLabel->setObjectName(QStringLiteral("offerListHeading"));
    headingRow->addWidget(headingLabel, 1);
    if (m_in.selectedOffer) {
        auto *clearSel = button(QStringLiteral("Clear selection"), QStringLiteral("text-button"),
                                QStringLiteral("clearSelection"), {}, QStringLiteral("info"));
        connect(clearSel, &QPushButton::clicked, this, [this] { choose(std::nullopt); });
        headingRow->addWidget(clearSel);
    }
    m_content->addLayout(headingRow);

    if (!list.isEmpty()) {
        for (const MarketplaceOffer &offer : list) {
            const bool selected = m_in.selectedOffer && offer.id == m_in.selectedOffer->id;
            const bool recommended = !selected && suggested && offer.id == suggested->id;
            m_content->addWidget(offerRow(offer, selected, recommended));
        }
    } else if (!m_in.market) {
        bool firstTier = true;
        const QList<GpuTier> tiers = m_in.recommendation ? m_in.recommendation->compatibleGPUs : QList<GpuTier>();
        for (const GpuTier &tier : tiers) {
            auto *row = new QWidget;
            row->setAttribute(Qt::WA_StyledBackground);
            row->setProperty("role", "cloud-row");
            row->setProperty("selected", firstTier);
            auto *h = new QHBoxLayout(row);
            h->addWidget(text(tier.name, QStringLiteral("title"), {}, TextRole::label), 1);
            h->addWidget(text(tier.creditsPerHour
                                  ? QStringLiteral("~")
                                        + formatCreditsRate(tier.creditsPerHour, QStringLiteral("cr/hr"), 1)
                                        + QStringLiteral(" typical")
                                  : QStringLiteral("price unavailable"),
                              QStringLiteral("muted"), {}, TextRole::caption));
            m_content->addWidget(row);
            firstTier = false;
        }
    } else {
        auto *empty = new QWidget;
        empty->setObjectName(QStringLiteral("noOffers"));
        auto *e = new QVBoxLayout(empty);
        e->addWidget(MaterialIcons::label(QStringLiteral("search_off"), 28, empty, QStringLiteral("muted")), 0,
                     Qt::AlignCenter);
        const bool searching = m_topTab == QLatin1String("search");
        e->addWidget(text(searching ? QStringLiteral("No GPUs matching \"") + m_search + QLatin1Char('"')
                                    : QStringLiteral("No available GPUs in ") + m_selectedSeries,
                          QStringLiteral("muted"), {}, TextRole::caption),
                     0, Qt::AlignCenter);
        if (searching) {
            auto *clearFilter = button(QStringLiteral("Clear search filter"), QStringLiteral("text-button"),
                                       QStringLiteral("clearSearchFilter"), {}, QStringLiteral("info"));
            connect(clearFilter, &QPushButton::clicked, this,
                    [this] { QTimer::singleShot(0, m_searchField, &QLineEdit::clear); });
            e->addWidget(clearFilter, 0, Qt::AlignCenter);
        }
        m_content->addWidget(empty);
    }
    m_content->addStretch(1);
}
