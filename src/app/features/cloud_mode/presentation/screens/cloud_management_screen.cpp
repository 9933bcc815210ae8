/*
 * Shows the cloud GPU page and connects it to a CloudManagementController, which holds the state.
 * User actions start controller coroutines; the controller answers with changed(), on which
 * rebuild() reads the whole state again, and through the Ui hooks, which show toasts, the launch
 * dialog and the provisioning page. The three main views are made part by part through
 * makeMissingParts(), at the latest when the page is shown, and rebuild() leaves them alone until
 * then. placeViews() moves them between columns and tabs as the width changes.
 */
#include "features/cloud_mode/presentation/screens/cloud_management_screen.h"

#include "services/net/start_detached.h"
#include "widgets/common/centred_over_window.h"
#include "theme/typography.h"
#include "widgets/common/eliding_label.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>

#include "features/cloud_mode/data/models/cloud_formatters.h"
#include "features/cloud_mode/presentation/screens/instance_provisioning_screen.h"
#include "features/cloud_mode/presentation/widgets/active_instances_panel.h"
#include "features/cloud_mode/presentation/widgets/cloud_view_kit.h"
#include "features/cloud_mode/presentation/widgets/gpu_recommendation_card.h"
#include "features/cloud_mode/presentation/widgets/model_selector_widget.h"
#include "features/cloud_mode/presentation/widgets/storage_inspector_widget.h"
#include "widgets/account/modal_barrier_dialog.h"
#include "widgets/common/app_toast.h"
#include "widgets/common/idle_work.h"
#include "widgets/common/material_icons.h"
#include "widgets/common/ready_then_show.h"

using namespace CloudViewKit;

namespace {
// Page width at which the columns start: 850 shows columns, 849 shows tabs.
constexpr int columnsFrom = 850;
} // namespace

CloudManagementScreen::CloudManagementScreen(bool isDark, std::function<void()> onReady, QWidget *parent,
                                             StudioServices services, Build build)
    : QWidget(parent), m_isDark(isDark), m_onReady(std::move(onReady)), m_services(services)
{
    setObjectName(QStringLiteral("cloudManagementScreen"));
    setAttribute(Qt::WA_StyledBackground);
    setProperty("role", "page");
    m_controller = new CloudManagementController(services, this);
    m_inspectorReadying = new ReadyThenShow(this);
    CloudManagementController::Ui ui;
    // The toast hook holds a guarded pointer, so a notice that arrives after the page has gone
    // does nothing.
    QPointer<CloudManagementScreen> self(this);
    ui.toast = [self](CloudManagementController::Notice notice, const QString &message, const QString &title) {
        if (!self)
            return;
        switch (notice) {
        case CloudManagementController::Notice::info:
            AppToast::showInfo(self, message, title);
            break;
        case CloudManagementController::Notice::success:
            AppToast::showSuccess(self, message, title);
            break;
        case CloudManagementController::Notice::error:
            AppToast::showError(self, message, title);
            break;
        }
    };
    // The arguments are taken by value and moved on, so the coroutine's frame owns them while the
    // dialog is open.
    ui.confirmLaunch = [this](MarketplaceOffer offer, int storage, LivePricingEstimate estimate) {
        return confirmLaunch(std::move(offer), storage, std::move(estimate));
    };
    ui.openProvisioning = [this](QString id, QString gpu, QStringList models) {
        return openProvisioning(std::move(id), std::move(gpu), std::move(models));
    };
    m_controller->setUi(ui);
    // changed() tells nothing about what changed; each one leads to a full refresh from the
    // controller.
    connect(m_controller, &CloudManagementController::changed, this, &CloudManagementScreen::rebuild);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 12, 16, 12);
    outer->setSpacing(8);
    // The page follows the width it is given; the layout switch handles narrow ones.
    outer->setSizeConstraint(QLayout::SetNoConstraint);

    auto *header = new QHBoxLayout;
    auto *tile = MaterialIcons::label(QStringLiteral("cloud_sync"), 26, this, QStringLiteral("danger"));
    header->addWidget(tile);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    titles->addWidget(
        text(QStringLiteral("Halvex Cloud GPU Orchestrator"), QStringLiteral("title"), {}, TextRole::dialogTitle));
    // Cut with an ellipsis when the header is short of room (the whole text in its tooltip).
    auto *subtitle = new ElidingLabel;
    subtitle->setProperty("role", "muted");
    subtitle->setFont(Typography::font(TextRole::caption));
    subtitle->setFullText(QStringLiteral(
        "Dynamic VRAM recommendation, multi-model storage footprinting & high-throughput cloud instances."));
    titles->addWidget(subtitle);
    header->addLayout(titles, 1);
    m_health = text({}, QStringLiteral("cloud-tag"), QStringLiteral("warning"), TextRole::noteStrong);
    m_health->setObjectName(QStringLiteral("healthPill"));
    header->addWidget(m_health);
    auto *back = button(QStringLiteral("Return to Studio"), QStringLiteral("outlined"),
                        QStringLiteral("returnToStudio"), QStringLiteral("arrow_back"));
    // The callback may be empty, and calling an empty std::function would throw.
    connect(back, &QPushButton::clicked, this, [this] {
        if (m_onReady)
            m_onReady();
    });
    header->addWidget(back);
    auto *refresh = new QToolButton;
    refresh->setObjectName(QStringLiteral("refreshCatalog"));
    refresh->setProperty("role", "icon-button");
    refresh->setIcon(MaterialIcons::icon(QStringLiteral("refresh"), 20, ColorRole::text));
    refresh->setToolTip(QStringLiteral("Refresh Catalog & Recommendations"));
    refresh->setAccessibleName(QStringLiteral("Refresh Catalog & Recommendations"));
    connect(refresh, &QToolButton::clicked, m_controller, [this] {
        startDetached(m_controller->_loadCloudData(), "CloudManagementScreen", "Loading the cloud data");
    });
    header->addWidget(refresh);
    outer->addLayout(header);

    m_progress = new QProgressBar;
    m_progress->setObjectName(QStringLiteral("loadingLine"));
    m_progress->setAccessibleName(QStringLiteral("Loading"));
    m_progress->setProperty("role", "accent-bar");
    // A range of 0 to 0 turns the bar into a busy indicator, as the length of the loading is not
    // known.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(3);
    outer->addWidget(m_progress);
    // As high as the progress line and shown whenever that is hidden, so the content below does
    // not jump by 3 pixels when loading starts or ends.
    m_progressGap = new QWidget;
    m_progressGap->setFixedHeight(3);
    outer->addWidget(m_progressGap);

    m_banner = new QWidget;
    m_banner->setObjectName(QStringLiteral("rentals_paused_banner"));
    m_banner->setAttribute(Qt::WA_StyledBackground);
    m_banner->setProperty("role", "cloud-banner");
    auto *bannerRow = new QHBoxLayout(m_banner);
    bannerRow->addWidget(MaterialIcons::label(QStringLiteral("pause_circle"), 18, m_banner, QStringLiteral("warning")));
    m_bannerText = text({}, {}, {}, TextRole::caption);
    m_bannerText->setWordWrap(true);
    bannerRow->addWidget(m_bannerText, 1);
    outer->addWidget(m_banner);

    // After a rent whose answer never came: the GPU may have started.
    m_rentNote = new QWidget;
    m_rentNote->setObjectName(QStringLiteral("rent_uncertain_banner"));
    m_rentNote->setAttribute(Qt::WA_StyledBackground);
    m_rentNote->setProperty("role", "cloud-banner");
    auto *noteRow = new QHBoxLayout(m_rentNote);
    noteRow->addWidget(MaterialIcons::label(QStringLiteral("help_outline"), 18, m_rentNote, QStringLiteral("warning")));
    m_rentNoteText = text({}, {}, {}, TextRole::caption);
    m_rentNoteText->setObjectName(QStringLiteral("rent_uncertain_text"));
    m_rentNoteText->setWordWrap(true);
    noteRow->addWidget(m_rentNoteText, 1);
    outer->addWidget(m_rentNote);

    // The instance list could not be read: a GPU that bills may be missing from the page.
    m_instancesNote = new QWidget;
    m_instancesNote->setObjectName(QStringLiteral("instances_unknown_banner"));
    m_instancesNote->setAttribute(Qt::WA_StyledBackground);
    m_instancesNote->setProperty("role", "cloud-banner");
    auto *unknownRow = new QHBoxLayout(m_instancesNote);
    unknownRow->addWidget(
        MaterialIcons::label(QStringLiteral("cloud_off"), 18, m_instancesNote, QStringLiteral("warning")));
    m_instancesNoteText = text({}, {}, {}, TextRole::caption);
    m_instancesNoteText->setObjectName(QStringLiteral("instances_unknown_text"));
    m_instancesNoteText->setWordWrap(true);
    unknownRow->addWidget(m_instancesNoteText, 1);
    auto *retry = button(QStringLiteral("Retry"), QStringLiteral("text-button"), QStringLiteral("retry_instances"),
                         QStringLiteral("refresh"));
    connect(retry, &QPushButton::clicked, this, [this] {
        startDetached(m_controller->_refreshRentalsAndInstances(), "CloudManagementScreen",
                      "Reading the instances again");
    });
    unknownRow->addWidget(retry);
    outer->addWidget(m_instancesNote);

    auto stopInstance = [this](const QJsonObject &instance) {
        startDetached(m_controller->_stopActiveInstance(instance), "CloudManagementScreen", "Stopping an instance");
    };
    auto openInstance = [this](const QJsonObject &instance) {
        startDetached(m_controller->_openInstance(instance), "CloudManagementScreen", "Opening an instance");
    };
    // Starts with empty lists; rebuild() fills it and hides it while there are no active
    // instances.
    m_instances = new ActiveInstancesPanel({}, {}, isDark, stopInstance, openInstance);
    outer->addWidget(m_instances);

    // Holds both layouts as pages. The columns and the tabs exist all the time, but the three
    // views sit in only one of them.
    m_main = new QStackedWidget;
    m_columns = new QWidget;
    m_columnLayout = new QHBoxLayout(m_columns);
    m_columnLayout->setContentsMargins(0, 0, 0, 0);
    m_columnLayout->setSpacing(12);
    m_tabs = new QTabWidget;
    m_tabs->setObjectName(QStringLiteral("cloudTabs"));
    m_tabs->setDocumentMode(true);
    m_main->addWidget(m_columns);
    m_main->addWidget(m_tabs);
    outer->addWidget(m_main, 1);
    // One call may stop before all parts are made, so it is repeated until it reports that none is
    // missing. The other way of building leaves the views to later calls.
    if (build == Build::now) {
        while (!makeMissingParts(QDeadlineTimer(QDeadlineTimer::Forever))) {
        }
    } else {
        // The header and the banners as they will show, before the page is first laid out.
        rebuild();
    }
}

// Makes the parts still missing, in order, and returns true once none is left. A call with
// something missing makes at least one part even if the deadline has passed, so repeated calls
// always come to an end.
bool CloudManagementScreen::makeMissingParts(const QDeadlineTimer &deadline)
{
    // Each view takes milliseconds to make: one a call, more only in a turn with room for them.
    while (!isMade()) {
        // The count moves on before the part is made, so code that runs inside makePart() already
        // sees the new number.
        makePart(m_partsMade++);
        if (!TurnSlicer::roomForAnotherStep(deadline))
            break;
    }
    return isMade();
}

// Makes one part of the page. The placing part must come after the other three, because
// placeViews() and rebuild() use the selector, the card and the third view without checking for
// them.
void CloudManagementScreen::makePart(int part)
{
    // Made where they will be placed (a move into the columns restyles a view whole), or
    // inside the page for the tabs to take.
    QWidget *place = width() >= columnsFrom ? m_columns : this;
    switch (part) {
    case selectorPart:
        // Made with empty inputs; the rebuild() of the placing part supplies the models and the
        // selection.
        m_selector = new ModelSelectorWidget(
            {}, {},
            [this](const QStringList &ids) {
                startDetached(m_controller->_onSelectionChanged(ids), "CloudManagementScreen",
                              "Changing the model selection");
            },
            m_isDark, place);
        break;
    case cardPart:
        m_card = new GpuRecommendationCard(
            {}, [this](const std::optional<MarketplaceOffer> &offer) { m_controller->selectOffer(offer); }, m_isDark,
            [this](const std::optional<MarketplaceOffer> &offer, std::optional<int> storage) {
                startDetached(m_controller->_handleLaunchInstance(offer, storage), "CloudManagementScreen",
                              "Launching an instance");
            },
            place, m_services);
        // The card can still be preparing its rows when the controller has finished loading. No
        // changed() need follow then, so this signal updates the progress line.
        connect(m_card, &GpuRecommendationCard::contentPlaced, this, &CloudManagementScreen::showLoading);
        break;
    case thirdPart:
        // Holds the placeholder and, once models are selected, the inspector. Only this stack is
        // placed in a column or tab, so exchanging its content does not touch the page's layout.
        m_third = new QStackedWidget(place);
        m_third->setObjectName(QStringLiteral("thirdView"));
        m_placeholder = _buildTelemetryPlaceholder();
        m_third->addWidget(m_placeholder);
        break;
    case placingPart:
        // Placed for the width the page has now: columns or tabs, never both in turn; the
        // catalogue's rows made now, hidden, rather than as the page shows and starts.
        placeViews();
        m_controller->listBuiltInCatalogue();
        // Earlier refreshes returned before reaching the views, so the current state is handed to
        // them here.
        rebuild();
        break;
    }
}

CloudManagementScreen::~CloudManagementScreen() = default;

// Builds the card shown in the third view while no model is selected, and also while the inspector
// is still being prepared. The caller's addWidget() gives it its parent.
QWidget *CloudManagementScreen::_buildTelemetryPlaceholder()
{
    auto *box = card(QStringLiteral("telemetryPlaceholder"));
    auto *v = new QVBoxLayout(box);
    v->setAlignment(Qt::AlignCenter);
    v->setSpacing(8);
    v->addWidget(MaterialIcons::label(QStringLiteral("analytics"), 40, box, QStringLiteral("muted")), 0,
                 Qt::AlignCenter);
    v->addWidget(text(QStringLiteral("No Models Selected"), QStringLiteral("title"), {}, TextRole::sectionTitle), 0,
                 Qt::AlignCenter);
    auto *hint = text(QStringLiteral("Select a model to see compatibility and streaming estimates"),
                      QStringLiteral("muted"), {}, TextRole::caption);
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignCenter);
    v->addWidget(hint);
    auto *chip = new QWidget;
    chip->setAttribute(Qt::WA_StyledBackground);
    chip->setProperty("role", "pill");
    auto *c = new QHBoxLayout(chip);
    c->setContentsMargins(10, 4, 12, 4);
    c->addWidget(MaterialIcons::label(QStringLiteral("touch_app"), 16, chip, QStringLiteral("muted")));
    c->addWidget(text(QStringLiteral("Choose models from the left catalog"), {}, {}, TextRole::caption));
    v->addWidget(chip, 0, Qt::AlignCenter);
    return box;
}

void CloudManagementScreen::showEvent(QShowEvent *event)
{
    // Shown before laying it out made its views: they are made now, for the width it shows at.
    while (!makeMissingParts(QDeadlineTimer(QDeadlineTimer::Forever))) {
    }
    QWidget::showEvent(event);
    // Comes after the views are made, so that what the controller reports finds them in place. It
    // is called at every show, not just the first.
    m_controller->start();
}

void CloudManagementScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A provisioning page laid over this one belongs to no layout, so it is resized by hand. Only
    // direct children are meant: one on the window's stack is sized by that stack.
    for (auto *page : findChildren<InstanceProvisioningScreen *>(QString(), Qt::FindDirectChildrenOnly))
        page->setGeometry(rect());
    // Before the views exist there is nothing to move; the placing part picks the layout for the
    // width at that time.
    if (isMade())
        placeViews();
}

// Puts the three views into columns or tabs for the current width, and returns early when that
// layout is already in use, so a resize from 900 to 1000 moves nothing. All three views must
// exist.
void CloudManagementScreen::placeViews()
{
    const bool columns = width() >= columnsFrom;
    // m_placed makes the first call go through whatever m_columnsShown holds at the start.
    if (m_placed && columns == m_columnsShown)
        return;
    m_placed = true;
    m_columnsShown = columns;
    // The same three views move between the layouts, so their state stays.
    if (columns) {
        // removeTab() takes the page out without deleting it, and the remaining tabs move down, so
        // index 0 is removed until none is left.
        while (m_tabs->count() > 0)
            m_tabs->removeTab(0);
        // The stretch factors share the width 3:4:4; of 1100 free pixels the views get about 300,
        // 400 and 400, as far as their size limits allow.
        m_columnLayout->addWidget(m_selector, 3);
        m_columnLayout->addWidget(m_card, 4);
        m_columnLayout->addWidget(m_third, 4);
        m_main->setCurrentWidget(m_columns);
        // Back from the tabs, which hid them; a show polishes the view whole, so a view
        // placed here first is left to be polished with the page.
        for (QWidget *view : std::initializer_list<QWidget *>{m_selector, m_card, m_third}) {
            if (view->isHidden())
                view->show();
        }
    } else {
        m_columnLayout->removeWidget(m_selector);
        m_columnLayout->removeWidget(m_card);
        m_columnLayout->removeWidget(m_third);
        m_tabs->addTab(m_selector, QStringLiteral("AI Models"));
        m_tabs->addTab(m_card, QStringLiteral("GPU Marketplace"));
        // A single ampersand in a tab title marks a shortcut key; the doubled one is shown as one.
        m_tabs->addTab(m_third, QStringLiteral("Specs && Telemetry"));
        m_tabs->setCurrentIndex(0);
        m_main->setCurrentWidget(m_tabs);
    }
}

// Shows either the progress line or the gap of the same height, never both. It reads m_card
// without a check, so it may run only once the card is made.
void CloudManagementScreen::showLoading()
{
    // Loading until the answer shows: the marketplace's new rows may still be being made.
    const bool loading = m_controller->loading() || m_card->isReadying();
    m_progress->setVisible(loading);
    m_progressGap->setVisible(!loading);
}

// Copies the controller's state into the widgets. The header, the banners and the instance list
// are updated even before the views exist; the rest waits for isMade(). It keeps no record of
// earlier state, so it can run at any time and any number of times.
void CloudManagementScreen::rebuild()
{
    const auto *c = m_controller;
    m_health->setText(c->healthText());
    restyle(m_health, "tone", c->serviceHealthy() ? QStringLiteral("success") : QStringLiteral("warning"));
    const auto paused = c->rentalsPausedMessage();
    // Each of the three notes is optional: with a value its banner is shown, without one it is
    // hidden and its text emptied.
    m_banner->setVisible(bool(paused));
    m_bannerText->setText(paused ? *paused + QStringLiteral(" You can still browse GPUs and prices.") : QString());
    const auto rentNote = c->rentLostNote();
    m_rentNote->setVisible(bool(rentNote));
    m_rentNoteText->setText(rentNote.value_or(QString()));
    const auto instancesNote = c->instancesNote();
    m_instancesNote->setVisible(bool(instancesNote));
    m_instancesNoteText->setText(instancesNote.value_or(QString()));
    m_instances->setVisible(!c->activeInstances().isEmpty());
    m_instances->setInputs(c->activeInstances(), c->stoppingIds());
    if (!isMade())
        return; // the views are given the state as they are placed
    m_selector->setInputs(c->models(), c->selectedModelIds());
    GpuRecommendationCard::Inputs cardInputs;
    cardInputs.recommendation = c->recommendation();
    cardInputs.market = c->market();
    cardInputs.selectedOffer = c->selectedOffer();
    cardInputs.hasModelsSelected = !c->selectedModelIds().isEmpty();
    // The same message that fills the banner goes to the card, so both change in the same refresh.
    cardInputs.blockMessage = paused;
    cardInputs.launchBusy = c->launchBusy();
    m_card->setInputs(cardInputs);
    showLoading();

    if (c->selectedModelIds().isEmpty()) {
        // Cancelled before the inspector is dropped, so that no later turn goes on preparing it or
        // brings it to the front after the selection was emptied.
        m_inspectorReadying->cancel();
        if (m_inspector) {
            m_third->removeWidget(m_inspector);
            // Deletion is deferred because this refresh can be the result of the inspector's own
            // callback, when its last model is removed there. Clearing the pointer makes the next
            // selection build a new one.
            m_inspector->deleteLater();
            m_inspector = nullptr;
        }
        m_third->setCurrentWidget(m_placeholder);
    } else if (!m_inspector) {
        // Made hidden and readied in turns behind the placeholder, which shows until it is whole.
        m_inspectorReadying->start(
            [this, ready = IdleWork::Piece()](const QDeadlineTimer &deadline) mutable {
                // The first turn makes the inspector and returns false to be called again; the
                // following turns run the readying piece, kept in the lambda between calls, until
                // it returns true. From the first turn on m_inspector is set, so a refresh in
                // between updates the hidden inspector's inputs instead of starting again.
                if (!m_inspector) {
                    m_inspector = makeInspector();
                    m_third->addWidget(m_inspector);
                    // A stacked widget sizes only its current page, so the hidden inspector is
                    // given its final size here and is prepared for the width it will show at.
                    m_inspector->setGeometry(m_third->contentsRect());
                    ready = IdleWork::readyingHidden(m_inspector);
                    return false;
                }
                return ready(deadline);
            },
            [this] { m_third->setCurrentWidget(m_inspector); });
    } else {
        m_inspector->setInputs(inspectorInputs());
    }
}

// Used both to make the inspector and to refresh it, so a field added here reaches both paths.
StorageInspectorWidget::Inputs CloudManagementScreen::inspectorInputs() const
{
    const auto *c = m_controller;
    StorageInspectorWidget::Inputs inputs;
    inputs.recommendation = c->recommendation();
    inputs.selectedOffer = c->selectedOffer();
    inputs.storageGB = c->storageGB();
    inputs.blockMessage = c->rentalsPausedMessage();
    inputs.launchBusy = c->launchBusy();
    return inputs;
}

// Creates the inspector with the state of this moment and callbacks that lead back to the
// controller. The inspector changes no state of its own page; the result of an action returns
// through changed() and rebuild().
StorageInspectorWidget *CloudManagementScreen::makeInspector()
{
    // Made in its stack, not moved there whole.
    return new StorageInspectorWidget(
        inspectorInputs(), [this](int size) { m_controller->_onStorageChanged(size); }, m_isDark,
        [this](const QString &id) {
            // The controller takes the whole new selection, not a single removal: from a, b, c,
            // removing b sends a, c. Removing the last model sends an empty list, on which
            // rebuild() drops the inspector.
            QStringList ids = m_controller->selectedModelIds();
            ids.removeAll(id);
            startDetached(m_controller->_onSelectionChanged(ids), "CloudManagementScreen",
                          "Changing the model selection");
        },
        [this](const std::optional<MarketplaceOffer> &offer, int size) {
            startDetached(m_controller->_handleLaunchInstance(offer, size), "CloudManagementScreen",
                          "Launching an instance");
        },
        m_third);
}

// Asks the user to confirm a launch and completes with true only when the dialog was accepted;
// Cancel, Escape, a click outside or the dialog's destruction all give false. It starts nothing
// itself, the caller acts on the answer.
QCoro::Task<bool> CloudManagementScreen::confirmLaunch(MarketplaceOffer offer, int storageGB,
                                                       LivePricingEstimate estimate)
{
    // Dismissible: a click outside the card (or Escape) closes it like "Cancel".
    auto *dialog = new ModalBarrierDialog(this, 520, true);
    dialog->setObjectName(QStringLiteral("launchConfirmation"));
    // The dialog deletes itself once closed, so it must not be used after the wait; the answer
    // comes from the future alone.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Provision ") + offer.gpuName);
    // The card's padding and rhythm are the other dialogs' (the barrier dialog's column).
    QVBoxLayout *v = dialog->content();
    auto *title = new QHBoxLayout;
    title->setSpacing(10);
    title->addWidget(MaterialIcons::label(QStringLiteral("rocket_launch"), 24, dialog, QStringLiteral("danger")));
    title->addWidget(
        text(QStringLiteral("Provision ") + offer.gpuName, QStringLiteral("title"), {}, TextRole::dialogTitle), 1);
    v->addLayout(title);
    // Read once as the dialog opens: a later change of the selection does not alter the number or
    // the chips.
    const QStringList ids = m_controller->selectedModelIds();
    v->addWidget(text(QStringLiteral("Selected AI Models (") + QString::number(ids.size()) + QStringLiteral("):"), {},
                      {}, TextRole::captionStrong));
    auto *chips = new QHBoxLayout;
    for (const QString &id : ids)
        chips->addWidget(
            text(m_controller->modelName(id), QStringLiteral("cloud-tag"), QStringLiteral("info"), TextRole::note));
    chips->addStretch(1);
    v->addLayout(chips);
    v->addWidget(text(QStringLiteral("Hourly Rate: ")
                          + formatCreditsRate(estimate.totalCreditsPerHour, QStringLiteral("credits / hr"))
                          + QStringLiteral(" (GPU + ") + QString::number(storageGB) + QStringLiteral(" GB storage)"),
                      {}, {}, TextRole::label));
    // Shown when at least one of the two rates is present, so a price for a single direction still
    // appears.
    if (estimate.bandwidthDownCreditsPerGB || estimate.bandwidthUpCreditsPerGB)
        v->addWidget(text(QStringLiteral("Bandwidth, billed by usage: \u2193 ")
                              + formatCreditsRate(estimate.bandwidthDownCreditsPerGB, QStringLiteral("cr/GB"), 4)
                              + QStringLiteral(" \u00B7 \u2191 ")
                              + formatCreditsRate(estimate.bandwidthUpCreditsPerGB, QStringLiteral("cr/GB"), 4),
                          QStringLiteral("muted"), {}, TextRole::caption));
    v->addWidget(text(QStringLiteral("Allocated Storage: ") + QString::number(storageGB) + QStringLiteral(" GB Volume"),
                      {}, {}, TextRole::caption));
    auto *note = text(
        QStringLiteral(
            "The Cloud Orchestrator will allocate dedicated GPU instances, stream the model weights into your isolated volume, and connect your studio in seconds."),
        QStringLiteral("muted"), {}, TextRole::caption);
    note->setWordWrap(true);
    v->addWidget(note);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = button(QStringLiteral("Cancel"), QStringLiteral("plain"), QStringLiteral("cancelLaunch"));
    auto *go = button(QStringLiteral("Confirm & Launch"), QStringLiteral("filled"), QStringLiteral("confirmLaunch"),
                      QStringLiteral("check"));
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(go, &QPushButton::clicked, dialog, &QDialog::accept);
    buttons->addWidget(cancel);
    buttons->addWidget(go);
    v->addSpacing(4);
    v->addLayout(buttons);
    // Shared by the two handlers below, so the promise lives as long as either connection does,
    // whatever becomes of this function's frame.
    auto answer = std::make_shared<QPromise<int>>();
    answer->start();
    QFuture<int> future = answer->future();
    connect(dialog, &QDialog::finished, dialog, [answer](int code) {
        answer->addResult(code);
        answer->finish();
    });
    // Covers a dialog destroyed without having finished, for example together with its parent, and
    // counts it as a refusal. After a normal end the future is already finished and must not get a
    // second result.
    connect(dialog, &QObject::destroyed, this, [answer] {
        if (!answer->future().isFinished()) {
            answer->addResult(QDialog::Rejected);
            answer->finish();
        }
    });
    // open() returns at once, so the wait is the co_await below and no nested event loop runs.
    dialog->open();
    const int result = co_await future;
    co_return result == QDialog::Accepted;
}

// Shows the provisioning page for an instance and completes when that page is destroyed, which
// comes later than its closed() signal. The page is put on an enclosing page stack or, failing
// that, laid over this one.
QCoro::Task<void> CloudManagementScreen::openProvisioning(QString instanceId, QString gpuName, QStringList models)
{
    auto *page = new InstanceProvisioningScreen(instanceId, gpuName, models, m_isDark, m_onReady, nullptr, m_services);
    // A page on the window's page stack when there is one; otherwise over this page.
    QStackedWidget *stack = nullptr;
    // The search does not stop at the first match, so the outermost stack wins: inside a stack
    // that itself lies in the window's stack, the window's is taken.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *s = qobject_cast<QStackedWidget *>(w); s && s != m_main && s != m_third)
            stack = s;
    }
    // Remembered before the switch, to return to it on closing. The pointer is guarded because
    // that page may be deleted in the meantime.
    QPointer<QWidget> previous = stack ? stack->currentWidget() : nullptr;
    if (stack) {
        stack->addWidget(page);
        stack->setCurrentWidget(page);
    } else {
        // Outside any layout it needs its size set here; resizeEvent() keeps it filling the page
        // afterwards. raise() puts it above the widgets already there.
        page->setParent(this);
        page->setGeometry(rect());
        page->show();
        page->raise();
    }
    connect(page, &InstanceProvisioningScreen::closed, page, [page, stack, previous] {
        if (stack && previous)
            stack->setCurrentWidget(previous);
        page->hide();
        // Deferred, because the page is still emitting closed() here. Its destruction then
        // finishes the promise below.
        page->deleteLater();
    });
    auto gone = std::make_shared<QPromise<void>>();
    gone->start();
    QFuture<void> closed = gone->future();
    // Tied to the destruction rather than to closed(), so the wait also ends when the page is
    // deleted with its parent without having been closed. The handler uses only the shared promise
    // and therefore needs nothing from this screen.
    connect(page, &QObject::destroyed, [gone] { gone->finish(); });
    co_await closed;
}
