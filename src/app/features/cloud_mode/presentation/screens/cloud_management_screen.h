#pragma once

#include <QWidget>

#include <functional>

#include "features/cloud_mode/data/services/cloud_management_controller.h"
#include "features/cloud_mode/presentation/widgets/storage_inspector_widget.h"
#include "widgets/common/idle_work.h"

class ActiveInstancesPanel;
class GpuRecommendationCard;
class ModelSelectorWidget;
class QLabel;
class QProgressBar;
class QStackedWidget;
class QTabWidget;
class QHBoxLayout;
class ReadyThenShow;

// The cloud GPU page: pick models, see the recommendation and live GPU offers, size the
// storage, rent a GPU and follow it on the provisioning page; the user's instances are
// listed above. Three columns from 850 pixels wide, tabs below. Its logic is the
// controller's; this view draws it and supplies toasts, the confirmation and the page.
class CloudManagementScreen : public QWidget, public MadeAsLaidOut
{
    Q_OBJECT
public:
    // How the page is made: whole in its constructor, or (readied hidden behind what shows)
    // its header and banners at once and its views as laying it out asks for them
    // (IdleWork::layingOut), a view a step, placed for the width it was laid out at. Shown
    // before then, it makes the rest at once.
    enum class Build { now, inParts };

    CloudManagementScreen(bool isDark, std::function<void()> onReady, QWidget *parent = nullptr,
                          StudioServices services = StudioServices::current(), Build build = Build::now);
    ~CloudManagementScreen() override;

    // Its views are made and placed.
    bool isMade() const { return m_partsMade == partCount; }
    bool makeMissingParts(const QDeadlineTimer &deadline) override;

    CloudManagementController *controller() const { return m_controller; }
    // True while the three views stand side by side.
    bool showsColumns() const { return m_columnsShown; }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The views made by makeMissingParts, in order; the last step places them.
    enum Part { selectorPart, cardPart, thirdPart, placingPart, partCount };

    void makePart(int part);
    void rebuild();
    void showLoading();
    StorageInspectorWidget::Inputs inspectorInputs() const;
    StorageInspectorWidget *makeInspector();
    void placeViews();
    QCoro::Task<bool> confirmLaunch(MarketplaceOffer offer, int storageGB, LivePricingEstimate estimate);
    QCoro::Task<void> openProvisioning(QString instanceId, QString gpuName, QStringList models);
    QWidget *_buildTelemetryPlaceholder();

    bool m_isDark;
    std::function<void()> m_onReady;
    StudioServices m_services;
    CloudManagementController *m_controller = nullptr;
    QLabel *m_health = nullptr;
    QProgressBar *m_progress = nullptr;
    QWidget *m_progressGap = nullptr;
    QWidget *m_banner = nullptr;
    QLabel *m_bannerText = nullptr;
    QWidget *m_rentNote = nullptr;
    QLabel *m_rentNoteText = nullptr;
    QWidget *m_instancesNote = nullptr;
    QLabel *m_instancesNoteText = nullptr;
    ActiveInstancesPanel *m_instances = nullptr;
    ModelSelectorWidget *m_selector = nullptr;
    GpuRecommendationCard *m_card = nullptr;
    QStackedWidget *m_third = nullptr;
    QWidget *m_placeholder = nullptr;
    StorageInspectorWidget *m_inspector = nullptr;
    ReadyThenShow *m_inspectorReadying = nullptr;
    QStackedWidget *m_main = nullptr;
    QWidget *m_columns = nullptr;
    QHBoxLayout *m_columnLayout = nullptr;
    QTabWidget *m_tabs = nullptr;
    bool m_columnsShown = false;
    bool m_placed = false;
    int m_partsMade = 0;
};
