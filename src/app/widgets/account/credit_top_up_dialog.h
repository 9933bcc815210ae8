// The dialog in which a user buys cloud credits on the payment page and claims purchases.
#pragma once

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "models/cloud_user_profile.h"
#include "widgets/account/modal_barrier_dialog.h"

class CircularProgressIndicator;
class QFrame;
class QLabel;
class QPushButton;

// Four credit packs and a custom amount, each opening the payment page in the user's
// browser; the balance is then watched until the purchase shows up. A sync claims
// purchases the service has not matched to the account yet.
class CreditTopUpDialog : public ModalBarrierDialog
{
    Q_OBJECT
public:
    struct Options
    {
        std::chrono::milliseconds pollInterval{3000};
        int maxPolls = 50;
        // Opens an address in the browser; none: xdg-open. False when it could not run.
        std::function<bool(const QUrl &)> openUrl;
    };
    const Options &options() const { return m_options; }
    void setOptions(const Options &options);

    // The shop's origin: VELMORA_SHOP_ORIGIN when it is an https origin, else a
    // reserved name that never resolves.
    static inline const char shopOriginVariable[] = "VELMORA_SHOP_ORIGIN";
    static inline const char defaultShopOrigin[] = "https://shop.taverin.example";
    static QUrl shopOrigin();
    // The payment page for a price in whole dollars (0: the custom amount).
    static QUrl checkoutUrl(int priceUsd, const std::optional<CloudUserProfile> &profile);

    // Opens the dialog (with these options: tests) and completes when it closes.
    static QCoro::Task<void> show(QWidget *context, bool isDark);
    static QCoro::Task<void> show(QWidget *context, bool isDark, Options options);
    using ModalBarrierDialog::show;

    CreditTopUpDialog(bool isDark, QWidget *context = nullptr);

    const bool isDark;

    bool isWaitingForPayment() const { return _waitingForPayment; }
    bool isSyncing() const { return _isSyncing; }
    // The balance a rise is measured from: the signed-in profile's at opening, else the
    // first balance fetched after it; none until one is known (then nothing is confirmed).
    std::optional<qint64> startingCredits() const { return _startingCredits; }
    int pollCount() const { return m_pollCount; }

    void done(int result) override;

    void _launchCheckout(int priceUsd);
    QCoro::Task<void> _syncCredits();
    QCoro::Task<void> _showCustomEmailSyncDialog();
    // After a sync without an answer (none, refused, unreadable): the balance read again, and a notice.
    QCoro::Task<void> tellFailedSync();

private:
    QFrame *_buildPackOption(qint64 credits, bool isDark, const QString &name, std::function<void()> onTap,
                             int priceUsd, bool isPopular = false);
    void _openBrowserUrl(const QUrl &url);
    void pollOnce();
    // Without a profile at opening, the balance is fetched first to be the baseline.
    QCoro::Task<void> fetchBaseline();
    void refresh();

    QTimer _pollTimer;
    Options m_options;
    bool _waitingForPayment = false;
    bool _isSyncing = false;
    std::optional<qint64> _startingCredits;
    int m_pollCount = 0;
    bool m_launching = false;
    bool m_closed = false;
    QPointer<QWidget> m_context;

    QLabel *m_balance = nullptr;
    QPushButton *m_sync = nullptr;
    CircularProgressIndicator *m_syncSpinner = nullptr;
    QFrame *m_waiting = nullptr;
};
