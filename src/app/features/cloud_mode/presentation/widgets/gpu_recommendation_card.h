#pragma once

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

// The "GPU Marketplace" column: the live offers three ways (recommended by one of four
// criteria, by series, by search), the chosen offer or the service's suggestion with its
// telemetry, and the rent-and-launch button. It owns no choice: picks go to the page.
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

private:
    void rebuild();
    void buildControls();
    void buildContent();
    QWidget *offerPanel(const MarketplaceOffer &offer, bool suggestion);
    QWidget *offerRow(const MarketplaceOffer &offer, bool selected, bool recommended);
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
    QVBoxLayout *m_content = nullptr;
    QPushButton *m_launch = nullptr;
};
