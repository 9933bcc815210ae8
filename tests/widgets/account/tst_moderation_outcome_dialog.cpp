// The publish flow against the fake vendor: the profile step by profile state and
// answer, and the verdict views of the one publish request.
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <optional>

#include "fixtures/account_view_fixture.h"
#include "fixtures/cloud_fixture.h"
#include "services/studio_services.h"
#include "widgets/account/confirm_dialog.h"
#include "widgets/account/moderation_outcome_dialog.h"
#include "widgets/account/public_profile_setup_dialog.h"
#include "widgets/common/bottom_notice.h"

namespace {
// One library entry in the service's JSON form, private and approved by default. The tests use it
// as stored data, as a publish answer and as the source of the record handed to the dialog.
QJsonObject entryJson(const QString &id, bool isPublic = false, const QString &status = "approved")
{
    return QJsonObject{{"_id", id},
                       {"mediaType", "image"},
                       {"storageKey", "user-1/" + id + ".png"},
                       {"prompt", "a fox"},
                       {"modelId", "flux"},
                       {"isPublic", isPublic},
                       {"moderationStatus", status},
                       {"createdAt", "2025-03-07T10:00:00Z"}};
}

// Goes through fromJson(), so the record is read in the same way as an entry from the service. The
// default id holds a space and a slash on purpose: sent as a single path segment it must become
// gen%201%2Fa.
SavedGeneration generation(const QString &id = QStringLiteral("gen 1/a"))
{
    return SavedGeneration::fromJson(entryJson(id));
}

QString labelText(QWidget *dialog, const char *name)
{
    auto *label = dialog->findChild<QLabel *>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<none>");
}
} // namespace

// Runs showPublishFlow() as a caller would: it is started, the dialogs that appear are answered,
// and the run's value is what the caller gets back. That value is a record, or nothing when the
// flow was cancelled, refused or left unconfirmed. Each test first arranges the vendor's profile
// and answers, because the flow reads the profile before it decides which dialog to show. Counting
// the publish requests at the server shows that none is sent too early or twice.
class TestModerationOutcomeDialog : public QObject
{
    Q_OBJECT
private:
    // Owns the cloud service that the installed services point to, and the fake server behind it.
    std::unique_ptr<CloudFixture> fx;
    std::optional<ScopedStudioServices> installed;
    std::unique_ptr<HostWindow> host;

    // A reference into the vendor's library, so an insert here changes the profile the fake vendor
    // holds.
    QJsonObject &profile() { return fx->vendor->library()->profile; }
    // Counts by the end of the path, whatever the id before it, so a request with a wrongly
    // encoded id would still be counted.
    int publishes() const
    {
        int n = 0;
        for (const auto &request : fx->server.requests())
            n += request.path.endsWith("/publish") ? 1 : 0;
        return n;
    }
    // Counts the requests to the profile's own path; reads of /users/me are not among them.
    int patches() const { return fx->count("/users/me/profile"); }
    // Kept apart from init() so that flow() can build the whole set again without a signed-in
    // user.
    void setUp(bool signedIn)
    {
        fx = std::make_unique<CloudFixture>(signedIn);
        installed.emplace(StudioServices{.cloud = fx->cloud.get()});
        host = std::make_unique<HostWindow>();
    }

private slots:
    void init() { setUp(true); }
    // The window goes first and the fixture last, since the services refer to objects the fixture
    // owns.
    void cleanup()
    {
        host.reset();
        installed.reset();
        fx.reset();
    }

    // Each row names the profile state, the button pressed in the profile step, and how many
    // profile changes and publishes should reach the server. An empty answer means that no profile
    // step is expected.
    void flow_data()
    {
        QTest::addColumn<QString>("state");  // publicCustom, publicBare, private, signedOut
        QTest::addColumn<QString>("answer"); // the answer in the profile step
        QTest::addColumn<bool>("failPatch");
        QTest::addColumn<int>("expectedPatches");
        QTest::addColumn<int>("expectedPublishes");
        QTest::addColumn<bool>("returnsRecord");
        QTest::newRow("public, custom: straight to publishing") << "publicCustom"
                                                                << "" << false << 0 << 1 << true;
        // Publishing under the user name skips the profile form, so no change is sent before the
        // publish.
        QTest::newRow("bare, publish as user") << "publicBare"
                                               << "publishAs" << false << 0 << 1 << true;
        QTest::newRow("bare, saved profile") << "publicBare"
                                             << "save" << false << 1 << 1 << true;
        QTest::newRow("bare, outside") << "publicBare"
                                       << "outside" << false << 0 << 0 << false;
        QTest::newRow("private, enable") << "private"
                                         << "confirm" << false << 1 << 1 << true;
        // The change of the profile is tried once and fails, yet the publish still goes out and
        // the record comes back: a refused change does not stop the flow.
        QTest::newRow("private, enable refused") << "private"
                                                 << "confirm" << true << 1 << 1 << true;
        QTest::newRow("private, cancel") << "private"
                                         << "cancel" << false << 0 << 0 << false;
        QTest::newRow("private, outside") << "private"
                                          << "outside" << false << 0 << 0 << false;
        // The outcome dialog opens and explains the error, but nothing is sent to the server.
        QTest::newRow("signed out") << "signedOut"
                                    << "" << false << 0 << 0 << false;
    }
    void flow()
    {
        QFETCH(QString, state);
        QFETCH(QString, answer);
        QFETCH(bool, failPatch);
        QFETCH(int, expectedPatches);
        QFETCH(int, expectedPublishes);
        QFETCH(bool, returnsRecord);
        // init() has already signed in, so that set is taken down and a new one built. This must
        // come before the vendor's data is filled in, because the data goes with the old fixture.
        if (state == "signedOut") {
            cleanup();
            setUp(false);
        }
        // Put in the library so that the vendor has an entry under this id to publish.
        fx->vendor->library()->entries.push_back(entryJson("gen 1/a"));
        profile().insert("isPublicProfile", state != "private");
        // "ada" is the display name the flow treats as not yet set up. The private rows have it
        // too, but expect the question about the public profile and, after a yes, no setup form.
        profile().insert("displayName", state == "publicCustom" ? "Ada L." : "ada");
        if (failPatch)
            fx->reply("PATCH", "/users/me/profile", FakeVendorCloud::message(500, "down"));

        Started<std::optional<SavedGeneration>> run(
            ModerationOutcomeDialog::showPublishFlow(host->get(), generation(), true));
        if (state == "publicBare") {
            auto *setup = waitForDialog<PublicProfileSetupDialog>();
            QVERIFY(setup);
            // The outcome dialog must wait until the profile step has been answered.
            QVERIFY(!visibleDialog<ModerationOutcomeDialog>());
            if (answer == "outside")
                clickOutside(setup);
            else
                QVERIFY(clickNamed(setup, answer));
        } else if (state == "private") {
            auto *ask = waitForDialog<ConfirmDialog>();
            QVERIFY(ask);
            QCOMPARE(labelText(ask, "title"), QStringLiteral("Enable Public Profile?"));
            QCOMPARE(ask->confirmButton()->accessibleName(), QStringLiteral("Enable & Continue"));
            if (answer == "outside")
                clickOutside(ask);
            else
                QVERIFY(clickNamed(ask, answer));
        }
        // Cancelled rows go straight to the end of the run, as no outcome dialog is due for them.
        if (expectedPublishes > 0 || state == "signedOut") {
            auto *dialog = waitForDialog<ModerationOutcomeDialog>();
            QVERIFY(dialog);
            QVERIFY(QTest::qWaitFor([&] { return !dialog->isPublishing(); }));
            if (state == "signedOut") {
                QCOMPARE(labelText(dialog, "verdictTitle"), QStringLiteral("Publishing Error"));
                QCOMPARE(labelText(dialog, "verdictText"),
                         QStringLiteral("Authentication required to publish creations."));
                QVERIFY(clickNamed(dialog, "close"));
            } else {
                QCOMPARE(dialog->publishResult()->verdict, PublishVerdict::approved);
                QVERIFY(clickNamed(dialog, "done"));
            }
        }
        // The flow returns only after its last dialog has closed, so the counts below are final.
        QVERIFY(run.waitDone());
        QCOMPARE(patches(), expectedPatches);
        // Enabling sends this one field and leaves the rest of the profile alone.
        if (state == "private" && expectedPatches == 1)
            QCOMPARE(fx->last("/users/me/profile").json(), (QJsonObject{{"isPublicProfile", true}}));
        QCOMPARE(publishes(), expectedPublishes);
        QCOMPARE(run.value().has_value(), returnsRecord);
        if (returnsRecord) {
            QCOMPARE(run.value()->id, QStringLiteral("gen 1/a"));
            // generation() starts out private, so this true comes from the vendor's answer to the
            // publish.
            QVERIFY(run.value()->isPublic);
            // The id went out as one encoded path segment.
            QVERIFY(fx->server.requests()
                        .last()
                        .url.toString(QUrl::FullyEncoded)
                        .contains("/generations/gen%201%2Fa/publish"));
        }
    }

    // Each row scripts the answer to the publish and states the view and the return value it
    // should lead to. A 400 is a refusal of the content, while a 500 is an error of the service.
    void verdicts_data()
    {
        QTest::addColumn<ScriptedResponse>("response");
        // Held as an int and compared as one, so a failing row prints a number.
        QTest::addColumn<int>("verdict");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text"); // empty: the fixed text, not checked here
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("returnsRecord");
        QTest::addColumn<bool>("returnsServiceRecord");
        const QJsonObject published = entryJson("g-1", true, "approved");
        QTest::newRow("200 with entry") << FakeVendorCloud::data(200, published) << int(PublishVerdict::approved)
                                        << "Published to Community Gallery 🎉"
                                        << ""
                                        << "done" << true << true;
        // Success without an entry still counts as approved, but there is no newer record to hand
        // back, so the caller gets its own, still private.
        QTest::newRow("200 without entry") << scripted(200, R"({"success":true})") << int(PublishVerdict::approved)
                                           << "Published to Community Gallery 🎉"
                                           << ""
                                           << "done" << true << false;
        // An entry under review is handed back as the service sent it, marked public but with a
        // pending status.
        QTest::newRow("202") << FakeVendorCloud::data(202, entryJson("g-1", true, "pending_review"))
                             << int(PublishVerdict::pendingReview) << "Under Review"
                             << ""
                             << "understood" << true << true;
        // The service's own message is shown when there is one; the next row has none and gets the
        // fixed text.
        QTest::newRow("400 with message")
            << FakeVendorCloud::message(400, "Too spicy") << int(PublishVerdict::rejected) << "Cannot Be Published"
            << "Too spicy"
            << "close" << false << false;
        QTest::newRow("400 without message")
            << scripted(400, "{}") << int(PublishVerdict::rejected) << "Cannot Be Published"
            << "This generation cannot be published as it does not meet our community safety standards."
            << "close" << false << false;
        // Without a message in the body, the status code is put into the text.
        QTest::newRow("500") << scripted(500, "{}") << int(PublishVerdict::error) << "Publishing Error"
                             << "Failed to publish generation (500)"
                             << "close" << false << false;
        // No answer: the library is read, and it has no such entry.
        QTest::newRow("time-out") << ScriptedResponse::stall() << int(PublishVerdict::error)
                                  << "Publishing Not Confirmed"
                                  << "The answer to the publish was lost, and this creation is no longer in your "
                                     "library."
                                  << "close" << false << false;
    }
    void verdicts()
    {
        QFETCH(ScriptedResponse, response);
        QFETCH(int, verdict);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(QString, button);
        QFETCH(bool, returnsRecord);
        QFETCH(bool, returnsServiceRecord);
        // A public profile with a display name of its own skips the profile step, so the outcome
        // dialog is the first to appear.
        profile().insert("isPublicProfile", true);
        profile().insert("displayName", "Ada L.");
        // A publish without an answer gives up soon; the reads around it keep their time-outs.
        if (response.never)
            fx->shortPublishTimeout(300ms);
        // The library holds no g-1, so the read after the time-out finds nothing and the dialog
        // says that the creation is no longer there.
        fx->reply("POST", "/generations/g-1/publish", response);
        Started<std::optional<SavedGeneration>> run(
            ModerationOutcomeDialog::showPublishFlow(host->get(), generation("g-1"), false));
        auto *dialog = waitForDialog<ModerationOutcomeDialog>();
        QVERIFY(dialog);
        // The dialog is up before the answer is in and shows the checking view meanwhile.
        QVERIFY(dialog->isPublishing());
        QVERIFY(childNamed<QLabel>(dialog, "checkingTitle")->isVisible());
        // Not dismissable while checking, nor afterwards.
        clickOutside(dialog);
        QTest::qWait(20); // deliberate: the click outside closes nothing
        QVERIFY(dialog->isVisible());
        QVERIFY(QTest::qWaitFor([&] { return !dialog->isPublishing(); }));
        QCOMPARE(int(dialog->publishResult()->verdict), verdict);
        QCOMPARE(labelText(dialog, "verdictTitle"), title);
        // Compares only the start, so a longer text after it does not fail the row.
        if (!text.isEmpty())
            QVERIFY2(labelText(dialog, "verdictText").startsWith(text), qPrintable(labelText(dialog, "verdictText")));
        clickOutside(dialog);
        QTest::qWait(20); // deliberate: the click outside closes nothing
        QVERIFY(dialog->isVisible());
        QCOMPARE(publishes(), 1);
        QVERIFY(clickNamed(dialog, button));
        QVERIFY(run.waitDone());
        QCOMPARE(run.value().has_value(), returnsRecord);
        if (returnsRecord) {
            QCOMPARE(run.value()->id, QStringLiteral("g-1"));
            // Without an entry in the answer the record given comes back unchanged.
            QCOMPARE(run.value()->isPublic, returnsServiceRecord);
        }
        // Counted again after closing: the button ends the flow and sends nothing more.
        QCOMPARE(publishes(), 1);
    }

    // A publish whose answer is lost, late or unreadable has an unknown outcome: the
    // entry is read again and the dialog tells what the service holds, never
    // "Publishing Error" for an item that went public. The request is sent once.
    void publishWithALostAnswer_data()
    {
        // Passed on as a Loss when it is 0 or more; -1 takes the other branch, where the server
        // answers without publishing.
        QTest::addColumn<int>("loss"); // -1: a 502 page, nothing done
        QTest::addColumn<bool>("listFails");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("isPublic"); // at the service afterwards
        using L = FakeHttpServer::Loss;
        const QString live = QStringLiteral("Published to Community Gallery 🎉");
        const QString notConfirmed = QStringLiteral("Publishing Not Confirmed");
        // The vendor carries out the publish and only the answer is lost, so the read that follows
        // finds the entry public and the normal success view is shown.
        QTest::newRow("dropped") << int(L::dropped) << false << live << ""
                                 << "done" << true;
        QTest::newRow("late") << int(L::late) << false << live << ""
                              << "done" << true;
        QTest::newRow("unreadable") << int(L::unreadable) << false << live << ""
                                    << "done" << true;
        QTest::newRow("502 page, made") << int(L::gateway) << false << live << ""
                                        << "done" << true;
        // The same error page as in the row above, but here nothing was published. Only the read
        // of the library can tell the two apart.
        QTest::newRow("502 page, not made")
            << -1 << false << notConfirmed
            << "The answer to the publish was lost, and your library shows this creation still private."
            << "close" << false;
        // The entry did go public, but neither the answer nor the library can be read, so the text
        // says that it may be public and the caller gets no record.
        QTest::newRow("dropped, library unreadable")
            << int(L::dropped) << true << notConfirmed
            << "The answer to the publish was lost and your library could not be read: this creation may be public"
            << "close" << true;
    }
    // Sets up an entry that the vendor can publish, loses the answer in the row's way, and
    // compares the dialog's view with what the vendor holds at the end.
    void publishWithALostAnswer()
    {
        QFETCH(int, loss);
        QFETCH(bool, listFails);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(QString, button);
        QFETCH(bool, isPublic);
        profile().insert("isPublicProfile", true);
        profile().insert("displayName", "Ada L.");
        // Starts private, so the value checked at the end shows whether the publish took effect.
        fx->vendor->library()->entries.push_back(entryJson("g-1"));
        // Only the late answer is waited for past the publish's time-out; the reads around
        // the publish keep their usual time-outs.
        if (loss == int(FakeHttpServer::Loss::late))
            fx->shortPublishTimeout(300ms);
        const QString route = fx->path("/generations/g-1/publish");
        // loseAnswers() leaves the vendor's own handler to do the work, while reply() takes its
        // place, so the entry stays private.
        if (loss >= 0)
            fx->server.loseAnswers("POST", route, FakeHttpServer::Loss(loss), 900);
        else
            fx->server.reply("POST", route, scripted(502, "<html>502</html>", "text/html"));
        // Drops the answer to the read that should settle the outcome.
        if (listFails)
            fx->server.loseAnswers("GET", fx->path("/generations/me"), FakeHttpServer::Loss::dropped);
        Started<std::optional<SavedGeneration>> run(
            ModerationOutcomeDialog::showPublishFlow(host->get(), generation("g-1"), false));
        auto *dialog = waitForDialog<ModerationOutcomeDialog>();
        QVERIFY(dialog);
        QVERIFY(QTest::qWaitFor([&] { return !dialog->isPublishing(); }));
        QCOMPARE(labelText(dialog, "verdictTitle"), title);
        QVERIFY2(labelText(dialog, "verdictText").startsWith(text), qPrintable(labelText(dialog, "verdictText")));
        QVERIFY(clickNamed(dialog, button));
        QVERIFY(run.waitDone());
        // Sending the publish again is not a way to find out what happened: one request is all
        // that may arrive.
        QCOMPARE(publishes(), 1);
        QCOMPARE(fx->vendor->library()->entries.first().value("isPublic").toBool(), isPublic);
        // The caller learns the public entry, or nothing while it is unknown or private.
        QCOMPARE(run.value().has_value(), button == QLatin1String("done"));
        if (run.value())
            QVERIFY(run.value()->isPublic);
    }

    // Checks both ways to the gallery address: Copy keeps the dialog open and changes its caption
    // for a moment, while the gallery button copies, closes the dialog and leaves a notice on the
    // host window.
    void copyAndViewOnGallery()
    {
        profile().insert("isPublicProfile", true);
        profile().insert("displayName", "Ada L.");
        fx->reply("POST", "/generations/g-1/publish", FakeVendorCloud::data(200, entryJson("g-1", true)));
        // Cleared so that text left by an earlier test cannot satisfy the comparison.
        QGuiApplication::clipboard()->clear();
        Started<std::optional<SavedGeneration>> run(
            ModerationOutcomeDialog::showPublishFlow(host->get(), generation("g-1"), true));
        auto *dialog = waitForDialog<ModerationOutcomeDialog>();
        QVERIFY(dialog);
        QVERIFY(QTest::qWaitFor([&] { return !dialog->isPublishing(); }));
        // The expected address comes from the record in the dialog, and its ending is checked on
        // its own, so the later comparisons do not rest on one function alone.
        const QString address = dialog->outcomeRecord().webGalleryUrl().toString();
        QVERIFY(address.endsWith("/gallery/g-1"));
        // Shortens the time until the caption changes back; it has to be set before the click.
        dialog->setOptions({.copiedReset = 80ms});
        auto *copy = childNamed<QPushButton>(dialog, "copy");
        QCOMPARE(copy->text(), QStringLiteral("Copy"));
        QTest::mouseClick(copy, Qt::LeftButton);
        QCOMPARE(copy->text(), QStringLiteral("Copied ✓"));
        QCOMPARE(QGuiApplication::clipboard()->text(), address);
        QVERIFY(QTest::qWaitFor([&] { return copy->text() == QStringLiteral("Copy"); }, 2000));
        // Emptied again, or the address left by the Copy button would pass for the one the gallery
        // button should copy.
        QGuiApplication::clipboard()->clear();
        QVERIFY(clickNamed(dialog, "viewOnGallery"));
        QVERIFY(run.waitDone());
        QVERIFY(run.value().has_value());
        QCOMPARE(QGuiApplication::clipboard()->text(), address);
        QCOMPARE(BottomNotice::currentText(host->get()), QStringLiteral("Gallery URL copied: ") + address);
    }

    // The widget that asked for the flow is deleted while the profile is still being read. The run
    // must end without a record, a dialog or a publish instead of using the widget.
    void contextGoneBeforeTheDialog()
    {
        profile().insert("isPublicProfile", true);
        profile().insert("displayName", "Ada L.");
        // Built after the two inserts, so the slow answer carries a profile that would lead
        // straight to publishing; only the missing context stops it.
        ScriptedResponse slow = FakeVendorCloud::data(200, fx->vendor->library()->currentProfile());
        slow.delayMs = 200;
        fx->reply("GET", "/users/me", slow);
        // A child of the host, so it can be deleted while the host window lives on.
        auto *context = new QWidget(host->get());
        context->show();
        Started<std::optional<SavedGeneration>> run(
            ModerationOutcomeDialog::showPublishFlow(context, generation("g-1"), true));
        // The profile answer is held back for 200 ms, so the flow is still waiting for it here.
        delete context;
        QVERIFY(run.waitDone());
        QVERIFY(!run.value().has_value());
        QCOMPARE(publishes(), 0);
    }
};

QTEST_MAIN(TestModerationOutcomeDialog)
#include "tst_moderation_outcome_dialog.moc"
