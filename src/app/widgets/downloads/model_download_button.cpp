/*
 * Shows the download state of one model and turns clicks into calls on the download service. Two
 * sources feed the state: a status check that reads the disk through the service, and progress
 * records that arrive by signal. Both write the same few fields and then call rebuild, which picks
 * one of five stacked pages through currentView. The longer actions are coroutines, during which
 * the control, the service or the model id may change, so they hold guarded pointers and test them
 * after waiting.
 */
#include "widgets/downloads/model_download_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>

#include "services/downloads/model_download_errors.h"
#include "services/downloads/model_download_service.h"
#include "services/net/start_detached.h"
#include "theme/app_style_sheet.h"
#include "theme/taverin_theme.h"
#include "widgets/common/eliding_label.h"
#include "widgets/common/bottom_notice.h"
#include "widgets/common/circular_progress_indicator.h"
#include "widgets/common/focus_ring.h"
#include "widgets/downloads/delete_weights_dialog.h"
#include "widgets/common/material_icons.h"
#include "widgets/common/plain_label.h"
#include "widgets/downloads/model_download_dialog.h"

namespace {

// The states in which a job is under way, including one that is waiting for the network. Paused
// and failed are not among them, so those records lead to the resume page instead of the progress
// page.
bool isRunning(ModelDownloadStatus status)
{
    return status == ModelDownloadStatus::checking || status == ModelDownloadStatus::downloading
           || status == ModelDownloadStatus::waitingForNetwork || status == ModelDownloadStatus::verifying;
}

// Returned without a parent; the layout the caller adds it to gives it one. The tooltip doubles as
// the accessible name because the button has no text.
QToolButton *iconButton(const QString &icon, const QString &tooltip, const QString &name)
{
    auto *button = new QToolButton;
    button->setObjectName(name);
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setIcon(MaterialIcons::icon(icon, 16, ColorRole::danger));
    button->setProperty("role", "icon-button");
    FocusRing::follow(button, ThemeShape::buttonRadius, ColorRole::danger);
    return button;
}

QPushButton *outlinedButton(const QString &icon, const QString &text, const QString &name)
{
    auto *button = new QPushButton(MaterialIcons::icon(icon, 16, ColorRole::danger), text);
    button->setObjectName(name);
    button->setProperty("role", "outlined");
    button->setProperty("tone", "danger");
    FocusRing::follow(button, ThemeShape::buttonRadius, ColorRole::danger);
    return button;
}

} // namespace

ModelDownloadButton::ModelDownloadButton(QString modelId, QString displayName, std::optional<bool> isDownloaded,
                                         QWidget *parent, const StudioServices &services)
    : QWidget(parent), m_service(services.downloadService()), m_modelId(std::move(modelId)),
      m_displayName(std::move(displayName)), _isDownloaded(isDownloaded.value_or(false)),
      _isLoading(!isDownloaded.has_value())
{
    setObjectName(QStringLiteral("ModelDownloadButton"));
    build();
    // The check sets the busy state before the first display, so the seed never shows.
    startDetached(_checkStatus(), "ModelDownloadButton", "Checking the status");
    subscribe();
}

ModelDownloadButton::~ModelDownloadButton()
{
    // Cut here, while the members still exist; the base class would drop the connection only after
    // they have been destroyed.
    disconnect(m_subscription);
}

// Each view keeps its controls at the right end of the space the control is given.
void ModelDownloadButton::build()
{
    // Pages must be added in the order of the View enum, because rebuild uses the enum value as
    // the page index: loading is 0, progress 1, downloaded 2, download 3 and resume 4.
    m_pages = new QStackedLayout(this);
    m_pages->setContentsMargins(0, 0, 0, 0);

    auto *loading = new QWidget;
    auto *loadingRow = new QHBoxLayout(loading);
    loadingRow->setContentsMargins(0, 0, 0, 0);
    m_spinner = new CircularProgressIndicator;
    m_spinner->setObjectName(QStringLiteral("model_download_busy"));
    m_spinner->setFixedSize(14, 14);
    m_spinner->setStrokeWidth(2);
    m_spinner->setColorRole(ColorRole::accent);
    loadingRow->addStretch(1);
    loadingRow->addWidget(m_spinner);
    m_pages->addWidget(loading);

    auto *progress = new QWidget;
    auto *progressColumn = new QVBoxLayout(progress);
    progressColumn->setContentsMargins(0, 0, 0, 0);
    progressColumn->setSpacing(4);
    auto *progressRow = new QHBoxLayout;
    m_progressLabel = plainLabel(QString(), {.objectName = QStringLiteral("model_download_label"), .wrap = false});
    QFont small = m_progressLabel->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    small.setWeight(QFont::DemiBold);
    m_progressLabel->setFont(small);
    m_progressLabel->setMinimumWidth(40);
    // With an ignored width hint the length of the text cannot widen the row. The layout decides
    // the width, and rebuild shortens the text to fit it.
    m_progressLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_pause = iconButton(QStringLiteral("pause"), QStringLiteral("Pause"), QStringLiteral("model_download_pause"));
    m_cancel = iconButton(QStringLiteral("close"), QStringLiteral("Cancel and delete partial files"),
                          QStringLiteral("model_download_cancel"));
    progressRow->addWidget(m_progressLabel, 1);
    progressRow->addWidget(m_pause);
    progressRow->addWidget(m_cancel);
    progressColumn->addLayout(progressRow);
    m_progressBar = new QProgressBar;
    m_progressBar->setObjectName(QStringLiteral("model_download_bar"));
    m_progressBar->setAccessibleName(QStringLiteral("Download progress"));
    // Thousandths rather than percent, so that the thin bar moves in finer steps.
    m_progressBar->setRange(0, 1000);
    m_progressBar->setTextVisible(false);
    m_progressBar->setFixedHeight(4);
    m_progressBar->setProperty("role", "accent-bar");
    progressColumn->addWidget(m_progressBar);
    m_pages->addWidget(progress);

    auto *downloaded = new QWidget;
    auto *downloadedRow = new QHBoxLayout(downloaded);
    downloadedRow->setContentsMargins(0, 0, 0, 0);
    auto *badge = new QWidget;
    badge->setObjectName(QStringLiteral("model_download_badge"));
    badge->setAttribute(Qt::WA_StyledBackground);
    badge->setProperty("role", "pill");
    badge->setProperty("tone", "success");
    auto *badgeRow = new QHBoxLayout(badge);
    badgeRow->setContentsMargins(8, 3, 8, 3);
    badgeRow->addWidget(MaterialIcons::label(QStringLiteral("check_circle"), 14, badge, QStringLiteral("success")));
    auto *badgeText = plainLabel(QStringLiteral("Downloaded \u2713"), {.tone = "success", .wrap = false});
    badgeRow->addWidget(badgeText);
    downloadedRow->addStretch(1);
    downloadedRow->addWidget(badge);
    m_delete = iconButton(QStringLiteral("delete_outline"), QStringLiteral("Delete local weights to free space"),
                          QStringLiteral("model_download_delete"));
    downloadedRow->addWidget(m_delete);
    m_pages->addWidget(downloaded);

    auto *download = new QWidget;
    auto *downloadRow = new QHBoxLayout(download);
    downloadRow->setContentsMargins(0, 0, 0, 0);
    m_download = outlinedButton(QStringLiteral("arrow_downward"), QStringLiteral("Download"),
                                QStringLiteral("model_download_start"));
    downloadRow->addStretch(1);
    downloadRow->addWidget(m_download);
    m_pages->addWidget(download);

    auto *resume = new QWidget;
    auto *resumeRow = new QHBoxLayout(resume);
    resumeRow->setContentsMargins(0, 0, 0, 0);
    m_resume = outlinedButton(QStringLiteral("play_arrow"), QString(), QStringLiteral("model_download_resume"));
    m_discard = iconButton(QStringLiteral("close"), QStringLiteral("Discard the partial download"),
                           QStringLiteral("model_download_discard"));
    resumeRow->addStretch(1);
    resumeRow->addWidget(m_resume);
    resumeRow->addWidget(m_discard);
    m_pages->addWidget(resume);

    // Only the service is told; the page changes when its next record arrives, which keeps other
    // controls of the same model in step.
    connect(m_pause, &QToolButton::clicked, this, [this] {
        if (m_service)
            m_service->pause(m_modelId);
    });
    connect(m_cancel, &QToolButton::clicked, this, [this] {
        if (m_service)
            startDetached(m_service->cancel(m_modelId), "ModelDownloadButton", "Cancelling a download");
    });
    // Discarding a partial download is the same service call as cancelling a running one.
    connect(m_discard, &QToolButton::clicked, this, [this] {
        if (m_service)
            startDetached(m_service->cancel(m_modelId), "ModelDownloadButton", "Cancelling a download");
    });
    connect(m_delete, &QToolButton::clicked, this,
            [this] { startDetached(_confirmDelete(), "ModelDownloadButton", "Deleting a model"); });
    connect(m_download, &QPushButton::clicked, this,
            [this] { startDetached(_promptDownload(), "ModelDownloadButton", "Starting a download"); });
    // Resuming skips the size and disk-space dialog that a first download goes through.
    connect(m_resume, &QPushButton::clicked, this, [this] { _start(); });
    // Picks a page from the constructor's seed, so the stack is consistent before the status check
    // or a record changes anything.
    rebuild();
}

void ModelDownloadButton::setModel(QString modelId, QString displayName, std::optional<bool> isDownloaded)
{
    Q_UNUSED(isDownloaded); // seeds only a new control
    m_displayName = std::move(displayName);
    // With the same id, the running subscription, progress and checks remain valid, and only the
    // name used by later dialogs has changed.
    if (modelId == m_modelId)
        return;
    m_modelId = std::move(modelId);
    // The old model's record must go first, or a running status in it could select the progress
    // page for the new model. The old downloaded and resume flags may stay for now, since the
    // loading state set by the check hides them.
    _progress.reset();
    subscribe();
    startDetached(_checkStatus(), "ModelDownloadButton", "Checking the status");
}

void ModelDownloadButton::subscribe()
{
    // Drops the previous model's stream so that its records cannot reach this control. On the
    // first call the connection is still empty and this does nothing.
    disconnect(m_subscription);
    if (!m_service)
        return;
    m_subscription = connect(m_service->watchProgress(m_modelId), &ModelProgressStream::progress, this,
                             &ModelDownloadButton::onProgress);
}

void ModelDownloadButton::onProgress(const ModelDownloadProgress &record)
{
    // Stored before the flags because rebuild reads both. Running states fall to the default
    // branch and leave the flags alone, since currentView puts a running record ahead of them.
    _progress = record;
    switch (record.status) {
    case ModelDownloadStatus::downloaded:
        _isDownloaded = true;
        _canResume = false;
        break;
    case ModelDownloadStatus::notDownloaded:
        _isDownloaded = false;
        _canResume = false;
        break;
    case ModelDownloadStatus::paused:
    case ModelDownloadStatus::failed:
        _canResume = true;
        break;
    default:
        break;
    }
    rebuild();
}

// Runs at once up to its first wait, so the caller returns with the loading state already set. The
// answers are gathered in locals and written together at the end, which keeps a half-finished
// check from showing.
QCoro::Task<void> ModelDownloadButton::_checkStatus()
{
    QPointer<ModelDownloadButton> self(this);
    QPointer<ModelDownloadService> service = m_service;
    // Numbers this check so that a late one can be recognised. If check 1 is still waiting when
    // setModel starts check 2, m_checks is 2, so check 1 finds 1 != 2 and leaves without touching
    // the fields.
    const int check = ++m_checks;
    // Copied because setModel may replace m_modelId while this coroutine is suspended.
    const QString id = m_modelId;
    _isLoading = true;
    rebuild();
    if (!service)
        co_return;
    // The disk is looked at on the next turn of the loop: the control first shows busy.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (!self || !service)
        co_return;
    const bool downloaded = co_await service->isModelDownloaded(id);
    if (!self || !service)
        co_return;
    const QStringList pending = co_await service->pendingDownloads();
    if (!self || !service || check != m_checks)
        co_return;
    _isDownloaded = downloaded;
    // A partial download is offered for resuming only when no job is working on it. The id is
    // normalized before the lookup in the pending list, while isActive takes it as given.
    _canResume = pending.contains(ModelDownloadService::normalizeModelId(id)) && !service->isActive(id);
    _isLoading = false;
    rebuild();
}

QCoro::Task<void> ModelDownloadButton::_promptDownload()
{
    QPointer<ModelDownloadButton> self(this);
    QPointer<ModelDownloadService> service = m_service;
    // One prompt at a time: a second press while the sizes are asked for, or while the
    // dialog is open, does nothing.
    if (!service || m_prompting)
        co_return;
    m_prompting = true;
    // Clears the flag on every way out, including the early returns and an exception, since it
    // lives as long as the coroutine's frame. The guarded pointer covers a control deleted in the
    // meantime.
    struct PromptEnd
    {
        QPointer<ModelDownloadButton> button;
        ~PromptEnd()
        {
            if (button)
                button->m_prompting = false;
        }
    };
    const PromptEnd end{self};
    const QString id = m_modelId;
    const std::optional<qint64> free = co_await service->getAvailableDiskSpace();
    if (!self || !service)
        co_return;
    qint64 total = 0;
    QString error;
    try {
        const QVariantMap data = co_await service->fetchDownloadUrls(id);
        const QVariant totalBytes = data.value(QStringLiteral("totalBytes"));
        // A missing or null size is no error and leaves the total at 0, shown as "0.00". A value
        // such as 12.5 fails the trunc test and stops the prompt with a message.
        if (totalBytes.isValid() && !totalBytes.isNull()) {
            bool ok = false;
            const double value = totalBytes.toDouble(&ok);
            if (!ok || !std::isfinite(value) || std::trunc(value) != value)
                error = QStringLiteral("\"totalBytes\" is not a whole number");
            else
                total = qint64(value);
        }
    } catch (const ModelDownloadErrors::LinksUnavailable &failure) {
        // The service's sentence, never its raw answer.
        error = failure.message();
    } catch (const std::exception &failure) {
        error = QString::fromUtf8(failure.what());
    }
    if (!self)
        co_return;
    if (!error.isEmpty()) {
        BottomNotice::show(this, QStringLiteral("Failed to query model storage: ") + error);
        co_return;
    }

    // Sizes are in decimal gigabytes: 10500000000 free bytes read "10.5 GB", and a total of
    // 4200000000 reads "4.20".
    const QString available = free ? QStringLiteral("%1 GB").arg(double(*free) / 1e9, 0, 'f', 1)
                                   : QStringLiteral("unknown");
    const QString required = QString::number(double(total) / 1e9, 'f', 2);
    // Unknown free space counts as enough, so a failed query does not block the download.
    // Otherwise the space must cover the files plus the service's reserve, and an exact match
    // passes.
    const bool enough = !free || *free >= total + ModelDownloadService::diskReserve;
    QPointer<ModelDownloadDialog> dialog = new ModelDownloadDialog(m_displayName, required, available, enough,
                                                                   window());
    // open() returns at once, and the coroutine then waits for the finished signal, so no nested
    // event loop runs. The dialog belongs to the window and may be gone afterwards, hence the
    // guarded pointer.
    dialog->open();
    const auto result = co_await qCoro(dialog.data(), &QDialog::finished);
    if (dialog)
        dialog->deleteLater();
    if (!self || result != QDialog::Accepted)
        co_return;
    _start();
}

void ModelDownloadButton::_start()
{
    // Reached from the resume button and from an accepted prompt. With the flag cleared, the
    // resume page gives way until the service's first running record brings up the progress page.
    _canResume = false;
    rebuild();
    // Not awaited: the records drive the view; only a failure is told here.
    startDetached(
        [](QPointer<ModelDownloadButton> self, QPointer<ModelDownloadService> service,
           QString id) -> QCoro::Task<void> {
            if (!service)
                co_return;
            QString error;
            bool failed = false;
            try {
                co_await service->downloadModel(id);
            } catch (const std::exception &failure) {
                failed = true;
                error = QString::fromUtf8(failure.what());
            } catch (...) {
                failed = true;
            }
            // Success needs nothing here, as the records have already updated the view, and a
            // deleted control has nowhere to show a message.
            if (!failed || !self)
                co_return;
            self->_canResume = true;
            self->rebuild();
            BottomNotice::show(self, QStringLiteral("Download stopped: ") + error);
        }(QPointer<ModelDownloadButton>(this), m_service, m_modelId),
        "ModelDownloadButton", "Removing a model");
}

QCoro::Task<void> ModelDownloadButton::_confirmDelete()
{
    QPointer<ModelDownloadButton> self(this);
    // A named record: GCC 12 destroys a braced temporary argument of a coroutine call
    // inside co_await twice.
    const StudioServices services{.downloads = m_service};
    // False covers both a refusal and a failed deletion, and then the view stays as it is. After a
    // real deletion the disk is checked again rather than assuming the result.
    const bool deleted = co_await confirmAndDelete(this, m_modelId, m_displayName, services);
    if (self && deleted)
        co_await _checkStatus();
}

// Static, so it also works without a download control. The arguments are taken by value to outlive
// the suspensions, while the raw context pointer is used only before the first one.
QCoro::Task<bool> ModelDownloadButton::confirmAndDelete(QWidget *context, QString modelId, QString displayName,
                                                        StudioServices services)
{
    QPointer<ModelDownloadService> target = services.downloadService();
    QPointer<DeleteWeightsDialog> dialog = new DeleteWeightsDialog(displayName, context ? context->window() : nullptr);
    dialog->open();
    const auto result = co_await qCoro(dialog.data(), &QDialog::finished);
    if (dialog)
        dialog->deleteLater();
    // The service may have been destroyed while the question was open, so it is tested again
    // before the deletion.
    if (result != QDialog::Accepted || !target)
        co_return false;
    try {
        co_await target->deleteModel(modelId);
    } catch (...) {
        co_return false;
    }
    co_return true;
}

// The order of the tests is the priority. Loading hides everything, then a running job wins over
// the downloaded flag, so a model marked downloaded whose record says verifying shows progress.
// The resume flag counts only when the model is not marked downloaded.
ModelDownloadButton::View ModelDownloadButton::currentView() const
{
    if (_isLoading)
        return View::loading;
    if (_progress && isRunning(_progress->status))
        return View::progress;
    if (_isDownloaded)
        return View::downloaded;
    return _canResume ? View::resume : View::download;
}

QString ModelDownloadButton::progressLabelText() const
{
    if (!_progress)
        return {};
    // Only the running states have a text. The service's own message is preferred while waiting
    // for the network, with a fixed sentence as the fallback.
    switch (_progress->status) {
    case ModelDownloadStatus::checking:
        return QStringLiteral("Preparing\u2026");
    case ModelDownloadStatus::downloading:
        return _progress->formattedProgress();
    case ModelDownloadStatus::waitingForNetwork:
        return _progress->message.value_or(QStringLiteral("Waiting for network\u2026"));
    case ModelDownloadStatus::verifying:
        return QStringLiteral("Verifying ") + _progress->file.value_or(QString()) + QStringLiteral("\u2026");
    default:
        return {};
    }
}

QString ModelDownloadButton::resumeLabelText() const
{
    // A percentage is shown only when the last record knows a total: a fraction of 0.426 gives
    // "Resume (43%)". Without a record, as after a fresh status check, the plain text is used.
    if (_progress && _progress->total >= 1)
        return QStringLiteral("Resume (%1%)").arg(QString::number(_progress->fraction * 100, 'f', 0));
    return QStringLiteral("Resume download");
}

// Every change of state must end here, since the fields do not update the widgets by themselves.
// The record can be read without a test on the progress page because currentView chooses that page
// only when one exists.
void ModelDownloadButton::rebuild()
{
    const View view = currentView();
    m_pages->setCurrentIndex(int(view));
    if (view == View::progress) {
        const QString text = progressLabelText();
        // The lower bound equals the label's minimum width and covers calls made while the label
        // is still narrower than that.
        setElidedText(m_progressLabel, text, std::max(40, m_progressLabel->width()));
        const bool waiting = _progress->status == ModelDownloadStatus::waitingForNetwork;
        AppStyleSheet::setStyleProperty(m_progressLabel, "tone",
                                        waiting ? QStringLiteral("warning") : QStringLiteral("danger"));
        // Scales the fraction to the bar's range of 1000 and rounds it: 0.4567 becomes 457.
        m_progressBar->setValue(int(std::lround(_progress->fraction * 1000)));
    } else if (view == View::resume) {
        m_resume->setText(resumeLabelText());
    }
}
