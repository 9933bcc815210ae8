/*
 * Shows the GPU offers on the market under three tabs, details the selected or suggested one and
 * offers the launch button. Changes of input, tab, ranking, series or search text are stored in
 * members and end in rebuild(), which refreshes the badge, the chips and the launch button and
 * then describes the wanted content. Widgets are made from that description under a key, reused
 * while the key stays the same, and swapped in by placeWanted() once all exist. Picking an offer
 * does not change the card directly: it calls the owner's callback, and the selection comes back
 * through setInputs().
 */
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
#include "features/cloud_mode/presentation/widgets/offer_row.h"
#include "loop/turn_slicer.h"
#include "services/net/start_detached.h"
#include "widgets/common/idle_work.h"
#include "widgets/common/material_icons.h"
#include "widgets/common/ready_then_show.h"

using namespace CloudViewKit;
namespace T = CloudScreenTexts;

namespace {

// Rounds for display: 23.6 is shown as "24".
QString noDecimals(double v)
{
    return QString::number(v, 'f', 0);
}

// Asks the service for the series map and hands it to `apply`. The guarded pointers are taken by
// value, so they live in the coroutine's frame while it waits. With no value, an empty map or an
// exception, `apply` is not called and the built-in series names stay in use.
QCoro::Task<void> fetchSeries(QPointer<GpuRecommendationCard> card, QPointer<CloudApiService> client,
                              std::function<void(GpuOfferRanking::SeriesMap)> apply)
{
    try {
        if (!client)
            co_return;
        const auto series = co_await client->fetchGpuSeries();
        // Checked after the wait, as the card may have been destroyed in the meantime.
        if (card && series && !series->isEmpty())
            apply(*series);
    } catch (...) {
    }
}

} // namespace

// Builds the fixed frame once: header, tabs, control strip, scrolling content and launch button.
// What changes later is filled in by rebuild(), which needs all of these to exist and so runs at
// the end.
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
    // Key, label and icon name. The key is stored in m_topTab and also forms the object name
    // "tab_" + key, by which rebuild() finds the active tab.
    const QList<std::array<QString, 3>> tabSpecs{{"recommended", "Recommended", "auto_awesome"},
                                                 {"series", "By Series", "layers"},
                                                 {"search", "Search", "search"}};
    for (const auto &spec : tabSpecs) {
        auto *tab = button(spec[1], QStringLiteral("cloud-chip"), QStringLiteral("tab_") + spec[0], spec[2],
                           QStringLiteral("info"));
        const QString key = spec[0];
        // Rebuilds straight away, unlike the chips below: the tabs are never remade, so the
        // clicked button outlives the call.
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
    // A fixed height keeps the list below from jumping when the chips give way to the search
    // field; chips that do not fit are reached by scrolling sideways.
    controlScroll->setFixedHeight(44);
    column->addWidget(controlScroll);

    // The search field lives as long as the card, so its text and focus survive rebuilds.
    m_searchBox = new QWidget;
    auto *searchRow = new QHBoxLayout(m_searchBox);
    searchRow->setContentsMargins(0, 0, 0, 0);
    m_searchField = searchField(QStringLiteral("gpuSearch"),
                                QStringLiteral("Search GPU models (e.g. 4090, 3090, A100)..."),
                                QStringLiteral("Search GPU models"));
    // Typing, the clear button and the "Clear search filter" button all come through here, so
    // m_search always follows the field.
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
    // The search box remains the last item of this row for good; buildControls() counts on that
    // when it inserts chips before it.
    m_controls->addWidget(m_searchBox, 1);

    // Needed before the first rebuild(), because buildContent() calls it even when it makes
    // everything at once.
    m_readying = new ReadyThenShow(this);
    m_contentHost = new QWidget;
    auto *contentHost = m_contentHost;
    m_content = new QVBoxLayout(contentHost);
    m_content->setContentsMargins(0, 0, 6, 0);
    m_content->setSpacing(8);
    // Below the top: the heading (kept, its texts changed in place) and the list.
    auto *headingRow = new QHBoxLayout;
    m_heading = text({}, QStringLiteral("title"), {}, TextRole::label);
    m_heading->setObjectName(QStringLiteral("offerListHeading"));
    headingRow->addWidget(m_heading, 1);
    // Kept for the card's life and shown by placeWanted() together with the heading, when an offer
    // is selected.
    m_clearSelection = button(QStringLiteral("Clear selection"), QStringLiteral("text-button"),
                              QStringLiteral("clearSelection"), {}, QStringLiteral("info"));
    connect(m_clearSelection, &QPushButton::clicked, this, [this] { choose(std::nullopt); });
    m_clearSelection->hide();
    headingRow->addWidget(m_clearSelection);
    m_content->addLayout(headingRow);
    m_list = new QVBoxLayout;
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(8);
    m_content->addLayout(m_list);
    // Takes the spare height, so a short list stays at the top and is not spread out.
    m_content->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setFocusPolicy(Qt::NoFocus); // its contents take the focus, not the container
    scroll->setObjectName(QStringLiteral("gpuCardScroll"));
    scroll->setProperty("role", "transparent");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // Always on, so the width left for the rows does not change when the list grows past the
    // visible height and they need not be laid out again.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(contentHost);
    column->addWidget(scroll, 1);

    m_launch = button({}, QStringLiteral("cloud-launch"), QStringLiteral("gpu_card_launch_btn"),
                      QStringLiteral("rocket_launch"));
    connect(m_launch, &QPushButton::clicked, this, [this] {
        // The same conditions that enable the button in rebuild(), tested again on the inputs as
        // they are at the moment of the click.
        if (m_in.launchBusy == T::LaunchBusy::none
            && T::launchAllowed(m_in.blockMessage, m_in.hasModelsSelected, m_in.selectedOffer) && m_onLaunch)
            m_onLaunch(m_in.selectedOffer, std::nullopt);
    });
    column->addWidget(m_launch);
    // Fills the card before the series are asked for, so it is complete with the built-in names
    // while the answer is on its way.
    rebuild();
    loadSeries();
}

// Starts the request without waiting for it. The callback holds a guarded pointer, and a late
// answer for a destroyed card is dropped.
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

// Replaces all inputs together and rebuilds; what the user chose in the card itself (tab, ranking,
// series, search text) is kept.
void GpuRecommendationCard::setInputs(Inputs inputs)
{
    m_in = std::move(inputs);
    rebuild();
}

// The offer to propose while none is selected. It exists only on the "recommended" tab, with
// models selected and a market that has offers. The ranking picks one of the market's four
// candidates, any unlisted mode giving the balanced one, and the result has no value when that
// candidate is absent.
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

// Reports a pick, or a cleared selection with no value. The zero timer lets the click finish
// first, because the owner may answer with setInputs(), which can replace the widget that was
// clicked. The offer is copied into the timer's function for the same reason.
void GpuRecommendationCard::choose(const std::optional<MarketplaceOffer> &offer)
{
    QTimer::singleShot(0, this, [this, offer] {
        if (m_onOfferSelected)
            m_onOfferSelected(offer);
    });
}

// Brings the whole card in line with its members. It may be called as often as wanted: chips, rows
// and the top block are remade only where what they show has changed.
void GpuRecommendationCard::rebuild()
{
    const auto suggested = suggestion();
    const auto shown = m_in.selectedOffer ? m_in.selectedOffer : suggested;
    // The badge takes the fit of the offer on show, else that of the first compatible GPU tier,
    // and stays "optimal" when neither is there.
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
    // Being busy rules out a launch, so a second click cannot start another one while the first is
    // under way.
    const bool allowed = !busy && T::launchAllowed(m_in.blockMessage, m_in.hasModelsSelected, m_in.selectedOffer);
    // The label is derived from the same three inputs as the permission, so text and enabled state
    // change together.
    setButtonText(m_launch, busy ? T::launchBusyLabel(m_in.launchBusy)
                                 : T::launchLabel(m_in.blockMessage, m_in.hasModelsSelected, m_in.selectedOffer));
    m_launch->setEnabled(allowed);
    restyle(m_launch, "busy", busy);
    // Three states: an hourglass while busy, a rocket when a launch is allowed and a lock
    // otherwise. Only the allowed state has the accent ink, since `allowed` is already false while
    // busy.
    m_launch->setIcon(MaterialIcons::icon(busy      ? QStringLiteral("hourglass_top")
                                          : allowed ? QStringLiteral("rocket_launch")
                                                    : QStringLiteral("lock"),
                                          16, allowed ? ColorRole::onAccent : ColorRole::muted));
}

// Fills the control strip for the current tab: ranking chips, series chips or the search box. It
// first writes all that the chips would show into one string and compares that with the string of
// the last build.
void GpuRecommendationCard::buildControls()
{
    // The chips are made again only when what they show changed.
    QString look = m_topTab + QLatin1Char('/') + m_rankMode + QLatin1Char('/') + m_selectedSeries;
    // One digit for each candidate, in the order fastest, balanced, cheapest, reliable: "1101"
    // means there is no cheapest offer, and its chip must be disabled.
    if (m_topTab == QLatin1String("recommended") && m_in.market && !m_in.market->allOffers.isEmpty()
        && m_in.hasModelsSelected) {
        const auto &m = *m_in.market;
        for (bool on : {bool(m.fastestOffer), bool(m.balancedOffer), bool(m.cheapestOffer), bool(m.mostReliableOffer)})
            look += QLatin1Char(on ? '1' : '0');
    } else if (m_topTab == QLatin1String("series")) {
        // The chips show the number of offers beside each name, so names and counts both belong in
        // the string. Leaving one out would let a chip keep an old number.
        look += QString::number(m_series.size());
        for (const auto &entry : m_series)
            look += QLatin1Char('/') + entry.first;
        const auto offers = m_in.market ? std::optional(m_in.market->allOffers) : std::nullopt;
        // -1 stands for no market at all, which is thus told apart from a market with 0 offers.
        look += QLatin1Char('/') + QString::number(offers ? offers->size() : -1);
        for (const QString &name : GpuOfferRanking::builtInSeriesNames())
            look += QLatin1Char('/') + QString::number(GpuOfferRanking::seriesCount(offers, name, m_series));
        for (const auto &entry : m_series)
            look += QLatin1Char('/') + QString::number(GpuOfferRanking::seriesCount(offers, entry.first, m_series));
        look += QLatin1Char('/')
                + QString::number(GpuOfferRanking::seriesCount(offers, GpuOfferRanking::allSeries, m_series));
    }
    // Done before the early return: the search text is not part of the string, so typing would
    // otherwise never show or hide the clear button.
    m_searchBox->setVisible(m_topTab == QLatin1String("search"));
    m_clearSearch->setVisible(!m_search.isEmpty());
    if (look == m_controlsLook)
        return;
    m_controlsLook = look;
    // Everything but the search box is rebuilt.
    for (int i = m_controls->count() - 1; i >= 0; --i) {
        // Walked from the end, so that taking an item out does not shift the ones still to be
        // visited.
        QLayoutItem *item = m_controls->itemAt(i);
        if (item->widget() == m_searchBox)
            continue;
        QLayoutItem *taken = m_controls->takeAt(i);
        // Deleted at once. This is why a chip's click stores its choice and puts off rebuild() to
        // the next turn of the event loop.
        delete taken->widget();
        delete taken;
    }
    // This condition has to match the one used for the string above; if they drifted apart, a
    // change could leave old chips standing.
    if (m_topTab == QLatin1String("recommended") && m_in.market && !m_in.market->allOffers.isEmpty()
        && m_in.hasModelsSelected) {
        const QList<std::array<QString, 2>> ranks{{"fastest", "\u26A1 Fastest"},
                                                  {"balanced", "\u2696 Balanced"},
                                                  {"cheapest", "\U0001F4B0 Lowest Cost"},
                                                  {"reliable", "\U0001F6E1 99%+ Uptime"}};
        const auto &m = *m_in.market;
        for (const auto &rank : ranks) {
            const QString key = rank[0];
            // A ranking without a candidate offer keeps its chip but cannot be clicked. "reliable"
            // is the remaining case at the end.
            const bool enabled = key == "fastest"    ? bool(m.fastestOffer)
                                 : key == "balanced" ? bool(m.balancedOffer)
                                 : key == "cheapest" ? bool(m.cheapestOffer)
                                                     : bool(m.mostReliableOffer);
            auto *chip = button(rank[1], QStringLiteral("cloud-chip"), QStringLiteral("rank_") + key);
            chip->setEnabled(enabled);
            chip->setProperty("active", key == m_rankMode);
            connect(chip, &QPushButton::clicked, this, [this, key] {
                m_rankMode = key;
                // The new ranking changes the string, so this rebuild deletes the chip whose
                // signal is being handled; it has to wait until that is over.
                QTimer::singleShot(0, this, [this] { rebuild(); });
            });
            // Inserts just before the search box. With only the box there, the first chip goes to
            // index 0, the second to 1, and so on in list order.
            m_controls->insertWidget(m_controls->count() - 1, chip);
        }
    } else if (m_topTab == QLatin1String("series")) {
        // The chip for all series comes first, then the fetched names, or the built-in ones while
        // nothing has been fetched.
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
            // The name alone, without the count that the visible label carries after two spaces.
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

// The detail panel of one offer: name and rate, the reason for its fit, the VRAM bar and a box of
// figures. It is a fixed picture of the values passed in; a change in them means a new panel, made
// through makeTop().
QWidget *GpuRecommendationCard::offerPanel(const MarketplaceOffer &offer, bool suggestionOnShow, double required)
{
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("offerPanel"));
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setProperty("role", "cloud-panel");
    // Sets a mere suggestion apart from the user's own selection by its colour.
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
    auto *vram = new QHBoxLayout;
    vram->addWidget(text(QStringLiteral("VRAM Required: ") + noDecimals(required) + QStringLiteral(" GB"), {}, {},
                         TextRole::caption));
    vram->addStretch(1);
    // Total memory with the headroom in brackets: 24 GB with 12 to spare reads "24 GB (+12 GB)".
    vram->addWidget(text(noDecimals(offer.vramGB) + QStringLiteral(" GB (+") + noDecimals(offer.headroomVramGB)
                             + QStringLiteral(" GB)"),
                         {}, {}, TextRole::captionStrong));
    v->addLayout(vram);
    auto *fill = bar(QStringLiteral("vramBar"), fitTone(offer.fit));
    fill->setAccessibleName(QStringLiteral("VRAM needed"));
    // The share of the offer's memory that the models need: 12 of 24 GB fills half the bar. A need
    // above the offer's size is cut to a full bar by setFraction(), and a size of 0 is shown as
    // full without dividing by it.
    setFraction(fill, offer.vramGB > 0 ? required / offer.vramGB : 1.0);
    v->addWidget(fill);
    auto *telemetry = new QWidget;
    telemetry->setObjectName(QStringLiteral("telemetryBox"));
    telemetry->setAttribute(Qt::WA_StyledBackground);
    telemetry->setProperty("role", "cloud-inset");
    auto *grid = new QVBoxLayout(telemetry);
    grid->setSpacing(4);
    // One figure with its icon. The text wraps and may shrink to 60 px, so three of them fit side
    // by side in a narrow card.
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
    // Adds one line to the box; each number is the stretch, by which the widgets share the width.
    // The last line splits it 3 to 2 for its longer system text.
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
    // Reliability is a fraction, so 0.995 is shown as "99.5%".
    row({{badge("public", "Location", offer.geolocation.isEmpty() ? QStringLiteral("Global") : offer.geolocation), 1},
         {badge("verified", "Uptime", QString::number(offer.reliability * 100, 'f', 1) + QStringLiteral("%")), 1},
         {badge("bolt", "AI Compute", QString::number(offer.dlperf, 'f', 1) + QStringLiteral(" dlperf")), 1}});
    // The cast drops the decimals of the RAM size and does not round: 63.9 is shown as 63.
    row({{badge("memory", "System",
                QString::number(offer.cpuCores) + QStringLiteral(" vCPU \u00B7 ") + QString::number(qint64(offer.ramGB))
                    + QStringLiteral("GB RAM \u00B7 ") + QString::number(offer.diskGB) + QStringLiteral("GB Disk")),
          3},
         {badge("developer_board", "NVIDIA", T::cudaText(offer)), 2}});
    v->addWidget(telemetry);
    return panel;
}

// Makes the block above the list: a prompt when there is no offer to show, else the offer's panel,
// headed by a "Select this GPU" line if it is a suggestion. Apart from the spacing it reads just
// `look`, so equal looks mean that the block on show can stay.
QWidget *GpuRecommendationCard::makeTop(const TopLook &look)
{
    // Made out of sight in the content, shown when placed.
    auto *top = new QWidget(m_contentHost);
    auto *column = new QVBoxLayout(top);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(m_content->spacing());
    if (look.prompt) {
        auto *prompt = new QWidget;
        prompt->setObjectName(QStringLiteral("gpu_selection_prompt"));
        auto *p = new QVBoxLayout(prompt);
        p->setAlignment(Qt::AlignCenter);
        p->addWidget(
            MaterialIcons::label(look.hasModelsSelected ? QStringLiteral("touch_app") : QStringLiteral("layers"), 32,
                                 prompt, QStringLiteral("muted")),
            0, Qt::AlignCenter);
        p->addWidget(
            text(look.hasModelsSelected ? QStringLiteral("No GPU Selected") : QStringLiteral("No Models Selected"),
                 QStringLiteral("title"), {}, TextRole::cardTitle),
            0, Qt::AlignCenter);
        // Wrapped: the marketplace of the smallest window is narrower than the line.
        QLabel *hint = text(look.hasModelsSelected
                                ? QStringLiteral("Tap a GPU below to select it")
                                : QStringLiteral("Select a model to see personalized recommendations"),
                            QStringLiteral("muted"), {}, TextRole::caption);
        hint->setWordWrap(true);
        hint->setAlignment(Qt::AlignCenter);
        p->addWidget(hint);
        column->addWidget(prompt);
        return top;
    }
    if (look.suggestion) {
        auto *line = new QHBoxLayout;
        line->addWidget(MaterialIcons::label(QStringLiteral("auto_awesome"), 16, nullptr, QStringLiteral("warning")));
        auto *hint = text(QStringLiteral("Top recommendation for your models \u2014 tap it to select"), {}, {},
                          TextRole::caption);
        hint->setWordWrap(true);
        line->addWidget(hint, 1);
        auto *pick = button(QStringLiteral("Select this GPU"), QStringLiteral("text-button"),
                            QStringLiteral("select_recommended_btn"), {}, QStringLiteral("info"));
        // A copy, so the button selects the offer shown beside it even if the inputs have changed
        // by the time it is clicked.
        const MarketplaceOffer offer = look.offer;
        connect(pick, &QPushButton::clicked, this, [this, offer] { choose(offer); });
        line->addWidget(pick);
        column->addLayout(line);
    }
    column->addWidget(offerPanel(look.offer, look.suggestion, look.requiredVramGB));
    return top;
}

// Writes down what the content should be (top block, heading, rows) without touching what is on
// show, then either makes and places it at once or spreads the making over several turns.
void GpuRecommendationCard::buildContent()
{
    const auto suggested = suggestion();
    const bool suggestionOnShow = !m_in.selectedOffer && suggested;
    const auto shown = m_in.selectedOffer ? m_in.selectedOffer : suggested;
    TopLook top;
    top.hasModelsSelected = m_in.hasModelsSelected;
    if (shown) {
        top.prompt = false;
        // The panel does not use this flag. With a fixed value, a change in the model selection
        // alone does not count as a new look and the panel is not remade.
        top.hasModelsSelected = false;
        top.suggestion = suggestionOnShow;
        top.offer = *shown;
        // Without a recommendation the panel works with a need of 12 GB.
        top.requiredVramGB = m_in.recommendation ? m_in.recommendation->requirements.maxVramGB : 12;
    }
    // A block made for an earlier look but not yet placed is of no use now. Dropping it keeps the
    // rule that m_madeTop, when set, matches m_wantedTop.
    if (!(m_wantedTop == top) && m_madeTop) {
        m_madeTop->deleteLater();
        m_madeTop = nullptr;
    }
    m_wantedTop = top;

    const QList<MarketplaceOffer> offers = m_in.market ? m_in.market->allOffers : QList<MarketplaceOffer>();
    // Gets the settings of all three tabs at once; the current tab is passed along with them.
    const auto list = GpuOfferRanking::workingList(offers, m_topTab, m_rankMode, m_selectedSeries, m_series, m_search);
    const QString n = QStringLiteral(" (") + QString::number(list.size()) + QLatin1Char(')');
    m_wantedHeading = QStringLiteral("Live Available GPU Instances") + n;
    if (m_topTab == QLatin1String("series"))
        m_wantedHeading = QStringLiteral("GPUs in ") + m_selectedSeries + n;
    else if (m_topTab == QLatin1String("search"))
        m_wantedHeading = QStringLiteral("Search Results") + n;
    m_wantedClear = bool(m_in.selectedOffer);

    // Each row is described by a key, a function that makes its widget and, for offers, one that
    // updates it. The key decides on reuse: a widget already held under it is kept.
    QList<ListRow> rows;
    if (!list.isEmpty()) {
        for (const MarketplaceOffer &offer : list) {
            const bool selected = m_in.selectedOffer && offer.id == m_in.selectedOffer->id;
            // The selected row is not marked as recommended as well, so a row has at most one of
            // the two marks.
            const bool recommended = !selected && suggested && offer.id == suggested->id;
            ListRow row;
            // The two marks go into the key with the offer, as they are fixed when the row is
            // made; the remaining values can be renewed through `update`.
            row.key = QStringLiteral("offer/") + OfferRow::shape(offer, selected, recommended);
            row.make = [this, offer, selected, recommended]() -> QWidget * {
                auto *made = new OfferRow(offer, selected, recommended, m_contentHost);
                // Asks the row for its offer at the time of the click, as `update` may have
                // replaced the one it was made with.
                connect(made, &QPushButton::clicked, this, [this, made] { choose(made->offer()); });
                return made;
            };
            row.update = [offer](QWidget *made) {
                // The cast holds because keys beginning with "offer/" are given to rows made by
                // the function above and to no others.
                auto *offerRow = static_cast<OfferRow *>(made);
                if (!(offerRow->offer() == offer))
                    offerRow->setOffer(offer);
            };
            rows.append(row);
        }
    } else if (!m_in.market) {
        // With no market data yet, the compatible GPU tiers stand in for offers. These rows show
        // typical prices and have no click handler; the first is drawn as selected.
        bool firstTier = true;
        const QList<GpuTier> tiers = m_in.recommendation ? m_in.recommendation->compatibleGPUs : QList<GpuTier>();
        for (const GpuTier &tier : tiers) {
            const QString rate = tier.creditsPerHour
                                     ? QStringLiteral("~")
                                           + formatCreditsRate(tier.creditsPerHour, QStringLiteral("cr/hr"), 1)
                                           + QStringLiteral(" typical")
                                     : QStringLiteral("price unavailable");
            ListRow row;
            // Holds all that the row shows, so a changed price leads to a new widget and no
            // `update` is needed. The position keeps two tiers of equal name and price apart,
            // which would otherwise share one widget.
            row.key = QStringLiteral("tier/") + QString::number(rows.size()) + QLatin1Char('/') + tier.name
                      + QLatin1Char('/') + rate + QLatin1Char(firstTier ? '1' : '0');
            row.make = [this, name = tier.name, rate, firstTier]() -> QWidget * {
                auto *made = new QWidget(m_contentHost);
                made->setAttribute(Qt::WA_StyledBackground);
                made->setProperty("role", "cloud-row");
                made->setProperty("selected", firstTier);
                auto *h = new QHBoxLayout(made);
                h->addWidget(text(name, QStringLiteral("title"), {}, TextRole::label), 1);
                h->addWidget(text(rate, QStringLiteral("muted"), {}, TextRole::caption));
                return made;
            };
            rows.append(row);
            firstTier = false;
        }
    } else {
        // The market is there but nothing in it passes the current filter: a message takes the
        // place of the rows.
        const bool searching = m_topTab == QLatin1String("search");
        const QString said = searching ? QStringLiteral("No GPUs matching \"") + m_search + QLatin1Char('"')
                                       : QStringLiteral("No available GPUs in ") + m_selectedSeries;
        ListRow row;
        // The message is part of the key, so another search text without matches gets a new box
        // with the right wording.
        row.key = QStringLiteral("empty/") + QLatin1Char(searching ? 's' : '-') + said;
        row.make = [this, searching, said]() -> QWidget * {
            auto *empty = new QWidget(m_contentHost);
            empty->setObjectName(QStringLiteral("noOffers"));
            auto *e = new QVBoxLayout(empty);
            e->addWidget(MaterialIcons::label(QStringLiteral("search_off"), 28, empty, QStringLiteral("muted")), 0,
                         Qt::AlignCenter);
            e->addWidget(text(said, QStringLiteral("muted"), {}, TextRole::caption), 0, Qt::AlignCenter);
            if (searching) {
                auto *clearFilter = button(QStringLiteral("Clear search filter"), QStringLiteral("text-button"),
                                           QStringLiteral("clearSearchFilter"), {}, QStringLiteral("info"));
                // Clearing the field sets off a rebuild that replaces this box, so it is put off
                // until the button's click is done.
                connect(clearFilter, &QPushButton::clicked, this,
                        [this] { QTimer::singleShot(0, m_searchField, &QLineEdit::clear); });
                e->addWidget(clearFilter, 0, Qt::AlignCenter);
            }
            return empty;
        };
        rows.append(row);
    }
    m_wanted = rows;

    // Before its first placing (the card made hidden with its page) at once; then what is
    // new is made in turns while the list shown stays.
    if (!m_top || hasAllWanted()) {
        // Stops any making in turns, because the loop below finishes the whole job now.
        m_readying->cancel();
        // Without a deadline, so makeWanted() does not break off for lack of time.
        while (!makeWanted(QDeadlineTimer(QDeadlineTimer::Forever))) {
        }
        placeWanted();
        return;
    }
    // The work under way reads m_wanted and m_wantedTop afresh in each turn, so it takes up the
    // new description without being restarted.
    if (m_readying->isUnderWay())
        return;
    QPointer<GpuRecommendationCard> self(this);
    // Runs makeWanted() turn by turn until it returns true, then places the result. If the card is
    // gone, the step reports that it is done and the placing does nothing.
    m_readying->start([self](const QDeadlineTimer &deadline) { return !self || self->makeWanted(deadline); },
                      [self] {
                          if (self)
                              self->placeWanted();
                      });
}

// True from the moment new content is being made in turns until it is finished; during that time
// the old list is still on show.
bool GpuRecommendationCard::isReadying() const
{
    return m_readying->isUnderWay();
}

// Tells whether placing could happen without making anything: the top block is either on show
// already or made and waiting, and each wanted row has a widget that still exists.
bool GpuRecommendationCard::hasAllWanted() const
{
    if (!(m_topLook && *m_topLook == m_wantedTop) && !m_madeTop)
        return false;
    for (const ListRow &row : m_wanted) {
        // A missing key and a widget destroyed elsewhere both give null here.
        if (!m_made.value(row.key))
            return false;
    }
    return true;
}

// Makes widgets that are wanted but missing and returns true when none is left. When it returns
// false, the next call goes on from there, since finished rows are found in m_made and skipped.
bool GpuRecommendationCard::makeWanted(const QDeadlineTimer &deadline)
{
    // One widget made a call (more only in a turn whose share has grown: a row takes most of
    // a turn's budget), each polished and laid out before the next is made.
    const auto ready = [&](QWidget *made) {
        IdleWork::Piece polish = IdleWork::polishing(made);
        while (!polish(QDeadlineTimer(QDeadlineTimer::Forever))) {
        }
        if (auto *offerRow = qobject_cast<OfferRow *>(made))
            offerRow->finish();
        // Laid out at the list's width, as placing it will: the change then only moves it. On
        // its own: drawn to lay it out, it would have the whole window's layouts run, and the
        // list's again after it.
        const int width = m_list->geometry().width();
        // Before the first layout the list has no width to measure against, so laying out is left
        // to the placing.
        if (width > 0) {
            made->resize(width, made->hasHeightForWidth() ? made->heightForWidth(width) : made->sizeHint().height());
            IdleWork::Piece layOut = IdleWork::layingOut(made);
            while (!layOut(QDeadlineTimer(QDeadlineTimer::Forever))) {
            }
        }
    };
    // The deadline is not asked before the first widget of a call. Each call thus makes some
    // progress even when its time is already up, and the work cannot stall.
    bool first = true;
    // Needs no new block when the one on show already has the wanted look, for example after a
    // selection was changed and changed back.
    if (!(m_topLook && *m_topLook == m_wantedTop) && !m_madeTop) {
        m_madeTop = makeTop(m_wantedTop);
        ready(m_madeTop);
        first = false;
    }
    for (const ListRow &row : m_wanted) {
        if (m_made.value(row.key))
            continue;
        if (!first && !TurnSlicer::roomForAnotherStep(deadline))
            return false;
        QWidget *made = row.make();
        // Entered before it is polished, with the card's content as its parent; it stays hidden
        // until placeWanted() shows it.
        m_made.insert(row.key, made);
        ready(made);
        first = false;
    }
    return true;
}

// Swaps the prepared content in within one go. It expects the widgets to have been made, and
// afterwards m_made holds just the rows on show.
void GpuRecommendationCard::placeWanted()
{
    // Laid out once, at the end: each row shown would lay out the content again meanwhile.
    m_content->setEnabled(false);
    // With no new block waiting, the one on show already fits and stays untouched.
    if (m_madeTop) {
        if (m_top) {
            m_content->removeWidget(m_top);
            // Hidden at once, so the old and the new block are not seen together, but deleted
            // later, as one of its buttons may still be handling an event.
            m_top->hide();
            m_top->deleteLater();
        }
        m_top = m_madeTop;
        m_madeTop = nullptr;
        // Remembers what the block on show was made for; later comparisons with m_wantedTop rest
        // on this.
        m_topLook = m_wantedTop;
        m_content->insertWidget(0, m_top);
        m_top->show();
    }
    m_heading->setText(m_wantedHeading);
    m_clearSelection->setVisible(m_wantedClear);
    // Deletes the layout items only. The row widgets remain children of the content and are added
    // again below, which also puts them in the new order.
    while (QLayoutItem *item = m_list->takeAt(0))
        delete item;
    QHash<QString, QPointer<QWidget>> kept;
    for (const ListRow &row : std::as_const(m_wanted)) {
        QWidget *made = m_made.value(row.key);
        if (!made)
            continue;
        // A reused row may still hold the offer of an earlier market reading; here it gets the
        // current one.
        if (row.update)
            row.update(made);
        m_list->addWidget(made);
        made->show();
        kept.insert(row.key, made);
    }
    // What was not placed this time is no longer wanted, including rows made for a description
    // that was replaced before it was shown.
    for (auto it = m_made.cbegin(); it != m_made.cend(); ++it) {
        if (it.value() && !kept.contains(it.key())) {
            it.value()->hide();
            it.value()->deleteLater();
        }
    }
    m_made = kept;
    // Has to come before activate(), as a disabled layout does not lay anything out.
    m_content->setEnabled(true);
    // The rows take their new places before the next paint, which would show them where they stood.
    m_content->invalidate();
    m_content->activate();
    // Sent last, so that receivers find the new rows with their final geometry.
    emit contentPlaced();
}
