/*
 * Shows what a GPU offer provides and costs for the chosen models, lets the user size the storage
 * volume, and starts the launch. The inputs, the slider's size, the last estimate and the number
 * of running requests are the shared state; rebuild() redraws everything from them. A size picked
 * by the user goes through _onSliderChanged(), which tells the owner and starts a timer, and the
 * timer leads to fetchLiveEstimate(). The answer is stored and drawn by another rebuild(), and the
 * launch button opens only once a current total price is there.
 */
#include "features/cloud_mode/presentation/widgets/storage_inspector_widget.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include <QJsonObject>

#include "features/cloud_mode/data/models/cloud_formatters.h"
#include "features/cloud_mode/data/services/cloud_api_service.h"
#include "features/cloud_mode/data/services/cloud_screen_texts.h"
#include "features/cloud_mode/presentation/widgets/cloud_view_kit.h"
#include "widgets/feed/feed_flow_layout.h"
#include "services/net/start_detached.h"
#include "widgets/common/label_spinner.h"
#include "widgets/common/material_icons.h"

using namespace CloudViewKit;
namespace T = CloudScreenTexts;

namespace {

// rebuild() pairs m_quick[i] with quickSizes[i], so the chips must be made in this order. The
// sizes are multiples of 10 between 10 and 1000, so the slider can stand exactly on each of them.
const QList<int> quickSizes{10, 30, 50, 100, 200, 500, 1000};

QWidget *sectionHeader(const QString &icon, const QString &tone, const QString &title)
{
    auto *w = new QWidget;
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(2, 6, 0, 0);
    h->addWidget(MaterialIcons::label(icon, 16, w, tone));
    h->addWidget(text(title, QStringLiteral("title"), {}, TextRole::label), 1);
    return w;
}

// setLayout() hands the layout to the card and makes the widgets already added to it children of
// the card, so sections can be filled first and wrapped afterwards.
QWidget *sectionCard(QLayout *content, const QString &name)
{
    auto *c = new QWidget;
    c->setObjectName(name);
    c->setAttribute(Qt::WA_StyledBackground);
    c->setProperty("role", "cloud-inset");
    c->setLayout(content);
    return c;
}

// Makes an empty label for rebuild() to fill. Its width hint is ignored, so a long value cannot
// widen the column; labels that have to show their whole text are set back to Preferred by the
// constructor.
QLabel *valueLabel(const QString &name, TextRole font = TextRole::caption)
{
    auto *l = text({}, {}, {}, font);
    l->setObjectName(name);
    l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return l;
}

// Parameters are taken by value because the coroutine outlives the call that starts it: references
// to the caller's locals would dangle after the first co_await.
QCoro::Task<void> estimate(QPointer<StorageInspectorWidget> self, CloudApiService *client, QString offerId, int size,
                           std::function<void(std::optional<LivePricingEstimate>)> done)
{
    std::optional<LivePricingEstimate> answer;
    // A failure of any kind leaves `answer` empty and still reaches done(), which has to run so
    // that m_estimating goes down again.
    try {
        answer = co_await client->estimateStoragePricing(offerId, size, 1.0);
    } catch (...) {
    }
    // The widget may have been destroyed during the wait; the QPointer is null then and the answer
    // is dropped.
    if (self)
        done(answer);
}

} // namespace

// Builds the whole tree once with empty labels; later changes only refill it, except for the model
// rows. The order within m_metrics, m_footprint, m_network and m_host matters, as rebuild()
// addresses them by index.
StorageInspectorWidget::StorageInspectorWidget(Inputs inputs, StorageCallback onStorageChanged, bool isDark,
                                               RemoveCallback onRemoveModel, LaunchCallback onLaunch, QWidget *parent)
    : QWidget(parent), m_in(std::move(inputs)), m_onStorageChanged(std::move(onStorageChanged)),
      m_onRemoveModel(std::move(onRemoveModel)), m_onLaunch(std::move(onLaunch))
{
    Q_UNUSED(isDark)
    styleAsCard(this, QStringLiteral("storageInspector"));
    // m_slider holds the size in GB, not a slider step, and may lie between two steps.
    m_slider = T::startingStorage(m_in.storageGB, m_in.recommendation);
    m_estimateTimer.setSingleShot(true);
    // The size is read when the timer fires, not when it starts, so the last position of a drag is
    // the one priced.
    connect(&m_estimateTimer, &QTimer::timeout, this, [this] { fetchLiveEstimate(int(std::lround(m_slider))); });

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    QHBoxLayout *header = cardHeader(this, QStringLiteral("analytics"), QStringLiteral("info"),
                                     QStringLiteral("GPU Specs & Telemetry"));
    m_fit = valueLabel(QStringLiteral("fitBadge"), TextRole::smallStrong);
    m_fit->setProperty("role", "cloud-tag");
    // The badge stands beside the heading and needs its full text, so it takes back a real width.
    m_fit->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    header->addWidget(m_fit);
    column->addLayout(header);

    auto *host = new QWidget;
    auto *body = new QVBoxLayout(host);
    body->setContentsMargins(0, 0, 6, 0);
    body->setSpacing(8);
    // The scroll area takes its place before the sections go into it: a finished tree moved
    // into a parent has every widget in it resolve its font and style again, and the whole
    // content moved twice took 20 ms.
    auto *scroll = new QScrollArea;
    scroll->setFocusPolicy(Qt::NoFocus); // its contents take the focus, not the container
    scroll->setObjectName(QStringLiteral("inspectorScroll"));
    scroll->setProperty("role", "transparent");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // With the bar always present the viewport keeps its width, so wrapped labels do not reflow
    // when the content grows or shrinks.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(host);
    column->addWidget(scroll, 1);

    // a. GPU card.
    auto *gpu = new QVBoxLayout;
    auto *gpuTop = new QHBoxLayout;
    auto *names = new QVBoxLayout;
    m_title = valueLabel(QStringLiteral("gpuTitle"), TextRole::dialogTitle);
    m_subtitle = valueLabel(QStringLiteral("gpuSubtitle"), TextRole::note);
    m_subtitle->setProperty("role", "muted");
    names->addWidget(m_title);
    names->addWidget(m_subtitle);
    gpuTop->addLayout(names, 1);
    m_totalPill = valueLabel(QStringLiteral("gpuRatePill"), TextRole::noteStrong);
    m_totalPill->setProperty("role", "cloud-tag");
    m_totalPill->setProperty("tone", "success");
    m_totalPill->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    gpuTop->addWidget(m_totalPill, 0, Qt::AlignTop);
    gpu->addLayout(gpuTop);
    auto *vram = new QHBoxLayout;
    m_vramLeft = valueLabel(QStringLiteral("vramRequired"));
    m_vramRight = valueLabel(QStringLiteral("vramGpu"), TextRole::captionStrong);
    m_vramRight->setAlignment(Qt::AlignRight);
    vram->addWidget(m_vramLeft, 1);
    vram->addWidget(m_vramRight, 1);
    gpu->addLayout(vram);
    m_vramBar = bar(QStringLiteral("vramBar"), QStringLiteral("success"));
    m_vramBar->setAccessibleName(QStringLiteral("VRAM in use"));
    gpu->addWidget(m_vramBar);
    auto *metrics = new QGridLayout;
    for (int i = 0; i < 4; ++i) {
        auto *m = valueLabel(QStringLiteral("metric%1").arg(i), TextRole::note);
        m->setWordWrap(true);
        // Fills two columns row by row: i = 0 and 1 go to the first row, 2 and 3 to the second.
        metrics->addWidget(m, i / 2, i % 2);
        m_metrics.push_back(m);
    }
    gpu->addLayout(metrics);
    body->addWidget(sectionCard(gpu, QStringLiteral("gpuSection")));

    // b, c. Storage.
    body->addWidget(sectionHeader(QStringLiteral("cloud_upload"), QStringLiteral("purple"),
                                  QStringLiteral("Cloud Storage Volume Allocation")));
    auto *storage = new QVBoxLayout;
    auto *volumeRow = new QHBoxLayout;
    m_volume = valueLabel(QStringLiteral("volumeSize"), TextRole::cardTitle);
    volumeRow->addWidget(m_volume, 1);
    m_storagePill = valueLabel(QStringLiteral("storageRatePill"), TextRole::noteStrong);
    m_storagePill->setProperty("role", "cloud-tag");
    m_storagePill->setProperty("tone", "purple");
    m_storagePill->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_storageSpinner = new LabelSpinner(m_storagePill, ColorRole::cloudPurple);
    m_storageSpinner->setAccessibleName(QStringLiteral("Estimating the storage price"));
    volumeRow->addWidget(m_storagePill);
    storage->addLayout(volumeRow);
    auto *sliderRow = new QHBoxLayout;
    m_sliderWidget = new QSlider(Qt::Horizontal);
    m_sliderWidget->setObjectName(QStringLiteral("storageSlider"));
    m_sliderWidget->setAccessibleName(QStringLiteral("Storage volume size"));
    // One step is 10 GB, so 1 to 100 covers 10 to 1000 GB, the same range that _onSliderChanged()
    // clamps to.
    m_sliderWidget->setRange(1, 100);
    m_sliderWidget->setPageStep(1);
    // rebuild() moves the slider too; the flag lets only the user's moves through as a new size.
    connect(m_sliderWidget, &QSlider::valueChanged, this, [this](int step) {
        if (!m_syncingSlider)
            _onSliderChanged(step * 10.0);
    });
    sliderRow->addWidget(m_sliderWidget, 1);
    m_sliderLabel = valueLabel(QStringLiteral("sliderLabel"), TextRole::captionStrong);
    m_sliderLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sliderRow->addWidget(m_sliderLabel);
    storage->addLayout(sliderRow);
    // The quick sizes wrap onto a second run where the card is narrow: in a strip that
    // scrolled across, the last chips stood cut at its edge.
    auto *chipHost = new QWidget;
    auto *chips = new FeedFlowLayout(Qt::AlignLeft, 4, 4, chipHost);
    for (int size : quickSizes) {
        auto *chip = button(QString::number(size) + QStringLiteral(" GB"), QStringLiteral("cloud-chip"),
                            QStringLiteral("quick_%1").arg(size));
        chip->setProperty("tone", "purple");
        // A quick size is already in GB and needs no factor of 10. From here on it takes the same
        // path as a drag, delay included.
        connect(chip, &QPushButton::clicked, this, [this, size] { _onSliderChanged(size); });
        chips->addWidget(chip);
        m_quick.push_back(chip);
    }
    chips->setContentsMargins(0, 0, 0, 0);
    storage->addWidget(chipHost);
    auto *space = new QHBoxLayout;
    m_required = valueLabel(QStringLiteral("requiredSpace"));
    m_free = valueLabel(QStringLiteral("freeSpace"), TextRole::captionStrong);
    m_free->setAlignment(Qt::AlignRight);
    space->addWidget(m_required, 1);
    space->addWidget(m_free, 1);
    storage->addLayout(space);
    m_usageBar = bar(QStringLiteral("usageBar"), QStringLiteral("purple"));
    m_usageBar->setAccessibleName(QStringLiteral("Storage needed"));
    storage->addWidget(m_usageBar);
    auto *foot = new QHBoxLayout;
    // In order: model weights, engine, output buffer.
    for (int i = 0; i < 3; ++i) {
        auto *chip = valueLabel(QStringLiteral("footprint%1").arg(i), TextRole::note);
        chip->setWordWrap(true);
        foot->addWidget(chip, 1);
        m_footprint.push_back(chip);
    }
    storage->addLayout(foot);
    body->addWidget(sectionCard(storage, QStringLiteral("storageSection")));

    // d. Cost.
    auto *cost = new QGridLayout;
    cost->addWidget(text(QStringLiteral("GPU Hourly Compute:"), QStringLiteral("muted"), {}, TextRole::caption), 0, 0);
    m_compute = valueLabel(QStringLiteral("computeRate"), TextRole::captionStrong);
    m_compute->setAlignment(Qt::AlignRight);
    cost->addWidget(m_compute, 0, 1);
    m_leaseLabel = valueLabel(QStringLiteral("leaseLabel"));
    m_leaseLabel->setProperty("role", "muted");
    cost->addWidget(m_leaseLabel, 1, 0);
    m_lease = valueLabel(QStringLiteral("leaseRate"), TextRole::captionStrong);
    m_lease->setAlignment(Qt::AlignRight);
    cost->addWidget(m_lease, 1, 1);
    auto *divider = new QFrame;
    divider->setProperty("role", "divider");
    cost->addWidget(divider, 2, 0, 1, 2);
    cost->addWidget(text(QStringLiteral("Total Hourly Cost:"), QStringLiteral("title"), {}, TextRole::bodyBold), 3, 0);
    m_total = valueLabel(QStringLiteral("storage_panel_total_rate"), TextRole::bodyBold);
    m_total->setProperty("tone", "success");
    m_total->setAlignment(Qt::AlignRight);
    cost->addWidget(m_total, 3, 1);
    body->addWidget(sectionCard(cost, QStringLiteral("costSection")));

    // e, f. Network.
    body->addWidget(sectionHeader(QStringLiteral("speed"), QStringLiteral("warning"),
                                  QStringLiteral("Internet Speed & Weights Streaming")));
    auto *net = new QGridLayout;
    const QStringList netLabels{"DOWNLOAD SPEED", "UPLOAD SPEED", "Model Weights Stream", "Bandwidth (by usage)"};
    for (int i = 0; i < 4; ++i) {
        // Each caption sits above its value: i = 2 puts the caption in grid row 2 and the value in
        // row 3, both in column 0. The host grid below uses the same arithmetic.
        net->addWidget(text(netLabels[i], QStringLiteral("muted"), {}, TextRole::small), (i / 2) * 2, i % 2);
        auto *v = valueLabel(QStringLiteral("network%1").arg(i), TextRole::captionBold);
        net->addWidget(v, (i / 2) * 2 + 1, i % 2);
        m_network.push_back(v);
    }
    body->addWidget(sectionCard(net, QStringLiteral("networkSection")));

    // g, h. Host.
    body->addWidget(sectionHeader(QStringLiteral("public"), QStringLiteral("info"),
                                  QStringLiteral("Location & Host Infrastructure")));
    auto *hostGrid = new QGridLayout;
    const QStringList hostLabels{"Data Center Location", "Host Reliability SLA", "Direct Open Ports",
                                 "Hardware Status"};
    for (int i = 0; i < 4; ++i) {
        hostGrid->addWidget(text(hostLabels[i], QStringLiteral("muted"), {}, TextRole::small), (i / 2) * 2, i % 2);
        auto *v = valueLabel(QStringLiteral("host%1").arg(i), TextRole::captionBold);
        hostGrid->addWidget(v, (i / 2) * 2 + 1, i % 2);
        m_host.push_back(v);
    }
    body->addWidget(sectionCard(hostGrid, QStringLiteral("hostSection")));

    // i, j. Models.
    auto *modelsHeader = new QWidget;
    auto *mh = new QHBoxLayout(modelsHeader);
    mh->setContentsMargins(2, 6, 0, 0);
    mh->addWidget(MaterialIcons::label(QStringLiteral("folder"), 16, modelsHeader, QStringLiteral("muted")));
    m_modelsHeader = valueLabel(QStringLiteral("modelsHeader"), TextRole::label);
    mh->addWidget(m_modelsHeader, 1);
    body->addWidget(modelsHeader);
    // Stays empty here; rebuild() fills it with one row per model.
    m_models = new QVBoxLayout;
    body->addWidget(sectionCard(m_models, QStringLiteral("modelsSection")));
    body->addStretch(1);

    m_launch = button({}, QStringLiteral("cloud-launch"), QStringLiteral("storage_launch_btn"),
                      QStringLiteral("rocket_launch"));
    // The busy state is checked again at the click, so a launch already under way is not started
    // twice. The size goes out in whole GB, as it does to the storage callback.
    connect(m_launch, &QPushButton::clicked, this, [this] {
        if (m_onLaunch && m_in.launchBusy == T::LaunchBusy::none)
            m_onLaunch(m_in.selectedOffer, int(std::lround(m_slider)));
    });
    column->addWidget(m_launch);

    // Needed although fetchLiveEstimate() rebuilds as well: without an offer there is no fetch,
    // and this call alone fills the labels.
    rebuild();
    if (m_in.selectedOffer)
        fetchLiveEstimate(int(std::lround(m_slider)));
}

// Takes the page's new state and decides whether a new price is needed. A different offer is
// priced at once; for the same offer only a changed storage size can start a request. Other
// changes, such as the busy state or the block message, are just redrawn.
void StorageInspectorWidget::setInputs(Inputs inputs)
{
    // The old id, presence and size are copied first because the assignment below overwrites m_in.
    const QString before = m_in.selectedOffer ? m_in.selectedOffer->id : QString();
    const bool hadOffer = bool(m_in.selectedOffer);
    const int previousStorage = m_in.storageGB;
    m_in = std::move(inputs);
    // Two absent offers count as the same, so updates without an offer do not ask for a price.
    const bool sameOffer = hadOffer == bool(m_in.selectedOffer) && (!hadOffer || before == m_in.selectedOffer->id);
    if (!sameOffer) {
        // Draws the new offer at the size the slider already has. If the offer is gone, the fetch
        // below returns early and this is the only redraw.
        rebuild();
        fetchLiveEstimate(int(std::lround(m_slider)));
        return;
    }
    // Only a size that differs from the previous input moves the slider; repeating the old one
    // leaves the user's position alone.
    if (m_in.storageGB != previousStorage && m_in.storageGB > 0) {
        // A size outside the range is pulled to its edge: 5 becomes 10 and 1500 becomes 1000.
        const double next = std::clamp(double(m_in.storageGB), 10.0, 1000.0);
        const bool moved = std::lround(next) != std::lround(m_slider);
        m_slider = next;
        // A size the page chose by itself (a raise to the recommended plan) gets its
        // price at once, so the launch is not left waiting on "updating…".
        if (moved && !m_estimateTimer.isActive())
            fetchLiveEstimate(int(std::lround(m_slider)));
    }
    rebuild();
}

// The entry for sizes picked by the user, from the slider or a quick chip. The display follows at
// once, while the price waits until the changes pause.
void StorageInspectorWidget::_onSliderChanged(double value)
{
    // Set before the callback below: if the owner answers it with setInputs() at this same size,
    // nothing has moved and no extra request starts.
    m_slider = std::clamp(value, 10.0, 1000.0);
    rebuild();
    const int size = int(std::lround(m_slider));
    if (m_onStorageChanged)
        m_onStorageChanged(size);
    // Starting a running timer restarts it, so a drag over many steps ends in one request,
    // estimateDelay after the last step.
    m_estimateTimer.start(m_options.estimateDelay);
}

// Asks for the price of the current offer at `size` GB without blocking. Without an offer, or with
// an empty id, it returns before the count is touched.
void StorageInspectorWidget::fetchLiveEstimate(int size)
{
    if (!m_in.selectedOffer || m_in.selectedOffer->id.isEmpty())
        return;
    // A count and not a flag, because requests can overlap: with two running, the first answer
    // brings it to 1 and the price still shows as being estimated.
    ++m_estimating;
    // Shows the spinner and the pending state before the request goes out.
    rebuild();
    QPointer<StorageInspectorWidget> self(this);
    // Holds a QPointer instead of `this`, since the answer can come after the widget is gone.
    std::function<void(std::optional<LivePricingEstimate>)> done = [self](std::optional<LivePricingEstimate> answer) {
        if (!self)
            return;
        // An empty answer is stored too, so a failed request clears the earlier estimate rather
        // than leaving it on show.
        self->m_live = answer;
        self->m_estimating = std::max(0, self->m_estimating - 1);
        self->rebuild();
    };
    startDetached(estimate(self, m_services.cloudService(), m_in.selectedOffer->id, size, done),
                  "StorageInspectorWidget", "Estimating the storage");
}

// Redraws everything from the current state and starts no request, so it can run after any change.
// Labels and bars are updated in place; the model rows are deleted and made anew each time.
void StorageInspectorWidget::rebuild()
{
    const auto &offer = m_in.selectedOffer;
    // The figures are worked out in one place and passed the last estimate along with the size and
    // offer it has to suit. Prices below are read from f.current, not from m_live.
    const auto f = T::storageFigures(m_slider, m_in.recommendation, offer, m_live, m_estimating > 0);
    const auto cur = f.current;
    // Takes a pointer to member, so one helper serves the total, compute and storage rates. With
    // no current estimate, or one that lacks the field, priceText() gets an empty value and the
    // pending flag to choose its words.
    auto price = [&](std::optional<double> LivePricingEstimate::*field, const QString &unit) {
        return T::priceText(cur ? (*cur).*field : std::nullopt, f.pending, unit);
    };
    m_fit->setText(f.fit.toUpper());
    restyle(m_fit, "tone", fitTone(f.fit));
    m_title->setText(f.title);
    // When no offer is selected, fixed sample figures are drawn here and in several lines below.
    m_subtitle->setText(offer ? offer->provider.toUpper() + QStringLiteral(" Host \u00B7 #") + offer->id
                              : QStringLiteral("VAST.AI VERIFIED NODE \u00B7 SAMPLE HOST"));
    m_totalPill->setText(price(&LivePricingEstimate::totalCreditsPerHour, QStringLiteral("cr/hr")));
    m_vramLeft->setText(QStringLiteral("VRAM: ") + QString::number(f.requiredVram, 'f', 0) + QStringLiteral("GB Req."));
    m_vramRight->setText(QString::number(f.gpuVram, 'f', 0) + QStringLiteral("GB (+")
                         + QString::number(f.headroom, 'f', 0) + QStringLiteral("GB)"));
    // A GPU size of 0 would divide by zero, so the bar is drawn full instead. A model set needing
    // 12 on a GPU with 24 fills half of it.
    setFraction(m_vramBar, f.gpuVram > 0 ? f.requiredVram / f.gpuVram : 1.0);
    restyle(m_vramBar, "tone", fitTone(f.fit));
    m_metrics[0]->setText(QStringLiteral("AI Score: ")
                          + (offer ? QString::number(offer->dlperf, 'f', 1) : QStringLiteral("122.8"))
                          + QStringLiteral(" dlperf"));
    m_metrics[1]->setText(QStringLiteral("Host Rig: ")
                          + (offer ? QString::number(offer->cpuCores) + QStringLiteral(" vCPU \u00B7 ")
                                         + QString::number(qint64(offer->ramGB))
                                   : QStringLiteral("32 vCPU \u00B7 129"))
                          + QStringLiteral("GB RAM"));
    m_metrics[2]->setText(QStringLiteral("Local NVMe: ")
                          + (offer ? QString::number(offer->diskGB) : QStringLiteral("362"))
                          + QStringLiteral(" GB SSD"));
    m_metrics[3]->setText(QStringLiteral("NVIDIA Stack: ")
                          + (offer ? T::cudaText(*offer) : QStringLiteral("CUDA 13.2 (v595.84)")));

    m_volume->setText(QString::number(f.size) + QStringLiteral(" GB Volume"));
    m_storagePill->setText(price(&LivePricingEstimate::storageCreditsPerHour, QStringLiteral("credits/hr")));
    m_storageSpinner->setSpinning(m_estimating > 0);
    // setValue() emits valueChanged before it returns. Unguarded, a size of 55 would round to step
    // 6, come back as 60 and replace the chosen size, besides reporting a change the user did not
    // make.
    m_syncingSlider = true;
    m_sliderWidget->setValue(int(std::lround(m_slider / 10.0)));
    m_syncingSlider = false;
    m_sliderLabel->setText(QString::number(f.size) + QStringLiteral(" GB"));
    // A chip lights up only on an exact match; at 60 GB none of them is active.
    for (int i = 0; i < m_quick.size(); ++i)
        restyle(m_quick[i], "active", quickSizes[i] == f.size);
    m_required->setText(QStringLiteral("Required: ") + QString::number(f.footprint, 'f', 1) + QStringLiteral(" GB"));
    m_free->setText(QStringLiteral("Free: ") + QString::number(f.freeSpace, 'f', 1) + QStringLiteral(" GB"));
    // Less than 2 GB left over turns the figure to "danger"; exactly 2 is still "success".
    restyle(m_free, "tone", f.freeSpace >= 2 ? QStringLiteral("success") : QStringLiteral("danger"));
    setFraction(m_usageBar, f.usage);
    // Both limits are exclusive: a usage of 0.75 stays purple, 0.8 and 0.9 give the warning, and
    // 0.91 gives danger.
    restyle(m_usageBar, "tone",
            f.usage > 0.9    ? QStringLiteral("danger")
            : f.usage > 0.75 ? QStringLiteral("warning")
                             : QStringLiteral("purple"));
    m_footprint[0]->setText(QStringLiteral("Model Weights: ") + QString::number(f.modelWeights, 'f', 1)
                            + QStringLiteral(" GB"));
    m_footprint[1]->setText(QStringLiteral("Engine & venv: ") + QString::number(f.engine, 'f', 0)
                            + QStringLiteral(" GB"));
    m_footprint[2]->setText(QStringLiteral("Output Buffer: ") + QString::number(f.buffer, 'f', 1)
                            + QStringLiteral(" GB"));

    m_compute->setText(price(&LivePricingEstimate::computeCreditsPerHour, QStringLiteral("cr/hr")));
    m_leaseLabel->setText(QStringLiteral("Storage Volume Lease (") + QString::number(f.size) + QStringLiteral(" GB):"));
    // Three cases: a known price is shown with a plus sign, even while a newer one is on its way;
    // without one the text tells a running request from a price that could not be had.
    const auto storagePrice = cur ? cur->storageCreditsPerHour : std::nullopt;
    m_lease->setText(storagePrice ? QStringLiteral("+") + formatCreditsRate(storagePrice, QStringLiteral("cr/hr"))
                     : f.pending  ? QStringLiteral("updating\u2026")
                                  : QStringLiteral("price unavailable"));
    m_total->setText(price(&LivePricingEstimate::totalCreditsPerHour, QStringLiteral("credits/hr")));

    m_network[0]->setText(QStringLiteral("\u2193 ")
                          + (offer ? QString::number(offer->inetDown) : QStringLiteral("1468"))
                          + QStringLiteral(" Mbps"));
    m_network[1]->setText(QStringLiteral("\u2191 ") + (offer ? QString::number(offer->inetUp) : QStringLiteral("781"))
                          + QStringLiteral(" Mbps"));
    // Without an offer there is no estimated time, and the formatter gets an empty value.
    m_network[2]->setText(formatDownloadMinutes(offer ? offer->estimatedDownloadTimeMinutes : std::nullopt));
    m_network[3]->setText(T::storageBandwidthText(f));
    m_host[0]->setText(offer && !offer->geolocation.isEmpty() ? offer->geolocation : QStringLiteral("Romania, RO"));
    m_host[1]->setText(QString::number((offer ? offer->reliability : 0.997) * 100, 'f', 1)
                       + QStringLiteral("% Uptime"));
    m_host[2]->setText(QString::number(offer ? offer->directPortCount : 124) + QStringLiteral(" Ports Open"));
    m_host[3]->setText(QStringLiteral("Verified & Rentable"));

    QList<QJsonObject> entries;
    // Without a recommendation the list shows one sample model, which has no remove button.
    if (m_in.recommendation)
        entries = m_in.recommendation->selectedModels;
    else
        entries = {QJsonObject{{"displayName", "SDXL Base 1.0"}, {"sizeGB", 6.9}, {"modelId", "sdxl-base-1.0"}}};
    m_modelsHeader->setText(QStringLiteral("Selected AI Models (")
                            + QString::number(m_in.recommendation ? entries.size() : 1) + QLatin1Char(')'));
    // Takes out the rows of the previous pass, remove buttons included; without this each rebuild
    // would add the list again.
    clear(m_models);
    // The last model cannot be removed, in keeping with the selector, which refuses to clear its
    // last tick.
    const bool removable = m_in.recommendation && m_in.recommendation->selectedModels.size() > 1;
    for (const QJsonObject &entry : entries) {
        auto *row = new QHBoxLayout;
        row->addWidget(MaterialIcons::label(QStringLiteral("check_circle"), 16, nullptr, QStringLiteral("danger")));
        const QString id = entry.value("modelId").isString() ? entry.value("modelId").toString() : QString();
        // A missing name falls back to the id, and an id that is not a string becomes empty. A
        // missing size below reads as 0.0 GB.
        const QString name = entry.value("displayName").isString() ? entry.value("displayName").toString() : id;
        auto *nameLabel = text(name, {}, {}, TextRole::captionStrong);
        nameLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(nameLabel, 1);
        row->addWidget(text(QString::number(entry.value("sizeGB").toDouble(0), 'f', 1) + QStringLiteral(" GB"),
                            QStringLiteral("muted"), {}, TextRole::note));
        if (removable) {
            auto *remove = new QPushButton;
            remove->setObjectName(QStringLiteral("remove_") + id);
            remove->setProperty("role", "text-button");
            remove->setIcon(MaterialIcons::icon(QStringLiteral("delete"), 16, ColorRole::danger));
            remove->setToolTip(QStringLiteral("Evict model from volume cache"));
            remove->setAccessibleName(QStringLiteral("Evict model from volume cache"));
            connect(remove, &QPushButton::clicked, this, [this, id] {
                // Waits until the click has been fully handled: the callback can lead to
                // setInputs() and so to a rebuild that deletes this very button. The id is copied
                // because `entry` ends with the loop.
                QTimer::singleShot(0, this, [this, id] {
                    if (m_onRemoveModel)
                        m_onRemoveModel(id);
                });
            });
            row->addWidget(remove);
        }
        m_models->addLayout(row);
    }

    const bool busy = m_in.launchBusy != T::LaunchBusy::none;
    // An estimate alone is not enough: it has to carry a total price. A launch under way or a
    // block message keeps the button shut even when the price is known.
    const bool enabled = !busy && cur && cur->totalCreditsPerHour && !m_in.blockMessage;
    // The busy text goes before the block message, so a running launch keeps its own label.
    setButtonText(m_launch, busy ? T::launchBusyLabel(m_in.launchBusy) : T::storageLaunchLabel(m_in.blockMessage, f));
    m_launch->setEnabled(enabled);
    restyle(m_launch, "busy", busy);
    m_launch->setIcon(busy ? MaterialIcons::icon(QStringLiteral("hourglass_top"), 16, ColorRole::muted)
                           : MaterialIcons::icon(QStringLiteral("rocket_launch"), 16, ColorRole::onAccent));
}
