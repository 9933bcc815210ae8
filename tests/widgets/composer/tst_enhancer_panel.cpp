// The enhancer panel: scale chips and face restoration with the texts that follow them,
// the way out, the source row (size and target lines) and the commands it starts.
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

#include "services/workspace/composer_state.h"
#include "services/workspace/model_presence.h"
#include "support/generated_media.h"
#include "support/temp_home.h"
#include "theme/taverin_theme.h"
#include "widgets/common/clamped_text.h"
#include "widgets/composer/enhancer_panel.h"
#include "widgets/composer/selector_menu.h"
#include "widgets/composer/selector_menu_popup.h"

// Drives a shown EnhancerPanel over a real ComposerState, with mouse clicks on its controls and
// direct calls on the state, then reads back texts, "selected" properties, visibility and recorded
// commands. Clicks are checked on the state as well as on the widgets, since the state's changed
// signal is what runs the panel's sync. Each test and each data row gets a new presence, state and
// panel from init(), which cleanup() takes down again, so nothing set in one carries over to the
// next.
class TestEnhancerPanel : public QObject
{
    Q_OBJECT
private:
    TempHome home;
    // The state holds a raw pointer to the presence and the panel one to the state. Members are
    // destroyed in reverse, so this order lets each user go before what it points to.
    std::unique_ptr<ModelPresence> presence;
    std::unique_ptr<ComposerState> state;
    std::unique_ptr<EnhancerPanel> panel;
    // Filled by the runner set in init(), in the order the panel starts them; nothing is carried
    // out.
    QList<ComposerCommand> commands;

    // Goes through the state, not the panel, so the source row appears only by way of changed and
    // sync. The third value is the same bytes as Base64 text.
    void attach(const QByteArray &bytes, const QString &name = QStringLiteral("portrait.png"))
    {
        state->setReferenceImage({bytes, name, QString::fromLatin1(bytes.toBase64())});
    }

private slots:
    void initTestCase() { TaverinTheme::apply(TaverinTheme::dark()); }

    void init()
    {
        presence = std::make_unique<ModelPresence>(nullptr);
        // Answers false for every name, so no model counts as downloaded;
        // upscalerMenuNeitherChecksNorResets() depends on that.
        presence->setProbe([](const QString &) { return false; });
        state = std::make_unique<ComposerState>(nullptr, std::nullopt, StudioServices{.presence = presence.get()});
        // Set before the panel exists and before the connection below, so the panel has to read
        // this model from the state when it is built.
        state->setEnhancerModel(QStringLiteral("Real-ESRGAN x4plus"));
        panel = std::make_unique<EnhancerPanel>(state.get(), nullptr);
        // Both objects live in one thread, so sync runs inside the emitting setter. That is why
        // the tests compare texts right after a change, without waiting.
        connect(state.get(), &ComposerState::changed, panel.get(), &EnhancerPanel::sync);
        commands.clear();
        panel->setCommandRunner([this](ComposerCommand command) { commands.append(command); });
        panel->resize(760, 320);
        panel->show();
        // The isVisible() checks need a shown window. A failure here makes Qt Test skip the test
        // function.
        QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
    }

    void cleanup()
    {
        // Users go first: the panel before its state, the state before its presence.
        panel.reset();
        state.reset();
        presence.reset();
    }

    void scaleChipsAndButtonFollowEachOther()
    {
        attach(GeneratedMedia::png(64, 64));
        QCOMPARE(panel->scaleChip(4)->text(), QStringLiteral("4× Ultra 4K"));
        QCOMPARE(panel->scaleChip(2)->text(), QStringLiteral("2× HD"));
        // Nothing has set a scale yet, so this pins 4 as the starting value.
        QCOMPARE(panel->scaleChip(4)->property("selected").toBool(), true);
        QCOMPARE(panel->enhanceButton()->accessibleName(), QStringLiteral("Enhance & Upscale 4×"));

        QTest::mouseClick(panel->scaleChip(2), Qt::LeftButton);
        QCOMPARE(state->upscaleScale(), 2);
        QCOMPARE(panel->scaleChip(2)->property("selected").toBool(), true);
        QCOMPARE(panel->scaleChip(4)->property("selected").toBool(), false);
        QCOMPARE(panel->enhanceButton()->accessibleName(), QStringLiteral("Enhance & Upscale 2×"));
        QVERIFY(panel->targetLabel()->text().startsWith(QStringLiteral("Target Output: 2× Super-Resolution")));

        QTest::mouseClick(panel->scaleChip(4), Qt::LeftButton);
        QCOMPARE(state->upscaleScale(), 4);
        QCOMPARE(panel->enhanceButton()->accessibleName(), QStringLiteral("Enhance & Upscale 4×"));
        QCOMPARE(panel->enhanceButton()->text(),
                 QStringLiteral("Enhance && Upscale 4×")); // a plain "&", no shortcut mark
    }

    void faceRestoreToggles()
    {
        attach(GeneratedMedia::png(64, 64));
        QCOMPARE(panel->faceToggle()->text(), QStringLiteral("Face Restore: ON"));
        QVERIFY(panel->targetLabel()->text().endsWith(QStringLiteral(" + GFPGAN Face Restore")));
        // Two clicks make a full round, on to off to on, with the state, the chip and the target
        // line's suffix following.
        QTest::mouseClick(panel->faceToggle(), Qt::LeftButton);
        QCOMPARE(state->faceEnhance(), false);
        QCOMPARE(panel->faceToggle()->text(), QStringLiteral("Face Restore: OFF"));
        QCOMPARE(panel->faceToggle()->property("selected").toBool(), false);
        QVERIFY(!panel->targetLabel()->text().contains(QStringLiteral("GFPGAN")));
        QTest::mouseClick(panel->faceToggle(), Qt::LeftButton);
        QCOMPARE(state->faceEnhance(), true);
        QCOMPARE(panel->faceToggle()->text(), QStringLiteral("Face Restore: ON"));
    }

    void exitKeepsTheUpscalerTuning()
    {
        // Pins the value before the click, so that the 20 read afterwards means the steps were
        // left alone.
        QCOMPARE(state->steps(), 20);
        QCOMPARE(panel->exitButton()->text(), QStringLiteral("Exit Enhancer"));
        QCOMPARE(panel->exitButton()->toolTip(), QStringLiteral("Switch back to Text-to-Image Generation"));
        QTest::mouseClick(panel->exitButton(), Qt::LeftButton);
        QCOMPARE(state->selectedMode(), QStringLiteral("Image Mode"));
        QCOMPARE(state->selectedModel(), QStringLiteral("FLUX.1 Kontext [dev]"));
        QCOMPARE(state->steps(), 20); // FLUX's own defaults (16, 3.5) are not applied
        QCOMPARE(state->guidanceScale(), 1.0);
        QVERIFY(!state->_isEnhancerModel());
    }

    void upscalerMenuNeitherChecksNorResets()
    {
        QSignalSpy toasts(state.get(), &ComposerState::toast);
        // A value other than the starting 20, so a reset on choosing a model would show.
        state->setSteps(33);
        QCOMPARE(panel->modelMenu()->text(), QStringLiteral("Real-ESRGAN x4plus"));
        QVERIFY(!panel->modelMenu()->showDownloadStatus());
        panel->modelMenu()->openMenu();
        SelectorMenuPopup *popup = panel->modelMenu()->popup();
        QVERIFY(popup);
        // Stops the test before at(0) and at(1) could read past the end of a shorter list.
        QCOMPARE(popup->entries().size(), 2);
        QCOMPARE(popup->entries().at(0)->data().option.subtitle, QStringLiteral("4× Photo & Art (Official)"));
        popup->entries().at(1)->click(); // not downloaded anywhere, still chosen
        QCOMPARE(state->selectedModel(), QStringLiteral("Real-ESRGAN Anime 6B"));
        QCOMPARE(state->steps(), 33);
        QCOMPARE(toasts.count(), 0);
        QCOMPARE(panel->modelMenu()->text(), QStringLiteral("Real-ESRGAN Anime 6B"));
    }

    void sourceTexts_data()
    {
        QTest::addColumn<qsizetype>("bytes");
        QTest::addColumn<QString>("size");
        QTest::newRow("half a MiB") << qsizetype(524288) << "512.0 KB";
        // The unit is 1024 bytes: 1000 / 1024 is 0.977, shown as 1.0, while the single byte below
        // is 0.001 and shows as 0.0.
        QTest::newRow("rounds to one decimal") << qsizetype(1000) << "1.0 KB";
        QTest::newRow("a KiB and a half") << qsizetype(1536) << "1.5 KB";
        QTest::newRow("one byte") << qsizetype(1) << "0.0 KB";
    }

    void sourceTexts()
    {
        QFETCH(qsizetype, bytes);
        QFETCH(QString, size);
        QCOMPARE(EnhancerPanel::sizeText(bytes), size);
        // Bytes that are no picture still show the row, with a placeholder thumbnail.
        attach(QByteArray(bytes, 'x'));
        // The badge counts the raw bytes, not the Base64 text: 1536 bytes make 2048 characters,
        // which would read 2.0 KB instead of 1.5 KB.
        QCOMPARE(panel->sizeBadge()->text(), size);
    }

    void targetLine_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("scale");
        QTest::addColumn<bool>("face");
        QTest::addColumn<QString>("line");
        QTest::newRow("official with face")
            << "Real-ESRGAN x4plus" << 4 << true
            << "Target Output: 4× Super-Resolution (Official x4plus) + GFPGAN Face Restore";
        QTest::newRow("official 2x without face")
            << "Real-ESRGAN x4plus" << 2 << false << "Target Output: 2× Super-Resolution (Official x4plus)";
        QTest::newRow("anime") << "Real-ESRGAN Anime 6B" << 4 << false
                               << "Target Output: 4× Super-Resolution (Anime 6B)";
        QTest::newRow("anime with face") << "Real-ESRGAN Anime 6B" << 2 << true
                                         << "Target Output: 2× Super-Resolution (Anime 6B) + GFPGAN Face Restore";
    }

    void targetLine()
    {
        QFETCH(QString, model);
        QFETCH(int, scale);
        QFETCH(bool, face);
        QFETCH(QString, line);
        // All three settings are made before a picture is attached, so the line must be right when
        // the source row first appears. The 40 by 30 size of the picture has no part in the text.
        state->setEnhancerModel(model);
        state->setUpscaleScale(scale);
        state->setFaceEnhance(face);
        attach(GeneratedMedia::png(40, 30));
        QCOMPARE(panel->targetLabel()->text(), line);
    }

    void dropZoneOrSourceRow()
    {
        QVERIFY(panel->dropZone()->isVisible());
        QVERIFY(!panel->sourceRow()->isVisible());
        // The drop zone only asks for the picker through the runner; the panel attaches nothing
        // itself.
        QTest::mouseClick(panel->dropZone(), Qt::LeftButton);
        QCOMPARE(commands, QList<ComposerCommand>{ComposerCommand::pickReferenceImage});

        // A webcam photo attached in another mode is the source here.
        attach(GeneratedMedia::png(300, 200), QStringLiteral("Webcam: capture_1.jpg"));
        QVERIFY(!panel->dropZone()->isVisible());
        QVERIFY(panel->sourceRow()->isVisible());
        QCOMPARE(panel->sourceTitle()->text(), QStringLiteral("Webcam: capture_1.jpg"));
        QVERIFY(!panel->thumbnail()->pixmap().isNull());
        // The thumbnail keeps its square size though the picture is 300 by 200.
        QCOMPARE(panel->thumbnail()->size(), QSize(72, 72));

        // An empty name falls back to a general title.
        state->setReferenceImage({GeneratedMedia::png(8, 8), QString(), QStringLiteral("x")});
        QCOMPARE(panel->sourceTitle()->text(), QStringLiteral("Source Image"));

        QTest::mouseClick(panel->changeButton(), Qt::LeftButton);
        QTest::mouseClick(panel->enhanceButton(), Qt::LeftButton);
        // The list still holds the drop zone's command from above, so the change button accounts
        // for the second entry and the enhance button for the third.
        QCOMPARE(commands,
                 (QList<ComposerCommand>{ComposerCommand::pickReferenceImage, ComposerCommand::pickReferenceImage,
                                         ComposerCommand::submitEnhancer}));
    }

    void removeKeepsTheStrength()
    {
        // Set before attaching, so neither attaching nor removing the picture may touch it.
        state->setStrength(0.4);
        attach(GeneratedMedia::png(64, 64));
        QTest::mouseClick(panel->removeButton(), Qt::LeftButton);
        QVERIFY(state->referenceImage().isEmpty());
        QCOMPARE(state->strength(), 0.4);
        QVERIFY(panel->dropZone()->isVisible());
        QVERIFY(panel->thumbnail()->pixmap().isNull());
    }

    void everyControlIsNamedAndReachable()
    {
        attach(GeneratedMedia::png(64, 64));
        const QList<QAbstractButton *> buttons = panel->findChildren<QAbstractButton *>();
        // Without a lower bound the loop would pass on an empty list.
        QVERIFY(buttons.size() >= 8);
        for (QAbstractButton *button : buttons) {
            // Asks whether the button would show within the panel, so controls of the state not on
            // display are left out.
            if (!button->isVisibleTo(panel.get()))
                continue;
            QVERIFY2(!button->accessibleName().isEmpty(), qPrintable(button->objectName()));
            // Tests the one bit for Tab: StrongFocus includes it and passes, ClickFocus alone
            // fails.
            QVERIFY2(button->focusPolicy() & Qt::TabFocus, qPrintable(button->accessibleName()));
        }
    }

    // Compares nothing; it saves the empty and the filled panel in both themes for a person to
    // look at, and is skipped unless a folder is given.
    void pictures()
    {
        const QString folder = qEnvironmentVariable("HALVEX_VIEW_SHOTS");
        if (folder.isEmpty())
            QSKIP("set HALVEX_VIEW_SHOTS to a folder to save the pictures");
        for (const bool dark : {true, false}) {
            TaverinTheme::apply(dark ? TaverinTheme::dark() : TaverinTheme::light());
            // The second round starts with the photo of the first still attached, so it is cleared
            // to get the drop zone back.
            state->setReferenceImage({});
            // heightForWidth() is -1 for a widget whose height does not depend on its width; the
            // size hint then gives the height.
            panel->resize(760,
                          panel->heightForWidth(760) > 0 ? panel->heightForWidth(760) : panel->sizeHint().height());
            // Runs the event loop so that the new theme and size are handled before the grab.
            QTest::qWait(20);
            panel->grab().save(folder + QStringLiteral("/enhancer_empty_%1.png").arg(dark ? "dark" : "light"));
            attach(GeneratedMedia::png(640, 480), QStringLiteral("holiday_photo_2024.png"));
            panel->resize(760,
                          panel->heightForWidth(760) > 0 ? panel->heightForWidth(760) : panel->sizeHint().height());
            QTest::qWait(20);
            panel->grab().save(folder + QStringLiteral("/enhancer_source_%1.png").arg(dark ? "dark" : "light"));
        }
        // The theme is shared by the whole program and initTestCase() sets it only once, so the
        // loop's last one, light, must not stay.
        TaverinTheme::apply(TaverinTheme::dark());
    }
};

QTEST_MAIN(TestEnhancerPanel)
#include "tst_enhancer_panel.moc"
