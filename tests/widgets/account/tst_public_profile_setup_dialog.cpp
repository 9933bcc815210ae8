// The public profile setup against the fake vendor: field starts and limits, the save's
// body, its failures and a click outside while it runs.
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include "fixtures/account_view_fixture.h"
#include "fixtures/cloud_fixture.h"
#include "services/studio_services.h"
#include "widgets/account/public_profile_setup_dialog.h"

namespace {
// Only id, username and email are set. Without a display name the dialog falls back to the
// username, which is why a fresh dialog starts with "ada" in the name field; tests that need more
// copy this profile and fill in the rest.
CloudUserProfile bareProfile()
{
    CloudUserProfile profile;
    profile.id = QStringLiteral("user-1");
    profile.username = QStringLiteral("ada");
    profile.email = QStringLiteral("ada@example.com");
    return profile;
}
} // namespace

// Every test gets its own fixture, services and host window, so request counts and scripted
// replies do not carry over from one test to the next.
class TestPublicProfileSetupDialog : public QObject
{
    Q_OBJECT
private:
    // The declaration order matters as well: members are destroyed in reverse, so the window goes
    // before the services, and the services before the fixture they point into.
    std::unique_ptr<CloudFixture> fx;
    std::optional<ScopedStudioServices> installed;
    std::unique_ptr<HostWindow> host;

    // Counts by path alone, without looking at the HTTP method.
    int patches() const { return fx->count("/users/me/profile"); }

private slots:
    void init()
    {
        fx = std::make_unique<CloudFixture>();
        // Only the cloud member is filled, with a pointer the fixture keeps owning; the fixture
        // therefore has to outlive the installed services.
        installed.emplace(StudioServices{.cloud = fx->cloud.get()});
        host = std::make_unique<HostWindow>();
    }
    void cleanup()
    {
        // Reverse of init(): widgets first, then the services they may use, then the fixture
        // behind those services.
        host.reset();
        installed.reset();
        fx.reset();
    }

    void startsFromTheProfile()
    {
        // Constructed directly instead of through show(), so there is no running task to finish;
        // the start values can be read right after construction.
        PublicProfileSetupDialog bare(bareProfile(), true, host->get());
        QCOMPARE(bare.findChild<QLineEdit *>("displayName")->text(), QStringLiteral("ada"));
        QCOMPARE(bare.findChild<QPlainTextEdit *>("bio")->toPlainText(), QString());
        QVERIFY(bare.isPublicProfile());
        QCOMPARE(bare.findChild<QPushButton *>("publishAs")->text(), QStringLiteral("Publish as @ada for now"));
        QCOMPARE(bare.findChild<QLabel *>("visibilityText")->text(),
                 QStringLiteral("Your profile page will be accessible at /user/ada"));

        // A stored display name wins over the username, and a private profile changes both the
        // switch and the text beside it.
        CloudUserProfile custom = bareProfile();
        custom.displayName = QStringLiteral("Ada L.");
        custom.bio = QStringLiteral("Painter");
        custom.isPublicProfile = false;
        PublicProfileSetupDialog filled(custom, false, host->get());
        QCOMPARE(filled.findChild<QLineEdit *>("displayName")->text(), QStringLiteral("Ada L."));
        QCOMPARE(filled.findChild<QPlainTextEdit *>("bio")->toPlainText(), QStringLiteral("Painter"));
        QVERIFY(!filled.findChild<QAbstractButton *>("publicSwitch")->isChecked());
        QCOMPARE(filled.findChild<QLabel *>("visibilityText")->text(),
                 QStringLiteral("Disabled: visitors will not be able to view your creator page"));
    }

    void limitsAndCounter()
    {
        PublicProfileSetupDialog dialog(bareProfile(), true, host->get());
        auto *name = dialog.findChild<QLineEdit *>("displayName");
        name->clear();
        // Sixty keys are typed and 50 characters stay: the surplus is dropped during input and not
        // reported at save time.
        QTest::keyClicks(name, QString(60, QLatin1Char('n')));
        QCOMPARE(name->text().size(), 50);
        auto *bio = dialog.findChild<QPlainTextEdit *>("bio");
        // QPlainTextEdit has no maximum length of its own, so the dialog has to cut the text
        // itself, also when it is set from code: 200 characters go in, 160 remain and the counter
        // reads 160/160.
        bio->setPlainText(QString(200, QLatin1Char('b')));
        QCOMPARE(bio->toPlainText().size(), 160);
        QCOMPARE(dialog.findChild<QLabel *>("bioCounter")->text(), QStringLiteral("160/160"));
        bio->setPlainText(QStringLiteral("abc"));
        QCOMPARE(dialog.findChild<QLabel *>("bioCounter")->text(), QStringLiteral("3/160"));
    }

    void saveSendsTheFields_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("bio");
        QTest::addColumn<bool>("flipToPrivate");
        QTest::addColumn<QJsonObject>("body");
        QTest::newRow("trimmed") << "  Neo Creator "
                                 << "  Loves neon  " << false
                                 << QJsonObject{{"displayName", "Neo Creator"},
                                                {"bio", "Loves neon"},
                                                {"isPublicProfile", true}};
        // A bio of blanks trims to nothing, yet its key still goes out with an empty text; leaving
        // the key out would fail the comparison of the bodies.
        QTest::newRow("empty bio is sent")
            << "Neo"
            << "   " << false << QJsonObject{{"displayName", "Neo"}, {"bio", ""}, {"isPublicProfile", true}};
        QTest::newRow("private") << "Neo"
                                 << "" << true
                                 << QJsonObject{{"displayName", "Neo"}, {"bio", ""}, {"isPublicProfile", false}};
    }
    void saveSendsTheFields()
    {
        QFETCH(QString, name);
        QFETCH(QString, bio);
        QFETCH(bool, flipToPrivate);
        QFETCH(QJsonObject, body);
        // The run stays pending while the test works the dialog, and yields true or false once the
        // dialog is answered.
        Started<bool> run(PublicProfileSetupDialog::show(host->get(), true, bareProfile()));
        auto *dialog = waitForDialog<PublicProfileSetupDialog>();
        QVERIFY(dialog);
        dialog->findChild<QLineEdit *>("displayName")->setText(name);
        dialog->findChild<QPlainTextEdit *>("bio")->setPlainText(bio);
        // The dialog opens as public here, so a single click is enough to make the profile
        // private.
        if (flipToPrivate)
            QTest::mouseClick(dialog->findChild<QAbstractButton *>("publicSwitch"), Qt::LeftButton);
        QVERIFY(clickNamed(dialog, "save"));
        QVERIFY(run.waitDone());
        QCOMPARE(run.value(), true);
        QCOMPARE(patches(), 1);
        // Compares the whole object, so an extra or a missing key fails just like a wrong value.
        QCOMPARE(fx->last("/users/me/profile").json(), body);
    }

    void blankNameSendsNothing()
    {
        Started<bool> run(PublicProfileSetupDialog::show(host->get(), true, bareProfile()));
        auto *dialog = waitForDialog<PublicProfileSetupDialog>();
        QVERIFY(dialog);
        dialog->findChild<QLineEdit *>("displayName")->setText(QStringLiteral("   "));
        QVERIFY(clickNamed(dialog, "save"));
        // Compared as an optional, so a missing message is not mistaken for an empty one.
        QTRY_COMPARE(dialog->errorMessage(), std::optional<QString>(QStringLiteral("Display name cannot be empty")));
        QVERIFY(dialog->findChild<QLabel *>("errorMessage")->isVisible());
        QCOMPARE(patches(), 0);
        // The rejected input leaves the question open; only the click outside answers it, with
        // false.
        QVERIFY(!run.done());
        clickOutside(dialog);
        QVERIFY(run.waitDone());
        QCOMPARE(run.value(), false);
    }

    void refusedSaveKeepsTheDialog()
    {
        // The server's "down" is not shown to the user; the dialog puts its own general text in
        // its place.
        fx->reply("PATCH", "/users/me/profile", FakeVendorCloud::message(500, "down"));
        Started<bool> run(PublicProfileSetupDialog::show(host->get(), true, bareProfile()));
        auto *dialog = waitForDialog<PublicProfileSetupDialog>();
        QVERIFY(dialog);
        dialog->findChild<QLineEdit *>("displayName")->setText(QStringLiteral("Neo"));
        QVERIFY(clickNamed(dialog, "save"));
        QVERIFY(QTest::qWaitFor([&] { return dialog->errorMessage().has_value(); }));
        QCOMPARE(*dialog->errorMessage(), QStringLiteral("Failed to update profile. Please try again."));
        QVERIFY(!dialog->isSaving());
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->findChild<QLineEdit *>("displayName")->text(), QStringLiteral("Neo"));
        QVERIFY(!run.done());
        // It can save again.
        QVERIFY(clickNamed(dialog, "save"));
        // The count rises when the request arrives, which is before the dialog has handled the
        // answer, so both conditions are awaited.
        QVERIFY(QTest::qWaitFor([&] { return patches() == 2 && !dialog->isSaving(); }));
        clickOutside(dialog);
        QVERIFY(run.waitDone());
    }

    void publishAsAnswersYesWithoutRequest()
    {
        Started<bool> run(PublicProfileSetupDialog::show(host->get(), true, bareProfile()));
        auto *dialog = waitForDialog<PublicProfileSetupDialog>();
        QVERIFY(dialog);
        QVERIFY(clickNamed(dialog, "publishAs"));
        QVERIFY(run.waitDone());
        // Gives the same answer as a successful save; only the request count tells the two apart.
        QCOMPARE(run.value(), true);
        QCOMPARE(patches(), 0);
    }

    void clickOutsideWhileSaving()
    {
        ScriptedResponse slow = FakeVendorCloud::data(200, fx->vendor->library()->currentProfile());
        // The 300 ms delay leaves time to look at the saving state and to click outside before the
        // answer comes.
        slow.delayMs = 300;
        fx->reply("PATCH", "/users/me/profile", slow);
        Started<bool> run(PublicProfileSetupDialog::show(host->get(), true, bareProfile()));
        // The dialog is deleted during this test. A QPointer turns null then, where a plain
        // pointer would dangle and could not be asked.
        QPointer<PublicProfileSetupDialog> dialog = waitForDialog<PublicProfileSetupDialog>();
        QVERIFY(dialog);
        QVERIFY(clickNamed(dialog, "save"));
        QVERIFY(dialog->isSaving());
        QVERIFY(!dialog->findChild<QPushButton *>("save")->isEnabled());
        QVERIFY(!dialog->findChild<QPushButton *>("publishAs")->isEnabled());
        // The label is taken away while saving, so the accessible name has to keep telling
        // assistive tools what the button is.
        QCOMPARE(dialog->findChild<QPushButton *>("save")->text(), QString());
        QCOMPARE(dialog->findChild<QPushButton *>("save")->accessibleName(), QStringLiteral("Save & Continue"));
        clickOutside(dialog);
        QVERIFY(run.waitDone());
        // Dismissing answers false even though a save was started; the request is not taken back
        // and still reaches the server once.
        QCOMPARE(run.value(), false);
        QVERIFY(QTest::qWaitFor([&] { return dialog.isNull(); }));
        QVERIFY(QTest::qWaitFor([&] { return patches() == 1; }));
        // Waiting 350 ms outlasts the 300 ms delay, so the late answer is delivered while the
        // fixture still exists and not during cleanup().
        QTest::qWait(350); // deliberate: the answer arrives after the dialog went away
    }
};

QTEST_MAIN(TestPublicProfileSetupDialog)
#include "tst_public_profile_setup_dialog.moc"
