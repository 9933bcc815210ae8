// The credit top-up: packs, the payment page, the balance watch and the purchase sync.
#include "widgets/account/credit_top_up_dialog.h"

#include <QCoro/QCoroSignal>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

#include "services/common/diagnostics.h"
#include "services/net/start_detached.h"
#include "services/studio_services.h"
#include "services/session/auth_service.h"
#include "theme/typography.h"
#include "widgets/account/purchaser_email_dialog.h"
#include "widgets/common/bottom_notice.h"
#include "widgets/common/circular_progress_indicator.h"
#include "widgets/common/material_icons.h"
#include "widgets/common/plain_label.h"

namespace {
// Sells credit packs through a payment page in the browser and learns of the purchase by watching
// the balance. A pack or the custom button builds the address, opens it and starts a timer; each
// tick reads the profile, and the first balance above _startingCredits closes the dialog with a
// notice. A separate path asks the service to sync purchases and offers another email when nothing
// was added. These coroutines can outlast the dialog, so after a wait they check that it still
// exists, and before showing anything that m_closed is unset; done() sets that flag.
constexpr char kTag[] = "CreditTopUp";
constexpr int kSuccessNoticeMs = 5000;

// A pack row: a click anywhere on it buys the pack.
class PackRow : public QFrame
{
public:
    explicit PackRow(std::function<void()> onTap) : m_onTap(std::move(onTap)) { setCursor(Qt::PointingHandCursor); }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The release must fall inside the row, so dragging off it before letting go buys nothing.
        // A click on the price button is handled by that button and does not arrive here as well.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
        QFrame::mouseReleaseEvent(event);
    }

private:
    std::function<void()> m_onTap;
};

// "data"."addedCredits" of a sync answer, 0 when absent.
qint64 addedCredits(const std::optional<QJsonObject> &answer)
{
    if (!answer)
        return 0;
    const QJsonValue data = answer->value(QStringLiteral("data"));
    if (!data.isObject())
        return 0;
    const QJsonValue added = data.toObject().value(QStringLiteral("addedCredits"));
    // Only a JSON number counts: 500 gives 500, 12.9 is cut to 12, and the text "500" gives 0.
    return added.isDouble() ? qint64(added.toDouble()) : 0;
}
// The signed-in user's profile read afresh from the service; none when it cannot be read.
QCoro::Task<std::optional<CloudUserProfile>> freshProfile(QPointer<AuthService> session)
{
    if (!session)
        co_return std::nullopt;
    // Any failure becomes an empty result, so callers have a single "not known" case to handle and
    // no exception leaves a detached task through here.
    try {
        auto request = session->getCurrentUser(true);
        co_return co_await std::move(request);
    } catch (...) {
        co_return std::nullopt;
    }
}

} // namespace

void CreditTopUpDialog::setOptions(const Options &options)
{
    // The other options are read at the moment they are used; only the interval has to be handed
    // on to the timer.
    m_options = options;
    _pollTimer.setInterval(m_options.pollInterval);
}

QUrl CreditTopUpDialog::shopOrigin()
{
    const QUrl fallback(QString::fromLatin1(defaultShopOrigin));
    const QByteArray raw = qgetenv(shopOriginVariable).trimmed();
    if (raw.isEmpty())
        return fallback;
    const QUrl given(QString::fromUtf8(raw), QUrl::StrictMode);
    // The variable is taken whole or not at all. A host with a port and a lone slash passes; a
    // path, a query, a fragment, a user name or a scheme other than https brings back the default
    // origin.
    const bool origin = given.isValid() && given.scheme() == QLatin1String("https") && !given.host().isEmpty()
                        && given.userInfo().isEmpty() && (given.path().isEmpty() || given.path() == QLatin1String("/"))
                        && !given.hasQuery() && !given.hasFragment();
    if (!origin)
        return fallback;
    // Only scheme, host and port are carried over, which drops a trailing slash. port() is -1 when
    // none was given, and setPort() reads that as no port.
    QUrl clean;
    clean.setScheme(QStringLiteral("https"));
    clean.setHost(given.host());
    clean.setPort(given.port());
    return clean;
}

QUrl CreditTopUpDialog::checkoutUrl(int priceUsd, const std::optional<CloudUserProfile> &profile)
{
    const QString email = profile ? profile->email : QString();
    const QString id = profile ? profile->id : QString();
    QList<QPair<QString, QString>> items{{QStringLiteral("wanted"), QStringLiteral("true")}};
    // A price of 0 stands for a custom amount and is left out, as are an unknown email and id. A
    // price of 10 without a profile gives "wanted=true&price=10".
    if (priceUsd > 0)
        items.append({QStringLiteral("price"), QString::number(priceUsd)});
    if (!email.isEmpty())
        items.append({QStringLiteral("email"), email});
    if (!id.isEmpty())
        items.append({QStringLiteral("user_id"), id});
    QByteArray query;
    for (const auto &[key, value] : items) {
        if (!query.isEmpty())
            query += '&';
        // Key and value are encoded by hand so that a plus sign in an email travels as "%2B"; left
        // bare, form decoding would read it as a space. The finished query is therefore set as
        // text that is already encoded.
        query += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }
    QUrl url = shopOrigin();
    url.setPath(QStringLiteral("/l/halvex-credits"));
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

QCoro::Task<void> CreditTopUpDialog::show(QWidget *context, bool isDark)
{
    return show(context, isDark, Options{});
}

QCoro::Task<void> CreditTopUpDialog::show(QWidget *context, bool isDark, Options options)
{
    QPointer<CreditTopUpDialog> dialog = new CreditTopUpDialog(isDark, context);
    dialog->setOptions(options);
    dialog->open();
    // Resumes however the dialog was closed, by the user or by a confirmed purchase. A sync or
    // balance read may still be waiting then: m_closed stops it until the deletion below, and its
    // null pointer afterwards.
    co_await qCoro(dialog.data(), &QDialog::finished);
    if (dialog)
        dialog->deleteLater();
}

CreditTopUpDialog::CreditTopUpDialog(bool isDark_, QWidget *context)
    : ModalBarrierDialog(context, 500, true), isDark(isDark_), m_context(context)
{
    setObjectName(QStringLiteral("CreditTopUpDialog"));
    setWindowTitle(QStringLiteral("Top Up Cloud Credits"));
    // The balance before any purchase is what later reads are compared with. When the session has
    // no user yet it is fetched in the background; that task starts before the widgets below
    // exist, so it must not call refresh().
    if (AuthService *session = StudioServices::current().authService(); session && session->currentUser())
        _startingCredits = session->currentUser()->credits;
    else
        startDetached(fetchBaseline(), "CreditTopUpDialog", "Reading the balance");
    QVBoxLayout *column = content();

    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    auto *tile = MaterialIcons::label(QStringLiteral("bolt"), 24, nullptr, QStringLiteral("warning"));
    tile->setObjectName(QStringLiteral("AccountTile"));
    tile->setFixedSize(44, 44);
    tile->setAlignment(Qt::AlignCenter);
    header->addWidget(tile, 0, Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto *title = plainLabel(QStringLiteral("Top Up Cloud Credits"), "title");
    title->setFont(Typography::font(TextRole::dialogTitle));
    titles->addWidget(title);
    m_balance = plainLabel(QString(), "muted");
    m_balance->setObjectName(QStringLiteral("balance"));
    m_balance->setFont(Typography::font(TextRole::secondary));
    titles->addWidget(m_balance);
    header->addLayout(titles, 1);
    auto *close = new QPushButton;
    close->setObjectName(QStringLiteral("closeTopUp"));
    close->setProperty("role", "text-button");
    close->setIcon(MaterialIcons::icon(QStringLiteral("close"), 20, ColorRole::muted));
    close->setToolTip(QStringLiteral("Close"));
    close->setAccessibleName(QStringLiteral("Close"));
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(header);

    auto *select = plainLabel(QStringLiteral("Select a credit top-up pack or choose custom on Gumroad:"));
    select->setFont(Typography::font(TextRole::body));
    column->addWidget(select);

    struct Pack
    {
        const char *name;
        qint64 credits;
        int price;
        bool popular;
    };
    // Each pack keeps to the rate stated in the balance line, 100 credits per dollar (25 dollars,
    // 2500 credits), so a new rate has to change both. The price also forms the row's object name
    // and so must differ from pack to pack.
    static const Pack packs[] = {{"Starter Pack", 500, 5, false},
                                 {"Standard Pack", 1000, 10, true},
                                 {"Pro Pack", 2500, 25, false},
                                 {"Studio Pack", 5000, 50, false}};
    for (const Pack &pack : packs) {
        const int price = pack.price;
        column->addWidget(_buildPackOption(
            pack.credits, isDark, QString::fromLatin1(pack.name), [this, price] { _launchCheckout(price); }, price,
            pack.popular));
    }

    auto *custom = new QPushButton(QStringLiteral("Enter Custom Amount ($5+ on Gumroad)"));
    custom->setObjectName(QStringLiteral("customAmount"));
    custom->setProperty("role", "outlined");
    custom->setIcon(MaterialIcons::icon(QStringLiteral("tune"), 18, ColorRole::text));
    custom->setAutoDefault(false);
    // 0 makes checkoutUrl() leave the price out, so the amount is chosen on the payment page.
    connect(custom, &QPushButton::clicked, this, [this] { _launchCheckout(0); });
    column->addWidget(custom);

    auto *syncRow = new QHBoxLayout;
    syncRow->addStretch(1);
    m_syncSpinner = new CircularProgressIndicator;
    m_syncSpinner->setColorRole(ColorRole::muted);
    m_syncSpinner->setStrokeWidth(2);
    m_syncSpinner->setFixedSize(14, 14);
    syncRow->addWidget(m_syncSpinner);
    m_sync = new QPushButton(QStringLiteral("Bought with another email? Click here to sync"));
    m_sync->setObjectName(QStringLiteral("sync"));
    m_sync->setProperty("role", "text-button");
    m_sync->setProperty("tone", "muted");
    m_sync->setAutoDefault(false);
    connect(m_sync, &QPushButton::clicked, this, [this] {
        // _syncCredits() raises the flag before its first wait, so a second click finds it set and
        // starts nothing.
        if (!_isSyncing)
            startDetached(_syncCredits(), "CreditTopUpDialog", "Syncing the credits");
    });
    syncRow->addWidget(m_sync);
    syncRow->addStretch(1);
    column->addLayout(syncRow);

    m_waiting = new QFrame;
    m_waiting->setObjectName(QStringLiteral("waitingForPayment"));
    auto *waitingRow = new QHBoxLayout(m_waiting);
    waitingRow->setContentsMargins(12, 10, 12, 10);
    auto *spinner = new CircularProgressIndicator;
    spinner->setColorRole(ColorRole::success);
    spinner->setStrokeWidth(2);
    spinner->setFixedSize(16, 16);
    waitingRow->addWidget(spinner, 0, Qt::AlignVCenter);
    auto *waitingText = plainLabel(QStringLiteral("Checkout opened in browser. Waiting for payment confirmation..."));
    waitingText->setProperty("tone", "success");
    waitingText->setFont(Typography::font(TextRole::secondary));
    waitingRow->addWidget(waitingText, 1);
    column->addWidget(m_waiting);

    // The default options apply until setOptions() is called. The timer is only prepared here;
    // _launchCheckout() starts it.
    _pollTimer.setInterval(m_options.pollInterval);
    connect(&_pollTimer, &QTimer::timeout, this, &CreditTopUpDialog::pollOnce);
    // This has to come last: refresh() writes to the balance label, the sync button, its spinner
    // and the waiting strip, which must all exist. It also hides the spinner and the strip, as
    // neither flag is set yet.
    refresh();
}

// Row and price button run the same onTap. The row reacts to the mouse alone, so the button is
// what makes a pack reachable from the keyboard.
QFrame *CreditTopUpDialog::_buildPackOption(qint64 credits, bool, const QString &name, std::function<void()> onTap,
                                            int priceUsd, bool isPopular)
{
    auto *row = new PackRow(onTap);
    row->setObjectName(QStringLiteral("pack-%1").arg(priceUsd));
    row->setProperty("role", "pack-row");
    row->setProperty("popular", isPopular);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(14, 10, 10, 10);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(8);
    auto *nameLabel = plainLabel(name, "title");
    nameLabel->setWordWrap(false);
    nameLabel->setFont(Typography::font(TextRole::optionTitle));
    nameRow->addWidget(nameLabel);
    if (isPopular) {
        auto *badge = plainLabel(QStringLiteral("POPULAR"), "popular-badge");
        badge->setWordWrap(false);
        badge->setFont(Typography::font(TextRole::smallBadge));
        nameRow->addWidget(badge);
    }
    nameRow->addStretch(1);
    texts->addLayout(nameRow);
    auto *creditsLabel = plainLabel(QStringLiteral("+") + QString::number(credits) + QStringLiteral(" Credits"),
                                    "muted");
    creditsLabel->setFont(Typography::font(TextRole::secondary));
    texts->addWidget(creditsLabel);
    layout->addLayout(texts, 1);
    auto *price = new QPushButton(QStringLiteral("$") + QString::number(priceUsd) + QStringLiteral(" USD"));
    price->setObjectName(QStringLiteral("price-%1").arg(priceUsd));
    price->setProperty("role", "price-button");
    price->setProperty("popular", isPopular);
    // The visible text gives only the amount; the accessible name adds the pack, as in "Pro Pack,
    // $25 USD".
    price->setAccessibleName(name + QStringLiteral(", $") + QString::number(priceUsd) + QStringLiteral(" USD"));
    price->setAutoDefault(false);
    connect(price, &QPushButton::clicked, this, onTap);
    layout->addWidget(price, 0, Qt::AlignVCenter);
    return row;
}

// Brings the widgets in line with _isSyncing, _waitingForPayment and the session's current user,
// so code that changes either flag calls it afterwards. The balance comes from the session, not
// from a poll's answer, and reads 0 when nobody is signed in.
void CreditTopUpDialog::refresh()
{
    AuthService *session = StudioServices::current().authService();
    const qint64 credits = session && session->currentUser() ? session->currentUser()->credits : 0;
    m_balance->setText(QStringLiteral("Current Balance: ") + QString::number(credits)
                       + QStringLiteral(" Credits ($1.00 USD = 100 Credits)"));
    m_sync->setEnabled(!_isSyncing);
    // The icon gives way to the spinner beside the button while a sync runs.
    m_sync->setIcon(_isSyncing ? QIcon() : MaterialIcons::icon(QStringLiteral("sync"), 16, ColorRole::muted));
    m_syncSpinner->setVisible(_isSyncing);
    m_waiting->setVisible(_waitingForPayment);
}

void CreditTopUpDialog::_launchCheckout(int priceUsd)
{
    // One address at a time: a press while it is being built and opened does nothing.
    if (m_launching || m_closed)
        return;
    m_launching = true;
    AuthService *session = StudioServices::current().authService();
    const QUrl url = checkoutUrl(priceUsd, session ? session->currentUser() : std::nullopt);
    _waitingForPayment = true;
    refresh();
    // The openUrl option can run any code, including code that destroys this dialog, so no member
    // is touched after the call until the pointer has been checked.
    QPointer<CreditTopUpDialog> self(this);
    _openBrowserUrl(url);
    if (!self)
        return;
    m_launching = false;
    // Another checkout gets the full number of polls again, counted from zero. _startingCredits is
    // left alone, so a payment from an earlier checkout still shows as a rise.
    _pollTimer.stop();
    m_pollCount = 0;
    _pollTimer.setInterval(m_options.pollInterval);
    _pollTimer.start();
}

void CreditTopUpDialog::_openBrowserUrl(const QUrl &url)
{
    // Only the https payment page built here is ever handed to the browser.
    if (url.scheme() != QLatin1String("https")) {
        Diagnostics::log(kTag, QStringLiteral("Failed to open URL: not an https address"));
        return;
    }
    bool opened = false;
    QString error = QStringLiteral("xdg-open could not be started");
    try {
        // An openUrl option takes the place of xdg-open. The address is passed as a separate
        // argument, so no shell interprets the "&" between its items, and full encoding keeps
        // escapes such as "%2B" intact.
        if (m_options.openUrl)
            opened = m_options.openUrl(url);
        else
            opened = QProcess::startDetached(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)});
    } catch (const std::exception &failure) {
        error = QString::fromUtf8(failure.what());
    }
    if (!opened)
        Diagnostics::log(kTag, QStringLiteral("Failed to open URL: ") + error);
}

QCoro::Task<void> CreditTopUpDialog::fetchBaseline()
{
    QPointer<CreditTopUpDialog> self(this);
    const std::optional<CloudUserProfile> profile = co_await freshProfile(StudioServices::current().authService());
    // A poll may have stored a baseline during the wait. That earlier value stays, since this
    // later one could already include the purchase and hide the rise.
    if (self && profile && !self->_startingCredits)
        self->_startingCredits = profile->credits;
}

void CreditTopUpDialog::pollOnce()
{
    ++m_pollCount;
    // With maxPolls at 3, ticks one to three each send a request and the fourth stops the timer
    // and hides the waiting strip. A request already sent can still confirm the purchase after
    // that.
    if (m_pollCount > m_options.maxPolls) {
        _pollTimer.stop();
        _waitingForPayment = false;
        refresh();
        return;
    }
    // Each tick sends its own request without waiting for the one before.
    startDetached(
        [](QPointer<CreditTopUpDialog> self, QPointer<AuthService> session) -> QCoro::Task<void> {
            // The dialog and the session come in as parameters, which are copied into the
            // coroutine's frame. Captures would live in the lambda object, which is gone at the
            // end of this statement while the request is still under way.
            const std::optional<CloudUserProfile> profile = co_await freshProfile(session);
            // An answer after the dialog closed (by the user or by an earlier rise) is dropped.
            if (!self || self->m_closed || !profile)
                co_return;
            // Without a known balance before the purchase, the first one read is the
            // baseline: a rise is never guessed from nothing.
            if (!self->_startingCredits) {
                self->_startingCredits = profile->credits;
                co_return;
            }
            const qint64 starting = *self->_startingCredits;
            // An equal or lower balance, for instance after credits were spent, leaves the watch
            // running. From a start of 200, a read of 150 does nothing and one of 1200 reports
            // 1000 added.
            if (profile->credits <= starting)
                co_return;
            // The window and the amount are taken before accept() closes the dialog, and the
            // notice goes on that window because the dialog is leaving the screen. accept() runs
            // done(), which sets m_closed, so other answers still on their way are dropped and the
            // notice appears once.
            self->_pollTimer.stop();
            QPointer<QWidget> context = self->m_context;
            const qint64 added = profile->credits - starting;
            self->accept();
            if (context)
                BottomNotice::show(context,
                                   QStringLiteral("🎉 Credit top-up confirmed! Added +") + QString::number(added)
                                       + QStringLiteral(" Cloud Credits."),
                                   ColorRole::accountNoticeSuccess, kSuccessNoticeMs);
        }(QPointer<CreditTopUpDialog>(this), QPointer<AuthService>(StudioServices::current().authService())),
        "CreditTopUpDialog", "Watching the balance");
}

// Ends in one of three ways: a lost answer goes to tellFailedSync(), an answer that added nothing
// leads to the question for another email, and a gain is announced on the dialog.
QCoro::Task<void> CreditTopUpDialog::_syncCredits()
{
    _isSyncing = true;
    refresh();
    QPointer<CreditTopUpDialog> self(this);
    QPointer<AuthService> session(StudioServices::current().authService());
    std::optional<QJsonObject> answer;
    try {
        if (session) {
            auto request = session->syncGumroadCredits();
            answer = co_await std::move(request);
        }
    } catch (...) {
        // With no session or after an exception the answer is empty, which the code below treats
        // as nothing added unless the session reports the sync as lost.
        answer.reset();
    }
    if (!self || m_closed)
        co_return;
    // The flag is lowered before the email question, because _showCustomEmailSyncDialog() raises
    // it again for its own request.
    _isSyncing = false;
    refresh();
    // A lost sync must be told apart from one that found nothing: asking for another email would
    // suggest that no purchase exists under this one.
    if (!answer && session && session->lastCreditSyncLost()) {
        co_await tellFailedSync();
        co_return;
    }
    const qint64 added = addedCredits(answer);
    if (added < 1) {
        co_await _showCustomEmailSyncDialog();
        co_return;
    }
    BottomNotice::show(
        this, QStringLiteral("🎉 Synced +") + QString::number(added) + QStringLiteral(" Cloud Credits to your account!"),
        ColorRole::accountNoticeSuccess);
}

QCoro::Task<void> CreditTopUpDialog::_showCustomEmailSyncDialog()
{
    QPointer<CreditTopUpDialog> self(this);
    auto ask = PurchaserEmailDialog::ask(this);
    const std::optional<QString> email = co_await std::move(ask);
    // Cancelling the question or leaving it empty ends the sync without a notice.
    if (!self || m_closed || !email || email->isEmpty())
        co_return;
    _isSyncing = true;
    refresh();
    QPointer<AuthService> session(StudioServices::current().authService());
    std::optional<QJsonObject> answer;
    try {
        if (session) {
            // This named value lives in the coroutine's frame until the block ends, so it outlasts
            // the wait for the request made with it.
            const std::optional<QString> purchaser = *email;
            auto request = session->syncGumroadCredits(purchaser);
            answer = co_await std::move(request);
        }
    } catch (...) {
        answer.reset();
    }
    if (!self || m_closed)
        co_return;
    _isSyncing = false;
    refresh();
    if (!answer && session && session->lastCreditSyncLost()) {
        co_await tellFailedSync();
        co_return;
    }
    const qint64 added = addedCredits(answer);
    // A second empty result ends in a notice naming the email tried, rather than in the question
    // again, so the two dialogs cannot go round in a loop.
    if (added < 1)
        BottomNotice::show(this, QStringLiteral("No unclaimed purchases found for ") + *email + QStringLiteral("."),
                           ColorRole::accountNoticeWarning);
    else
        BottomNotice::show(
            this, QStringLiteral("🎉 Found and credited +") + QString::number(added) + QStringLiteral(" Cloud Credits!"),
            ColorRole::accountNoticeSuccess);
}

QCoro::Task<void> CreditTopUpDialog::tellFailedSync()
{
    // Synced or not is unknown: the balance is read again, and no "no purchase" is said.
    QPointer<CreditTopUpDialog> self(this);
    // The returned profile is not used here: refresh() takes the balance from the session. A
    // failed read comes back empty instead of throwing, so the notice below is still shown.
    co_await freshProfile(StudioServices::current().authService());
    if (!self || m_closed)
        co_return;
    refresh();
    BottomNotice::show(this,
                       QStringLiteral("Could not sync your purchases: the service did not answer. Your balance was "
                                      "read again; try again in a moment."),
                       ColorRole::accountNoticeWarning);
}

// accept() and reject() both pass through here, which makes it the one place to end the watch. The
// flag is set before the base class emits finished, so code resumed by that signal already sees
// the dialog as closed, and the stopped timer sends no more requests.
void CreditTopUpDialog::done(int result)
{
    m_closed = true;
    _pollTimer.stop();
    ModalBarrierDialog::done(result);
}
