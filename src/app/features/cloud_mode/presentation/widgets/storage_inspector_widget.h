/*
 * Couples the values behind a storage and price panel with pointers to the labels, bars and
 * buttons that show them. Data comes in through the constructor and setInputs(), and three
 * callbacks given at construction lead back to the owner. The slider position and the live
 * estimate are state of the widget itself, held apart from the inputs, so a new Inputs value does
 * not by itself carry either of them.
 */
#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>

#include "features/cloud_mode/data/services/cloud_screen_texts.h"

#include <chrono>
#include <functional>
#include <optional>

#include "features/cloud_mode/data/models/live_pricing_estimate.h"
#include "features/cloud_mode/data/models/marketplace_offer.h"
#include "features/cloud_mode/data/models/recommendation_result.h"
#include "services/studio_services.h"

// Pointers are all this header needs of these classes, so their headers stay out of it; code that
// calls into them must include the full definitions.
class LabelSpinner;
class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;
class QVBoxLayout;

// The "Specs & Telemetry" column: the chosen offer's hardware (sample figures without
// one), the storage volume slider with a live hourly price, the disk footprint and cost
// breakdown, the selected models with remove buttons, and its own launch button.
class StorageInspectorWidget : public QWidget
{
    Q_OBJECT
public:
    struct Inputs
    {
        std::optional<RecommendationResult> recommendation;
        std::optional<MarketplaceOffer> selectedOffer;
        // The default of 0 differs from the 50 that m_slider starts with, so a default-made Inputs
        // does not describe the slider's first position.
        int storageGB = 0;
        std::optional<QString> blockMessage;
        // A launch runs: the button shows it, busy and disabled.
        CloudScreenTexts::LaunchBusy launchBusy = CloudScreenTexts::LaunchBusy::none;
    };
    using StorageCallback = std::function<void(int)>;
    using RemoveCallback = std::function<void(const QString &)>;
    using LaunchCallback = std::function<void(const std::optional<MarketplaceOffer> &, int)>;
    struct Options
    {
        std::chrono::milliseconds estimateDelay{350};
    };

    StorageInspectorWidget(Inputs inputs, StorageCallback onStorageChanged, bool isDark, RemoveCallback onRemoveModel,
                           LaunchCallback onLaunch, QWidget *parent = nullptr);

    void setInputs(Inputs inputs);
    // Only stores the values: a countdown already running in m_estimateTimer keeps the interval it
    // was started with.
    void setOptions(const Options &options) { m_options = options; }
    double _storageSliderValue() const { return m_slider; }
    void _onSliderChanged(double value);

private:
    void rebuild();
    void fetchLiveEstimate(int size);

    Inputs m_in;
    StorageCallback m_onStorageChanged;
    RemoveCallback m_onRemoveModel;
    LaunchCallback m_onLaunch;
    Options m_options;
    // Taken once for each widget, while it is constructed; a later change of what current()
    // returns does not replace this member.
    StudioServices m_services = StudioServices::current();
    double m_slider = 50;
    std::optional<LivePricingEstimate> m_live;
    int m_estimating = 0;
    QTimer m_estimateTimer;
    bool m_syncingSlider = false;

    QLabel *m_fit = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QLabel *m_totalPill = nullptr;
    QLabel *m_vramLeft = nullptr;
    QLabel *m_vramRight = nullptr;
    QProgressBar *m_vramBar = nullptr;
    QList<QLabel *> m_metrics;
    QLabel *m_volume = nullptr;
    QLabel *m_storagePill = nullptr;
    LabelSpinner *m_storageSpinner = nullptr;
    QSlider *m_sliderWidget = nullptr;
    QLabel *m_sliderLabel = nullptr;
    QList<QPushButton *> m_quick;
    QLabel *m_required = nullptr;
    QLabel *m_free = nullptr;
    QProgressBar *m_usageBar = nullptr;
    QList<QLabel *> m_footprint;
    QLabel *m_compute = nullptr;
    QLabel *m_leaseLabel = nullptr;
    QLabel *m_lease = nullptr;
    QLabel *m_total = nullptr;
    QList<QLabel *> m_network;
    QList<QLabel *> m_host;
    QLabel *m_modelsHeader = nullptr;
    QVBoxLayout *m_models = nullptr;
    QPushButton *m_launch = nullptr;
};
