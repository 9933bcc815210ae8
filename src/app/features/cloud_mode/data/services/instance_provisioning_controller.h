#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>

#include <chrono>
#include <optional>

#include <QCoro/QCoroTask>

#include "features/cloud_mode/data/models/model_provisioning_item.h"
#include "services/studio_services.h"

// The logic of the provisioning page of one rented instance, without widgets: it follows
// the instance over the status stream (polling every few seconds while the stream is
// down), keeps the page state, points the studio's engine address at the instance's
// gateway on every update, closes the page 2200 ms after ready, and stops the instance.
//
// Everything arriving after the page closed (a late stream message, a poll answer) is
// dropped, and so is a poll answer asked for before the stream's latest update (it would
// take the page back to an older state). A stop is guarded against a second press; a stop
// that fails leaves the page live and polling.
class InstanceProvisioningController : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        std::chrono::milliseconds pollInterval{5000};
        std::chrono::milliseconds autoNavigationDelay{2200};
        std::chrono::milliseconds elapsedTick{1000};
        // Updates within one state are told to the page at most once in this time (one
        // frame): a flood of them changes the state as it comes and the page once a frame.
        std::chrono::milliseconds updateFrame{16};
    };

    static inline const QString liveUpdatesNote = QStringLiteral(
        "Live updates are unavailable, so this page checks every few seconds.");
    static inline const QString unreachableNote = QStringLiteral(
        "Can't reach the server right now. Trying again every few seconds.");

    InstanceProvisioningController(QString instanceId, QString gpuName, QStringList modelsRequested,
                                   StudioServices services = StudioServices::current(), QObject *parent = nullptr);
    ~InstanceProvisioningController() override;

    const Options &options() const { return m_options; }
    void setOptions(const Options &options) { m_options = options; }

    // The page opened: connect the stream, poll once and every few seconds until the
    // stream reports open, start the elapsed clock. Only the first call counts.
    void start();

    // The page state.
    QString instanceId() const { return m_instanceId; }
    QString gpuName() const { return m_gpuName; }
    ProvisioningState state() const { return m_state; }
    const QList<ModelProvisioningItem> &modelItems() const { return m_items; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    std::optional<QString> deviceName() const { return m_deviceName; }
    std::optional<QString> stepMessage() const { return m_stepMessage; }
    int elapsedSeconds() const { return m_elapsedSeconds; }
    double creditsCharged() const { return m_creditsCharged; }
    double creditsRefunded() const { return m_creditsRefunded; }
    bool socketConnected() const { return m_socketConnected; }
    std::optional<QString> connectionNote() const { return m_connectionNote; }
    bool stopping() const { return m_stopping; }
    bool stoppedByUser() const { return m_stoppedByUser; }
    bool isPolling() const { return m_pollTimer != nullptr; }
    bool autoNavigationPending() const { return m_autoNavigation != nullptr; }
    bool isClosed() const { return m_closed; }
    // The items whose status is "ready".
    int readyCount() const;
    // The first ready item, for the early-access banner.
    std::optional<ModelProvisioningItem> _earlyReadyModel() const;

    // The three handlers given to the status stream.
    void _handleConnectionChanged(bool connected);
    void _handleClientError(const QString &text);
    void _handleStatusUpdate(const QJsonObject &message);
    // A polled instance as a status update.
    void _applyInstance(const QJsonObject &instance);
    void _ensurePolling();

    // Closing the page: with true and onReady (all ready, "Open Creative Studio Now"),
    // with a model id and onReady (early access), or with no value.
    void _jumpInEarly(const ModelProvisioningItem &item);
    void openStudioNow();
    void leave();

    // The stop confirmation's text for the current state.
    QString confirmStopText() const;
    // Stops the instance (after the user confirmed); nothing while a stop runs.
    QCoro::Task<void> stop();

    // Texts of the page.
    QString _getTitleText() const;
    QString _getSubtitleText() const;
    static QString _formatElapsed(int seconds);
    static QString _billingSummary(double charged, double refunded);

signals:
    void changed();
    // The page is to close with `result` (true, a model id, or invalid); onReady is to
    // be called after it when `callOnReady`.
    void closeRequested(const QVariant &result, bool callOnReady);

private:
    QCoro::Task<void> _connectToStatusStream();
    QCoro::Task<void> _pollOnce();
    void _scheduleAutoNavigation();
    void cancelPolling();
    void cancelAutoNavigation();
    void close(const QVariant &result, bool callOnReady);
    // Timers stopped, the stream let go; nothing arrives afterwards.
    void dispose();
    // changed() for a status update: at once when it changed the page's state or none was
    // told within the last frame, else once at the end of that frame.
    void announceUpdate(bool stateChanged);

    QString m_instanceId;
    QString m_gpuName;
    StudioServices m_services;
    Options m_options;
    bool m_started = false;
    bool m_closed = false;
    bool m_pollRunning = false;
    // Status updates the stream has brought: a poll answer asked for before the latest of
    // them tells what the instance was before it, and is dropped.
    quint64 m_streamUpdates = 0;
    ProvisioningState m_state = ProvisioningState::provisioning;
    QList<ModelProvisioningItem> m_items;
    std::optional<QString> m_errorMessage;
    std::optional<QString> m_deviceName;
    std::optional<QString> m_stepMessage;
    int m_elapsedSeconds = 0;
    double m_creditsCharged = 0;
    double m_creditsRefunded = 0;
    bool m_socketConnected = false;
    std::optional<QString> m_connectionNote;
    bool m_stopping = false;
    bool m_stoppedByUser = false;
    QTimer *m_pollTimer = nullptr;
    QTimer *m_autoNavigation = nullptr;
    QTimer m_elapsedTimer;
    QTimer m_updateFrame;
    bool m_updatePending = false;
};
