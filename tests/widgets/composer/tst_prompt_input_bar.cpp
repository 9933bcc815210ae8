// The composer panel against the fake engine: rows, hints and buttons by mode, the
// availability banner, commands from the controls, and children kept across changes.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSlider>
#include <QToolButton>
#include <QtTest>

#include <memory>

#include "services/downloads/model_download_service.h"
#include "services/engine/api_service.h"
#include "services/workspace/composer_state.h"
#include "services/workspace/model_presence.h"
#include "services/studio_services.h"
#include "support/fake_engine_routes.h"
#include "support/fake_http_server.h"
#include "support/generated_media.h"
#include "support/temp_home.h"
#include "theme/taverin_theme.h"
#include "widgets/common/app_toast.h"
#include "widgets/common/clamped_text.h"
#include "widgets/composer/composer_attachment_area.h"
#include "widgets/composer/composer_input_row.h"
#include "widgets/composer/composer_negative_row.h"
#include "widgets/composer/composer_pill.h"
#include "widgets/composer/composer_pill_row.h"
#include "widgets/composer/composer_tuning_panel.h"
#include "widgets/composer/enhancer_panel.h"
#include "widgets/composer/prompt_input_bar.h"
#include "widgets/composer/selector_menu.h"
#include "widgets/composer/selector_menu_popup.h"

namespace {

// "image:SDXL Base 1.0", "video:…", "voice:…", "enhancer:…" or "mode:Image Mode".
void apply(ComposerState &state, const QString &setup)
{
    // Splits at the first colon only: "image:SDXL Base 1.0" gives the kind "image" and the value
    // "SDXL Base 1.0". A prefix that is not one of the four model kinds falls through to
    // setMode(), so a misspelt kind is taken as a mode and not reported here.
    const QString kind = setup.section(':', 0, 0);
    // With no end index, section() returns everything after the first colon, so a value that
    // itself holds colons stays whole.
    const QString value = setup.section(':', 1);
    if (kind == QLatin1String("image"))
        state.setImageModel(value);
    else if (kind == QLatin1String("video"))
        state.setVideoModel(value);
    else if (kind == QLatin1String("voice"))
        state.setVoiceModel(value);
    else if (kind == QLatin1String("enhancer"))
        state.setEnhancerModel(value);
    else
        state.setMode(value);
}

// Builds an attachment from a name alone. The bytes are a 16 by 16 PNG whatever the extension
// says, so "voice.wav" and "dance.mp4" carry picture data too; that is enough here because the
// tests look at slots, names and tooltips. The base64 text is made from the same bytes, which
// keeps the two fields in agreement.
ComposerAttachment clip(const QString &name)
{
    const QByteArray bytes = GeneratedMedia::png(16, 16);
    return {bytes, name, QString::fromLatin1(bytes.toBase64())};
}

} // namespace

// Each test, and each row of a data-driven test, gets its own engine, API service, window and bar
// from init() and loses them in cleanup(). Tests push changes in through state() or through real
// clicks and keys, then read the widgets back. The StudioServices instance and the theme outlive
// single tests, so whatever a test changes there has to be reset.
class TestPromptInputBar : public QObject
{
    Q_OBJECT
private:
    // Declared first, so it is constructed before the other members and destroyed after them.
    TempHome home;
    std::unique_ptr<FakeHttpServer> engine;
    // Lives as long as the test object, while its state is set again in init() for each new
    // server. It stands before api, so it also outlives the service built on it.
    EngineAddress address;
    std::unique_ptr<ApiService> api;
    std::unique_ptr<QWidget> window;
    // Not owned here: the window is its Qt parent and deletes it. After window.reset() the pointer
    // is stale until init() assigns the next bar.
    PromptInputBar *bar = nullptr;
    // The model ids that the presence probe reports as being on disk. The lookup is an exact
    // string match, so entries must have the same normalized form as the ids the probe is asked
    // about.
    QSet<QString> onDisk;
    // What the controls asked for, in order. The runner set in init() only records commands, so no
    // file dialog or camera opens during a test.
    QList<ComposerCommand> commands;

    // This and the two helpers below go through bar on each call, so they may be used only while
    // the bar exists.
    ComposerState &state() { return *bar->state(); }
    ComposerInputRow *input() { return bar->inputRow(); }
    ComposerPillRow *pills() { return bar->pillRow(); }

private slots:
    // Runs once before all tests. The probe reads onDisk at the moment it is called, so a test can
    // change the set later, but the change counts only after the presence is asked again with
    // refresh().
    void initTestCase()
    {
        TaverinTheme::apply(TaverinTheme::dark());
        StudioServices::current().modelPresence()->setProbe([this](const QString &id) { return onDisk.contains(id); });
    }

    // The order matters: the server has to run before its origin is read, and the address has to
    // be set before the service and the bar start using it. A QVERIFY that fails in here makes
    // QtTest skip the test function itself.
    void init()
    {
        engine = std::make_unique<FakeHttpServer>();
        QVERIFY(engine->start());
        FakeEngineRoutes::install(*engine); // SDXL active, Wan 2.1 T2V and Chatterbox downloaded
        address.setState(EngineAddress::onlyLocal(engine->origin().toString()));
        api = std::make_unique<ApiService>(address);
        // The presence service is shared by all tests, so the set is emptied and refreshed before
        // the new bar is made. Otherwise a model put on disk by one test would still count as
        // downloaded in the next.
        onDisk.clear();
        StudioServices::current().modelPresence()->refresh();
        commands.clear();
        window = std::make_unique<QWidget>();
        window->resize(1100, 700);
        // The bar gets a plain pointer to the service, so the service must outlive it; cleanup()
        // depends on this when it chooses its order.
        bar = new PromptInputBar(api.get(), std::nullopt, window.get());
        bar->setGeometry(20, 300, 1000, 380);
        bar->setCommandRunner([this](ComposerCommand command) { commands.append(command); });
        window->show();
        // isVisible() is true only when every parent is shown as well, so the visibility checks in
        // the tests need the window to be on screen first.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // The model list comes from the engine asynchronously. Waiting for it here lets the tests
        // compare menus and availability straight away, without racing against the first answer.
        QTRY_VERIFY(!state().availableModels().isEmpty());
    }

    // Runs after every test, failed ones included. Tears down in the reverse order of use: the bar
    // goes with the window, then the service it points to, then the server that service talks to.
    void cleanup()
    {
        // A toast is reached through a static call and not through the bar, so one left by
        // unavailableChoiceToasts() has to be dismissed separately.
        AppToast::dismiss();
        window.reset();
        api.reset();
        engine.reset();
    }

    // QtTest calls this before rowsByMode() and runs the test once per row. The values of a row
    // must follow the order of the columns; in each row, the first flag covers the garment button
    // as well as the two try-on menus.
    void rowsByMode_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("tryOnMenus");
        QTest::addColumn<bool>("language");
        QTest::addColumn<bool>("endFrame");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("imageTip");
        QTest::addColumn<QString>("voiceTip");
        QTest::addColumn<QString>("submit");

        const QString plainHint = "Describe your character, prompt, motion style, or lighting...";
        const QString chatterboxTip = "Attach voice reference clip (Chatterbox Cloning)";
        QTest::newRow("image model") << "image:SDXL Base 1.0" << false << false << false << plainHint
                                     << "Attach first frame photo (Wan 2.2 / Img2Img)" << chatterboxTip << "Generate ⚡";
        QTest::newRow("try-on") << "image:FASHN VTON 1.5" << true << false << false
                                << "Virtual Try-On (FASHN VTON 1.5): Attach person photo + garment photo..."
                                << "Attach person photo to dress" << chatterboxTip << "Try On 👗";
        // The one row where the end frame button is expected. The plain text-to-video row below
        // differs from it only in the model and that flag, so the pair shows that the model
        // decides and not the video mode.
        QTest::newRow("first and last frame")
            << "video:Wan 2.1 FLF2V 14B" << false << false << true << plainHint
            << "Attach first frame photo (Wan 2.1 I2V)" << chatterboxTip << "Animate 🎬";
        QTest::newRow("text to video") << "video:Wan 2.1 T2V 1.3B" << false << false << false << plainHint
                                       << "Attach first frame photo (Wan 2.1 I2V)" << chatterboxTip << "Animate 🎬";
        QTest::newRow("minimax")
            << "video:MiniMax-H3 Video+Audio" << false << false << false
            << "Describe video scene, action, and sounds (e.g. Neon cyberpunk street in rain, sirens & synth audio)..."
            << "Attach first frame photo (MiniMax-H3)" << chatterboxTip << "Animate 🎬";
        // An image-mode setup that still expects the Animate label: the submit text depends on the
        // selected model, not on the mode alone. The hint and image tooltip stay those of the
        // image row.
        QTest::newRow("animate model in image mode")
            << "image:Wan 2.2 Animate 14B" << false << false << false << plainHint
            << "Attach first frame photo (Wan 2.2 / Img2Img)" << chatterboxTip << "Animate 🎬";
        QTest::newRow("chatterbox") << "voice:Chatterbox TTS" << false << true << false
                                    << "Type what you want Chatterbox to speak..."
                                    << "Attach first frame photo (Wan 2.2 / Img2Img)" << chatterboxTip
                                    << "Speak 🎙️";
        QTest::newRow("breeze") << "voice:Breeze TTS 2" << false << true << false
                                << "Type what you want Breeze TTS 2 to speak (supports (laugh), (sigh), [笑]...)"
                                << "Attach first frame photo (Wan 2.2 / Img2Img)"
                                << "Attach voice reference clip (Breeze Voice Cloning)"
                                << "Speak 🎙️";
    }

    // Applies one setup and checks the whole bar at once, without waiting, so the widgets must
    // follow the state synchronously.
    void rowsByMode()
    {
        QFETCH(QString, setup);
        QFETCH(bool, tryOnMenus);
        QFETCH(bool, language);
        QFETCH(bool, endFrame);
        QFETCH(QString, hint);
        QFETCH(QString, imageTip);
        QFETCH(QString, voiceTip);
        QFETCH(QString, submit);
        apply(state(), setup);

        QVERIFY(bar->generationRows()->isVisible());
        QVERIFY(!bar->enhancerPanel()->isVisible());
        // The menus are compared with the state rather than with fixed lists, so new models do not
        // break this test; only the texts in the table are literal.
        QCOMPARE(pills()->modelMenu()->value(), state().selectedModel());
        QCOMPARE(pills()->modelMenu()->options(), state()._currentModeModels());
        QCOMPARE(pills()->modeMenu()->text(), state().selectedMode());
        QCOMPARE(pills()->categoryMenu()->isVisible(), tryOnMenus);
        QCOMPARE(pills()->photoTypeMenu()->isVisible(), tryOnMenus);
        QCOMPARE(pills()->languageMenu()->isVisible(), language);
        QCOMPARE(input()->garmentButton()->isVisible(), tryOnMenus);
        QCOMPARE(input()->endFrameButton()->isVisible(), endFrame);
        // These four buttons must stay visible in every row, whatever the model.
        for (QToolButton *always : {input()->voiceClipButton(), input()->referenceImageButton(),
                                    input()->drivingVideoButton(), input()->webcamButton()})
            QVERIFY(always->isVisible());
        QCOMPARE(input()->promptField()->placeholderText(), hint);
        QCOMPARE(input()->referenceImageButton()->toolTip(), imageTip);
        QCOMPARE(input()->voiceClipButton()->toolTip(), voiceTip);
        QCOMPARE(input()->submitButton()->text(), submit);
        // The label ends in an emoji and changes with the model, so the accessible name has to be
        // updated along with it.
        QCOMPARE(input()->submitButton()->accessibleName(), submit);
    }

    // All rows run under the try-on model. That is why the garment button is there to be tested
    // and why the photo button speaks of a person to dress.
    void attachButtonsFollowTheirSlots_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("emptyTip");
        QTest::addColumn<QString>("filledTip");
        QTest::newRow("garment") << "garment"
                                 << "Attach garment photo (FASHN VTON 1.5)"
                                 << "Change garment / clothing photo";
        QTest::newRow("person photo") << "image"
                                      << "Attach person photo to dress"
                                      << "Change person photo";
        QTest::newRow("webcam photo") << "webcam"
                                      << "Webcam Photo Capture"
                                      << "Change webcam photo";
        QTest::newRow("voice clip") << "voice"
                                    << "Attach voice reference clip (Chatterbox Cloning)"
                                    << "Change voice clone clip";
        QTest::newRow("driving video") << "video"
                                       << "Attach driving video (Wan 2.2 Motion)"
                                       << "Change motion template video";
    }

    void attachButtonsFollowTheirSlots()
    {
        QFETCH(QString, button);
        QFETCH(QString, emptyTip);
        QFETCH(QString, filledTip);
        state().setImageModel(QStringLiteral("FASHN VTON 1.5"));
        // The last branch is the default, so any name not listed above it, "video" included, means
        // the driving video button. The setter chain further down falls through in the same way
        // and has to be kept in step.
        QToolButton *target = button == "garment"  ? input()->garmentButton()
                              : button == "image"  ? input()->referenceImageButton()
                              : button == "webcam" ? input()->webcamButton()
                              : button == "voice"  ? input()->voiceClipButton()
                                                   : input()->drivingVideoButton();
        QCOMPARE(target->toolTip(), emptyTip);
        QCOMPARE(target->property("filled").toBool(), false);
        // "image" and "webcam" fill the same reference image slot, and only the attachment's name
        // tells them apart: "Webcam: capture.jpg" marks the webcam button as filled, while
        // "me.png" leaves it empty.
        if (button == "garment")
            state().setGarment(clip("shirt.png"));
        else if (button == "image")
            state().setReferenceImage(clip("me.png"));
        else if (button == "webcam")
            state().setReferenceImage(clip("Webcam: capture.jpg"));
        else if (button == "voice")
            state().setReferenceAudio(clip("voice.wav"));
        else
            state().setReferenceVideo(clip("dance.mp4"), {});
        if (button == "video")
            QCOMPARE(state().selectedModel(), QStringLiteral("FASHN VTON 1.5")); // the state alone does not switch
        // The "filled" property, tooltip and accessible name must all change together once the
        // slot is set, with no event loop turn in between.
        QCOMPARE(target->toolTip(), filledTip);
        QCOMPARE(target->accessibleName(), filledTip);
        QCOMPARE(target->property("filled").toBool(), true);
        if (button == "image")
            QCOMPARE(input()->webcamButton()->property("filled").toBool(), false); // a file is no webcam photo
    }

    // Commands are stored in the table as int and cast back to the enum in the test.
    void controlsStartTheirCommands_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("command");
        QTest::newRow("garment") << "garment" << int(ComposerCommand::pickGarmentImage);
        QTest::newRow("voice clip") << "voice" << int(ComposerCommand::pickReferenceAudio);
        QTest::newRow("reference image") << "image" << int(ComposerCommand::pickReferenceImage);
        QTest::newRow("end frame") << "end" << int(ComposerCommand::pickEndImage);
        QTest::newRow("driving video") << "video" << int(ComposerCommand::pickTemplateVideo);
        QTest::newRow("webcam") << "webcam" << int(ComposerCommand::openCameraCapture);
        QTest::newRow("submit button") << "submit" << int(ComposerCommand::submit);
        QTest::newRow("LoRA pill") << "lora" << int(ComposerCommand::openLoraManager);
    }

    void controlsStartTheirCommands()
    {
        QFETCH(QString, control);
        QFETCH(int, command);
        // Try-on for the garment button, the first-and-last-frame model for the end frame.
        state().setImageModel(control == "garment" ? QStringLiteral("FASHN VTON 1.5")
                                                   : QStringLiteral("SDXL Base 1.0"));
        // Only the first-and-last-frame model shows the end frame button, so this replaces the
        // image model chosen just above.
        if (control == "end")
            state().setVideoModel(QStringLiteral("Wan 2.1 FLF2V 14B"));
        // A conditional expression needs one common pointer type. The cast gives the last two
        // branches QAbstractButton, and the remaining buttons then convert to it.
        QAbstractButton *target = control == "garment"  ? input()->garmentButton()
                                  : control == "voice"  ? input()->voiceClipButton()
                                  : control == "image"  ? input()->referenceImageButton()
                                  : control == "end"    ? input()->endFrameButton()
                                  : control == "video"  ? input()->drivingVideoButton()
                                  : control == "webcam" ? input()->webcamButton()
                                  : control == "submit" ? static_cast<QAbstractButton *>(input()->submitButton())
                                                        : pills()->loraPill();
        // Confirms that the setup really revealed the control, since a click on a hidden widget
        // would prove nothing.
        QVERIFY(target->isVisible());
        QTest::mouseClick(target, Qt::LeftButton);
        // Comparing the whole list also catches a control that fires twice or starts a second
        // command.
        QCOMPARE(commands, QList<ComposerCommand>{ComposerCommand(command)});
    }

    void enterSubmitsTheTypedPrompt()
    {
        state().setImageModel(QStringLiteral("SDXL Base 1.0"));
        QLineEdit *field = input()->promptField();
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("a red fox"));
        QCOMPARE(state().promptText(), QStringLiteral("a red fox"));
        // Typing must only update the state; the command may come from the Return key alone.
        QVERIFY(commands.isEmpty());
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(commands, QList<ComposerCommand>{ComposerCommand::submit});
        // The state's reset after a submit empties the field in place.
        state().clearInputs();
        QCOMPARE(field->text(), QString());
        QCOMPARE(input()->promptField(), field);
    }

    // Guards against a bar that rebuilds its children or rewrites the field on each state change,
    // either of which would disturb someone in the middle of typing.
    void switchingModesKeepsTheTypedText()
    {
        QLineEdit *field = input()->promptField();
        field->setFocus();
        // Focus depends on window activation, which can arrive late, so it is awaited before any
        // key is sent.
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClicks(field, QStringLiteral("neon city"));
        // Position 4 lies between "neon" and " city". Calling setText() on a QLineEdit moves the
        // cursor to the end, here 9, so a needless rewrite of the same text would show up in the
        // position check.
        field->setCursorPosition(4);
        // Holds the child pointers themselves, so a widget that was deleted and made again fails
        // the final comparison even if it looks the same.
        const QList<QWidget *> before = bar->findChildren<QWidget *>();

        for (const QString &setup : {QStringLiteral("voice:Breeze TTS 2"), QStringLiteral("image:FASHN VTON 1.5"),
                                     QStringLiteral("mode:Image Mode"), QStringLiteral("video:Wan 2.1 FLF2V 14B")}) {
            apply(state(), setup);
            QCOMPARE(input()->promptField(), field);
            QCOMPARE(field->text(), QStringLiteral("neon city"));
            QCOMPARE(field->cursorPosition(), 4);
            QVERIFY(field->hasFocus());
        }
        // Typing and switching rebuilt nothing: the same children, no more, no fewer.
        QTest::keyClicks(field, QStringLiteral("!"));
        // The "!" lands at the kept cursor position 4, which turns "neon city" into "neon! city".
        QCOMPARE(state().promptText(), QStringLiteral("neon! city"));
        QCOMPARE(bar->findChildren<QWidget *>(), before);
    }

    // The panel and the generation rows swap visibility, and the prompt field is only hidden
    // meanwhile. Its pointer and text must therefore be unchanged after leaving the enhancer.
    void enhancerReplacesTheRows()
    {
        QTest::keyClicks(input()->promptField(), QStringLiteral("keep me"));
        QLineEdit *field = input()->promptField();
        state().setEnhancerModel(QStringLiteral("Real-ESRGAN x4plus"));
        QVERIFY(bar->enhancerPanel()->isVisible());
        QVERIFY(!bar->generationRows()->isVisible());
        QVERIFY(!field->isVisible());
        // onDisk is empty here, so the enhancer model is not known to be on disk, yet the download
        // banner must stay away in this mode.
        QVERIFY(!bar->banner()->isVisible());

        // The mode alone makes it the enhancer too.
        state().setImageModel(QStringLiteral("SDXL Base 1.0"));
        QVERIFY(!bar->enhancerPanel()->isVisible());
        state().chooseMode(QStringLiteral("AI Enhancer"));
        QVERIFY(bar->enhancerPanel()->isVisible());

        QTest::mouseClick(bar->enhancerPanel()->exitButton(), Qt::LeftButton);
        QVERIFY(!bar->enhancerPanel()->isVisible());
        QVERIFY(bar->generationRows()->isVisible());
        QCOMPARE(input()->promptField(), field);
        QCOMPARE(field->text(), QStringLiteral("keep me"));
    }

    // Walks one bar through the banner's cases: a missing model, the same model after it appears
    // on disk, a model the engine runs, and another missing one.
    void bannerForAModelThatCannotRun()
    {
        // The engine does not list Qwen, and it is not on disk.
        state().setImageModel(QStringLiteral("Qwen-Image 2.1"));
        QVERIFY(bar->banner()->isVisible());
        QCOMPARE(bar->bannerText()->text(),
                 QStringLiteral(
                     "Model \"Qwen-Image 2.1\" is not downloaded. Please download it or switch to an active model."));
        QCOMPARE(bar->bannerText()->maxLines(), 1);
        // The banner only informs: submitting stays possible while it is shown.
        QVERIFY(input()->submitButton()->isEnabled());
        QCOMPARE(pills()->modelMenu()->borderRole(), ColorRole::accent);
        QCOMPARE(pills()->modelMenu()->dotToolTip(), QStringLiteral("Not downloaded"));

        // Files copied in by hand: the next presence refresh takes the banner away.
        onDisk.insert(ModelDownloadService::normalizeModelId(QStringLiteral("Qwen/Qwen-Image-2.1")));
        StudioServices::current().modelPresence()->refresh();
        // The refresh may finish later, so the banner is polled. Once it is gone, the menu border
        // must already be back to normal, which is why the next check does not wait.
        QTRY_VERIFY(!bar->banner()->isVisible());
        QCOMPARE(pills()->modelMenu()->borderRole(), ColorRole::cardBorder);

        // A model the engine runs needs no banner; one that runs nowhere shows it again.
        state().setImageModel(QStringLiteral("SDXL Base 1.0"));
        QVERIFY(!bar->banner()->isVisible());
        // Only the Qwen id was added to onDisk, so this model is neither there nor run by the
        // engine.
        state().setImageModel(QStringLiteral("Z-Image Turbo"));
        QVERIFY(bar->banner()->isVisible());
    }

    void modelMenuOpensWithMarksAndRefreshes()
    {
        state().setImageModel(QStringLiteral("SDXL Base 1.0"));
        // The bar already asked for the list while starting, so the test counts from here. Opening
        // the menu must add exactly one request.
        const int listsBefore = engine->count(QStringLiteral("/models/available"));
        QTest::mouseClick(pills()->modelMenu(), Qt::LeftButton);
        SelectorMenuPopup *popup = pills()->modelMenu()->popup();
        QVERIFY(popup);
        QTRY_COMPARE(engine->count(QStringLiteral("/models/available")), listsBefore + 1);
        QStringList enabled;
        // Collects what can be chosen. Models that are not available stay in the menu as disabled
        // entries, so the full list is longer than the two values expected below.
        for (SelectorMenuEntry *entry : popup->entries()) {
            if (entry->isEnabled())
                enabled.append(entry->data().option.value);
        }
        QCOMPARE(enabled, (QStringList{QStringLiteral("SDXL Base 1.0"), QStringLiteral("Offline Mock Mode")}));
        // Relies on the entry order: the second entry must exist and carry a badge, because the
        // badge is read without a check.
        QCOMPARE(popup->entries().at(1)->data().badge->text, QStringLiteral("ACTIVE"));
        popup->entries().last()->click();
        QCOMPARE(state().selectedModel(), QStringLiteral("Offline Mock Mode"));
        QCOMPARE(pills()->modelMenu()->text(), QStringLiteral("Offline Mock Mode"));
    }

    // The order is the point: opening the menu starts the request, and the bar is destroyed before
    // the event loop can deliver the answer. The service and server stay alive, so the answer does
    // come back and must not touch the deleted bar.
    void closingWithAReloadInFlight()
    {
        // The menu's reload answers after the composer went away: it is dropped.
        const int lists = engine->count(QStringLiteral("/models/available"));
        pills()->modelMenu()->openMenu();
        window.reset();
        // The bar was deleted with its window; clearing the pointer keeps the helpers from
        // reaching freed memory unnoticed.
        bar = nullptr;
        QTRY_COMPARE(engine->count(QStringLiteral("/models/available")), lists + 1);
        QTest::qWait(50); // deliberate: the answer arrives for nobody
        window = std::make_unique<QWidget>();
    }

    // chooseModel() refuses a model that cannot run, shows a toast and keeps the selection.
    // setImageModel(), as the banner test shows, accepts the same name, so the two must not be
    // swapped.
    void unavailableChoiceToasts()
    {
        const QString before = state().selectedModel();
        state().chooseModel(QStringLiteral("Qwen-Image 2.1"));
        QTRY_VERIFY(AppToast::current());
        QCOMPARE(state().selectedModel(), before);
    }

    // A guidance of -1.0 means the model's own default is kept. Where the label has two numbers,
    // the second is the guidance with one decimal, while the voice rows show it with two: 0.5 in
    // the label is 0.50 in the row.
    void tuneLabel_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<double>("guidance");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("voiceRows");
        QTest::addColumn<QString>("guidanceName");
        QTest::addColumn<QString>("guidanceValue");
        QTest::newRow("image defaults") << "image:FLUX.1 Kontext [dev]" << -1.0 << "Tune (16 / 3.5)" << false << "CFG"
                                        << "3.5";
        QTest::newRow("z-image") << "image:Z-Image Turbo" << -1.0 << "Tune (9 / 0.0)" << false << "CFG"
                                 << "0.0";
        QTest::newRow("chatterbox") << "voice:Chatterbox TTS" << -1.0 << "Tune (0.5 / 0.5)" << true << "CFG Guidance"
                                    << "0.50";
        QTest::newRow("breeze") << "voice:Breeze TTS 2" << -1.0 << "Tune (Guidance 4.0)" << true << "Guidance Scale"
                                << "4.00";
        // The value 7.0 lies beyond the voice slider's range. It must be shown as it is and not be
        // clamped just because a voice model is selected.
        QTest::newRow("voice keeps an image guidance")
            << "voice:Chatterbox TTS" << 7.0 << "Tune (0.5 / 7.0)" << true << "CFG Guidance"
            << "7.00";
    }

    void tuneLabel()
    {
        QFETCH(QString, setup);
        QFETCH(double, guidance);
        QFETCH(QString, label);
        QFETCH(bool, voiceRows);
        QFETCH(QString, guidanceName);
        QFETCH(QString, guidanceValue);
        apply(state(), setup);
        if (guidance >= 0)
            state().setGuidanceScale(guidance);
        QCOMPARE(pills()->tuneToggle()->text(), label);
        QVERIFY(!bar->tuningPanel()->isVisible());
        QTest::mouseClick(pills()->tuneToggle(), Qt::LeftButton);
        QVERIFY(state().showTuning());
        QVERIFY(bar->tuningPanel()->isVisible());
        QVERIFY(pills()->tuneToggle()->isHighlighted());
        ComposerTuningPanel *tuning = bar->tuningPanel();
        // Voice and image models use different slider rows for the same guidance value, so the row
        // to check is picked once here.
        const ComposerTuningPanel::SliderRow &row = voiceRows ? tuning->voiceGuidanceRow() : tuning->cfgRow();
        QCOMPARE(tuning->exaggerationRow().row->isVisible(), voiceRows);
        QCOMPARE(tuning->stepsRow().row->isVisible(), !voiceRows);
        QCOMPARE(row.name->text(), guidanceName);
        QCOMPARE(row.value->text(), guidanceValue);
        // True only for the 7.0 row. The slider rests at its maximum while the text still says
        // 7.00; one step down from an end of 1.50 gives 1.45, and from then on state, slider and
        // text agree.
        if (guidance > 1.5) {
            // The slider sits at its end; moving it brings the value into its range.
            QCOMPARE(row.slider->value(), row.slider->maximum());
            row.slider->triggerAction(QAbstractSlider::SliderSingleStepSub);
            QCOMPARE(state().guidanceScale(), 1.45);
            QCOMPARE(row.value->text(), QStringLiteral("1.45"));
        }
    }

    // The design text needs only the Breeze model, whereas the transcript needs that model and a
    // clip. The Chatterbox row shows that a clip alone brings up neither.
    void voiceFields_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("withClip");
        QTest::addColumn<bool>("design");
        QTest::addColumn<bool>("transcript");
        QTest::newRow("chatterbox with a clip") << "Chatterbox TTS" << true << false << false;
        QTest::newRow("breeze without a clip") << "Breeze TTS 2" << false << true << false;
        QTest::newRow("breeze with a clip") << "Breeze TTS 2" << true << true << true;
    }

    void voiceFields()
    {
        QFETCH(QString, model);
        QFETCH(bool, withClip);
        QFETCH(bool, design);
        QFETCH(bool, transcript);
        state().setVoiceModel(model);
        if (withClip)
            state().setReferenceAudio(clip("me.wav"));
        // Opens the panel through the state; while it is closed, both blocks would count as
        // invisible and the checks would say nothing.
        state().setShowTuning(true);
        QCOMPARE(bar->tuningPanel()->instructionBlock()->isVisible(), design);
        QCOMPARE(bar->tuningPanel()->refTextBlock()->isVisible(), transcript);
        if (design) {
            QTest::keyClicks(bar->tuningPanel()->instructionField(), QStringLiteral("warm"));
            QCOMPARE(state().instructionText(), QStringLiteral("warm"));
        }
    }

    // Follows the toggle through its states. The highlight means that the row is open or has text,
    // whereas the "(Active)" suffix depends on the text alone.
    void negativeRow()
    {
        ComposerPill *toggle = pills()->negativeToggle();
        QCOMPARE(toggle->text(), QStringLiteral("Negative Prompt"));
        QVERIFY(!toggle->isHighlighted());
        QTest::mouseClick(toggle, Qt::LeftButton);
        QVERIFY(bar->negativeRow()->isVisible());
        QVERIFY(toggle->isHighlighted());
        QVERIFY(!bar->negativeRow()->clearButton()->isVisible());

        QTest::keyClicks(bar->negativeRow()->field(), QStringLiteral("blurry"));
        QCOMPARE(state().negativePromptText(), QStringLiteral("blurry"));
        QCOMPARE(toggle->text(), QStringLiteral("Negative Prompt (Active)"));
        QVERIFY(bar->negativeRow()->clearButton()->isVisible());
        QCOMPARE(bar->negativeRow()->clearButton()->toolTip(), QStringLiteral("Clear negative prompt"));

        // Closed with text: still highlighted and active.
        QTest::mouseClick(toggle, Qt::LeftButton);
        QVERIFY(!bar->negativeRow()->isVisible());
        QVERIFY(toggle->isHighlighted());
        // The row has to be reopened, because its clear button cannot be clicked while the row is
        // hidden.
        QTest::mouseClick(toggle, Qt::LeftButton);
        QTest::mouseClick(bar->negativeRow()->clearButton(), Qt::LeftButton);
        QCOMPARE(state().negativePromptText(), QString());
        // Clearing removes the text and the suffix but leaves the row open for new input.
        QVERIFY(bar->negativeRow()->isVisible());
        QCOMPARE(toggle->text(), QStringLiteral("Negative Prompt"));
    }

    // Entries are picked by position, so reordering a menu's options breaks this test even if the
    // menu itself still works.
    void optionMenusSetTheirValues()
    {
        state().setImageModel(QStringLiteral("FASHN VTON 1.5"));
        pills()->categoryMenu()->openMenu();
        pills()->categoryMenu()->popup()->entries().at(1)->click();
        QCOMPARE(state().tryonCategory(), QStringLiteral("bottoms"));
        QCOMPARE(pills()->categoryMenu()->text(), QStringLiteral("bottoms"));
        pills()->aspectMenu()->openMenu();
        pills()->aspectMenu()->popup()->entries().at(2)->click();
        QCOMPARE(state().aspectRatio(), QStringLiteral("1:1"));
        // Choosing a mode by menu also selects a model for it, and the language menu appears as a
        // result.
        pills()->modeMenu()->openMenu();
        pills()->modeMenu()->popup()->entries().at(4)->click();
        QCOMPARE(state().selectedMode(), QStringLiteral("Voice Studio"));
        QCOMPARE(state().selectedModel(), QStringLiteral("Chatterbox TTS")); // the first available voice model
        QVERIFY(pills()->languageMenu()->isVisible());
    }

    // Opens as much as one state can show: the try-on model adds the garment button and two menus,
    // and the negative text brings up its clear button. Controls that need another model are not
    // covered here.
    void everyControlIsNamedAndReachable()
    {
        state().setImageModel(QStringLiteral("FASHN VTON 1.5"));
        state().setShowTuning(true);
        state().setShowNegativePrompt(true);
        state().setNegativePromptText(QStringLiteral("x"));
        int checked = 0;
        for (QWidget *widget : bar->findChildren<QWidget *>()) {
            const bool control = qobject_cast<QAbstractButton *>(widget) || qobject_cast<QLineEdit *>(widget)
                                 || qobject_cast<QSlider *>(widget);
            // isVisibleTo() asks whether the widget would show if the bar did, so the result does
            // not depend on the window.
            if (!control || !widget->isVisibleTo(bar))
                continue;
            ++checked;
            // The object name goes into the message because a widget that fails here has no
            // accessible name to be found by.
            QVERIFY2(!widget->accessibleName().isEmpty(), qPrintable(widget->objectName()));
            // TabFocus is one bit of the policy, so StrongFocus passes too, while ClickFocus and
            // NoFocus fail.
            QVERIFY2(widget->focusPolicy() & Qt::TabFocus, qPrintable(widget->accessibleName()));
        }
        // A lower bound against an empty pass: if the search found few or no controls, the loop
        // would succeed without checking much.
        QVERIFY(checked >= 18);
    }

    // Makes pictures for looking at and compares nothing. It is skipped unless the environment
    // variable names a folder.
    void pictures()
    {
        const QString folder = qEnvironmentVariable("HALVEX_VIEW_SHOTS");
        if (folder.isEmpty())
            QSKIP("set HALVEX_VIEW_SHOTS to a folder to save the pictures");
        const QStringList setups{"image:SDXL Base 1.0",     "image:FASHN VTON 1.5", "mode:Motion Animate",
                                 "video:Wan 2.1 FLF2V 14B", "voice:Breeze TTS 2",   "enhancer:Real-ESRGAN x4plus",
                                 "image:Qwen-Image 2.1"};
        for (const bool dark : {true, false}) {
            TaverinTheme::apply(dark ? TaverinTheme::dark() : TaverinTheme::light());
            for (const QString &setup : setups) {
                apply(state(), setup);
                // Both switches are set for every setup, so a panel opened for one picture is
                // closed again for the next.
                state().setShowTuning(setup.startsWith("voice") || setup.contains("Qwen"));
                state().setShowNegativePrompt(setup.contains("SDXL"));
                QTest::qWait(250);
                // heightForWidth() gives -1 when the layout has no such rule, and the size hint is
                // used then.
                bar->resize(1000, bar->heightForWidth(1000) > 0 ? bar->heightForWidth(1000) : bar->sizeHint().height());
                // Turns the value into a file name: "video:Wan 2.1 FLF2V 14B" becomes
                // "Wan_21_FLF2V_14B", which is saved as "composer_Wan_21_FLF2V_14B_dark.png" in
                // the dark pass.
                QString name = setup.section(':', 1).simplified().replace(' ', '_').remove('.');
                bar->grab().save(folder + QStringLiteral("/composer_%1_%2.png").arg(name, dark ? "dark" : "light"));
            }
            // The last setup leaves a missing model selected; this returns to the active one, so
            // the menu is pictured in its usual condition.
            state().setImageModel(QStringLiteral("SDXL Base 1.0"));
            pills()->modelMenu()->openMenu();
            QTest::qWait(100);
            pills()->modelMenu()->popup()->grab().save(
                folder + QStringLiteral("/composer_model_menu_%1.png").arg(dark ? "dark" : "light"));
            pills()->modelMenu()->popup()->hide();
        }
        // initTestCase() sets the theme only once, so the dark one has to be put back after the
        // light pass.
        TaverinTheme::apply(TaverinTheme::dark());
    }
};

// Supplies main() with a QApplication, which widgets need. The .moc include below is required
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestPromptInputBar)
#include "tst_prompt_input_bar.moc"
