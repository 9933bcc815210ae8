/*
 * Lists the models of the built-in catalogue as downloading, downloaded or available, and lets the
 * user pause, resume, cancel or delete them. Each model gets a card in all three sections at the
 * start, and rebuild decides which of them are visible. The state behind that is _progressById,
 * _downloadedIds and _sizeOnDisk, keyed by normalised model id. _initCatalogAndStatus replaces it
 * after a full scan, while onRecord applies single records from the service. The coroutines guard
 * the screen and the service with QPointer, because either may be gone after a wait. A timer also
 * polls a trigger file that can start or delete one fixed model.
 */
#include "screens/downloads/downloads_screen.h"

#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "features/cloud_mode/data/models/cloud_model_catalog.h"
#include "screens/downloads/downloads_screen_cards.h"
#include "services/downloads/model_download_service.h"
#include "services/net/start_detached.h"
#include "theme/taverin_theme.h"
#include "widgets/common/circular_progress_indicator.h"
#include "widgets/common/material_icons.h"
#include "widgets/common/plain_label.h"
#include "widgets/downloads/model_download_button.h"

namespace {
// Used directly as a key in _downloadedIds and _sizeOnDisk, so it has to be written in the form
// normalizeModelId returns.
const QString kHookModel = QStringLiteral("realesrgan-x4plus");

// The trigger file's text when it is a regular file of this user (no link, no device,
// no pipe), read without following links; none otherwise.
std::optional<QString> readOwnTrigger(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    // O_NOFOLLOW makes the open fail when the path's last part is a symbolic link. O_NONBLOCK
    // keeps a pipe without a writer from hanging the interface, and O_CLOEXEC keeps the descriptor
    // out of programs started later.
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat info
    {
    };
    std::optional<QString> text;
    // The checks use the open descriptor, not the path, so the file that is checked is the same
    // one that is read, even if the path is replaced in between.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::getuid()) {
        // One read of at most 4096 bytes is enough for the short command words; anything longer is
        // cut off.
        QByteArray content(4096, Qt::Uninitialized);
        const ssize_t got = ::read(fd, content.data(), size_t(content.size()));
        // An empty file or a failed read gives an empty text, not none, so _pollTrigger still
        // removes the file and then matches no command.
        text = QString::fromUtf8(content.constData(), got > 0 ? qsizetype(got) : 0);
    }
    ::close(fd);
    return text;
}

// Hands the counter label back through count, so that rebuild can update the number later. It
// starts at "0".
QWidget *sectionHeader(const QString &icon, const QString &tone, const QString &title, QLabel **count)
{
    auto *header = new QWidget;
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 12, 0, 4);
    row->addWidget(MaterialIcons::label(icon, 18, header, tone));
    auto *text = plainLabel(title, {.role = "title", .wrap = false});
    QFont bold = text->font();
    bold.setBold(true);
    text->setFont(bold);
    row->addWidget(text);
    *count = plainLabel(QStringLiteral("0"), {.role = "counter", .objectName = QStringLiteral("count"), .wrap = false});
    row->addWidget(*count);
    row->addStretch(1);
    return header;
}

// The framed notice that stands in for a section's cards; rebuild shows it while that section has
// no models.
QWidget *emptyState(const QString &name, const QString &heading, const QString &text)
{
    auto *box = new QFrame;
    box->setObjectName(name);
    box->setProperty("role", "framed");
    auto *column = new QVBoxLayout(box);
    auto *title = plainLabel(heading, {.objectName = QStringLiteral("heading"), .wrap = false});
    title->setAlignment(Qt::AlignCenter);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    column->addWidget(title);
    auto *body = plainLabel(text, "muted");
    body->setAlignment(Qt::AlignCenter);
    column->addWidget(body);
    return box;
}
} // namespace

DownloadsScreen::DownloadsScreen(QWidget *parent, const StudioServices &services)
    : QWidget(parent), m_service(services.downloadService())
{
    setObjectName(QStringLiteral("DownloadsScreen"));
    // Background and cards follow the theme (the page paints over its window's colour).
    setProperty("role", "page");
    // A QWidget subclass doesn't paint a style sheet background by itself; this attribute makes it
    // do so.
    setAttribute(Qt::WA_StyledBackground);
    // The order matters from here on: buildPage makes its cards from the catalogue, and both
    // onRecord and the scan end in rebuild, which touches the widgets buildPage creates.
    _catalog = builtInCloudModels();
    buildPage();
    connect(m_service, &ModelDownloadService::globalProgress, this, &DownloadsScreen::onRecord);
    startDetached(_initCatalogAndStatus(), "DownloadsScreen", "Loading the catalogue and status");
    // Four checks a second, so a new trigger file is noticed after about a quarter of a second at
    // most.
    m_hookTimer.setInterval(250);
    connect(&m_hookTimer, &QTimer::timeout, this,
            [this] { startDetached(_pollTrigger(), "DownloadsScreen", "Polling the downloads"); });
    m_hookTimer.start();
}

// The Cards records were created without a parent, so they are freed by hand. The widgets they
// point to sit in the page's layouts and go with the page.
DownloadsScreen::~DownloadsScreen()
{
    m_hookTimer.stop();
    qDeleteAll(m_cards);
}

// Runs once, from the constructor. Later changes go through rebuild, which shows, hides and
// relabels what is made here.
void DownloadsScreen::buildPage()
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 12); // a little room below the list
    column->setSpacing(0);

    auto *bar = new QWidget;
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(12, 8, 16, 8);
    auto *backButton = new QToolButton;
    backButton->setObjectName(QStringLiteral("back"));
    backButton->setToolTip(QStringLiteral("Back"));
    backButton->setAccessibleName(QStringLiteral("Back"));
    backButton->setProperty("role", "icon-button");
    backButton->setIcon(MaterialIcons::icon(QStringLiteral("arrow_back"), 20, ColorRole::text));
    backButton->setIconSize(QSize(20, 20));
    connect(backButton, &QToolButton::clicked, this, &DownloadsScreen::back);
    barRow->addWidget(backButton);
    auto *title = plainLabel(QStringLiteral("Model Downloads"),
                             {.role = "title", .objectName = QStringLiteral("pageTitle"), .wrap = false});
    QFont titleFont = title->font();
    titleFont.setBold(true);
    // The size is relative to the label's own font, so a 10 point font gives a 13 point title.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    title->setFont(titleFont);
    barRow->addWidget(title);
    barRow->addStretch(1);
    // The desktop form of the list's pull-down refresh.
    auto *refresh = new QToolButton;
    refresh->setObjectName(QStringLiteral("refresh"));
    refresh->setToolTip(QStringLiteral("Refresh"));
    refresh->setAccessibleName(QStringLiteral("Refresh"));
    refresh->setProperty("role", "icon-button");
    refresh->setIcon(MaterialIcons::icon(QStringLiteral("refresh"), 18, ColorRole::text));
    refresh->setIconSize(QSize(18, 18));
    connect(refresh, &QToolButton::clicked, this,
            [this] { startDetached(_initCatalogAndStatus(), "DownloadsScreen", "Loading the catalogue and status"); });
    m_scanSpinner = new CircularProgressIndicator;
    m_scanSpinner->setFixedSize(16, 16);
    m_scanSpinner->setStrokeWidth(2);
    m_scanSpinner->setColorRole(ColorRole::accent);
    m_scanSpinner->hide();
    barRow->addWidget(m_scanSpinner);
    barRow->addWidget(refresh);
    auto *pill = new QWidget;
    pill->setObjectName(QStringLiteral("storagePill"));
    pill->setAttribute(Qt::WA_StyledBackground);
    pill->setProperty("role", "pill");
    auto *pillRow = new QHBoxLayout(pill);
    pillRow->setContentsMargins(10, 4, 10, 4);
    pillRow->addWidget(MaterialIcons::label(QStringLiteral("storage"), 16, pill));
    m_pill = plainLabel(QString(), {.objectName = QStringLiteral("storageText"), .wrap = false});
    pillRow->addWidget(m_pill);
    barRow->addWidget(pill);
    column->addWidget(bar);
    auto *divider = new QFrame;
    divider->setObjectName(QStringLiteral("titleDivider"));
    divider->setProperty("role", "divider");
    divider->setFixedHeight(1);
    column->addWidget(divider);

    // The list shows the page's background.
    auto *scroll = new QScrollArea;
    scroll->setFocusPolicy(Qt::NoFocus); // its contents take the focus, not the container
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setProperty("role", "transparent");
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("downloadsBody"));
    body->setAutoFillBackground(false);
    auto *list = new QVBoxLayout(body);
    list->setContentsMargins(24, 8, 24, 24);
    list->setSpacing(8);

    // One inner layout per section keeps the cards in catalogue order between the fixed headers.
    // They join the list before any card is added, so the cards get the list's body as their
    // parent.
    auto *downloadingCards = new QVBoxLayout;
    auto *downloadedCards = new QVBoxLayout;
    auto *availableCards = new QVBoxLayout;
    for (auto *cards : {downloadingCards, downloadedCards, availableCards})
        cards->setSpacing(8);

    m_downloadingHeader = sectionHeader(QStringLiteral("downloading"), QStringLiteral("danger"),
                                        QStringLiteral("Downloading now"), &m_downloadingCount);
    list->addWidget(m_downloadingHeader);
    list->addLayout(downloadingCards);
    list->addWidget(sectionHeader(QStringLiteral("check_circle"), QStringLiteral("success"),
                                  QStringLiteral("Downloaded"), &m_downloadedCount));
    m_downloadedEmpty = emptyState(QStringLiteral("downloadedEmpty"), QStringLiteral("No models downloaded yet"),
                                   QStringLiteral("Models you download will be stored locally for offline inference."));
    list->addWidget(m_downloadedEmpty);
    list->addLayout(downloadedCards);
    list->addWidget(sectionHeader(QStringLiteral("cloud_download"), QStringLiteral("info"),
                                  QStringLiteral("Available to download"), &m_availableCount));
    m_availableEmpty = emptyState(QStringLiteral("availableEmpty"), QStringLiteral("All models are downloaded"),
                                  QStringLiteral("Your local storage contains all models from the catalog."));
    list->addWidget(m_availableEmpty);
    list->addLayout(availableCards);
    // Takes up the spare height, so a short list stays at the top instead of spreading over the
    // page.
    list->addStretch(1);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);

    // A model changes section by having one card hidden and another shown, so nothing is created
    // or moved after this loop.
    for (const CloudModel &model : std::as_const(_catalog)) {
        auto *cards = new Cards;
        cards->model = model;
        // The screen's own lookups use the normalised id, whereas the button handlers pass the
        // catalogue's modelId to the service.
        cards->id = ModelDownloadService::normalizeModelId(model.modelId);
        DownloadsScreenCards::build(*cards, m_service);
        downloadingCards->addWidget(cards->downloading);
        downloadedCards->addWidget(cards->downloaded);
        availableCards->addWidget(cards->available);
        // Copies for the handlers below, which outlive this turn of the loop and so capture
        // strings by value.
        const QString id = cards->id;
        const QString modelId = model.modelId;
        const QString name = model.displayName;
        connect(cards->pause, &QPushButton::clicked, this, [this, modelId] {
            if (m_service)
                m_service->pause(modelId);
        });
        connect(cards->resume, &QPushButton::clicked, this, [this, modelId] {
            if (!m_service)
                return;
            // Not awaited; a failure shows as the failed record that follows.
            startDetached(m_service->downloadModel(modelId), "DownloadsScreen", "Resuming a download");
        });
        connect(cards->cancel, &QPushButton::clicked, this, [this, modelId] {
            if (m_service)
                startDetached(m_service->cancel(modelId), "DownloadsScreen", "Cancelling a download");
        });
        connect(cards->remove, &QPushButton::clicked, this, [this, id, modelId, name] {
            // This coroutine captures nothing and gets everything as parameters. Parameters are
            // copied into the coroutine's own frame, while captures would vanish with the lambda
            // as soon as the click handler returns.
            auto remove = [](QPointer<DownloadsScreen> self, QPointer<ModelDownloadService> service, QString id,
                             QString modelId, QString name) -> QCoro::Task<void> {
                // Named, not a braced temporary inside co_await: GCC 12 destroys those twice.
                const StudioServices services{.downloads = service};
                const bool deleted = co_await ModelDownloadButton::confirmAndDelete(self, modelId, name, services);
                // The user may decline, or the screen may be closed during the wait. The state is
                // touched only after a real deletion on a living screen.
                if (!deleted || !self)
                    co_return;
                // With the id gone from both places, rebuild moves the model from Downloaded to
                // Available, and its size leaves the storage total.
                self->_downloadedIds.remove(id);
                self->_sizeOnDisk.remove(id);
                self->rebuild();
            };
            startDetached(remove(QPointer<DownloadsScreen>(this), m_service, id, modelId, name), "DownloadsScreen",
                          "Deleting a model");
        });
        m_cards.append(cards);
    }
    rebuild();
}

// Expects a normalised id, because it is compared with cards->id as it stands; an id outside the
// catalogue gives null.
QWidget *DownloadsScreen::card(Section section, const QString &id) const
{
    for (const Cards *cards : m_cards) {
        if (cards->id != id)
            continue;
        switch (section) {
        case Section::downloading:
            return cards->downloading;
        case Section::downloaded:
            return cards->downloaded;
        case Section::available:
            return cards->available;
        }
    }
    return nullptr;
}

ModelDownloadButton *DownloadsScreen::downloadButton(const QString &id) const
{
    for (const Cards *cards : m_cards) {
        if (cards->id == id)
            return cards->button;
    }
    return nullptr;
}

// Works out membership afresh from the maps, in catalogue order. A model with a paused record
// counts as downloading even if its id is still in _downloadedIds. One with a failed record and no
// such id is available, so it can be tried again.
QStringList DownloadsScreen::sectionIds(Section section) const
{
    QStringList ids;
    for (const Cards *cards : m_cards) {
        const auto record = _progressById.constFind(cards->id);
        const bool running = record != _progressById.constEnd() && _isProgressActive(record->status);
        bool member = false;
        switch (section) {
        case Section::downloading:
            member = running;
            break;
        case Section::downloaded:
            // A downloaded model must have no record at all, which is why onRecord removes the
            // record when a download completes.
            member = _downloadedIds.contains(cards->id) && record == _progressById.constEnd();
            break;
        case Section::available:
            member = !running && !_downloadedIds.contains(cards->id);
            break;
        }
        if (member)
            ids.append(cards->id);
    }
    return ids;
}

// An id without a measured size counts as 0. With one model of 1048576 bytes and another not yet
// measured, the total is 1048576.
qint64 DownloadsScreen::_totalDiskSizeBytes() const
{
    qint64 total = 0;
    for (const QString &id : _downloadedIds)
        total += _sizeOnDisk.value(id, 0);
    return total;
}

QString DownloadsScreen::storagePillText() const
{
    QString text = QStringLiteral("Total Local Storage: ") + _formatBytes(_totalDiskSizeBytes());
    // The free space is left out until a scan has delivered a value. With both parts the text
    // reads like "Total Local Storage: 1.5 KB  •  2.00 GB Free".
    if (_freeSpaceBytes)
        text += QStringLiteral("  \u2022  ") + _formatBytes(*_freeSpaceBytes) + QStringLiteral(" Free");
    return text;
}

// Runs for hidden cards too. Without a record it falls back to empty texts, 0.0% and a status for
// which both Pause and Resume are hidden.
void DownloadsScreen::updateDownloadingCard(Cards &cards)
{
    const auto found = _progressById.constFind(cards.id);
    const std::optional<ModelDownloadProgress> record = found == _progressById.constEnd()
                                                            ? std::nullopt
                                                            : std::optional<ModelDownloadProgress>(*found);
    const double fraction = record ? record->fraction : 0.0;
    cards.status->setText(record ? _statusToLabel(record->status) : QString());
    // A fraction of 0.4256 shows as "42.6%" and sets the bar to 425 of 1000, since the label
    // rounds and the int conversion cuts off.
    cards.percent->setText(QStringLiteral("%1%").arg(fraction * 100, 0, 'f', 1));
    if (fraction > 0) {
        cards.bar->setRange(0, 1000);
        cards.bar->setValue(int(fraction * 1000));
    } else {
        // Qt draws a bar whose minimum and maximum are both 0 as a busy indicator, which suits a
        // download with no measurable progress yet.
        cards.bar->setRange(0, 0); // moving
    }
    cards.formatted->setText(record ? record->formattedProgress() : QString());
    const ModelDownloadStatus status = record ? record->status : ModelDownloadStatus::notDownloaded;
    // Pause is offered just while data is arriving; checking, verifying and waiting for the
    // network show neither button.
    cards.pause->setVisible(status == ModelDownloadStatus::downloading);
    cards.resume->setVisible(status == ModelDownloadStatus::paused);
}

// Brings every widget in line with the state, and changes no state itself. Code that alters the
// maps, the free space or m_scans must call it afterwards, or the page keeps showing old values.
void DownloadsScreen::rebuild()
{
    const QStringList downloading = sectionIds(Section::downloading);
    const QStringList downloaded = sectionIds(Section::downloaded);
    const QStringList available = sectionIds(Section::available);
    for (Cards *cards : std::as_const(m_cards)) {
        cards->downloading->setVisible(downloading.contains(cards->id));
        cards->downloaded->setVisible(downloaded.contains(cards->id));
        cards->available->setVisible(available.contains(cards->id));
        updateDownloadingCard(*cards);
        cards->sizeOnDisk->setText(QStringLiteral("Size on disk: ") + _formatBytes(_sizeOnDisk.value(cards->id, 0)));
    }
    // The downloading section disappears entirely when empty, whereas the other two keep their
    // headers and show a notice.
    m_downloadingHeader->setVisible(!downloading.isEmpty());
    m_downloadingCount->setText(QString::number(downloading.size()));
    m_downloadedCount->setText(QString::number(downloaded.size()));
    m_availableCount->setText(QString::number(available.size()));
    m_downloadedEmpty->setVisible(downloaded.isEmpty());
    m_availableEmpty->setVisible(available.isEmpty());
    m_pill->setText(storagePillText());
    // m_scans is a count, not a flag, because Refresh can start a second scan during the first. It
    // then goes 2, 1, 0, and the spinner stays until the last one ends.
    m_scanSpinner->setVisible(m_scans > 0);
}

// Applies one record to the three containers. The id is normalised first, so that it matches the
// keys the scan and the cards use.
void DownloadsScreen::onRecord(const ModelDownloadProgress &record)
{
    const QString id = ModelDownloadService::normalizeModelId(record.modelId);
    switch (record.status) {
    case ModelDownloadStatus::notDownloaded:
        _progressById.remove(id);
        _downloadedIds.remove(id);
        _sizeOnDisk.remove(id);
        break;
    // A model that is being fetched or checked no longer counts as downloaded, so its old mark is
    // dropped while the record is kept.
    case ModelDownloadStatus::checking:
    case ModelDownloadStatus::downloading:
    case ModelDownloadStatus::waitingForNetwork:
    case ModelDownloadStatus::verifying:
        _progressById.insert(id, record);
        _downloadedIds.remove(id);
        break;
    // The record is stored but _downloadedIds is left alone. A paused model stays in the
    // downloading section; a failed one doesn't, because _isProgressActive is false for it.
    case ModelDownloadStatus::paused:
    case ModelDownloadStatus::failed:
        _progressById.insert(id, record);
        break;
    case ModelDownloadStatus::downloaded:
        _progressById.remove(id);
        _downloadedIds.insert(id);
        // The size comes later, and that coroutine calls rebuild again. Until then the card shows
        // the last known size, or 0 B.
        startDetached(_refreshModelSize(id), "DownloadsScreen", "Measuring a model");
        break;
    }
    rebuild();
}

// Takes the id by value, since the coroutine may still be suspended after onRecord and its local
// id are gone.
QCoro::Task<void> DownloadsScreen::_refreshModelSize(QString id)
{
    QPointer<DownloadsScreen> self(this);
    QPointer<ModelDownloadService> service = m_service;
    if (!service)
        co_return;
    const qint64 size = co_await service->getDownloadedModelSizeBytes(id);
    if (!self)
        co_return;
    _sizeOnDisk.insert(id, size);
    rebuild();
}

// Gathers the whole picture in local containers and swaps it in at the end, so the page doesn't
// show a half-finished scan while the waits go on.
QCoro::Task<void> DownloadsScreen::_initCatalogAndStatus()
{
    QPointer<DownloadsScreen> self(this);
    QPointer<ModelDownloadService> service = m_service;
    if (!service)
        co_return;
    ++m_scans;
    rebuild();
    const std::optional<qint64> free = co_await service->getAvailableDiskSpace();
    if (!self || !service)
        co_return;
    QSet<QString> downloaded;
    QHash<QString, qint64> sizes;
    QHash<QString, ModelDownloadProgress> records;
    // The loop runs over its own copy, because the member would go with the screen if that were
    // closed during a wait.
    const QList<CloudModel> catalog = _catalog;
    for (const CloudModel &model : catalog) {
        if (!self || !service)
            co_return;
        const QString id = ModelDownloadService::normalizeModelId(model.modelId);
        if (co_await service->isModelDownloaded(id)) {
            if (!service)
                co_return;
            downloaded.insert(id);
            sizes.insert(id, co_await service->getDownloadedModelSizeBytes(id));
        }
        if (!service)
            co_return;
        const auto last = service->latestProgress().constFind(id);
        // Only records still in progress are carried over, so a refresh clears the traces of
        // failed downloads from the screen.
        if (last != service->latestProgress().constEnd() && _isProgressActive(last->status))
            records.insert(id, *last);
    }
    if (!self)
        co_return;
    --m_scans;
    _freeSpaceBytes = free;
    // The results replace the old state and aren't merged with it, so models that have vanished
    // from the disk drop out too.
    _downloadedIds = downloaded;
    _sizeOnDisk = sizes;
    _progressById = records;
    rebuild();
}

QCoro::Task<void> DownloadsScreen::_pollTrigger()
{
    QPointer<DownloadsScreen> self(this);
    QPointer<ModelDownloadService> service = m_service;
    const std::optional<QString> text = readOwnTrigger(m_triggerFile);
    if (!text || !service)
        co_return;
    // Removed before the command runs. A download can take far longer than the 250 ms between
    // polls, and a file left in place would start it again on each tick. Unknown commands are
    // removed as well.
    QFile::remove(m_triggerFile);
    const QString request = text->trimmed();
    try {
        if (request == QLatin1String("start")) {
            co_await service->downloadModel(kHookModel);
        } else if (request == QLatin1String("delete")) {
            co_await service->deleteModel(kHookModel);
            // The deletion has already happened in the service; the members are touched only if
            // the screen outlived the wait.
            if (self) {
                _downloadedIds.remove(kHookModel);
                _sizeOnDisk.remove(kHookModel);
                rebuild();
            }
        }
    } catch (...) {
        // The hook tells nothing.
    }
}

void DownloadsScreen::back()
{
    // A caller's own handler takes precedence, and the stack is then left as it is.
    if (onBack) {
        onBack();
        return;
    }
    if (auto *stack = qobject_cast<QStackedWidget *>(parentWidget())) {
        // Index 0 is the stack's first page, which stays, and -1 would mean that this screen isn't
        // in the stack.
        if (stack->indexOf(this) > 0) {
            stack->removeWidget(this);
            // removeWidget doesn't delete the page. The deletion waits for the event loop because
            // this usually runs inside the click of a button that the page owns.
            deleteLater();
        }
    }
}

// Steps are 1024 wide: 1023 gives "1023 B", 1536 gives "1.5 KB". Rounding comes after the unit is
// chosen, so 1048575 reads "1024.0 KB", not "1.0 MB".
QString DownloadsScreen::_formatBytes(qint64 bytes)
{
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(bytes);
    if (bytes < 1024 * 1024)
        return QStringLiteral("%1 KB").arg(double(bytes) / 1024.0, 0, 'f', 1);
    if (bytes < 1024 * 1024 * 1024)
        return QStringLiteral("%1 MB").arg(double(bytes) / (1024.0 * 1024.0), 0, 'f', 1);
    return QStringLiteral("%1 GB").arg(double(bytes) / (1024.0 * 1024.0 * 1024.0), 0, 'f', 2);
}

QString DownloadsScreen::_statusToLabel(ModelDownloadStatus status)
{
    switch (status) {
    case ModelDownloadStatus::checking:
        return QStringLiteral("Checking server & disk space...");
    case ModelDownloadStatus::downloading:
        return QStringLiteral("Downloading weights...");
    case ModelDownloadStatus::waitingForNetwork:
        return QStringLiteral("Reconnecting to network...");
    case ModelDownloadStatus::paused:
        return QStringLiteral("Download paused");
    case ModelDownloadStatus::verifying:
        return QStringLiteral("Verifying SHA-256 integrity...");
    // Failed, downloaded and not downloaded get no text, as none of them puts a model in the
    // downloading section.
    default:
        return {};
    }
}

// Decides both which models sectionIds puts under downloading and which records a scan keeps.
// Paused counts as active, so the card with the Resume button stays reachable.
bool DownloadsScreen::_isProgressActive(ModelDownloadStatus status)
{
    switch (status) {
    case ModelDownloadStatus::checking:
    case ModelDownloadStatus::downloading:
    case ModelDownloadStatus::waitingForNetwork:
    case ModelDownloadStatus::verifying:
    case ModelDownloadStatus::paused:
        return true;
    default:
        return false;
    }
}
