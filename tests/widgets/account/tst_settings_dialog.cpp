/*
 * Checks the settings dialog, from its static helpers to full round trips against a fake cloud
 * service, a fake engine and the fixture's database. init() starts these, shows a parent window
 * and waits for the session's profile, because the account fields are filled from it. Account
 * tests edit fields, press save and look at the recorded request. Tests of local values close one
 * dialog and open another, so that what they read comes from the database. Loading, saving and the
 * engine check finish later on the event loop, which is why many checks poll instead of comparing
 * at once.
 */
#include <QBuffer>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QToolButton>
#include <QtTest>

#include "fixtures/cloud_fixture.h"
#include "fixtures/scoped_engine_address.h"
#include "services/engine/api_service.h"
#include "services/net/start_detached.h"
#include "support/fake_engine_routes.h"
#include "support/loopback_port.h"
#include "theme/taverin_theme.h"
#include "widgets/account/avatar_circle.h"
#include "widgets/account/settings_dialog.h"
#include "widgets/common/toggle_switch.h"
#include "widgets/common/bottom_notice.h"

// init() and cleanup() run around each data row too, so every row starts with fresh servers, a
// fresh database fixture and a newly loaded profile.
class TestSettingsDialog : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<CloudFixture> f;
    std::optional<ScopedStudioServices> installed;
    std::unique_ptr<FakeHttpServer> engine;
    std::unique_ptr<QWidget> window;
    // Not rebuilt by init(), which only overwrites its state; that also undoes the dead address
    // engineStatus() leaves behind.
    ScopedEngineAddress engineAddress;

    // The window is the dialog's parent, but the returned pointer owns the dialog and has to be
    // dropped before cleanup() deletes the window. QDialog::open() returns at once instead of
    // running its own event loop, so the test can go on to operate the dialog.
    std::unique_ptr<SettingsDialog> open(int tab = 0)
    {
        auto dialog = std::make_unique<SettingsDialog>(tab, window.get());
        dialog->open();
        return dialog;
    }
    // The server's replies, counts and recorded requests are looked up by this path, whereas
    // f->count() is given the short one.
    QString profilePath() const { return f->path("/users/me/profile"); }

private slots:
    // The theme is application-wide and set once for all tests, so a test that changes it has to
    // put it back.
    void initTestCase() { TaverinTheme::apply(TaverinTheme::dark()); }
    void init()
    {
        f = std::make_unique<CloudFixture>();
        installed.emplace(f->services());
        engine = std::make_unique<FakeHttpServer>();
        QVERIFY(engine->start());
        FakeEngineRoutes::Options options;
        options.deviceName = QStringLiteral("Test GPU");
        FakeEngineRoutes::install(*engine, options);
        // The port is known only after the engine has started, so the address is set last.
        engineAddress->setState(EngineAddress::onlyLocal(engine->origin().toString()));
        window = std::make_unique<QWidget>();
        window->resize(1000, 700);
        window->show();
        // The refresh runs on its own while the next line spins the event loop until a user is
        // there. Dialogs opened earlier would find no profile to show.
        startDetached(f->auth->refreshProfile(), "TestSettingsDialog", "Refreshing the profile");
        QTRY_VERIFY(f->auth->currentUser().has_value());
    }
    void cleanup()
    {
        // Widgets go first, since they may still use the engine and the services; the fixture goes
        // last because the installed services come from it.
        window.reset();
        engine.reset();
        installed.reset();
        f.reset();
    }

    void validation_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("bio");
        QTest::addColumn<QString>("avatar");
        QTest::addColumn<QString>("error");
        // An empty expected text means the input is accepted, as validation() turns a missing
        // error into an empty string.
        const QString ok;
        QTest::newRow("blanks") << "   "
                                << ""
                                << ""
                                << "Display name must be at least 1 character";
        QTest::newRow("51") << QString(51, 'a') << ""
                            << ""
                            << "Display name cannot exceed 50 characters";
        // The raw text has 54 characters, but the limit applies after trimming, which leaves
        // exactly 50.
        QTest::newRow("50 with blanks") << "  " + QString(50, 'a') + "  "
                                        << ""
                                        << "" << ok;
        // Counted in UTF-16 units: 26 emoji are 52 units.
        QTest::newRow("utf16 units") << QString::fromUtf8("😀").repeated(26) << ""
                                     << ""
                                     << "Display name cannot exceed 50 characters";
        // Reserved names are matched after trimming and without regard to case.
        QTest::newRow("Admin") << " Admin "
                               << ""
                               << ""
                               << "This display name is reserved. Please choose another.";
        QTest::newRow("SUPPORT") << "SUPPORT"
                                 << ""
                                 << ""
                                 << "This display name is reserved. Please choose another.";
        // Only the whole name is reserved, so a longer name that begins with a reserved word
        // passes.
        QTest::newRow("Admin Team") << "Admin Team"
                                    << ""
                                    << "" << ok;
        // The prefix has 18 characters, and 18 + 983 = 1001, one over the limit.
        QTest::newRow("1001 avatar") << "Ada"
                                     << ""
                                     << "https://a.example/" + QString(983, 'x')
                                     << "Avatar URL cannot exceed 1000 characters";
        // This address is both too long (6 + 995 = 1001) and of the wrong scheme; the length is
        // checked first, so its message wins.
        QTest::newRow("1001 bad avatar") << "Ada"
                                         << ""
                                         << "ftp://" + QString(995, 'x') << "Avatar URL cannot exceed 1000 characters";
        QTest::newRow("ftp") << "Ada"
                             << ""
                             << "ftp://a.example/x.png"
                             << "Avatar URL must be a valid HTTP or HTTPS URL";
        // An accepted scheme is not enough, there must be a host as well.
        QTest::newRow("no host") << "Ada"
                                 << ""
                                 << "https://"
                                 << "Avatar URL must be a valid HTTP or HTTPS URL";
        // A missing scheme is an error; the address is not completed with one.
        QTest::newRow("no scheme") << "Ada"
                                   << ""
                                   << "a.example/x.png"
                                   << "Avatar URL must be a valid HTTP or HTTPS URL";
        QTest::newRow("bio 161") << "Ada" << QString(161, 'b') << ""
                                 << "Bio cannot exceed 160 characters";
        // Exactly at the limit is still allowed.
        QTest::newRow("bio 160") << "Ada" << QString(160, 'b') << "https://a.example/x.png" << ok;
    }
    void validation()
    {
        QFETCH(QString, name);
        QFETCH(QString, bio);
        QFETCH(QString, avatar);
        QFETCH(QString, error);
        QCOMPARE(SettingsDialog::validateProfile(name, bio, avatar).value_or(QString()), error);
    }

    void initials_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("none");
        QTest::addColumn<QString>("letters");
        // The letters come from the first two words, not from the first and the last, which would
        // give "NR".
        QTest::newRow("three words") << "neon night rider" << false << "NN";
        // Repeated and leading blanks do not count as words.
        QTest::newRow("blanks between") << "  ada   lovelace " << false << "AL";
        QTest::newRow("one") << "ada" << false << "A";
        // No name at all and a name made of blanks have different fallbacks: "H" here, "HX" in the
        // next row.
        QTest::newRow("none") << "" << true << "H";
        QTest::newRow("blank") << "   " << false << "HX";
    }
    void initials()
    {
        QFETCH(QString, name);
        QFETCH(bool, none);
        QFETCH(QString, letters);
        // A QString column cannot hold a missing value, so the extra flag turns the row's text
        // into nullopt.
        QCOMPARE(SettingsDialog::initialsFor(none ? std::nullopt : std::optional(name)), letters);
    }

    void opensOnItsPage_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("title");
        QTest::newRow("0") << 0 << "Account Overview";
        QTest::newRow("1") << 1 << "Models & Local Paths";
        QTest::newRow("2") << 2 << "Inference Defaults";
        // A tab number beyond the pages does not fail; it lands on the same page as 2.
        QTest::newRow("7") << 7 << "Inference Defaults";
    }
    void opensOnItsPage()
    {
        QFETCH(int, tab);
        QFETCH(QString, title);
        auto dialog = open(tab);
        QCOMPARE(dialog->pageTitle(), title);
        QCOMPARE(dialog->findChild<QLabel *>("settings_app_version")->text(),
                 QStringLiteral("Halvex Studio v0.4.1 (build 5)"));
    }

    void showsTheProfile()
    {
        auto dialog = open();
        QCOMPARE(dialog->nameLabel()->text(), QStringLiteral("ada"));
        QCOMPARE(dialog->balanceLabel()->text(), QStringLiteral("500 Credits"));
        QCOMPARE(dialog->storageLabel()->text(), QStringLiteral("0.0 GB / 1 GB"));
        QCOMPARE(dialog->_displayNameController->text(), QStringLiteral("ada"));
        QVERIFY(!dialog->isPublicProfile());
        QCOMPARE(dialog->avatar()->letters(), QStringLiteral("A"));
        // The balance refresh brings the new credits.
        f->vendor->library()->profile.insert("credits", 650);
        // The new credits exist only on the server until this click fetches them. The busy flag
        // and the disabled button are checked before the event loop runs again, so the click
        // itself must set them.
        dialog->refreshBalanceButton()->click();
        QVERIFY(dialog->isRefreshingBalance());
        QVERIFY(!dialog->refreshBalanceButton()->isEnabled());
        QTRY_VERIFY(!dialog->isRefreshingBalance());
        QCOMPARE(dialog->balanceLabel()->text(), QStringLiteral("650 Credits"));
    }

    void saveSendsTheFields()
    {
        f->vendor->library()->profile.insert("bio", "old bio");
        f->vendor->library()->profile.insert("avatarUrl", "https://a.example/old.png");
        // The server's profile was changed after init() had loaded it, so the session needs a
        // second refresh before a dialog can show the old bio.
        startDetached(f->auth->refreshProfile(), "TestSettingsDialog", "Refreshing the profile");
        QTRY_COMPARE(f->auth->currentUser()->bio.value_or(QString()), QStringLiteral("old bio"));
        auto dialog = open();
        // The refresh in init() and the one above make two requests; the third comes with opening
        // the dialog.
        QTRY_COMPARE(f->count("/users/me"), 3);
        QCOMPARE(dialog->_bioController->toPlainText(), QStringLiteral("old bio"));
        // The blanks around the name must be gone from the request body below.
        dialog->_displayNameController->setText("  Ada L  ");
        dialog->_bioController->clear();
        dialog->_avatarUrlController->clear();
        dialog->publicSwitch()->setChecked(true);
        dialog->saveButton()->click();
        QVERIFY(dialog->isSaving());
        // Both buttons are locked while the save runs, so the fields can be neither sent twice nor
        // reset under it.
        QVERIFY(!dialog->saveButton()->isEnabled() && !dialog->resetButton()->isEnabled());
        QTRY_VERIFY(!dialog->isSaving());
        QCOMPARE(dialog->successText().value_or(QString()), QStringLiteral("Profile updated successfully!"));
        const QJsonObject body = f->server.requests(profilePath()).last().json();
        QCOMPARE(body.value("displayName").toString(), QStringLiteral("Ada L"));
        // Cleared fields are sent as empty texts, so the service clears them.
        QVERIFY(body.contains("bio") && body.value("bio").toString().isEmpty());
        QVERIFY(body.contains("avatarUrl") && body.value("avatarUrl").toString().isEmpty());
        QCOMPARE(body.value("isPublicProfile").toBool(), true);
        // The session's profile follows, and so does the card.
        QCOMPARE(dialog->nameLabel()->text(), QStringLiteral("Ada L"));
        // The fallback "x" tells a bio that is present but empty from one that is missing; the
        // session must hold the empty text.
        QCOMPARE(f->auth->currentUser()->bio.value_or("x"), QString());
    }

    void invalidInputSendsNothing()
    {
        auto dialog = open();
        dialog->_displayNameController->setText("  admin ");
        // The error is there right after the click, because the fields are checked before anything
        // is sent.
        dialog->saveButton()->click();
        QCOMPARE(dialog->errorText().value_or(QString()),
                 QStringLiteral("This display name is reserved. Please choose another."));
        QVERIFY(dialog->findChild<QLabel *>("SettingsErrorText")->isVisible());
        dialog->_displayNameController->setText("Ada");
        dialog->_avatarUrlController->setText("ftp://a.example/x.png");
        dialog->saveButton()->click();
        // The second attempt replaces the earlier message instead of adding to it.
        QCOMPARE(dialog->errorText().value_or(QString()),
                 QStringLiteral("Avatar URL must be a valid HTTP or HTTPS URL"));
        QCOMPARE(f->server.count(profilePath()), 0);
        // Reset brings back the profile's values and clears the banner.
        dialog->resetButton()->click();
        QCOMPARE(dialog->_displayNameController->text(), QStringLiteral("ada"));
        // The fixture's profile has no avatar address, so reset leaves this field empty.
        QCOMPARE(dialog->_avatarUrlController->text(), QString());
        QVERIFY(!dialog->errorText());
    }

    void refusedSaveKeepsTheDialogOpen()
    {
        auto dialog = open();
        // The message in the server's answer is what the error banner has to show.
        f->server.reply("PATCH", profilePath(), FakeVendorCloud::message(500, "Profile store is down"));
        dialog->_displayNameController->setText("Ada 2");
        dialog->saveButton()->click();
        QTRY_VERIFY(!dialog->isSaving());
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->errorText().value_or(QString()), QStringLiteral("Profile store is down"));
        QVERIFY(!dialog->successText());
        // The typed name survives the refusal and the button is usable again, so the user can
        // simply retry.
        QCOMPARE(dialog->_displayNameController->text(), QStringLiteral("Ada 2"));
        QVERIFY(dialog->saveButton()->isEnabled());
    }

    void closedWhileSavingDropsTheAnswer()
    {
        auto dialog = open();
        // The stalled reply keeps the save pending for as long as the test needs it.
        f->server.reply("PATCH", profilePath(), ScriptedResponse::stall());
        dialog->_displayNameController->setText("Ada 3");
        dialog->saveButton()->click();
        // Waits until the request has reached the server, so the dialog is destroyed in the middle
        // of a save and not before it began.
        QTRY_COMPARE(f->server.count(profilePath()), 1);
        dialog.reset();
        QTest::qWait(10); // deliberate: nothing reaches the gone dialog
    }

    void avatarFollowsTheField()
    {
        QImage picture(8, 8, QImage::Format_RGB32);
        // A real PNG is encoded in memory, because the circle reports a picture only when it could
        // load one.
        picture.fill(Qt::green);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        // Served at the bare path, since the avatar is fetched from the address typed into the
        // field and not through the profile service.
        f->server.reply("GET", "/pic.png", ScriptedResponse::text(200, png, "image/png"));
        f->server.reply("GET", "/slow.png", ScriptedResponse::stall());
        auto dialog = open();
        const QString address = f->server.origin().toString() + "/pic.png";
        dialog->_avatarUrlController->setText(address);
        QTRY_VERIFY(dialog->avatar()->showsPicture());
        // Only the latest address's picture is shown.
        dialog->_avatarUrlController->setText(f->server.origin().toString() + "/slow.png");
        // Changing the address drops the old picture at once, without waiting for the new one. As
        // the slow address is never answered, nothing takes its place.
        QVERIFY(!dialog->avatar()->showsPicture());
        dialog->_avatarUrlController->setText("file:///etc/hostname");
        // A file address is not taken over at all: the circle is left without an address, and so
        // without a picture.
        QCOMPARE(dialog->avatar()->address(), QString());
        QVERIFY(!dialog->avatar()->showsPicture());
        dialog->_avatarUrlController->clear();
        // With no picture to show, the circle falls back to the initials of "ada".
        QCOMPARE(dialog->avatar()->letters(), QStringLiteral("A"));
    }

    void oversizedAvatarIsRefused()
    {
        // One byte above the limit is the smallest body that has to be refused.
        f->server.reply("GET", "/big.png",
                        ScriptedResponse::text(200, QByteArray(AvatarCircle::maxBytes + 1, 'x'), "image/png"));
        auto dialog = open();
        // Set up before the address changes, so the signal cannot be missed. It also comes when a
        // load yields no picture, which makes it the only sign that the refusal has happened.
        QSignalSpy finished(dialog->avatar(), &AvatarCircle::loadFinished);
        dialog->_avatarUrlController->setText(f->server.origin().toString() + "/big.png");
        QTRY_COMPARE(finished.size(), 1);
        QVERIFY(!dialog->avatar()->showsPicture());
    }

    void pathsAreKept()
    {
        {
            // The inner block destroys this dialog before the next one opens, so the second can
            // only know the values from the database.
            auto dialog = open(1);
            // The stored values arrive some time after opening; typing before that would race with
            // the fields being filled.
            QTRY_VERIFY(dialog->localValuesLoaded());
            QCOMPARE(dialog->_modelPathController->text(), SettingsDialog::defaultModelPath);
            QCOMPARE(dialog->_loraDirController->text(), SettingsDialog::defaultLoraDir);
            dialog->_modelPathController->setText("/models/sdxl.safetensors");
            dialog->_loraDirController->setText("/models/loras");
            dialog->_negativePromptController->setPlainText("no blur");
            dialog->applyPathsButton()->click();
            QVERIFY(!dialog->isVisible());
            // It says what happened (nothing is sent to the engine), on the success green.
            QCOMPARE(BottomNotice::currentText(window.get()),
                     QStringLiteral("Model paths saved in the studio's settings."));
            QCOMPARE(BottomNotice::currentBackground(window.get()), ColorRole::accountNoticeSuccess);
        }
        // The write may still be running when the dialog closes, so the setting is read again
        // until it holds the new folder.
        QTRY_COMPARE(AwaitTask::run(f->database->getSetting(SettingsDialog::loraDirSetting)).value_or(QString()),
                     QStringLiteral("/models/loras"));
        auto again = open(1);
        QTRY_VERIFY(again->localValuesLoaded());
        QCOMPARE(again->_modelPathController->text(), QStringLiteral("/models/sdxl.safetensors"));
        QCOMPARE(again->_loraDirController->text(), QStringLiteral("/models/loras"));
        // The negative prompt was typed in the same dialog and is kept together with the paths.
        QCOMPARE(again->_negativePromptController->toPlainText(), QStringLiteral("no blur"));
        again->findChild<QPushButton *>(QString(), Qt::FindChildrenRecursively);
        // Goes back to the built-in path even though a different one has been stored and loaded.
        again->_resetModelPath();
        QCOMPARE(again->_modelPathController->text(), SettingsDialog::defaultModelPath);
    }

    void defaultsAreKeptOnClose()
    {
        {
            auto dialog = open(2);
            QTRY_VERIFY(dialog->localValuesLoaded());
            dialog->_negativePromptController->setPlainText("watermark, text");
            // The prompt has no save step in this test; closing the dialog is what stores it.
            dialog->reject();
        }
        QTRY_COMPARE(AwaitTask::run(f->database->getSetting(SettingsDialog::negativePromptSetting)).value_or(QString()),
                     QStringLiteral("watermark, text"));
        auto again = open(2);
        QTRY_VERIFY(again->localValuesLoaded());
        QCOMPARE(again->_negativePromptController->toPlainText(), QStringLiteral("watermark, text"));
        // The paths were never saved: their start values stay.
        QCOMPARE(again->_loraDirController->text(), SettingsDialog::defaultLoraDir);
    }

    // A library that refuses writes: nothing is claimed as saved, the dialog stays open with
    // the typed values and says why; the next opening shows what is really stored.
    void failedStoreKeepsTheDialogOpen_data()
    {
        // Both rows type the same texts and differ only in what triggers the store.
        QTest::addColumn<bool>("paths"); // Save & Apply Paths; else the negative prompt on close
        QTest::newRow("save and apply paths") << true;
        QTest::newRow("negative prompt on close") << false;
    }
    void failedStoreKeepsTheDialogOpen()
    {
        QFETCH(bool, paths);
        auto dialog = open(paths ? 1 : 2);
        QTRY_VERIFY(dialog->localValuesLoaded());
        // SQLite then refuses writes on this connection while reads go on working, so the failure
        // shows up exactly when the dialog tries to store.
        QVERIFY(QSqlQuery(f->database->db()).exec("PRAGMA query_only = 1"));
        dialog->_loraDirController->setText("/models/loras");
        dialog->_negativePromptController->setPlainText("no blur");
        if (paths)
            dialog->applyPathsButton()->click();
        else
            dialog->reject();
        QTRY_VERIFY(!dialog->storeErrorText().isEmpty());
        QVERIFY(dialog->isVisible());
        // Only the beginning is compared, because the reason from the database follows it.
        QVERIFY(dialog->storeErrorText().startsWith(paths ? "Could not save the paths: "
                                                          : "Could not save the default negative prompt: "));
        // The success notice must not appear when nothing was stored.
        QVERIFY(BottomNotice::currentText(window.get()).isEmpty());
        QCOMPARE(dialog->_loraDirController->text(), QStringLiteral("/models/loras"));
        QCOMPARE(dialog->_negativePromptController->toPlainText(), QStringLiteral("no blur"));
        if (paths)
            QVERIFY(dialog->applyPathsButton()->isEnabled());
        else {
            // Closing again with the same text discards it.
            dialog->reject();
            // The first close was held back by the failed write. A second one with unchanged text
            // gets through, so a broken database cannot trap the user in the dialog.
            QTRY_VERIFY(!dialog->isVisible());
        }
        // The setting belongs to the connection and would otherwise stay on for the rest of this
        // test.
        QVERIFY(QSqlQuery(f->database->db()).exec("PRAGMA query_only = 0"));
        // Writes work again at this point, so the defaults found below also show that destroying
        // the dialog does not store its texts.
        dialog.reset();
        auto again = open(1);
        QTRY_VERIFY(again->localValuesLoaded());
        QCOMPARE(again->_loraDirController->text(), SettingsDialog::defaultLoraDir);
        QCOMPARE(again->_negativePromptController->toPlainText(), SettingsDialog::defaultNegativePrompt);
    }

    void browseShowsTheFolder()
    {
        auto dialog = open(1);
        dialog->_loraDirController->setText("/data/loras");
        dialog->browseButton()->click();
        // The notice is looked up on the dialog and not on the window, because browsing leaves the
        // dialog open.
        QCOMPARE(BottomNotice::currentText(dialog.get()), QStringLiteral("LoRA folder set to: /data/loras"));
        QVERIFY(dialog->isVisible());
        // An information, not a failure: on the neutral slate, above the version text.
        QCOMPARE(BottomNotice::currentBackground(dialog.get()), ColorRole::workspaceNotice);
        // The notice is a direct child, so its geometry is already in the dialog's coordinates.
        auto *notice = dialog->findChild<QLabel *>("BottomNotice", Qt::FindDirectChildrenOnly);
        auto *version = dialog->findChild<QLabel *>("settings_app_version");
        QVERIFY(notice && version && version->isVisible());
        // The version label may sit deeper in the layout, so its corner is mapped to the dialog
        // first; otherwise the two rectangles could not be compared.
        const QRect versionArea(version->mapTo(dialog.get(), QPoint(0, 0)), version->size());
        // On failure the message prints both vertical spans, which shows how far they overlap.
        QVERIFY2(!notice->geometry().intersects(versionArea),
                 qPrintable(QString("notice at y %1-%2, version at y %3-%4")
                                .arg(notice->geometry().top())
                                .arg(notice->geometry().bottom())
                                .arg(versionArea.top())
                                .arg(versionArea.bottom())));
    }

    void engineStatus()
    {
        auto online = open(1);
        QTRY_VERIFY(online->engineChecked());
        // The status line shows host and port without the scheme.
        const QString address = QStringLiteral("127.0.0.1:%1").arg(engine->origin().port());
        QCOMPARE(online->engineDeviceText(), QStringLiteral("Engine Device: Test GPU"));
        QCOMPARE(online->engineStatusText(),
                 QStringLiteral("Status: Online (%1)  •  Active LoRAs: 0 loaded").arg(address));
        QCOMPARE(online->findChild<QLabel *>("SettingsEngineLine")->text(), online->engineStatusText());

        // Nothing listens on this port, so the check has to end as offline.
        const quint16 port = unusedLoopbackPort();
        engineAddress->setBaseUrl(loopbackOrigin(port));
        // A new dialog is opened after the address has changed, so its check runs against the dead
        // port.
        auto offline = open(1);
        QTRY_VERIFY(offline->engineChecked());
        QCOMPARE(offline->engineStatusText(), QStringLiteral("Status: Offline (127.0.0.1:%1)").arg(port));
        // The device name must come from the current check; "Test GPU" from the earlier dialog
        // must not linger.
        QCOMPARE(offline->engineDeviceText(), QStringLiteral("Engine Device: unknown"));
    }

    // Writes screenshots for looking at and compares nothing, so it is skipped unless the
    // environment names a folder.
    void pictures()
    {
        const QString folder = qEnvironmentVariable("HALVEX_VIEW_SHOTS");
        if (folder.isEmpty())
            QSKIP("set HALVEX_VIEW_SHOTS to a folder to save the pictures");
        // Two themes and two tabs give four files, from settings_0_dark.png to
        // settings_1_light.png.
        for (const bool dark : {true, false}) {
            TaverinTheme::apply(dark ? TaverinTheme::dark() : TaverinTheme::light());
            for (int tab : {0, 1}) {
                auto dialog = open(tab);
                // Waits for the engine check, so the picture shows its result and not the state
                // before it.
                QTRY_VERIFY(dialog->engineChecked());
                if (tab == 0) {
                    // A reserved name makes the save fail at once, so the account picture includes
                    // the error banner.
                    dialog->_displayNameController->setText("admin");
                    dialog->saveButton()->click();
                }
                // Lets pending layout and paint events run before the picture is taken.
                QTest::qWait(20);
                dialog->grab().save(folder
                                    + QStringLiteral("/settings_%1_%2.png").arg(tab).arg(dark ? "dark" : "light"));
            }
        }
        // The loop ends on the light theme, and initTestCase() does not run again to bring back
        // the dark one.
        TaverinTheme::apply(TaverinTheme::dark());
    }
};

QTEST_MAIN(TestSettingsDialog)
#include "tst_settings_dialog.moc"
