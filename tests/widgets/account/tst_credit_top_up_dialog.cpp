// The credit top-up against the fake vendor: the payment address, the balance watch
// and the purchase sync with and without a purchaser e-mail.
#include <QLabel>
#include <QPushButton>
#include <QtTest>
#include <QtWidgets>

#include "fixtures/account_view_fixture.h"
#include "fixtures/cloud_fixture.h"
#include "services/studio_services.h"
#include "widgets/account/credit_top_up_dialog.h"
#include "widgets/account/purchaser_email_dialog.h"
#include "widgets/common/bottom_notice.h"

// Drives the credit top-up dialog by its named buttons while a fake vendor server answers the
// profile and sync requests. init() builds the fixture, reads a profile with 500 credits into the
// auth service's cache and makes a host window; a dialog test then starts show(), clicks, and
// waits for that run to finish. The polling tests share one profile handler, which counts the
// reads and uses riseAt and failUntil to choose which reads fail or show a higher balance. Both
// must be set before the dialog opens, because its reads are numbered from there.
Q_DECLARE_METATYPE(std::optional<CloudUserProfile>)

using namespace std::chrono_literals;

class TestCreditTopUpDialog : public QObject
{
    Q_OBJECT
private:
    // Owns the auth service that the installed services point to, so it has to outlive both them
    // and the dialogs under the host window.
    std::unique_ptr<CloudFixture> fx;
    std::optional<ScopedStudioServices> installed;
    std::unique_ptr<HostWindow> host;
    QList<QUrl> opened;
    // Counts the GETs of /users/me that reached the server, failed ones included. init() sets it
    // back to 0 after its own read, so read 1 is the first one the dialog causes.
    int profileReads = 0;
    int riseAt = 0;                       // the k-th profile read answers a raised balance (0: never)
    int failUntil = 0;                    // profile reads up to this one fail (a lost answer)
    CreditTopUpDialog::Options m_options; // the dialogs' (options() sets them)

    // Sets a 5 ms poll interval and leaves the poll limit at the dialog's own default. Without an
    // argument the opener records the address and reports success; a test that needs a failing or
    // re-entrant browser passes its own.
    void options(std::function<bool(const QUrl &)> open = {})
    {
        CreditTopUpDialog::Options o;
        o.pollInterval = 5ms;
        o.openUrl = open ? open : std::function<bool(const QUrl &)>([this](const QUrl &url) {
            opened << url;
            return true;
        });
        m_options = o;
    }
    // Counts requests as they reach the server, so a sync whose answer is lost still counts.
    int syncs() const { return fx->server.count(FakeVendorAuth::path("/payments/sync-credits")); }

private slots:
    // The order matters: the profile handler is in place before the auth service starts, and
    // riseAt and failUntil are 0 by then, so the warm-up read succeeds with the plain balance.
    void init()
    {
        fx = std::make_unique<CloudFixture>();
        installed.emplace(StudioServices{.auth = fx->auth.get()});
        opened.clear();
        profileReads = 0;
        riseAt = 0;
        failUntil = 0;
        fx->vendor->library()->profile.insert("email", "ada+shop@example.com");
        fx->server.on("GET", fx->path("/users/me"), [this](const RecordedRequest &) {
            ++profileReads;
            // The counter has already gone up here, so failUntil = 1 fails read 1 and lets read 2
            // through.
            if (profileReads <= failUntil)
                return FakeVendorCloud::message(503, "Try again later");
            // Built anew for each request, so a test that changes the library's profile while the
            // dialog is open changes the next answer.
            QJsonObject profile = fx->vendor->library()->currentProfile();
            // With riseAt = 4, reads 1 to 3 answer the library's balance of 500, and read 4 and
            // later ones answer 1700, a rise of 1200.
            if (riseAt > 0 && profileReads >= riseAt)
                profile.insert("credits", 1700);
            return FakeVendorCloud::data(200, profile);
        });
        AwaitTask::run(fx->auth->init());
        // The forced read leaves a profile in the cache, so the dialog has a starting balance at
        // once and needs no read of its own when it opens.
        QVERIFY(AwaitTask::run(fx->auth->getCurrentUser(true)).has_value());
        profileReads = 0;
        options();
        host = std::make_unique<HostWindow>();
    }
    // Takes things down in the reverse order of init(): the window first, then the services, and
    // last the fixture that owns what the services point to.
    void cleanup()
    {
        host.reset();
        installed.reset();
        fx.reset();
    }

    void address_data()
    {
        // The optional profile can travel through the data table because its type is declared as a
        // metatype at the top.
        QTest::addColumn<std::optional<CloudUserProfile>>("profile");
        QTest::addColumn<int>("price");
        QTest::addColumn<QString>("expected");
        CloudUserProfile ada;
        ada.id = "user-1";
        ada.email = "ada+shop@example.com";
        const QString page = "https://shop.taverin.example/l/halvex-credits?";
        QTest::newRow("starter, signed in")
            << std::optional(ada) << 5 << page + "wanted=true&price=5&email=ada%2Bshop%40example.com&user_id=user-1";
        // A price of 0 stands for a custom amount: the price parameter is left out altogether, not
        // sent as price=0.
        QTest::newRow("custom, signed in")
            << std::optional(ada) << 0 << page + "wanted=true&email=ada%2Bshop%40example.com&user_id=user-1";
        QTest::newRow("starter, nobody") << std::optional<CloudUserProfile>() << 5 << page + "wanted=true&price=5";
        CloudUserProfile noMail;
        noMail.id = "a&b";
        // An unencoded & in the id would end the user_id value at "a" and start another parameter.
        // The absent e-mail gives no email parameter at all.
        QTest::newRow("id only, encoded") << std::optional(noMail) << 50 << page + "wanted=true&price=50&user_id=a%26b";
    }
    void address()
    {
        QFETCH(std::optional<CloudUserProfile>, profile);
        QFETCH(int, price);
        QFETCH(QString, expected);
        // Compared fully encoded, since the default string form decodes some escapes and could
        // hide a wrongly encoded address.
        QCOMPARE(CreditTopUpDialog::checkoutUrl(price, profile).toString(QUrl::FullyEncoded), expected);
    }

    // An override is taken when it is an https origin, port included. Another scheme, or a path
    // after the host, makes the built-in origin come back.
    void shopOrigin_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("origin");
        QTest::newRow("unset") << QByteArray() << "https://shop.taverin.example";
        QTest::newRow("https") << QByteArray("https://pay.test:8443") << "https://pay.test:8443";
        QTest::newRow("http refused") << QByteArray("http://pay.test") << "https://shop.taverin.example";
        QTest::newRow("with path refused") << QByteArray("https://pay.test/x") << "https://shop.taverin.example";
        QTest::newRow("file refused") << QByteArray("file:///etc/passwd") << "https://shop.taverin.example";
    }
    void shopOrigin()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, origin);
        // Each row sets the variable and then asks for the origin, so a value remembered from an
        // earlier row would fail a later one.
        fx->home.setEnv(CreditTopUpDialog::shopOriginVariable, value);
        QCOMPARE(CreditTopUpDialog::shopOrigin().toString(), origin);
    }

    void packsOpenThePage()
    {
        // show() ends only when the dialog closes, so it is started here and awaited at the end.
        // riseAt stays 0, which keeps a confirmed payment from closing the dialog during the
        // clicks.
        Started<void> run(CreditTopUpDialog::show(host->get(), true, m_options));
        auto *dialog = waitForDialog<CreditTopUpDialog>();
        QVERIFY(dialog);
        QCOMPARE(childNamed<QLabel>(dialog, "balance")->text(),
                 QStringLiteral("Current Balance: 500 Credits ($1.00 USD = 100 Credits)"));
        QCOMPARE(childNamed<QPushButton>(dialog, "price-10")->text(), QStringLiteral("$10 USD"));
        QVERIFY(clickNamed(dialog, "price-5"));
        QCOMPARE(opened.size(), 1);
        QCOMPARE(QUrlQuery(opened.last()).queryItemValue("price"), QStringLiteral("5"));
        // The item lookup above reads one parameter; the whole encoded query also pins the order,
        // the e-mail and the user id.
        QCOMPARE(opened.last().query(QUrl::FullyEncoded),
                 QStringLiteral("wanted=true&price=5&email=ada%2Bshop%40example.com&user_id=user-1"));
        QVERIFY(dialog->isWaitingForPayment());
        QVERIFY(childNamed<QWidget>(dialog, "waitingForPayment")->isVisible());
        QVERIFY(clickNamed(dialog, "customAmount"));
        QCOMPARE(opened.size(), 2);
        // A custom amount leaves the price to the shop page, as in the custom row of
        // address_data().
        QVERIFY(!QUrlQuery(opened.last()).hasQueryItem("price"));
        // A click on the row itself buys too.
        QWidget *row = childNamed<QWidget>(dialog, "pack-25");
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(opened.size(), 3);
        QVERIFY(clickNamed(dialog, "closeTopUp"));
        QVERIFY(run.waitDone());
    }

    void riseOnTheKthPoll()
    {
        // The profile is cached, so opening reads nothing and read 4 is also the fourth poll.
        riseAt = 4;
        Started<void> run(CreditTopUpDialog::show(host->get(), true, m_options));
        auto *dialog = waitForDialog<CreditTopUpDialog>();
        QVERIFY(dialog);
        QCOMPARE(dialog->startingCredits(), std::optional<qint64>(500));
        QVERIFY(clickNamed(dialog, "price-10"));
        QVERIFY(run.waitDone());
        // The dialog has closed by now, so the notice is looked up on the host window. The amount
        // is 1700 - 500 = 1200.
        QCOMPARE(BottomNotice::currentText(host->get()),
                 QStringLiteral("🎉 Credit top-up confirmed! Added +1200 Cloud Credits."));
        const int reads = profileReads;
        QVERIFY(reads >= 4);
        QTest::qWait(25);              // deliberate: five poll intervals, no read
        QCOMPARE(profileReads, reads); // the watch ended with the dialog
    }

    // No profile cached when the dialog opens (the start-up fetch failed): the balance is
    // fetched first and its answer is the baseline; without one, nothing is confirmed.
    void noProfileAtOpening_data()
    {
        QTest::addColumn<int>("failUntil");
        QTest::addColumn<int>("riseAt");
        QTest::addColumn<bool>("confirmed");
        // Read 1 is the opening fetch and gives the baseline 500, read 2 is the first poll, and
        // read 3 shows 1700, so +1200 is confirmed.
        QTest::newRow("the opening fetch answers") << 0 << 3 << true;
        // Read 1 fails, read 2 is the first poll and sets the baseline 500, read 3 shows no
        // change, and read 4 brings 1700.
        QTest::newRow("it fails, the first poll is the baseline") << 1 << 4 << true;
        // Read 1 fails and the polls after it all answer 500, so the baseline is found but nothing
        // rises above it.
        QTest::newRow("no rise after the baseline") << 1 << 0 << false;
    }
    void noProfileAtOpening()
    {
        QFETCH(int, failUntil);
        QFETCH(int, riseAt);
        QFETCH(bool, confirmed);
        // A session without a profile: signed in, its profile never read.
        fx->newClient();
        installed.reset();
        // Installed again so that the dialog gets the auth service of the new client.
        installed.emplace(StudioServices{.auth = fx->auth.get()});
        AwaitTask::run(fx->auth->init());
        QVERIFY(!fx->auth->currentUser());
        // Eight polls at 20 ms end the row without a rise after about 160 ms, and still leave room
        // for the four reads of the other rows.
        m_options.maxPolls = 8;
        m_options.pollInterval = 20ms;
        profileReads = 0;
        // QFETCH has made locals with the same names, so the members need this-> to be reached.
        this->failUntil = failUntil;
        this->riseAt = riseAt;
        Started<void> run(CreditTopUpDialog::show(host->get(), true, m_options));
        auto *dialog = waitForDialog<CreditTopUpDialog>();
        QVERIFY(dialog);
        // The click waits until the opening fetch has been dealt with; otherwise a poll could take
        // the number meant for that fetch and shift the reads the rows count on.
        if (failUntil == 0)
            QTRY_COMPARE(dialog->startingCredits(), std::optional<qint64>(500));
        else
            QTRY_COMPARE(profileReads, failUntil);
        QVERIFY(clickNamed(dialog, "price-5"));
        if (confirmed) {
            QVERIFY(run.waitDone());
            QCOMPARE(BottomNotice::currentText(host->get()),
                     QStringLiteral("🎉 Credit top-up confirmed! Added +1200 Cloud Credits."));
        } else {
            QVERIFY(QTest::qWaitFor([&] { return !dialog->isWaitingForPayment(); }, 5000));
            QVERIFY(dialog->isVisible());
            // The opening fetch failed, so this 500 can only have come from a poll.
            QCOMPARE(dialog->startingCredits(), std::optional<qint64>(500));
            QCOMPARE(BottomNotice::currentText(host->get()), QString());
            clickOutside(dialog);
            QVERIFY(run.waitDone());
        }
    }

    // Uses the dialog's default poll limit. With a cached profile the polls are the only reads, so
    // the server's count equals the number of polls, and 50 of them at 5 ms take about 250 ms.
    void noRiseStopsAfterFiftyPolls()
    {
        Started<void> run(CreditTopUpDialog::show(host->get(), true, m_options));
        auto *dialog = waitForDialog<CreditTopUpDialog>();
        QVERIFY(dialog);
        QVERIFY(clickNamed(dialog, "price-5"));
        QVERIFY(QTest::qWaitFor([&] { return !dialog->isWaitingForPayment(); }, 5000));
        QTest::qWait(60); // deliberate: no read past the fiftieth
        QCOMPARE(profileReads, 50);
        QVERIFY(dialog->isVisible());
        // Giving up hides the waiting row but leaves the dialog open and shows no notice, so the
        // user can still sync or buy again.
        QVERIFY(!childNamed<QWidget>(dialog, "waitingForPayment")->isVisible());
        QCOMPARE(BottomNotice::currentText(host->get()), QString());
        clickOutside(dialog);
        QVERIFY(run.waitDone());
    }

    // A second purchase starts the poll count again but keeps the first starting balance, so
    // credits that arrive between the two clicks are still reported.
    void secondPackRestartsTheCount()
    {
        // Slower polls leave time to change the balance and click again before the next read.
        m_options.pollInterval = 20ms;
        Started<void> run(CreditTopUpDialog::show(host->get(), true, m_options));
        auto *dialog = waitForDialog<CreditTopUpDialog>();
        QVERIFY(clickNamed(dialog, "price-5"));
        QVERIFY(QTest::qWaitFor([&] { return dialog->pollCount() >= 3; }));
        // Measured from the first start, the rise is 600 - 500 = 100. A baseline taken again at
        // 600 would see no rise and the run would not finish.
        fx->vendor->library()->profile.insert("credits", 600); // not taken as the new start
        QVERIFY(clickNamed(dialog, "price-50"));
        QCOMPARE(opened.size(), 2);
        // Checked straight after the click, before the next 20 ms interval has passed.
        QCOMPARE(dialog->pollCount(), 0);
        QCOMPARE(dialog->startingCredits(), std::optional<qint64>(500));
        QVERIFY(run.waitDone());
        QCOMPARE(BottomNotice::currentText(host->get()),
                 QStringLiteral("🎉 Credit top-up confirmed! Added +100 Cloud Credits."));
    }

    // The opener calls back into the dialog as a second press would. Without a guard that press
    // would open another page, whose opener would press again, and so on; the count of 1 shows
    // that it is dropped.
    void aPressWhileOpeningDoesNothing()
    {
        // Declared before the opener so that the lambda can refer to it, and filled once the
        // dialog exists.
        QPointer<CreditTopUpDialog> dialog;
        options([&](const QUrl &url) {
            opened << url;
            if (dialog)
                dialog->_launchCheckout(25); // a second press while the first is opened
            return false;                    // and the browser could not be started
        });
        Started<void> run(CreditTopUpDialog::show(host->get(), true, m_options));
        dialog = waitForDialog<CreditTopUpDialog>();
        QVERIFY(clickNamed(dialog, "price-5"));
        QCOMPARE(opened.size(), 1);
        QVERIFY(dialog->isWaitingForPayment()); // waits all the same
        clickOutside(dialog);
        QVERIFY(run.waitDone());
    }

    // A sync without an address that adds nothing, or that the service answers with an error,
    // leads to the question for the purchaser's e-mail. Credits added end the matter with a
    // notice.
    void syncWithoutEmail_data()
    {
        QTest::addColumn<ScriptedResponse>("response");
        QTest::addColumn<bool>("asksForEmail");
        QTest::addColumn<QString>("notice");
        QTest::newRow("adds 0") << scripted(200, R"({"success":true,"data":{"addedCredits":0}})") << true << "";
        QTest::newRow("500") << scripted(500, "{}") << true << "";
        QTest::newRow("adds 300") << scripted(200, R"({"success":true,"data":{"addedCredits":300}})") << false
                                  << "🎉 Synced +300 Cloud Credits to your account!";
    }
    void syncWithoutEmail()
    {
        QFETCH(ScriptedResponse, response);
        QFETCH(bool, asksForEmail);
        QFETCH(QString, notice);
        // The delay holds the answer back long enough to see the syncing state and the disabled
        // button.
        response.delayMs = 100;
        fx->server.reply("POST", FakeVendorAuth::path("/payments/sync-credits"), response);
        // Changes the server's balance only; the cached profile still says 500. The 800 on the
        // label further down therefore shows that the balance was read again after the sync.
        if (!asksForEmail)
            fx->vendor->library()->profile.insert("credits", 800);
        Started<void> run(CreditTopUpDialog::show(host->get(), true, m_options));
        auto *dialog = waitForDialog<CreditTopUpDialog>();
        QVERIFY(clickNamed(dialog, "sync"));
        QVERIFY(dialog->isSyncing());
        QVERIFY(!childNamed<QPushButton>(dialog, "sync")->isEnabled());
        QVERIFY(QTest::qWaitFor([&] { return !dialog->isSyncing(); }));
        QVERIFY(childNamed<QPushButton>(dialog, "sync")->isEnabled());
        QCOMPARE(syncs(), 1);
        // The first sync carries no address, just an empty object.
        QCOMPARE(fx->server.requests(FakeVendorAuth::path("/payments/sync-credits")).last().json(), QJsonObject());
        if (asksForEmail) {
            auto *ask = waitForDialog<PurchaserEmailDialog>();
            QVERIFY(ask);
            // An empty address closes the question and sends nothing.
            ask->emailField()->setText("   ");
            QVERIFY(clickNamed(ask, "sync"));
            QTRY_VERIFY(!visibleDialog<PurchaserEmailDialog>());
            // Still the one request from the first click: an address of blanks counts as empty.
            QCOMPARE(syncs(), 1);
        } else {
            // The dialog stays open after a sync, so its notice is looked for on the dialog, not
            // on the host window.
            QCOMPARE(BottomNotice::currentText(dialog), notice);
            QCOMPARE(childNamed<QLabel>(dialog, "balance")->text(),
                     QStringLiteral("Current Balance: 800 Credits ($1.00 USD = 100 Credits)"));
        }
        clickOutside(dialog);
        QVERIFY(run.waitDone());
    }

    // A sync whose answer is lost, late or a gateway's 502 has an unknown outcome: the
    // balance is read again and the user is told the sync did not answer, never that no
    // purchase was found (no e-mail question). The sync is sent once.
    void syncWithALostAnswer_data()
    {
        QTest::addColumn<int>("loss");
        using L = FakeHttpServer::Loss;
        QTest::newRow("dropped") << int(L::dropped);
        QTest::newRow("late") << int(L::late);
        QTest::newRow("unreadable") << int(L::unreadable);
        QTest::newRow("502 page") << int(L::gateway);
    }
    void syncWithALostAnswer()
    {
        QFETCH(int, loss);
        const QString route = FakeVendorAuth::path("/payments/sync-credits");
        // The sync does take effect here and only its answer gets lost. The balance becomes 1100
        // while the answer speaks of 300, so a label of 1100 can only come from a new read, not
        // from 500 + 300 = 800.
        fx->server.on("POST", route, [this](const RecordedRequest &) {
            fx->vendor->library()->profile.insert("credits", 1100);
            return scripted(200, R"({"success":true,"data":{"addedCredits":300}})");
        });
        fx->server.loseAnswers("POST", route, FakeHttpServer::Loss(loss), 900);
        // Copies the current options and changes one, so the other time-outs stay as they were.
        AuthService::Options timeouts = fx->auth->options();
        timeouts.credits = 300ms;
        fx->auth->setOptions(timeouts);
        Started<void> run(CreditTopUpDialog::show(host->get(), true, m_options));
        auto *dialog = waitForDialog<CreditTopUpDialog>();
        QVERIFY(clickNamed(dialog, "sync"));
        QVERIFY(QTest::qWaitFor([&] { return !dialog->isSyncing(); }));
        QTRY_COMPARE(BottomNotice::currentText(dialog),
                     QStringLiteral("Could not sync your purchases: the service did not answer. Your balance was "
                                    "read again; try again in a moment."));
        QCOMPARE(childNamed<QLabel>(dialog, "balance")->text(),
                 QStringLiteral("Current Balance: 1100 Credits ($1.00 USD = 100 Credits)"));
        QVERIFY(!visibleDialog<PurchaserEmailDialog>());
        // A retry by itself would show up here as a second request.
        QCOMPARE(syncs(), 1);
        clickOutside(dialog);
        QVERIFY(run.waitDone());
    }

    void syncWithEmail_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("notice");
        QTest::newRow("nothing found") << QByteArray(R"({"success":true,"data":{"addedCredits":0}})")
                                       << "No unclaimed purchases found for pay@example.com.";
        QTest::newRow("found") << QByteArray(R"({"success":true,"data":{"addedCredits":1000}})")
                               << "🎉 Found and credited +1000 Cloud Credits!";
    }
    void syncWithEmail()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, notice);
        // The handler tells the two syncs apart by their body: without an address it reports
        // success with no credits, which brings up the question, and with one it gives the row's
        // answer. The answer is captured by value because the server keeps the handler.
        fx->server.on("POST", FakeVendorAuth::path("/payments/sync-credits"), [answer](const RecordedRequest &request) {
            return request.json().contains("gumroadEmail") ? scripted(200, answer)
                                                           : scripted(200, R"({"success":true,"data":{}})");
        });
        Started<void> run(CreditTopUpDialog::show(host->get(), true, m_options));
        auto *dialog = waitForDialog<CreditTopUpDialog>();
        QVERIFY(clickNamed(dialog, "sync"));
        auto *ask = waitForDialog<PurchaserEmailDialog>();
        QVERIFY(ask);
        // hasFocus() needs an active window, which a test run may not get; focusWidget() names the
        // field that would have the focus within the dialog.
        QVERIFY(ask->emailField()->hasFocus() || ask->focusWidget() == ask->emailField());
        ask->emailField()->setText("  pay@example.com ");
        QVERIFY(clickNamed(ask, "sync"));
        // Both conditions are needed, because the dialog is also idle between the first sync and
        // the second.
        QVERIFY(QTest::qWaitFor([&] { return syncs() == 2 && !dialog->isSyncing(); }));
        // The blanks typed around the address are gone from the request.
        QCOMPARE(fx->server.requests(FakeVendorAuth::path("/payments/sync-credits")).last().json(),
                 (QJsonObject{{"gumroadEmail", "pay@example.com"}}));
        QVERIFY(QTest::qWaitFor([&] { return BottomNotice::currentText(dialog) == notice; }));
        clickOutside(dialog);
        QVERIFY(run.waitDone());
    }
};

QTEST_MAIN(TestCreditTopUpDialog)
#include "tst_credit_top_up_dialog.moc"
