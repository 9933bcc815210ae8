// The composer's mode and model rules: initial values, model defaults, the home
// screen's setters, the mode and model menus, and following the studio tab.
#include <QtTest>

#include <memory>

#include "services/workspace/composer_state.h"
#include "services/workspace/model_presence.h"

// Tests ComposerState against a ModelPresence whose answers come from m_present and m_everything
// instead of a disk. init() gives each test function and data row a fresh presence, and each test
// builds its own state with makeState(). Tests that need a known start call tune() last, because
// selecting a model overwrites the values it sets.
class TestComposerState : public QObject
{
    Q_OBJECT

    std::unique_ptr<ModelPresence> m_presence;
    // The probe reads this set when it is called, but the presence remembers its answers. A test
    // must therefore fill the set before the first question about a model.
    QSet<QString> m_present;   // canonical ids on "disk"
    bool m_everything = false; // every model on "disk"

    // Only the presence is supplied; the other services keep their default values. The state holds
    // a plain pointer to it, which works because a test's state is a local and m_presence is
    // replaced only in init(). Without an argument the tab is empty, which stands for the history
    // tab.
    std::unique_ptr<ComposerState> makeState(ComposerState::StudioTab tab = std::nullopt)
    {
        return std::make_unique<ComposerState>(nullptr, std::move(tab), StudioServices{.presence = m_presence.get()});
    }

    // Any mode with any model: the mode, then the model through the model menu (with
    // every model available).
    void place(ComposerState &state, const QString &mode, const QString &model)
    {
        // The order matters. chooseModel() refuses a model that is not available, so the flag
        // comes first. setMode() replaces a model its list lacks, while chooseModel() leaves the
        // mode alone, so the model comes last: "Breeze TTS 2" chosen before "Image Mode" would be
        // lost. The flag stays set until the next init().
        m_everything = true;
        state.setMode(mode);
        state.chooseModel(model);
        // A failed comparison marks the test as failed but returns only from this helper, so the
        // caller goes on.
        QCOMPARE(state.selectedMode(), mode);
        QCOMPARE(state.selectedModel(), model);
    }

    // Hand-tuned values that no model default uses.
    static void tune(ComposerState &state)
    {
        // A field still at 51, 12.5 or 1.25 afterwards was left alone. The tables expect these
        // numbers wherever a model has no default of that kind.
        state.setSteps(51);
        state.setGuidanceScale(12.5);
        state.setExaggeration(1.25);
    }

private slots:
    void init()
    {
        m_present.clear();
        // A new presence starts with no remembered answers. It has no store behind it, so the
        // probe set below is what answers.
        m_presence = std::make_unique<ModelPresence>(nullptr);
        m_everything = false;
        // The lambda captures this and not copies of the fields, so a test can change them after
        // init() and still be heard on the first question about a model.
        m_presence->setProbe([this](const QString &id) { return m_everything || m_present.contains(id); });
    }

    void initialValues()
    {
        const auto state = makeState();
        QCOMPARE(state->selectedMode(), QStringLiteral("Motion Animate"));
        QCOMPARE(state->selectedModel(), QStringLiteral("Wan 2.2 Animate 14B"));
        // Not the defaults of the initial model (4 and 1.0).
        QCOMPARE(state->steps(), 16);
        // The initial 16 steps and 3.5 guidance equal the defaults of FLUX.1 Kontext [dev], so a
        // test of that model shows nothing unless the values are changed first.
        QCOMPARE(state->guidanceScale(), 3.5);
        QCOMPARE(state->exaggeration(), 0.5);
        QCOMPARE(state->strength(), 0.65);
        QCOMPARE(state->aspectRatio(), QStringLiteral("9:16"));
        QCOMPARE(state->language(), QStringLiteral("en"));
        QCOMPARE(state->tryonCategory(), QStringLiteral("tops"));
        QCOMPARE(state->garmentPhotoType(), QStringLiteral("model"));
        QCOMPARE(state->upscaleScale(), 4);
        QVERIFY(state->faceEnhance());
        QVERIFY(!state->showTuning() && !state->showNegativePrompt());
        QVERIFY(!state->templateNotice());
        QVERIFY(state->promptText().isEmpty() && state->referenceImage().isEmpty());
        // With nothing on disk no model of the mode is available, yet the mode's full list is
        // still there and starts with the selected model.
        QVERIFY(state->availableModels().isEmpty());
        QCOMPARE(state->_currentModeModels().first().value, QStringLiteral("Wan 2.2 Animate 14B"));
    }

    void modelDefaults_data()
    {
        // The last three columns are the values expected after the defaults are applied, whether
        // set by the model or left over from tune().
        QTest::addColumn<QString>("model");
        QTest::addColumn<qint64>("steps");
        QTest::addColumn<double>("guidance");
        QTest::addColumn<double>("exaggeration");
        // Starting from 51 steps, guidance 12.5, exaggeration 1.25.
        QTest::newRow("fashn") << "FASHN VTON 1.5" << qint64(30) << 1.5 << 1.25;
        QTest::newRow("t2v") << "Wan 2.1 T2V 1.3B" << qint64(30) << 5.0 << 1.25;
        QTest::newRow("i2v") << "Wan 2.1 I2V 14B" << qint64(30) << 5.0 << 1.25;
        QTest::newRow("flf2v") << "Wan 2.1 FLF2V 14B" << qint64(30) << 5.0 << 1.25;
        QTest::newRow("animate") << "Wan 2.2 Animate 14B" << qint64(4) << 1.0 << 1.25;
        QTest::newRow("minimax") << "MiniMax-H3 Video+Audio" << qint64(30) << 6.0 << 1.25;
        // The three voice models set guidance and exaggeration but leave steps at 51. The image,
        // video, try-on and upscaler rows do the reverse: they set steps and guidance and leave
        // exaggeration at 1.25.
        QTest::newRow("chatterbox") << "Chatterbox TTS" << qint64(51) << 0.5 << 0.5;
        QTest::newRow("multilingual") << "Chatterbox Multilingual V3" << qint64(51) << 0.5 << 0.5;
        QTest::newRow("breeze") << "Breeze TTS 2" << qint64(51) << 4.0 << 0.5;
        QTest::newRow("qwen") << "Qwen-Image 2.1" << qint64(40) << 1.0 << 1.25;
        QTest::newRow("flux") << "FLUX.1 Kontext [dev]" << qint64(16) << 3.5 << 1.25;
        // A guidance of 0.0 is a real default, not a sign for "none", so it must replace the 12.5.
        QTest::newRow("z-image 9 steps") << "Z-Image Turbo" << qint64(9) << 0.0 << 1.25;
        QTest::newRow("sdxl") << "SDXL Base 1.0" << qint64(30) << 7.0 << 1.25;
        QTest::newRow("esrgan x4plus") << "Real-ESRGAN x4plus" << qint64(20) << 1.0 << 1.25;
        QTest::newRow("esrgan anime") << "Real-ESRGAN Anime 6B" << qint64(20) << 1.0 << 1.25;
        // A name that merely contains Real-ESRGAN gets the upscaler defaults, while the last row
        // shows that "qwen-image 2.1" with a small q gets none.
        QTest::newRow("esrgan substring") << "My Real-ESRGAN fork" << qint64(20) << 1.0 << 1.25;
        QTest::newRow("mock has none") << "Offline Mock Mode" << qint64(51) << 12.5 << 1.25;
        QTest::newRow("unknown has none") << "Lightricks LTX-Video" << qint64(51) << 12.5 << 1.25;
        QTest::newRow("exact names only") << "qwen-image 2.1" << qint64(51) << 12.5 << 1.25;
    }

    void modelDefaults()
    {
        QFETCH(QString, model);
        QFETCH(qint64, steps);
        QFETCH(double, guidance);
        QFETCH(double, exaggeration);
        const auto state = makeState();
        // Without this the FLUX row would pass even if no defaults were applied, because its
        // values equal the initial ones.
        tune(*state);
        // Called directly with a name, so neither the selected model, the mode nor availability
        // takes part in the result.
        state->_applyModelDefaults(model);
        QCOMPARE(state->steps(), steps);
        QCOMPARE(state->guidanceScale(), guidance);
        QCOMPARE(state->exaggeration(), exaggeration);
    }

    void homeScreenSetters_data()
    {
        QTest::addColumn<QString>("setter");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<qint64>("steps");
        QTest::newRow("image model") << "image"
                                     << "FLUX.1 Kontext [dev]"
                                     << "Image Mode" << qint64(16);
        // The image setter takes the mode from the model: a try-on model leads to Virtual Try-On,
        // not Image Mode.
        QTest::newRow("try-on through image") << "image"
                                              << "FASHN VTON 1.5"
                                              << "Virtual Try-On" << qint64(30);
        QTest::newRow("video model") << "video"
                                     << "Wan 2.1 T2V 1.3B"
                                     << "Video Mode" << qint64(30);
        // The video setter goes to Video Mode even for a model that a new composer shows under
        // Motion Animate.
        QTest::newRow("animate is video mode") << "video"
                                               << "Wan 2.2 Animate 14B"
                                               << "Video Mode" << qint64(4);
        QTest::newRow("minimax is video mode") << "video"
                                               << "MiniMax-H3 Video+Audio"
                                               << "Video Mode" << qint64(30);
        // Chatterbox TTS has no default for steps, so the 51 from tune() stays.
        QTest::newRow("voice keeps steps") << "voice"
                                           << "Chatterbox TTS"
                                           << "Voice Studio" << qint64(51);
        QTest::newRow("enhancer") << "enhancer"
                                  << "Real-ESRGAN x4plus"
                                  << "AI Enhancer" << qint64(20);
        // A name without defaults is still selected and still switches the mode; only the numbers
        // are left alone.
        QTest::newRow("unknown name, no defaults") << "video"
                                                   << "Some Video Model"
                                                   << "Video Mode" << qint64(51);
    }

    void homeScreenSetters()
    {
        QFETCH(QString, setter);
        QFETCH(QString, model);
        QFETCH(QString, mode);
        QFETCH(qint64, steps);
        const auto state = makeState();
        tune(*state);
        // Created after tune(), so its three edits are not counted. Each setter changes model,
        // mode and often the numbers, but must signal that as one change.
        QSignalSpy changed(state.get(), &ComposerState::changed);
        // Plain words choose the setter, and the last branch takes whatever is not one of the
        // first three.
        if (setter == "image")
            state->setImageModel(model);
        else if (setter == "video")
            state->setVideoModel(model);
        else if (setter == "voice")
            state->setVoiceModel(model);
        else
            state->setEnhancerModel(model);
        QCOMPARE(state->selectedModel(), model); // no availability check
        QCOMPARE(state->selectedMode(), mode);
        QCOMPARE(state->steps(), steps);
        QCOMPARE(changed.count(), 1);
    }

    void setModeKeepsAListedModel_data()
    {
        QTest::addColumn<QString>("startModel");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("model");
        QTest::addColumn<qint64>("steps");
        QTest::addColumn<double>("guidance");
        // The animate model is not in the image list, so the first image model replaces it and
        // brings 40 steps and guidance 1.0. The mode keeps the alias as given and is not rewritten
        // to "Image Mode".
        QTest::newRow("animate to text to image") << "Wan 2.2 Animate 14B"
                                                  << "Text to Image"
                                                  << "Qwen-Image 2.1" << qint64(40) << 1.0;
        // The model stays, but its defaults are applied again: steps go from 51 to 30 and guidance
        // from 12.5 to 5.0.
        QTest::newRow("listed model stays") << "Wan 2.1 I2V 14B"
                                            << "Motion Animate"
                                            << "Wan 2.1 I2V 14B" << qint64(30) << 5.0;
        // An unknown mode uses the image list, so an image model counts as listed and stays, and
        // the unknown name is kept as the mode.
        QTest::newRow("unknown mode lists image models") << "Z-Image Turbo"
                                                         << "Sculpt"
                                                         << "Z-Image Turbo" << qint64(9) << 0.0;
        // The steps stay at 51 because the voice model sets none; the guidance of 0.5 shows that
        // its defaults were applied.
        QTest::newRow("voice alias") << "FLUX.1 Kontext [dev]"
                                     << "Voice Mode"
                                     << "Chatterbox TTS" << qint64(51) << 0.5;
        QTest::newRow("enhancer alias") << "SDXL Base 1.0"
                                        << "Enhancer"
                                        << "Real-ESRGAN x4plus" << qint64(20) << 1.0;
    }

    void setModeKeepsAListedModel()
    {
        QFETCH(QString, startModel);
        QFETCH(QString, mode);
        QFETCH(QString, model);
        QFETCH(qint64, steps);
        QFETCH(double, guidance);
        const auto state = makeState();
        // The video setter serves to start from any model, image and voice ones included, because
        // it does not check availability. The mode it sets is replaced below.
        state->setVideoModel(startModel);
        // Must follow the setter, which applies the start model's own defaults and would overwrite
        // these values.
        tune(*state);
        state->setMode(mode); // nothing is available: setMode does not care
        QCOMPARE(state->selectedMode(), mode);
        QCOMPARE(state->selectedModel(), model);
        QCOMPARE(state->steps(), steps);
        QCOMPARE(state->guidanceScale(), guidance);
    }

    void modeMenuPicksTheFirstAvailableModel_data()
    {
        QTest::addColumn<QString>("startModel");
        QTest::addColumn<QStringList>("present"); // canonical ids on disk
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("model");
        // The mock counts as available with nothing on disk, so Image Mode always has something to
        // fall back on here.
        QTest::newRow("nothing real: the mock") << "Wan 2.2 Animate 14B" << QStringList{} << "Image Mode"
                                                << "Offline Mock Mode";
        // The order of the menu decides, not the order of the present column: Z-Image Turbo is
        // named first there, but SDXL Base 1.0 comes earlier in the list.
        QTest::newRow("first available in list order")
            << "Wan 2.2 Animate 14B" << QStringList{"z-image-turbo", "sdxl-base-1.0"} << "Image Mode"
            << "SDXL Base 1.0";
        // Both video models are on disk, so keeping the current one is a choice and not the only
        // possibility.
        QTest::newRow("listed and available stays")
            << "Wan 2.1 I2V 14B" << QStringList{"wan-2.1-i2v-14b", "wan-2.1-t2v-1.3b"} << "Video Mode"
            << "Wan 2.1 I2V 14B";
        // Being in the list is not enough. The current model is missing from disk, so the
        // selection moves to the one that is there.
        QTest::newRow("listed but not available moves")
            << "Wan 2.1 I2V 14B" << QStringList{"minimax-h3"} << "Video Mode"
            << "MiniMax-H3 Video+Audio";
        // With no available model in the voice list the first entry is selected anyway, so after a
        // change of mode the selected model may be one that is not downloaded.
        QTest::newRow("none available: the first option") << "Qwen-Image 2.1" << QStringList{} << "Voice Studio"
                                                          << "Chatterbox TTS";
    }

    void modeMenuPicksTheFirstAvailableModel()
    {
        QFETCH(QString, startModel);
        QFETCH(QStringList, present);
        QFETCH(QString, mode);
        QFETCH(QString, model);
        // Filled before the state exists, so the first question about each model already sees the
        // final set.
        m_present = QSet<QString>(present.cbegin(), present.cend());
        const auto state = makeState();
        state->setVideoModel(startModel);
        // Unlike setMode(), this takes availability into account, which is why the rows list what
        // is on disk.
        state->chooseMode(mode);
        QCOMPARE(state->selectedMode(), mode);
        QCOMPARE(state->selectedModel(), model);
    }

    void choosingTheSameModeResetsTuning()
    {
        // Only the current model is present, so the choice of mode keeps it and just the numbers
        // can change.
        m_present = {QStringLiteral("wan-2.2-animate-14b")};
        const auto state = makeState();
        tune(*state);
        // Choosing the mode that is already set is not skipped: the model's defaults replace the
        // tuned values, 51 by 4 and 12.5 by 1.0. Exaggeration stays at 1.25 because this model has
        // no default for it.
        state->chooseMode(QStringLiteral("Motion Animate"));
        QCOMPARE(state->selectedModel(), QStringLiteral("Wan 2.2 Animate 14B"));
        QCOMPARE(state->steps(), 4);
        QCOMPARE(state->guidanceScale(), 1.0);
        QCOMPARE(state->exaggeration(), 1.25);
    }

    void modelMenuSelectsAnAvailableModel()
    {
        m_present = {QStringLiteral("wan-2.1-t2v-1.3b")};
        const auto state = makeState();
        QSignalSpy toasts(state.get(), &ComposerState::toast);
        state->chooseModel(QStringLiteral("Wan 2.1 T2V 1.3B"));
        QCOMPARE(state->selectedModel(), QStringLiteral("Wan 2.1 T2V 1.3B"));
        // The model menu leaves the mode as it was, whereas setVideoModel() with the same model
        // switches to Video Mode.
        QCOMPARE(state->selectedMode(), QStringLiteral("Motion Animate"));
        QCOMPARE(state->steps(), 30);
        QCOMPARE(toasts.count(), 0);
    }

    void modelMenuRefusesAMissingModel()
    {
        const auto state = makeState();
        QSignalSpy toasts(state.get(), &ComposerState::toast);
        QSignalSpy changed(state.get(), &ComposerState::changed);
        // Nothing is present, so the choice is refused before it touches the state. The steps stay
        // at the initial 16 instead of MiniMax's 30, no change is signalled, and one toast tells
        // the user.
        state->chooseModel(QStringLiteral("MiniMax-H3 Video+Audio"));
        QCOMPARE(state->selectedModel(), QStringLiteral("Wan 2.2 Animate 14B"));
        QCOMPARE(state->steps(), 16);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(toasts.count(), 1);
        QCOMPARE(
            toasts.at(0).at(0).toString(),
            QStringLiteral("Model \"MiniMax-H3 Video+Audio\" is not downloaded. Please download it before selecting."));
        // The signal carries the text first and the type second. A refusal is information here,
        // not an error.
        QCOMPARE(toasts.at(0).at(1).value<ComposerToastType>(), ComposerToastType::info);
    }

    void modeBelongsToTab_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("tab"); // "none" for the history tab
        QTest::addColumn<bool>("belongs");
        // The image tab needs both sides to fit: an image or try-on mode, and a model that is not
        // for video, voice or upscaling.
        QTest::newRow("image mode, image model") << "Image Mode"
                                                 << "Qwen-Image 2.1"
                                                 << "image" << true;
        QTest::newRow("text to image") << "Text to Image"
                                       << "SDXL Base 1.0"
                                       << "image" << true;
        QTest::newRow("try-on is image") << "Virtual Try-On"
                                         << "FASHN VTON 1.5"
                                         << "image" << true;
        // The mode alone is not enough. The video model rules the image tab out, and the same pair
        // belongs to the video tab further down.
        QTest::newRow("image mode, video model") << "Image Mode"
                                                 << "Wan 2.2 Animate 14B"
                                                 << "image" << false;
        QTest::newRow("image mode, voice model") << "Image Mode"
                                                 << "Breeze TTS 2"
                                                 << "image" << false;
        QTest::newRow("image mode, upscaler") << "Image Mode"
                                              << "Real-ESRGAN x4plus"
                                              << "image" << false;
        // The model alone is not enough either: an image model under Video Mode does not belong to
        // the image tab.
        QTest::newRow("video mode for image") << "Video Mode"
                                              << "Qwen-Image 2.1"
                                              << "image" << false;
        // The video tab accepts either side: Motion Animate with an image model here, and a video
        // model under Image Mode in the next row.
        QTest::newRow("motion is video") << "Motion Animate"
                                         << "Qwen-Image 2.1"
                                         << "video" << true;
        QTest::newRow("video model in image mode") << "Image Mode"
                                                   << "Wan 2.2 Animate 14B"
                                                   << "video" << true;
        QTest::newRow("try-on for video") << "Virtual Try-On"
                                          << "FASHN VTON 1.5"
                                          << "video" << false;
        QTest::newRow("voice studio") << "Voice Studio"
                                      << "Qwen-Image 2.1"
                                      << "voice" << true;
        QTest::newRow("voice model") << "Image Mode"
                                     << "Chatterbox TTS"
                                     << "voice" << true;
        // The voice tab knows only "Voice Studio" by name, so the alias with an image model does
        // not belong. The enhancer tab, in contrast, accepts its alias, as a row below shows.
        QTest::newRow("voice mode alias is not voice studio") << "Voice Mode"
                                                              << "Qwen-Image 2.1"
                                                              << "voice" << false;
        QTest::newRow("enhancer mode") << "AI Enhancer"
                                       << "Qwen-Image 2.1"
                                       << "enhancer" << true;
        QTest::newRow("enhancer alias") << "Enhancer"
                                        << "Qwen-Image 2.1"
                                        << "enhancer" << true;
        QTest::newRow("upscaler model") << "Image Mode"
                                        << "Real-ESRGAN Anime 6B"
                                        << "enhancer" << true;
        QTest::newRow("image for enhancer") << "Image Mode"
                                            << "Qwen-Image 2.1"
                                            << "enhancer" << false;
        // The history tab makes no demands, and neither does a tab name the composer has no rule
        // for, as the next row shows.
        QTest::newRow("history tab") << "Video Mode"
                                     << "Breeze TTS 2"
                                     << "none" << true;
        QTest::newRow("other tab") << "Video Mode"
                                   << "Breeze TTS 2"
                                   << "library" << true;
    }

    void modeBelongsToTab()
    {
        QFETCH(QString, mode);
        QFETCH(QString, model);
        QFETCH(QString, tab);
        QFETCH(bool, belongs);
        const auto state = makeState();
        // Many rows pair a mode with a model from outside its menu. place() allows that because
        // the model menu checks availability, not membership in the mode's list.
        place(*state, mode, model);
        // The column holds a QString, so the word "none" stands for the empty optional; other
        // words pass through as tab names.
        const ComposerState::StudioTab studioTab = tab == "none" ? ComposerState::StudioTab() : tab;
        QCOMPARE(state->modeBelongsToTab(studioTab), belongs);
    }

    void applyStudioTab_data()
    {
        QTest::addColumn<QString>("startModel");
        QTest::addColumn<QString>("startMode");
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<qint64>("steps");
        // The current pair does not belong to the tab, so the tab's own model and mode replace it,
        // with the model's 40 steps. The mode becomes "Text to Image", not "Image Mode".
        QTest::newRow("image from animate") << "Wan 2.2 Animate 14B"
                                            << "Motion Animate"
                                            << "image"
                                            << "Qwen-Image 2.1"
                                            << "Text to Image" << qint64(40);
        // A pair that already belongs is left alone. The 51 steps show that the model's defaults,
        // 30 here, were not applied again.
        QTest::newRow("image keeps image") << "SDXL Base 1.0"
                                           << "Image Mode"
                                           << "image"
                                           << "SDXL Base 1.0"
                                           << "Image Mode" << qint64(51);
        QTest::newRow("video from try-on") << "FASHN VTON 1.5"
                                           << "Virtual Try-On"
                                           << "video"
                                           << "Wan 2.1 T2V 1.3B"
                                           << "Video Mode" << qint64(30);
        // The video model alone makes the pair belong, so even the mode stays at Image Mode.
        QTest::newRow("video keeps animate in image mode") << "Wan 2.2 Animate 14B"
                                                           << "Image Mode"
                                                           << "video"
                                                           << "Wan 2.2 Animate 14B"
                                                           << "Image Mode" << qint64(51);
        // The 51 steps do not mean that nothing happened: Chatterbox TTS has no default for steps,
        // so here the model and the mode show the change.
        QTest::newRow("voice from image") << "Qwen-Image 2.1"
                                          << "Image Mode"
                                          << "voice"
                                          << "Chatterbox TTS"
                                          << "Voice Studio" << qint64(51);
        QTest::newRow("enhancer from video") << "Wan 2.1 T2V 1.3B"
                                             << "Video Mode"
                                             << "enhancer"
                                             << "Real-ESRGAN x4plus"
                                             << "AI Enhancer" << qint64(20);
        QTest::newRow("history changes nothing") << "Breeze TTS 2"
                                                 << "Video Mode"
                                                 << "none"
                                                 << "Breeze TTS 2"
                                                 << "Video Mode" << qint64(51);
    }

    void applyStudioTab()
    {
        QFETCH(QString, startModel);
        QFETCH(QString, startMode);
        QFETCH(QString, tab);
        QFETCH(QString, model);
        QFETCH(QString, mode);
        QFETCH(qint64, steps);
        const auto state = makeState();
        place(*state, startMode, startModel);
        // Comes after place(), whose model choice applies defaults. From here on, 51 steps mean
        // that none were applied since.
        tune(*state);
        state->applyStudioTab(tab == "none" ? ComposerState::StudioTab() : tab);
        QCOMPARE(state->selectedModel(), model);
        QCOMPARE(state->selectedMode(), mode);
        QCOMPARE(state->steps(), steps);
    }

    void followsItsTabAfterTheFirstTurn()
    {
        const auto state = makeState(QStringLiteral("voice"));
        // A tab passed to the constructor is not applied at once. The state keeps its initial
        // model until the event loop has run.
        QCOMPARE(state->selectedModel(), QStringLiteral("Wan 2.2 Animate 14B")); // not yet
        // The retrying comparison runs the event loop, which gives the deferred step its chance.
        QTRY_COMPARE(state->selectedModel(), QStringLiteral("Chatterbox TTS"));
        QCOMPARE(state->selectedMode(), QStringLiteral("Voice Studio"));
    }

    void aNewStudioTabIsFollowed()
    {
        const auto state = makeState(QStringLiteral("image"));
        // Waits until the tab given at construction has been applied, so that the deferred step
        // cannot interfere with what follows.
        QTRY_COMPARE(state->selectedMode(), QStringLiteral("Text to Image"));
        state->setStudioTab(QStringLiteral("enhancer"));
        // A later change of tab acts at once, so a plain comparison is enough. Nothing is on disk
        // in this test, so following a tab does not depend on availability.
        QCOMPARE(state->selectedModel(), QStringLiteral("Real-ESRGAN x4plus"));
        state->setStudioTab(std::nullopt); // back to history: nothing changes
        QCOMPARE(state->selectedModel(), QStringLiteral("Real-ESRGAN x4plus"));
        // An image model is chosen while the tab is empty, so the next call can show that
        // repeating the same tab leaves it alone.
        state->setImageModel(QStringLiteral("SDXL Base 1.0"));
        state->setStudioTab(std::nullopt); // the same tab again: not re-applied
        QCOMPARE(state->selectedModel(), QStringLiteral("SDXL Base 1.0"));
    }

    // The picture the enhancer was given to upscale belongs to the enhancer: another
    // studio tab drops it. A reference picked elsewhere stays through a visit to the
    // enhancer, and the history tab changes nothing.
    void enhancerPictureStaysInTheEnhancer_data()
    {
        QTest::addColumn<QString>("pickedIn");
        QTest::addColumn<QStringList>("tabs");
        QTest::addColumn<bool>("kept");
        // Each row attaches a picture in one tab and then visits others in turn; kept says whether
        // it is still there at the end.
        QTest::newRow("enhancer, then image") << "enhancer" << QStringList{"image"} << false;
        QTest::newRow("enhancer, then video") << "enhancer" << QStringList{"video"} << false;
        QTest::newRow("enhancer, then history") << "enhancer" << QStringList{"none"} << true;
        // History itself keeps the picture but does not forget where it came from, so the image
        // tab afterwards still drops it.
        QTest::newRow("enhancer, history, then image") << "enhancer" << QStringList{"none", "image"} << false;
        // The picture was attached under the image tab, so passing through the enhancer does not
        // make it the enhancer's.
        QTest::newRow("image, enhancer, then image") << "image" << QStringList{"enhancer", "image"} << true;
    }
    void enhancerPictureStaysInTheEnhancer()
    {
        QFETCH(QString, pickedIn);
        QFETCH(QStringList, tabs);
        QFETCH(bool, kept);
        const auto state = makeState();
        // The tab must be set before the picture is attached, because the outcome depends on the
        // tab in which that happened.
        state->setStudioTab(pickedIn);
        const ComposerAttachment picture{QByteArray("bytes"), QStringLiteral("a.png"), QStringLiteral("Ynl0ZXM=")};
        state->attachReferenceImage(picture);
        for (const QString &tab : tabs)
            state->setStudioTab(tab == "none" ? ComposerState::StudioTab() : tab);
        // The picture itself is not compared: kept being true means a reference that is not empty,
        // false an empty one.
        QCOMPARE(state->referenceImage().isEmpty(), !kept);
    }

    void clearInputsKeepsVideoAndVoice()
    {
        const auto state = makeState();
        // The same attachment goes into each slot, so below a cleared slot shows as empty and a
        // kept one equals this value.
        const ComposerAttachment file{QByteArray("bytes"), QStringLiteral("a.png"), QStringLiteral("Ynl0ZXM=")};
        state->setPromptText(QStringLiteral("a cat"));
        state->setNegativePromptText(QStringLiteral("blur"));
        state->setInstructionText(QStringLiteral("warm"));
        state->setRefText(QStringLiteral("hello"));
        state->setShowNegativePrompt(true);
        state->setTemplateNotice(QStringLiteral("attach"));
        state->setReferenceImage(file);
        state->setEndImage(file);
        state->setGarment(file);
        // The first frame travels with the video in one call, and the two must also survive
        // together.
        state->setReferenceVideo(file, QByteArray("jpeg"));
        state->setReferenceAudio(file);
        // Differs from the initial 0.65, so a reset to the default would show below.
        state->setStrength(0.3);
        state->clearInputs();
        QVERIFY(state->promptText().isEmpty() && state->negativePromptText().isEmpty());
        QVERIFY(state->instructionText().isEmpty() && state->refText().isEmpty());
        QVERIFY(!state->showNegativePrompt() && !state->templateNotice());
        QVERIFY(state->referenceImage().isEmpty() && state->endImage().isEmpty() && state->garment().isEmpty());
        // Clearing covers the texts, the notice, the negative prompt switch and the pictures. The
        // video with its first frame, the audio and the strength are left in place.
        QCOMPARE(state->referenceVideo(), file);
        QCOMPARE(state->videoFirstFrameBytes(), QByteArray("jpeg"));
        QCOMPARE(state->referenceAudio(), file);
        QCOMPARE(state->strength(), 0.3);
    }

    void plainEditsSignalOnlyRealChanges()
    {
        const auto state = makeState();
        QSignalSpy changed(state.get(), &ComposerState::changed);
        state->setAspectRatio(QStringLiteral("9:16")); // already so
        // A null string compares equal to the empty prompt, so this is not a change and must not
        // signal.
        state->setPromptText(QString());
        QCOMPARE(changed.count(), 0);
        state->setAspectRatio(QStringLiteral("16:9"));
        state->setLanguage(QStringLiteral("ja"));
        // One signal for each of the two real changes; the two edits above that changed nothing
        // add none.
        QCOMPARE(changed.count(), 2);
        QCOMPARE(state->aspectRatio(), QStringLiteral("16:9"));
        QCOMPARE(state->language(), QStringLiteral("ja"));
    }
};

// The application object supplies the event loop that the deferred first tab needs.
QTEST_GUILESS_MAIN(TestComposerState)
#include "tst_composer_state.moc"
