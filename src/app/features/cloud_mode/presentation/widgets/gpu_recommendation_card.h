#pragma once

#include <QDeadlineTimer>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "features/cloud_mode/data/models/marketplace_offer.h"
#include "features/cloud_mode/data/models/marketplace_recommended_result.h"
#include "features/cloud_mode/data/models/recommendation_result.h"
#include "features/cloud_mode/data/services/cloud_screen_texts.h"
#include "features/cloud_mode/data/services/gpu_offer_ranking.h"
#include "services/studio_services.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QHBoxLayout;
class ReadyThenShow;

// The "GPU Marketplace" column: the live offers three ways (recommended by one of four
// criteria, by series, by search), the chosen offer or the service's suggestion with its
// telemetry, and the rent-and-launch button. It owns no choice: picks go to the page.
//
// New inputs keep the offer rows they list again (their figures brought up to date in
// place); the rows and the panel that are new are made hidden in turns of the loop's
// slicer while the list shown stays, then the whole list changes at once. Each row acts on
// the offer it shows; the launch button on the inputs of the moment, which it shows.
class GpuRecommendationCard : public QWidget
{
    Q_OBJECT
public:
    using OfferCallback = std::function<void(const std::optional<MarketplaceOffer> &)>;
    using LaunchCallback = std::function<void(const std::optional<MarketplaceOffer> &, std::optional<int>)>;

    struct Inputs
    {
        std::optional<RecommendationResult> recommendation;
        std::optional<MarketplaceRecommendedResult> market;
        std::optional<MarketplaceOffer> selectedOffer;
        bool hasModelsSelected = false;
        std::optional<QString> blockMessage;
        // A launch runs: the button shows it, busy and disabled.
        CloudScreenTexts::LaunchBusy launchBusy = CloudScreenTexts::LaunchBusy::none;
    };

    // The GPU series come through the cloud client of `services` (the page's).
    GpuRecommendationCard(Inputs inputs, OfferCallback onOfferSelected, bool isDark, LaunchCallback onLaunch,
                          QWidget *parent = nullptr, StudioServices services = StudioServices::current());

    void setInputs(Inputs inputs);
    QString topTab() const { return m_topTab; }
    QString rankMode() const { return m_rankMode; }
    // New rows are being made: the list shown is the one of earlier inputs.
    bool isReadying() const;

signals:
    // The content of the latest inputs shows.
    void contentPlaced();

private:
    // What the top of the content shows: the prompt, or an offer (the suggestion or the chosen one).
    struct TopLook
    {
        bool prompt = true;
        bool hasModelsSelected = false;
        bool suggestion = false;
        MarketplaceOffer offer;
        double requiredVramGB = 0;
        bool operator==(const TopLook &) const = default;
    };
    // One entry of the list below the heading: made once per key, brought up to date in place.
    struct ListRow
    {
        QString key;
        std::function<QWidget *()> make;
        std::function<void(QWidget *)> update;
    };

    void rebuild();
    void buildControls();
    void buildContent();
    // Makes what the wanted content lacks, hidden, a bounded amount a call: true when all is made.
    bool makeWanted(const QDeadlineTimer &deadline);
    bool hasAllWanted() const;
    // Shows the wanted content in one go.
    void placeWanted();
    QWidget *makeTop(const TopLook &look);
    QWidget *offerPanel(const MarketplaceOffer &offer, bool suggestion, double requiredVramGB);
    std::optional<MarketplaceOffer> suggestion() const;
    void choose(const std::optional<MarketplaceOffer> &offer);
    void loadSeries();

    Inputs m_in;
    StudioServices m_services;
    OfferCallback m_onOfferSelected;
    LaunchCallback m_onLaunch;
    QString m_topTab = QStringLiteral("recommended");
    QString m_rankMode = QStringLiteral("fastest");
    GpuOfferRanking::SeriesMap m_series;
    QString m_selectedSeries = GpuOfferRanking::allSeries;
    QString m_search;
    QLabel *m_fit = nullptr;
    QList<QPushButton *> m_tabs;
    QWidget *m_controlHost = nullptr;
    QHBoxLayout *m_controls = nullptr;
    QLineEdit *m_searchField = nullptr;
    QWidget *m_searchBox = nullptr;
    QPushButton *m_clearSearch = nullptr;
    QString m_controlsLook;
    QWidget *m_contentHost = nullptr;
    QVBoxLayout *m_content = nullptr;
    QPushButton *m_launch = nullptr;
    // The content shown (top, heading, list) and the content wanted, made as it comes.
    QWidget *m_top = nullptr;
    std::optional<TopLook> m_topLook;
    TopLook m_wantedTop;
    QPointer<QWidget> m_madeTop;
    QLabel *m_heading = nullptr;
    QPushButton *m_clearSelection = nullptr;
    QString m_wantedHeading;
    bool m_wantedClear = false;
    QVBoxLayout *m_list = nullptr;
    QList<ListRow> m_wanted;
    QHash<QString, QPointer<QWidget>> m_made;
    ReadyThenShow *m_readying = nullptr;
};
