// The adapter dialog: lists, rescales, loads and unloads the engine's LoRA adapters.
#include "widgets/composer/lora_manager_dialog.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <exception>

#include "services/engine/api_service.h"
#include "services/net/start_detached.h"
#include "theme/typography.h"
#include "widgets/common/eliding_label.h"
#include "widgets/common/circular_progress_indicator.h"
#include "widgets/common/material_icons.h"
#include "widgets/common/plain_label.h"
#include "widgets/composer/dialog_finished.h"

namespace {

// Sliders run from 0 to 2 in 40 steps of 0.05.
constexpr int kSteps = 40;
constexpr double kStep = 0.05;
// The object name of the dialog's headings.
constexpr auto kHeading = "LoraHeading";

int toTicks(double value)
{
    return std::clamp(int(std::lround(value / kStep)), 0, kSteps);
}

QString twoDecimals(double value)
{
    return QString::number(value, 'f', 2);
}

// Runs detached, so it can still be waiting when the dialog is gone. It therefore belongs to no
// dialog and takes its parameters by value: a reference to the caller's name would dangle once the
// coroutine suspends.
QCoro::Task<void> sendScale(QPointer<ApiService> api, QString name, double value)
{
    // The answer is not reported.
    if (api)
        co_await api->setLoraScale(name, value);
}

QSlider *makeSlider(const QString &accessibleName)
{
    auto *slider = new QSlider(Qt::Horizontal);
    slider->setObjectName(QStringLiteral("LoraSlider"));
    slider->setRange(0, kSteps);
    slider->setSingleStep(1);
    // One arrow key moves the weight by 0.05, one page step by 4 ticks, which is 0.20.
    slider->setPageStep(4);
    slider->setAccessibleName(accessibleName);
    return slider;
}

QLineEdit *field(const QString &hint)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(QStringLiteral("LoraField"));
    edit->setPlaceholderText(hint);
    // The placeholder disappears once something is typed; the accessible name keeps the field
    // identifiable after that.
    edit->setAccessibleName(hint);
    return edit;
}

} // namespace

// One active adapter's card.
struct LoraManagerDialog::Row
{
    // The key of this adapter in _activeLoras; rebuildRows matches rows to adapters by it.
    QString name;
    // The labels and the slider below live inside this card and are destroyed with it. The Row
    // itself is plain data and has to be deleted separately.
    QFrame *card = nullptr;
    QLabel *path = nullptr;
    QSlider *slider = nullptr;
    QLabel *sliderValue = nullptr;
    QLabel *value = nullptr;
};

const QList<LoraManagerDialog::BuiltInAdapter> &LoraManagerDialog::builtInAdapters()
{
    static const QList<BuiltInAdapter> adapters{
        {QStringLiteral("LyliaEngine/add-detail-xl"), QStringLiteral("Detail booster (SDXL)")},
    };
    return adapters;
}

// Looks at the names the adapters are loaded under, not at their paths, and ignores case:
// "Add-Detail-XL" matches. The answer decides whether the built-in card shows its check mark or
// its Load button.
bool LoraManagerDialog::_isKnownLoaded(const LoraMap &active)
{
    for (auto it = active.cbegin(); it != active.cend(); ++it) {
        if (it.key().toLower().contains(QLatin1String("add-detail")))
            return true;
    }
    return false;
}

// Builds every fixed widget once and leaves texts and visibility to refreshView. Nothing is asked
// of the engine here; the first request starts in showEvent.
LoraManagerDialog::LoraManagerDialog(ApiService *apiService, QWidget *parent)
    : ModalBarrierDialog(parent, maxWidth, true), m_api(apiService)
{
    setObjectName(QStringLiteral("LoraManagerDialog"));
    setWindowTitle(QStringLiteral("LoRA style packs"));
    layout()->setContentsMargins(windowMargin, windowMargin, windowMargin, windowMargin);
    QVBoxLayout *column = content();
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(10);

    // 1. Header.
    auto *header = new QHBoxLayout;
    m_title = plainLabel(QString(),
                         {.font = TextRole::toolTitle, .objectName = QStringLiteral("LoraTitle"), .wrap = false});
    header->addWidget(m_title, 1);
    m_refresh = new QToolButton;
    m_refresh->setProperty("role", "icon-button");
    m_refresh->setToolTip(QStringLiteral("Refresh"));
    m_refresh->setAccessibleName(QStringLiteral("Refresh"));
    m_refresh->setIcon(MaterialIcons::icon(QStringLiteral("refresh"), 20, ColorRole::text));
    m_refresh->setIconSize(QSize(20, 20));
    connect(m_refresh, &QToolButton::clicked, this,
            [this] { startDetached(_refresh(), "LoraManagerDialog", "Refreshing the adapters"); });
    header->addWidget(m_refresh);
    m_close = new QToolButton;
    m_close->setProperty("role", "icon-button");
    m_close->setToolTip(QStringLiteral("Close"));
    m_close->setAccessibleName(QStringLiteral("Close"));
    m_close->setIcon(MaterialIcons::icon(QStringLiteral("close"), 20, ColorRole::text));
    m_close->setIconSize(QSize(20, 20));
    // Closing runs through reject and so reaches done, which drops the requests still in flight.
    connect(m_close, &QToolButton::clicked, this, &QDialog::reject);
    header->addWidget(m_close);
    column->addLayout(header);

    // 2. and 3. The note and the last failure.
    auto *note = plainLabel(QStringLiteral("SDXL LoRAs only apply while an SDXL model is loaded."),
                            {.font = TextRole::note, .tone = "muted"});
    column->addWidget(note);
    m_error = plainLabel(QString(), {.tone = "danger", .objectName = QStringLiteral("LoraError")});
    m_error->hide();
    column->addWidget(m_error);

    // 4. The active list, taking the height that is left.
    m_listArea = new QScrollArea;
    m_listArea->setFocusPolicy(Qt::NoFocus); // its contents take the focus, not the container
    m_listArea->setProperty("role", "transparent");
    m_listArea->setFrameShape(QFrame::NoFrame);
    m_listArea->setWidgetResizable(true);
    m_listArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *listBody = new QWidget;
    m_list = new QVBoxLayout(listBody);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(8);
    m_spinner = new CircularProgressIndicator;
    m_spinner->setColorRole(ColorRole::accent);
    m_spinner->setStrokeWidth(3);
    m_spinner->setFixedSize(28, 28);
    m_list->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_empty = plainLabel(QStringLiteral("No LoRAs loaded. Pick one below."), {.tone = "muted", .wrap = false});
    m_empty->setAlignment(Qt::AlignCenter);
    m_list->addWidget(m_empty);
    // The stretch stays last and keeps the cards at the top. rebuildRows inserts the cards between
    // m_empty and this stretch.
    m_list->addStretch(1);
    m_listArea->setWidget(listBody);
    m_listArea->setMinimumHeight(70);
    column->addWidget(m_listArea, 1);

    // 5. The built-in entry.
    column->addWidget(
        plainLabel(QStringLiteral("On this engine"), {.font = TextRole::label, .objectName = kHeading, .wrap = false}));
    for (const BuiltInAdapter &adapter : builtInAdapters()) {
        auto *card = new QFrame;
        card->setObjectName(QStringLiteral("LoraCard"));
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(12, 10, 12, 10);
        row->setSpacing(10);
        row->addWidget(MaterialIcons::label(QStringLiteral("style"), 20, card, QStringLiteral("muted")));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *id = plainLabel(adapter.id, {.font = TextRole::label, .wrap = false});
        texts->addWidget(id);
        auto *hint = plainLabel(adapter.hint, {.font = TextRole::note, .tone = "muted", .wrap = false});
        texts->addWidget(hint);
        row->addLayout(texts, 1);
        // One pair of members holds the check mark and the button, which fits the single entry of
        // builtInAdapters. With more entries, refreshView would reach only the last card.
        m_knownCheck = MaterialIcons::label(QStringLiteral("check_circle"), 20, card, QStringLiteral("success"));
        m_knownCheck->setAccessibleName(QStringLiteral("Loaded"));
        row->addWidget(m_knownCheck);
        m_knownLoad = new QPushButton(QStringLiteral("Load"));
        m_knownLoad->setProperty("role", "outlined");
        m_knownLoad->setObjectName(QStringLiteral("LoraKnownLoad"));
        m_knownLoad->setAccessibleName(QStringLiteral("Load ") + adapter.hint);
        const QString adapterId = adapter.id;
        connect(m_knownLoad, &QPushButton::clicked, this,
                [this, adapterId] { startDetached(_loadKnown(adapterId), "LoraManagerDialog", "Loading an adapter"); });
        row->addWidget(m_knownLoad);
        column->addWidget(card);
    }

    // 6. and 7. A new adapter and its weight.
    column->addWidget(
        plainLabel(QStringLiteral("Add LoRA"), {.font = TextRole::label, .objectName = kHeading, .wrap = false}));
    _pathController = field(QStringLiteral("Path on engine or HF id"));
    column->addWidget(_pathController);
    auto *nameRow = new QHBoxLayout;
    _nameController = field(QStringLiteral("Name (optional)"));
    nameRow->addWidget(_nameController, 1);
    m_weightValue = plainLabel(QString(), {.objectName = QStringLiteral("LoraWeightValue"), .wrap = false});
    m_weightValue->setMinimumWidth(36);
    m_weightValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    nameRow->addWidget(m_weightValue);
    column->addLayout(nameRow);
    auto *weightRow = new QHBoxLayout;
    auto *weightLabel = plainLabel(QStringLiteral("Weight"), {.tone = "muted", .wrap = false});
    weightRow->addWidget(weightLabel);
    m_weightSlider = makeSlider(QStringLiteral("Weight"));
    // The start value is set before the signal is connected. The handler calls refreshView, which
    // touches labels and buttons that are created further down.
    m_weightSlider->setValue(toTicks(_weight));
    connect(m_weightSlider, &QSlider::valueChanged, this, [this](int ticks) {
        _weight = ticks * kStep;
        refreshView();
    });
    weightRow->addWidget(m_weightSlider, 1);
    m_weightSliderValue = plainLabel(QString(), {.wrap = false});
    m_weightSliderValue->setMinimumWidth(36);
    m_weightSliderValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    weightRow->addWidget(m_weightSliderValue);
    column->addLayout(weightRow);

    // 8. Load and unload.
    auto *actions = new QHBoxLayout;
    m_load = new QPushButton(QStringLiteral("Load LoRA"));
    m_load->setProperty("role", "filled");
    m_load->setObjectName(QStringLiteral("LoraLoad"));
    m_load->setIconSize(QSize(18, 18));
    // A child of the button placed by fixed coordinates, not by a layout. It stands where the icon
    // would be, and refreshView removes the icon while it shows.
    m_loadSpinner = new CircularProgressIndicator(m_load);
    m_loadSpinner->setColorRole(ColorRole::onAccent);
    m_loadSpinner->setStrokeWidth(2);
    m_loadSpinner->setGeometry(12, 9, 16, 16);
    m_loadSpinner->hide();
    connect(m_load, &QPushButton::clicked, this,
            [this] { startDetached(_load(), "LoraManagerDialog", "Loading an adapter"); });
    actions->addWidget(m_load, 1);
    m_unload = new QPushButton(QStringLiteral("Unload all"));
    m_unload->setProperty("role", "text-button");
    connect(m_unload, &QPushButton::clicked, this,
            [this] { startDetached(_unloadAll(), "LoraManagerDialog", "Unloading the adapters"); });
    actions->addWidget(m_unload);
    column->addLayout(actions);

    // Has to come after all widgets exist, since refreshView uses them without null checks.
    refreshView();
    fitToWindow();
}

LoraManagerDialog::~LoraManagerDialog()
{
    // Frees only the Row structs. Their cards are widgets in the list's body and go with the
    // dialog's widget tree.
    qDeleteAll(m_rows);
}

// Opens the dialog over `context` and finishes once it is closed. Without a context there is
// nothing to open over, and it returns at once.
QCoro::Task<void> LoraManagerDialog::show(QWidget *context, ApiService *apiService)
{
    if (!context)
        co_return;
    QPointer<LoraManagerDialog> dialog = new LoraManagerDialog(apiService, context);
    // If the context goes first, the dialog is rejected so that the wait below can end. The dialog
    // is the connection's receiver, so the connection disappears with it.
    connect(context, &QObject::destroyed, dialog, [dialog] {
        if (dialog)
            dialog->reject();
    });
    // open returns at once, without an event loop of its own; the coroutine is what waits for the
    // end.
    dialog->open();
    co_await DialogFinished::await(dialog);
    // The dialog may have been destroyed during the wait, hence the check. deleteLater puts the
    // deletion off until control is back in the event loop, so the dialog is not destroyed while
    // its own closing code may still be on the stack.
    if (dialog)
        dialog->deleteLater();
}

void LoraManagerDialog::showEvent(QShowEvent *event)
{
    ModalBarrierDialog::showEvent(event);
    fitToWindow();
    // A spontaneous show comes from the window system, for example when a minimized window is
    // restored. Only a show made by the program fetches the list.
    if (!event->spontaneous())
        startDetached(_refresh(), "LoraManagerDialog", "Refreshing the adapters");
}

void LoraManagerDialog::done(int result)
{
    // Each coroutine keeps the session number it started with and passes it to stillOpen after a
    // wait. Raising the number makes them return without touching the state, so they no longer
    // undo their own counter or busy flag; the two lines below do that for them.
    ++m_session; // what is still in flight is dropped
    m_refreshes = 0;
    _isBusy = false;
    ModalBarrierDialog::done(result);
}

bool LoraManagerDialog::eventFilter(QObject *watched, QEvent *event)
{
    // The base class sees the event first and its answer is passed on unchanged; refitting the
    // card never consumes an event.
    const bool handled = ModalBarrierDialog::eventFilter(watched, event);
    if (event->type() == QEvent::Resize || event->type() == QEvent::Move)
        fitToWindow();
    return handled;
}

void LoraManagerDialog::fitToWindow()
{
    // At most 480 by 600, and 20 from the window's edges.
    const QWidget *window = parentWidget() ? parentWidget()->window() : nullptr;
    // In a window of 800 by 500 with a margin of 20 the room is 760 by 460, so the card becomes
    // 480 by 460. Without a parent the full maximum is used. The lower bound of 0 below covers a
    // window smaller than its two margins.
    const QSize room = window ? window->size() - QSize(2 * windowMargin, 2 * windowMargin) : QSize(maxWidth, maxHeight);
    card()->setFixedWidth(std::max(0, std::min(maxWidth, room.width())));
    // The list takes the height that is left.
    card()->setFixedHeight(std::max(0, std::min(maxHeight, room.height())));
}

// A weight set in this dialog takes precedence over the one the engine listed. _refresh replaces
// _activeLoras but leaves the pending weights, so a list fetched before the engine took the change
// does not move the slider back. A name in neither map yields the weight of a default entry.
double LoraManagerDialog::shownScale(const QString &name) const
{
    if (const auto pending = _pendingScales.constFind(name); pending != _pendingScales.constEnd())
        return *pending;
    return _activeLoras.value(name).weight;
}

QString LoraManagerDialog::titleText() const
{
    return m_title->text();
}

// Null when no row has that name. The slider belongs to its row and is destroyed when rebuildRows
// drops the adapter, so callers should not keep the pointer across a refresh.
QSlider *LoraManagerDialog::scaleSlider(const QString &name) const
{
    for (const Row *row : m_rows) {
        if (row->name == name)
            return row->slider;
    }
    return nullptr;
}

QStringList LoraManagerDialog::rowNames() const
{
    QStringList names;
    for (const Row *row : m_rows)
        names.append(row->name);
    return names;
}

// Asks for the engine's health first and for its list only when it is healthy, then writes the
// result into the members in one go. _load and _unloadAll await it after a change, so the list
// shown is the engine's own and not a local guess.
QCoro::Task<void> LoraManagerDialog::_refresh()
{
    // Everything needed after a wait is copied before the first one. The dialog can be destroyed
    // while the coroutine is suspended, so `self` is tested before any member is read again.
    QPointer<LoraManagerDialog> self(this);
    QPointer<ApiService> api = m_api;
    const quint64 session = m_session;
    // A count rather than a flag, because refreshes can overlap: the Refresh button, showEvent and
    // a finished load can each start one.
    ++m_refreshes;
    // Callers rely on this: after awaiting _refresh, a message that is set can be read as the
    // refresh's own failure.
    _errorMessage.reset();
    refreshView();
    std::optional<QString> failure;
    bool healthy = false;
    LoraMap active;
    try {
        if (!api)
            throw std::runtime_error("the engine client is gone");
        healthy = co_await api->checkHealth();
        // Leaves without lowering m_refreshes, since done has already set it back to zero.
        if (!self || !stillOpen(session))
            co_return;
        if (healthy) {
            // The engine client is tested again because it can go away during the health check.
            if (!api)
                throw std::runtime_error("the engine client is gone");
            active = co_await api->getActiveLoras();
        }
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    if (!self || !stillOpen(session))
        co_return;
    // Reached only in the session that raised the counter. Lowering it after done has reset it
    // would take it below zero.
    --m_refreshes;
    if (failure) {
        // The adapters known so far are kept when the request fails; only an engine that reports
        // itself unhealthy empties the list.
        _errorMessage = QStringLiteral("Could not reach engine: ") + *failure;
    } else if (healthy) {
        _activeLoras = active;
    } else {
        _activeLoras.clear();
        _errorMessage = QStringLiteral("Engine offline — start your tunnel, then Refresh.");
    }
    refreshView();
}

// Sends the adapter described by the input fields and handles three outcomes: loaded, answer lost,
// and failed. An empty path ends it silently. The fields are cleared only once the adapter is
// known to be loaded, so a failed entry can be corrected and sent again.
QCoro::Task<void> LoraManagerDialog::_load()
{
    const QString path = _pathController->text().trimmed();
    if (path.isEmpty())
        co_return;
    QPointer<LoraManagerDialog> self(this);
    QPointer<ApiService> api = m_api;
    const quint64 session = m_session;
    _isBusy = true;
    _errorMessage.reset();
    refreshView();
    LoraConfig config;
    config.pathOrId = path;
    const QString name = _nameController->text().trimmed();
    // An empty name is left unset instead of being sent as an empty string.
    if (!name.isEmpty())
        config.adapterName = name;
    config.weight = _weight;
    ApiService::AdapterChange change;
    try {
        if (api)
            change = co_await api->loadLora(config);
    } catch (...) {
        // An exception is turned into a default result, so it passes through the same branches as
        // an answer.
        change = {};
    }
    if (!self || !stillOpen(session))
        co_return;
    _isBusy = false;
    if (change) {
        _pathController->clear();
        _nameController->clear();
        refreshView();
        co_await _refresh();
        co_return;
    }
    if (change.lost()) {
        // Loaded or not is unknown: the engine's list tells.
        const int before = int(_activeLoras.size());
        refreshView();
        co_await _refresh();
        // If the refresh failed too, its message stays; the list is then no evidence either way.
        if (!self || !stillOpen(session) || _errorMessage)
            co_return;
        // The count from before the refresh is compared with the new one: 2 then 3 means the
        // adapter arrived and the fields are cleared, 2 then 2 leads to the message below.
        if (int(_activeLoras.size()) > before) {
            _pathController->clear();
            _nameController->clear();
        } else {
            _errorMessage = QStringLiteral("The engine did not answer, and its list shows no new adapter. Check the "
                                           "engine, then load it again.");
        }
        refreshView();
        co_return;
    }
    _errorMessage = QStringLiteral("Load failed. Check the path or HF id.");
    refreshView();
}

// Goes through the input fields because _load reads them, before its first wait. A name typed
// earlier is cleared so that it is not given to this adapter; the weight slider still applies.
// After a failure the id stays in the field.
QCoro::Task<void> LoraManagerDialog::_loadKnown(QString id)
{
    _pathController->setText(id);
    _nameController->clear();
    co_await _load();
}

// Like _load, it tells success, a lost answer and failure apart. The list is not emptied here:
// after a success the refresh fetches what the engine still has.
QCoro::Task<void> LoraManagerDialog::_unloadAll()
{
    QPointer<LoraManagerDialog> self(this);
    QPointer<ApiService> api = m_api;
    const quint64 session = m_session;
    ApiService::AdapterChange change;
    try {
        if (api)
            change = co_await api->unloadLoras();
    } catch (...) {
        change = {};
    }
    if (!self || !stillOpen(session))
        co_return;
    if (change) {
        co_await _refresh();
        co_return;
    }
    if (change.lost()) {
        // Unloaded or not is unknown: the engine's list tells, before Unload is offered again.
        co_await _refresh();
        // An empty list shows that the unload went through although its answer was lost, so no
        // message is needed.
        if (!self || !stillOpen(session) || _errorMessage || _activeLoras.isEmpty())
            co_return;
        _errorMessage = QStringLiteral("The engine did not answer, and it still lists these adapters as active.");
        refreshView();
        co_return;
    }
    _errorMessage = QStringLiteral("Unload failed.");
    refreshView();
}

// Records the weight and updates the row's two labels directly, without refreshView. With `send`
// false nothing goes to the engine: a drag passing tick 24 shows 1.20, and the request follows on
// release.
void LoraManagerDialog::setScale(const QString &name, double value, bool send)
{
    _pendingScales.insert(name, value);
    for (Row *row : m_rows) {
        if (row->name == name) {
            row->sliderValue->setText(twoDecimals(value));
            row->value->setText(twoDecimals(value));
        }
    }
    if (send)
        startDetached(sendScale(m_api, name, value), "LoraManagerDialog", "Setting an adapter weight");
}

// Brings the cards in line with _activeLoras: first drops the rows whose adapter is gone, then
// walks the map, reusing or creating a row for each entry, so the cards follow the map's order.
void LoraManagerDialog::rebuildRows()
{
    // Rows are kept by name and updated in place, so a refresh never takes a slider
    // from under the pointer.
    QList<Row *> kept;
    for (Row *row : m_rows) {
        if (_activeLoras.contains(row->name)) {
            kept.append(row);
        } else {
            // Deleting the card also removes it from the layout and destroys the slider and
            // labels. From here until m_rows is replaced at the end, m_rows still holds the
            // deleted row's pointer and must not be read.
            delete row->card;
            delete row;
        }
    }
    QList<Row *> ordered;
    // With the spinner at index 0 and the empty label at 1, the first card goes to index 2, the
    // next to 3, and the stretch stays behind them.
    int at = m_list->indexOf(m_empty) + 1;
    for (auto it = _activeLoras.cbegin(); it != _activeLoras.cend(); ++it) {
        Row *row = nullptr;
        for (Row *candidate : kept) {
            if (candidate->name == it.key())
                row = candidate;
        }
        if (!row) {
            row = new Row;
            row->name = it.key();
            row->card = new QFrame;
            row->card->setObjectName(QStringLiteral("LoraCard"));
            auto *column = new QVBoxLayout(row->card);
            column->setContentsMargins(12, 10, 12, 10);
            column->setSpacing(4);
            auto *title = plainLabel(it.key(), {.font = TextRole::label, .wrap = false});
            column->addWidget(title);
            row->path = plainLabel(QString(), {.font = TextRole::note, .tone = "muted", .wrap = false});
            // Together with the ignored size policy this lets the label become narrower than its
            // text. A long path would otherwise widen the card, and the list has no horizontal
            // scroll bar.
            row->path->setMinimumWidth(1);
            row->path->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            column->addWidget(row->path);
            auto *scaleRow = new QHBoxLayout;
            auto *scale = plainLabel(QStringLiteral("Scale"), {.tone = "muted", .wrap = false});
            scaleRow->addWidget(scale);
            row->slider = makeSlider(QStringLiteral("Scale of ") + it.key());
            scaleRow->addWidget(row->slider, 1);
            row->sliderValue = plainLabel(QString(), {.tone = "muted", .wrap = false});
            row->sliderValue->setMinimumWidth(32);
            scaleRow->addWidget(row->sliderValue);
            row->value = plainLabel(QString(), {.objectName = QStringLiteral("LoraScaleValue"), .wrap = false});
            row->value->setMinimumWidth(36);
            row->value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            scaleRow->addWidget(row->value);
            column->addLayout(scaleRow);
            // The handlers outlive this loop, so they capture a copy of the name instead of the
            // map's iterator.
            const QString name = it.key();
            QSlider *slider = row->slider;
            connect(slider, &QSlider::valueChanged, this, [this, name, slider](int ticks) {
                // A drag sends its value when it ends; a key or a click on the track sends at once.
                setScale(name, ticks * kStep, !slider->isSliderDown());
            });
            connect(slider, &QSlider::sliderReleased, this,
                    [this, name, slider] { setScale(name, slider->value() * kStep, true); });
        }
        setElidedText(row->path, it->path, 380);
        const double shown = shownScale(it.key());
        // A slider held by the pointer is left alone, or a refresh would pull it away mid-drag.
        // For the others the blocker keeps setValue from reaching setScale, which would record the
        // engine's own weight as a pending one and send it back.
        if (!row->slider->isSliderDown()) {
            const QSignalBlocker blocker(row->slider);
            row->slider->setValue(toTicks(shown));
        }
        row->sliderValue->setText(twoDecimals(shown));
        row->value->setText(twoDecimals(shown));
        // A kept card is already in this layout; inserting it again moves it to the new place
        // rather than adding it twice.
        m_list->insertWidget(at++, row->card);
        ordered.append(row);
    }
    m_rows = ordered;
}

// The one place that turns the dialog's state into what is shown. The coroutines change the
// members first and then call this. It can run at any time after construction, as it starts no
// request and keeps existing rows.
void LoraManagerDialog::refreshView()
{
    const bool loading = isLoading();
    m_title->setText(QStringLiteral("LoRA style packs (%1)").arg(_activeLoras.size()));
    m_refresh->setEnabled(!loading);
    m_error->setVisible(_errorMessage.has_value());
    m_error->setText(_errorMessage.value_or(QString()));
    m_spinner->setVisible(loading);
    m_empty->setVisible(!loading && _activeLoras.isEmpty());
    rebuildRows();
    // Cards are hidden during loading, not removed, so their sliders survive. This follows
    // rebuildRows so that cards just created are covered as well.
    for (Row *row : m_rows)
        row->card->setVisible(!loading);
    const bool knownLoaded = _isKnownLoaded(_activeLoras);
    m_knownCheck->setVisible(knownLoaded);
    m_knownLoad->setVisible(!knownLoaded);
    m_knownLoad->setEnabled(!_isBusy);
    m_weightValue->setText(twoDecimals(_weight));
    m_weightSliderValue->setText(twoDecimals(_weight));
    m_load->setEnabled(!_isBusy);
    // The icon makes way for the spinner, which is drawn over the same spot of the button.
    m_load->setIcon(_isBusy ? QIcon() : MaterialIcons::icon(QStringLiteral("add"), 18, ColorRole::onAccent));
    m_loadSpinner->setVisible(_isBusy);
    m_unload->setEnabled(!_activeLoras.isEmpty());
}
