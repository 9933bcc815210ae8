/*
 * Follows one rented GPU instance while its page is open and turns what it hears into the page's
 * state, texts and closing request. Two sources feed it, the shared status stream and a timed
 * fetch; _applyInstance reshapes a fetched instance into a stream-style message, so both end in
 * _handleStatusUpdate, where a status word becomes a state. start() sets both going, and changed()
 * tells the page to read the getters again. Closing goes through close(), which disposes before it
 * emits. The page can close or be destroyed while a coroutine waits, so fetching and stopping
 * check a QPointer and then the flags before they touch members again.
 */
#include "features/cloud_mode/data/services/instance_provisioning_controller.h"

#include <QJsonArray>

#include <cmath>

#include "features/cloud_mode/data/services/cloud_api_service.h"
#include "features/cloud_mode/data/services/cloud_engine_address.h"
#include "features/cloud_mode/data/services/instance_status_client.h"
#include "models/json_conversions.h"
#include "services/library/database_service.h"
#include "services/net/gateway_address.h"
#include "services/net/start_detached.h"

namespace {

// The page whose connect the record's status stream serves now: a page going away lets
// the stream go only when it is still its own.
QPointer<InstanceProvisioningController> &streamOwner()
{
    // The QPointer turns null when its page is destroyed, so a comparison never meets a dangling
    // address. If page B connects while page A is still open, the owner becomes B, and A's
    // dispose() then leaves the stream alone.
    static QPointer<InstanceProvisioningController> owner;
    return owner;
}

// A missing key (undefined) and an explicit null both count as absent; 0, false and an empty
// string count as present.
bool present(const QJsonValue &value)
{
    return !value.isUndefined() && !value.isNull();
}

// Entries that are not objects are skipped, so the result can be shorter than the input or empty.
// _handleStatusUpdate keeps the items it has when it gets an empty list.
QList<ModelProvisioningItem> itemsFrom(const QJsonArray &list)
{
    QList<ModelProvisioningItem> items;
    for (const QJsonValue &entry : list) {
        if (entry.isObject())
            items.push_back(ModelProvisioningItem::fromMap(entry.toObject()));
    }
    return items;
}

// Fixed notation with two decimals: 1.5 becomes "1.50".
QString money(double value)
{
    return QString::number(value, 'f', 2);
}

// Works on the client alone and takes no controller, because dispose() can start it from the
// destructor and it may finish after the controller is gone. Exceptions end here since nobody
// waits for the result.
QCoro::Task<void> letGo(QPointer<InstanceStatusClient> client)
{
    try {
        if (client)
            co_await client->disconnect();
    } catch (...) {
    }
}

} // namespace

InstanceProvisioningController::InstanceProvisioningController(QString instanceId, QString gpuName,
                                                               QStringList modelsRequested, StudioServices services,
                                                               QObject *parent)
    : QObject(parent), m_instanceId(std::move(instanceId)), m_gpuName(std::move(gpuName)), m_services(services)
{
    // The requested models give the page its rows before the first update; a later non-empty list
    // replaces them as a whole.
    for (const QString &id : modelsRequested)
        m_items.push_back(ModelProvisioningItem::queued(id));
    // Counts locally between updates, and an update that carries elapsedSeconds overwrites the
    // count. The timer keeps ticking in the ready and failed states, but the count stands still
    // there.
    connect(&m_elapsedTimer, &QTimer::timeout, this, [this] {
        if (m_closed || m_state == ProvisioningState::ready || m_state == ProvisioningState::failed)
            return;
        ++m_elapsedSeconds;
        emit changed();
    });
    // Single-shot and restarted by hand: sending a held update opens another frame, so a steady
    // flood stays limited. A frame that ends with nothing held is not renewed, and the next update
    // goes out at once.
    m_updateFrame.setSingleShot(true);
    connect(&m_updateFrame, &QTimer::timeout, this, [this] {
        if (!m_updatePending || m_closed)
            return;
        m_updatePending = false;
        emit changed();
        m_updateFrame.start(m_options.updateFrame);
    });
}

// With a 16 ms frame, updates at 0, 5 and 10 ms in one state give changed() at 0 and once more at
// 16, covering the last two. The fields are already stored by then, so the page reads the newest
// values. A state change at 12 ms is told at once and restarts the frame, and the held update
// follows at 28.
void InstanceProvisioningController::announceUpdate(bool stateChanged)
{
    if (m_updateFrame.isActive() && !stateChanged) {
        m_updatePending = true;
        return;
    }
    emit changed();
    m_updateFrame.start(m_options.updateFrame);
}

// Does nothing more after close(), as dispose() runs its work once. A page destroyed without
// close() releases its timers and the stream here, and closeRequested is not emitted.
InstanceProvisioningController::~InstanceProvisioningController()
{
    dispose();
}

// Polling begins beside the connect, so the page has a source while the socket is still opening.
// m_started also tells dispose() that there may be a stream to release. The tick length is read
// here, so setOptions() has to come earlier to affect it.
void InstanceProvisioningController::start()
{
    if (m_started || m_closed)
        return;
    m_started = true;
    startDetached(_connectToStatusStream(), "InstanceProvisioningController", "Connecting to the status stream");
    _ensurePolling();
    m_elapsedTimer.start(m_options.elapsedTick);
}

QCoro::Task<void> InstanceProvisioningController::_connectToStatusStream()
{
    m_errorMessage.reset();
    emit changed();
    // The callbacks go to a client that is shared between pages and can outlive this one, so they
    // hold a QPointer instead of a bare this.
    QPointer<InstanceProvisioningController> self(this);
    QPointer<InstanceStatusClient> client(m_services.statusClient());
    // Claimed before the connect, so an earlier page that is disposed from now on does not
    // disconnect the stream under this one.
    streamOwner() = this;
    InstanceStatusClient::ConnectionCallback onConnection = [self](bool connected) {
        if (self)
            self->_handleConnectionChanged(connected);
    };
    InstanceStatusClient::ErrorCallback onError = [self](const QString &text) {
        if (self)
            self->_handleClientError(text);
    };
    InstanceStatusClient::StatusCallback onStatus = [self](const QJsonObject &message) {
        if (!self)
            return;
        // Counted before the message is handled, even if it is then dropped as unreadable;
        // _pollOnce compares this count to detect an overtaken answer.
        ++self->m_streamUpdates;
        self->_handleStatusUpdate(message);
    };
    const QString id = m_instanceId;
    try {
        co_await client->connect(id, onConnection, onError, onStatus);
    } catch (...) {
        // A connect that throws is treated like an error the client reports: the page shows the
        // note and falls back to polling.
        if (self)
            self->_handleClientError(QString());
    }
}

// The two sources take turns: an open stream stops the poll timer, a lost one starts it again with
// an immediate fetch. A fetch already on its way is not cancelled; its answer still counts unless
// a stream message arrives first.
void InstanceProvisioningController::_handleConnectionChanged(bool connected)
{
    if (m_closed)
        return;
    m_socketConnected = connected;
    if (connected)
        m_connectionNote.reset();
    emit changed();
    if (connected)
        cancelPolling();
    else
        _ensurePolling();
}

void InstanceProvisioningController::_handleClientError(const QString &text)
{
    Q_UNUSED(text) // never shown: it may quote the stream's address
    if (m_closed)
        return;
    m_connectionNote = liveUpdatesNote;
    emit changed();
    _ensurePolling();
}

void InstanceProvisioningController::_ensurePolling()
{
    // A non-null m_pollTimer means polling is on, so repeated calls from the connection and error
    // handlers do not add a second timer. After a stop, or once ready or failed, polling is not
    // started.
    if (m_closed || m_stoppedByUser || m_pollTimer || m_state == ProvisioningState::ready
        || m_state == ProvisioningState::failed)
        return;
    m_pollTimer = new QTimer(this);
    connect(m_pollTimer, &QTimer::timeout, this,
            [this] { startDetached(_pollOnce(), "InstanceProvisioningController", "Polling the instance"); });
    m_pollTimer->start(m_options.pollInterval);
    // The first fetch does not wait for the timer: with an interval of 5000 ms, polls are due at
    // 0, 5000 and 10000 ms.
    startDetached(_pollOnce(), "InstanceProvisioningController", "Polling the instance");
}

void InstanceProvisioningController::cancelPolling()
{
    if (!m_pollTimer)
        return;
    m_pollTimer->stop();
    // Deleted later, not now, because a poll that completes without suspending can lead here from
    // inside this timer's own timeout. Clearing the pointer makes isPolling() false straight away
    // and lets _ensurePolling create a new timer.
    m_pollTimer->deleteLater();
    m_pollTimer = nullptr;
}

QCoro::Task<void> InstanceProvisioningController::_pollOnce()
{
    // One fetch runs at a time: if an answer takes longer than the interval, the ticks in between
    // are skipped. A tick is also skipped while the stream counts as open.
    if (m_closed || m_stoppedByUser || m_socketConnected || m_state == ProvisioningState::failed || m_pollRunning)
        co_return;
    m_pollRunning = true;
    QPointer<InstanceProvisioningController> self(this);
    const QString id = m_instanceId;
    // Remembers how many stream messages had come when the question was asked. Asked at 3 and
    // answered at 4, the answer is older than what the page shows and is dropped.
    const quint64 streamUpdatesAsked = m_streamUpdates;
    std::optional<QJsonObject> instance;
    try {
        instance = co_await m_services.cloudService()->fetchInstance(id);
    } catch (...) {
        instance.reset();
    }
    // Has to come before any member is touched, since the controller may have been destroyed
    // during the fetch.
    if (!self)
        co_return;
    // Cleared before the answer is judged, so a dropped or failed answer does not block the next
    // tick.
    m_pollRunning = false;
    if (m_closed || m_stoppedByUser || m_streamUpdates != streamUpdatesAsked)
        co_return;
    // A failed fetch changes the note and leaves the state alone: losing contact does not mean the
    // instance failed. The timer tries again.
    if (!instance) {
        m_connectionNote = unreachableNote;
        emit changed();
        co_return;
    }
    // The server has answered, so a note such as the unreachable one or a failed stop's text gives
    // way to the plain live-updates note. Where there is no note, none is added.
    if (m_connectionNote && !m_connectionNote->startsWith(QLatin1String("Live updates"))) {
        m_connectionNote = liveUpdatesNote;
        emit changed();
    }
    _applyInstance(*instance);
}

void InstanceProvisioningController::_applyInstance(const QJsonObject &instance)
{
    // Maps the fetched instance's lower-case words to the stream's upper-case ones. "Ready" is
    // lowered to "ready" and becomes "READY"; a missing or unlisted word becomes "PROVISIONING".
    static const QHash<QString, QString> words{{"provisioning", "PROVISIONING"},
                                               {"downloading_model", "DOWNLOADING_MODEL"},
                                               {"ready", "READY"},
                                               {"running", "RUNNING"},
                                               {"failed", "FAILED"},
                                               {"stopped", "STOPPED"}};
    const QString word = words.value(JsonConversions::scalarText(instance.value(QLatin1String("status"))).toLower(),
                                     QStringLiteral("PROVISIONING"));
    QJsonObject details;
    // Both engine addresses travel, so a poll and a stream update name the same gateway.
    for (const char *key : {"gatewayUrl", "pythonEngineUrl"}) {
        if (present(instance.value(QLatin1String(key))))
            details.insert(QLatin1String(key), instance.value(QLatin1String(key)));
    }
    // Passed on whole, because _handleStatusUpdate also takes the step message and, if details
    // list no models, the model items from it.
    const QJsonValue progress = instance.value(QLatin1String("progress"));
    if (progress.isObject())
        details.insert(QStringLiteral("progress"), progress);
    // If the instance has no such value this inserts Undefined, which QJsonObject takes as
    // removing the key, so the handler sees it as absent and keeps the local count.
    details.insert(QStringLiteral("elapsedSeconds"), instance.value(QLatin1String("elapsedSeconds")));
    const QJsonValue billing = instance.value(QLatin1String("billing"));
    details.insert(QStringLiteral("billing"), billing.isObject() ? billing.toObject() : QJsonObject());
    // The failure text comes from progress.failureReason if present, else from the message of the
    // last log entry. With neither it stays null, and the handler falls back to an earlier message
    // or its default.
    if (word == QLatin1String("FAILED") || word == QLatin1String("STOPPED")) {
        QJsonValue message;
        const QJsonValue reason = progress.toObject().value(QLatin1String("failureReason"));
        if (present(reason)) {
            message = JsonConversions::scalarText(reason);
        } else {
            const QJsonArray logs = instance.value(QLatin1String("provisioningLogs")).toArray();
            if (!logs.isEmpty() && logs.last().isObject()
                && present(logs.last().toObject().value(QLatin1String("message"))))
                message = JsonConversions::scalarText(logs.last().toObject().value(QLatin1String("message")));
        }
        details.insert(QStringLiteral("message"), message);
    }
    // Goes straight to the handler without raising m_streamUpdates, which counts stream messages
    // alone; otherwise polls would look like newer stream news.
    _handleStatusUpdate(QJsonObject{{"status", word}, {"details", details}});
}

// Expects an object with "status" and an optional "details" object. Updates are partial: a field
// that is absent or of the wrong type leaves the stored value as it was.
void InstanceProvisioningController::_handleStatusUpdate(const QJsonObject &message)
{
    if (m_closed || m_stoppedByUser)
        return;
    // Kept for the end, where announceUpdate needs to know whether the state really changed.
    const ProvisioningState before = m_state;
    const QString word = JsonConversions::scalarText(message.value(QLatin1String("status"))).toUpper();
    const QJsonValue detailsValue = message.value(QLatin1String("details"));
    // Missing or null details are accepted and read as empty, so a bare status word still moves
    // the state.
    if (present(detailsValue) && !detailsValue.isObject())
        return; // an unreadable update is dropped whole
    const QJsonObject details = detailsValue.toObject();

    if (present(details.value(QLatin1String("deviceName"))))
        m_deviceName = JsonConversions::scalarText(details.value(QLatin1String("deviceName")));
    const QJsonValue progress = details.value(QLatin1String("progress"));
    // A list directly in details takes precedence over progress.models. An empty array there still
    // counts as listed, so the progress list is not consulted and the present items stay.
    const bool modelsListed = details.value(QLatin1String("models")).isArray();
    if (progress.isObject()) {
        const QString step = JsonConversions::scalarText(progress.toObject().value(QLatin1String("message")));
        if (!step.isEmpty())
            m_stepMessage = step;
        const QJsonValue progressModels = progress.toObject().value(QLatin1String("models"));
        if (!modelsListed && progressModels.isArray()) {
            const auto items = itemsFrom(progressModels.toArray());
            if (!items.isEmpty())
                m_items = items;
        }
    }
    const QJsonValue elapsed = details.value(QLatin1String("elapsedSeconds"));
    // Truncation comes first so a part second never rounds up: 59.9 becomes 59, where llround
    // alone would give 60.
    if (elapsed.isDouble())
        m_elapsedSeconds = int(std::llround(std::trunc(elapsed.toDouble())));
    const QJsonObject billing = details.value(QLatin1String("billing")).toObject();
    // Looks in details first, then in its billing object: 1.5 in details wins over 2 in billing.
    // Without a number in either place there is no value, and the earlier amount stands.
    auto amount = [&](const char *key) -> std::optional<double> {
        const QJsonValue direct = details.value(QLatin1String(key));
        if (direct.isDouble())
            return direct.toDouble();
        const QJsonValue nested = billing.value(QLatin1String(key));
        if (nested.isDouble())
            return nested.toDouble();
        return std::nullopt;
    };
    if (const auto charged = amount("creditsCharged"))
        m_creditsCharged = *charged;
    if (const auto refunded = amount("creditsRefunded"))
        m_creditsRefunded = *refunded;
    if (modelsListed) {
        const auto items = itemsFrom(details.value(QLatin1String("models")).toArray());
        if (!items.isEmpty())
            m_items = items;
    }
    // Done before the state changes, so the address has been handed over by the time changed()
    // announces a ready instance.
    CloudEngineAddress::use(gatewayAddressOf(details), m_services);

    // RUNNING counts as ready, and ERROR and STOPPED count as failed. An unknown or empty word
    // falls through to provisioning, whatever the state was.
    if (word == QLatin1String("DOWNLOADING_MODEL")) {
        m_state = ProvisioningState::downloadingModel;
    } else if (word == QLatin1String("READY") || word == QLatin1String("RUNNING")) {
        m_state = ProvisioningState::ready;
        _scheduleAutoNavigation();
    } else if (word == QLatin1String("FAILED") || word == QLatin1String("ERROR") || word == QLatin1String("STOPPED")) {
        m_state = ProvisioningState::failed;
        // The update's own text wins; without one, a message already stored is kept, and the
        // general sentence is used when there is none.
        const QJsonValue failure = details.value(QLatin1String("message"));
        if (present(failure))
            m_errorMessage = JsonConversions::scalarText(failure);
        else if (!m_errorMessage)
            m_errorMessage = QStringLiteral("The GPU stopped before it was ready.");
        cancelPolling();
    } else {
        m_state = ProvisioningState::provisioning;
    }
    announceUpdate(m_state != before);
}

void InstanceProvisioningController::_scheduleAutoNavigation()
{
    // Replaces a pending timer, so a further READY update leaves one countdown, running from the
    // latest of them.
    cancelAutoNavigation();
    m_autoNavigation = new QTimer(this);
    m_autoNavigation->setSingleShot(true);
    connect(m_autoNavigation, &QTimer::timeout, this, [this] { close(true, true); });
    m_autoNavigation->start(m_options.autoNavigationDelay);
}

void InstanceProvisioningController::cancelAutoNavigation()
{
    if (!m_autoNavigation)
        return;
    m_autoNavigation->stop();
    // The timer's own timeout reaches this point through close() and dispose(), so it must not be
    // deleted while its signal is still running.
    m_autoNavigation->deleteLater();
    m_autoNavigation = nullptr;
}

int InstanceProvisioningController::readyCount() const
{
    int n = 0;
    for (const auto &item : m_items) {
        if (item.status == QLatin1String("ready"))
            ++n;
    }
    return n;
}

// Takes the first match in list order and returns a copy, which stays valid when an update
// replaces m_items.
std::optional<ModelProvisioningItem> InstanceProvisioningController::_earlyReadyModel() const
{
    for (const auto &item : m_items) {
        if (item.status == QLatin1String("ready"))
            return item;
    }
    return std::nullopt;
}

void InstanceProvisioningController::_jumpInEarly(const ModelProvisioningItem &item)
{
    close(item.modelId, true);
}

void InstanceProvisioningController::openStudioNow()
{
    close(true, true);
}

void InstanceProvisioningController::leave()
{
    // The invalid QVariant says that the page closed without a result.
    close(QVariant(), false);
}

void InstanceProvisioningController::close(const QVariant &result, bool callOnReady)
{
    if (m_closed)
        return;
    // Disposing first means receivers of closeRequested already find isClosed() true and no timer
    // running. The check above keeps the signal to one emission, even if a button press and the
    // automatic close come together.
    dispose();
    emit closeRequested(result, callOnReady);
}

void InstanceProvisioningController::dispose()
{
    if (m_closed)
        return;
    // Set before anything is released, since the stream handlers, the timers and the resumed
    // coroutines test this flag to drop what arrives late.
    m_closed = true;
    cancelPolling();
    cancelAutoNavigation();
    m_elapsedTimer.stop();
    m_updateFrame.stop();
    m_updatePending = false;
    // The stream is released if this page still owns it. The closing runs detached because
    // dispose() is also called by the destructor, which cannot wait.
    if (m_started && streamOwner() == this) {
        streamOwner() = nullptr;
        startDetached(letGo(m_services.statusClient()), "InstanceProvisioningController", "Closing the status stream");
    }
}

QString InstanceProvisioningController::confirmStopText() const
{
    return m_state == ProvisioningState::ready
               ? QStringLiteral("The GPU will be shut down and destroyed. Time used so far stays charged.")
               : QStringLiteral(
                   "The GPU will be shut down and destroyed. It is not ready yet, so everything charged for it is refunded.");
}

QCoro::Task<void> InstanceProvisioningController::stop()
{
    // m_stopping turns away a second press while the request runs; m_stoppedByUser turns away a
    // stop after one that succeeded.
    if (m_stopping || m_closed || m_stoppedByUser)
        co_return;
    m_stopping = true;
    emit changed();
    QPointer<InstanceProvisioningController> self(this);
    CloudApiService *client = m_services.cloudService();
    // The service may be destroyed during the wait, so its last error is read through this guard.
    QPointer<CloudApiService> clientGuard(client);
    const QString id = m_instanceId;
    std::optional<QJsonObject> result;
    try {
        result = co_await client->stopInstance(id);
    } catch (...) {
        result.reset();
    }
    if (!self)
        co_return;
    m_stopping = false;
    if (m_closed) // the page went away meanwhile: nothing to show
        co_return;
    if (!result) {
        // The instance still runs and bills: the page stays live and keeps following it.
        const auto error = clientGuard ? clientGuard->lastStopError() : std::nullopt;
        m_connectionNote = error && !error->isEmpty()
                               ? *error
                               : QStringLiteral("Could not stop the GPU. Check your connection and try again.");
        emit changed();
        // With the stream open its messages keep the page current; otherwise polling is made sure
        // of, and a timer already running is left as it is.
        if (!m_socketConnected)
            _ensurePolling();
        co_return;
    }
    // From here _handleStatusUpdate ignores messages, so a late STOPPED cannot replace the text
    // below. The state is shared with real failures, and this flag is what makes the title "GPU
    // Stopped".
    m_stoppedByUser = true;
    m_state = ProvisioningState::failed;
    m_errorMessage = QStringLiteral("You stopped this GPU.");
    const QJsonValue charged = result->value(QLatin1String("creditsCharged"));
    if (charged.isDouble())
        m_creditsCharged = charged.toDouble();
    const QJsonValue refunded = result->value(QLatin1String("creditsRefunded"));
    if (refunded.isDouble())
        m_creditsRefunded = refunded.toDouble();
    cancelAutoNavigation();
    cancelPolling();
    m_elapsedTimer.stop();
    // The page stays open after a stop, so the stream is given back here. Clearing the owner keeps
    // the later dispose() from disconnecting a second time.
    if (streamOwner() == this) {
        streamOwner() = nullptr;
        startDetached(letGo(m_services.statusClient()), "InstanceProvisioningController", "Closing the status stream");
    }
    emit changed();
}

QString InstanceProvisioningController::_getTitleText() const
{
    switch (m_state) {
    case ProvisioningState::provisioning:
        return QStringLiteral("Spinning up ") + m_gpuName;
    case ProvisioningState::downloadingModel:
        return QStringLiteral("Streaming Model Weights");
    case ProvisioningState::ready:
        return QStringLiteral("Halvex GPU Ready!");
    case ProvisioningState::failed:
        return m_stoppedByUser ? QStringLiteral("GPU Stopped") : QStringLiteral("Launch Failed");
    }
    return {};
}

// The failed text joins the reason and the bill, for example "You stopped this GPU. Nothing was
// charged." During the download the wording changes once readyCount() is above zero.
QString InstanceProvisioningController::_getSubtitleText() const
{
    switch (m_state) {
    case ProvisioningState::provisioning:
        return QStringLiteral("Allocating dedicated GPU hardware and configuring high-speed stream channels.");
    case ProvisioningState::downloadingModel: {
        const int n = readyCount();
        if (n == 0)
            return QStringLiteral("Downloading and caching model weights into inference pipelines.");
        return QStringLiteral("%1 of %2 models ready. You can jump in early or wait for all models.")
            .arg(n)
            .arg(m_items.size());
    }
    case ProvisioningState::ready:
        return QStringLiteral("All models downloaded and ready! Redirecting to your Creative Studio...");
    case ProvisioningState::failed:
        return m_errorMessage.value_or(QStringLiteral("The GPU stopped.")) + QLatin1Char(' ')
               + _billingSummary(m_creditsCharged, m_creditsRefunded);
    }
    return {};
}

// Shows minutes and padded seconds below one hour, then hours and padded minutes with the seconds
// dropped: 65 gives "1:05", 3725 gives "1h 02m". A negative count shows as "0:00".
QString InstanceProvisioningController::_formatElapsed(int seconds)
{
    const int total = qMax(0, seconds);
    const int minutes = total / 60;
    if (minutes < 60)
        return QStringLiteral("%1:%2").arg(minutes).arg(total % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1h %2m").arg(minutes / 60).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString InstanceProvisioningController::_billingSummary(double charged, double refunded)
{
    if (charged <= 0 && refunded <= 0)
        return QStringLiteral("Nothing was charged.");
    // Half of the smallest printed step is allowed as a difference: 2.00 charged and 1.997
    // refunded differ by 0.003 and read as refunded in full. A refund of 0.50 on 2.00 goes to the
    // last line and names both amounts.
    if (refunded > 0 && std::abs(refunded - charged) < 0.005)
        return money(charged) + QStringLiteral(" credits were charged and refunded in full.");
    if (refunded <= 0)
        return QStringLiteral("Charged ") + money(charged) + QStringLiteral(" credits.");
    return QStringLiteral("Charged ") + money(charged) + QStringLiteral(" credits, refunded ") + money(refunded)
           + QLatin1Char('.');
}
