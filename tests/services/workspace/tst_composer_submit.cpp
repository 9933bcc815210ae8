// The composer's submit rules: the request of both submits (returned and emitted), the
// checks of each mode with the picker they open, the default prompts, the silent no-op,
// and what the reset after a submit, clearInputs and the enhancer submit keep. Also the
// attachment operations that fill and empty the slots.
#include <QtTest>

#include <memory>

#include "fixtures/composer_model.h"
#include "models/camera_capture_result.h"
#include "services/common/media_codec.h"
#include "services/workspace/composer_state.h"
#include "services/workspace/model_presence.h"
#include "support/await_task.h"

// validation_data uses both enums as column types, and QTest stores each cell in a QVariant, so
// the types must be known to Qt's meta-type system. The macro specialises a template and has to
// stand at global scope, which is why it sits outside the anonymous namespace below.
Q_DECLARE_METATYPE(ComposerMessageKind)
Q_DECLARE_METATYPE(ComposerPicker)

namespace {

// Builds an attachment whose three parts agree: the Base64 is computed from the same bytes, so
// "photo" comes with "cGhvdG8=". Tests can therefore compare whole attachments or single parts
// with one literal.
ComposerAttachment file(const char *bytes, const QString &name)
{
    // This constructor reads up to the first zero byte, so the helper suits plain text only. Data
    // that contains zeros needs an explicit length, as in attachmentTriple_data.
    const QByteArray data(bytes);
    return ComposerAttachment{data, name, QString::fromLatin1(data.toBase64())};
}

// Turns an unset optional into an invalid QVariant, the value that the tables call null. An
// optional that holds an empty string still gives a valid QVariant, so a row can tell an argument
// that was left out from one that was sent empty.
template<typename T>
QVariant orNull(const std::optional<T> &value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}

// One argument of the submission by its name in the callback.
QVariant argument(const PromptSubmission &s, const QString &name)
{
    // Entries wrapped in orNull are optional in the submission and can be absent; the bare ones
    // have a value in every submission. A new field needs an entry here, a higher count in the
    // assertion below, and a row in both submitArguments_data and enhancerArguments_data, which
    // list the same 29 names.
    const QHash<QString, QVariant> all{
        {"prompt", s.prompt},
        {"negativePrompt", s.negativePrompt},
        {"aspectRatio", s.aspectRatio},
        {"modelName", s.modelName},
        {"imageBase64", orNull(s.imageBase64)},
        {"strength", s.strength},
        {"imageBytes", orNull(s.imageBytes)},
        {"steps", s.steps},
        {"guidanceScale", s.guidanceScale},
        {"videoBase64", orNull(s.videoBase64)},
        {"referenceVideoBytes", orNull(s.referenceVideoBytes)},
        {"referenceVideoName", orNull(s.referenceVideoName)},
        {"audioBase64", orNull(s.audioBase64)},
        {"referenceAudioBytes", orNull(s.referenceAudioBytes)},
        {"referenceAudioName", orNull(s.referenceAudioName)},
        {"language", orNull(s.language)},
        {"exaggeration", orNull(s.exaggeration)},
        {"instruction", orNull(s.instruction)},
        {"refText", orNull(s.refText)},
        {"garmentBase64", orNull(s.garmentBase64)},
        {"garmentBytes", orNull(s.garmentBytes)},
        {"garmentName", orNull(s.garmentName)},
        {"tryonCategory", orNull(s.tryonCategory)},
        {"garmentPhotoType", orNull(s.garmentPhotoType)},
        {"endImageBase64", orNull(s.endImageBase64)},
        {"endImageBytes", orNull(s.endImageBytes)},
        {"endImageName", orNull(s.endImageName)},
        {"upscaleScale", orNull(s.upscaleScale)},
        {"faceEnhance", orNull(s.faceEnhance)},
    };
    // A repeated key in the initializer list overwrites the earlier entry instead of failing, so a
    // name pasted twice would show up here as 28 entries.
    Q_ASSERT(all.size() == 29);
    // value() returns an invalid QVariant for an unknown key, which is exactly what a null row
    // expects. Without this check a misspelt name would pass as an absent argument. Q_ASSERT does
    // nothing in builds that define QT_NO_DEBUG, so only builds with assertions catch it.
    Q_ASSERT(all.contains(name));
    return all.value(name);
}

// One field of the state by name, for the tables of what an operation keeps.
QVariant field(const ComposerState &s, const QString &name)
{
    // The attachments are represented by their bytes alone, which is enough to see whether a slot
    // was kept or emptied. The video's first frame has its own entry because it is held beside the
    // video attachment and not inside it.
    const QHash<QString, QVariant> all{
        {"promptText", s.promptText()},
        {"negativePromptText", s.negativePromptText()},
        {"instructionText", s.instructionText()},
        {"refText", s.refText()},
        {"showNegativePrompt", s.showNegativePrompt()},
        {"templateNotice", orNull(s.templateNotice())},
        {"referenceImage", s.referenceImage().bytes},
        {"endImage", s.endImage().bytes},
        {"garment", s.garment().bytes},
        {"referenceVideo", s.referenceVideo().bytes},
        {"videoFirstFrame", s.videoFirstFrameBytes()},
        {"referenceAudio", s.referenceAudio().bytes},
        {"strength", s.strength()},
        {"tryonCategory", s.tryonCategory()},
        {"garmentPhotoType", s.garmentPhotoType()},
        {"steps", s.steps()},
        {"guidanceScale", s.guidanceScale()},
        {"exaggeration", s.exaggeration()},
        {"language", s.language()},
        {"aspectRatio", s.aspectRatio()},
        {"selectedModel", s.selectedModel()},
        {"selectedMode", s.selectedMode()},
        {"showTuning", s.showTuning()},
        {"upscaleScale", s.upscaleScale()},
        {"faceEnhance", s.faceEnhance()},
    };
    // As in argument(), a wrong name would otherwise read as an invalid value before and after an
    // operation, and so look like a field that was kept.
    Q_ASSERT(all.contains(name));
    return all.value(name);
}

} // namespace

// QtTest runs init, then one test function with one data row, and repeats this for each row. A
// test builds its own state with makeState, chooses a model, fills slots and calls a submit or
// attachment method, then looks at the returned outcome, the submitted signal, the count of
// changed signals and the fields. The only thing its states share is the ModelPresence, which
// tells them whether a model is on disk.
class TestComposerSubmit : public QObject
{
    Q_OBJECT

    std::unique_ptr<ModelPresence> m_presence;

    std::unique_ptr<ComposerState> makeState(bool modelsOnDisk = true)
    {
        // The probe ignores the model name and gives one answer for all of them, so a test needs
        // no real files. It is set on the one presence object that the states of a row share, so a
        // test that mixed true and false would change the answer behind its earlier states as
        // well.
        m_presence->setProbe([modelsOnDisk](const QString &) { return modelsOnDisk; });
        // The services struct takes a raw pointer and m_presence keeps the ownership, so a state
        // must not outlive it. Tests hold their states in local variables, which are gone before
        // the next init replaces the object.
        return std::make_unique<ComposerState>(nullptr, std::nullopt, StudioServices{.presence = m_presence.get()});
    }

    // Every field away from its initial value, with all five attachments.
    static void fill(ComposerState &s)
    {
        // Call this after the model has been chosen: choosing one can set its own steps and
        // guidance, which would overwrite the 42 and 6.5 below. The texts carry blanks on both
        // sides so that a submit has something to trim, for example "  a red fox  " to "a red
        // fox".
        s.setPromptText(QStringLiteral("  a red fox  "));
        s.setNegativePromptText(QStringLiteral("  blur  "));
        s.setInstructionText(QStringLiteral("  warm and slow  "));
        s.setRefText(QStringLiteral("  hello there  "));
        s.setShowNegativePrompt(true);
        s.setTemplateNotice(QStringLiteral("Attach a photo"));
        // The slots get different bytes and names, so an attachment that ends up in the wrong
        // argument shows as a wrong value and not as a lucky match. The video's frame also differs
        // from the photo, which makes it visible which of the two is sent as the image.
        s.setReferenceImage(file("photo", QStringLiteral("me.png")));
        s.setEndImage(file("last", QStringLiteral("end.png")));
        s.setGarment(file("shirt", QStringLiteral("shirt.jpg")));
        s.setReferenceVideo(file("video", QStringLiteral("dance.mp4")), QByteArray("frame"));
        s.setReferenceAudio(file("voice", QStringLiteral("me.wav")));
        s.setStrength(0.3);
        s.setTryonCategory(QStringLiteral("bottoms"));
        s.setGarmentPhotoType(QStringLiteral("flat-lay"));
        s.setSteps(42);
        s.setGuidanceScale(6.5);
        s.setExaggeration(0.8);
        s.setLanguage(QStringLiteral("ja"));
        s.setAspectRatio(QStringLiteral("16:9"));
        s.setShowTuning(true);
        s.setUpscaleScale(2);
        // False is the value that differs here, because a state left alone sends true; in the same
        // way 2 stands against an initial scale of 4. enhancerPromptFollowsScaleAndModel shows
        // both initial values.
        s.setFaceEnhance(false);
    }

private slots:
    // QtTest calls this before each data row as well as before each plain test function, so a
    // probe set by one row does not reach the next.
    void init() { m_presence = std::make_unique<ModelPresence>(nullptr); }

    // One row per argument of the submission. The same row is checked against a state with every
    // slot filled and against one that has just a model and a prompt, so each argument shows both
    // its sent value and its fallback.
    void submitArguments_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("filled"); // everything attached
        QTest::addColumn<QVariant>("bare");   // a prompt and nothing else
        const QVariant null;
        // The helpers return the stored type that argument() yields, a QString for Base64 and a
        // QByteArray for raw data. A bare const char pointer would not compare as either one.
        const auto b64 = [](const char *text) { return QVariant(QString::fromLatin1(QByteArray(text).toBase64())); };
        const auto bytes = [](const char *text) { return QVariant(QByteArray(text)); };
        const auto row = [](const char *name, const QVariant &filled, const QVariant &bare) {
            QTest::newRow(name) << QString::fromLatin1(name) << filled << bare;
        };
        row("prompt", QStringLiteral("a red fox"), QStringLiteral("a red fox"));
        // The bare value is an empty string and not null, because this field is not optional in
        // the submission. The instruction and the reference text further down are optional and
        // become null when nothing was typed.
        row("negativePrompt", QStringLiteral("blur"), QString());
        row("aspectRatio", QStringLiteral("16:9"), QStringLiteral("9:16"));
        row("modelName", QStringLiteral("Qwen-Image 2.1"), QStringLiteral("Qwen-Image 2.1"));
        row("imageBase64", b64("photo"), null);
        row("strength", 0.3, 0.65);
        row("imageBytes", bytes("photo"), null);
        // The bare 40 steps and guidance 1.0 belong to the image model that the test selects.
        // Other models bring other numbers, for instance the 30 and 7.0 in
        // voiceClipSwitchesToVoiceStudio, so a change of model in the test means new values here.
        row("steps", 42, 40);
        row("guidanceScale", 6.5, 1.0);
        row("videoBase64", b64("video"), null);
        row("referenceVideoBytes", bytes("video"), null);
        row("referenceVideoName", QStringLiteral("dance.mp4"), null);
        row("audioBase64", b64("voice"), null);
        row("referenceAudioBytes", bytes("voice"), null);
        row("referenceAudioName", QStringLiteral("me.wav"), null);
        // Language, exaggeration, the try-on category and the garment photo type are sent even in
        // image mode with nothing attached. They are settings with a default, unlike the slots,
        // which are null when empty.
        row("language", QStringLiteral("ja"), QStringLiteral("en"));
        row("exaggeration", 0.8, 0.5);
        row("instruction", QStringLiteral("warm and slow"), null);
        row("refText", QStringLiteral("hello there"), null);
        row("garmentBase64", b64("shirt"), null);
        row("garmentBytes", bytes("shirt"), null);
        row("garmentName", QStringLiteral("shirt.jpg"), null);
        row("tryonCategory", QStringLiteral("bottoms"), QStringLiteral("tops"));
        row("garmentPhotoType", QStringLiteral("flat-lay"), QStringLiteral("model"));
        row("endImageBase64", b64("last"), null);
        row("endImageBytes", bytes("last"), null);
        row("endImageName", QStringLiteral("end.png"), null);
        // Null even for the filled state, although fill() sets a scale of 2 and switches the face
        // option off: these two arguments are sent only while an upscaler is selected.
        row("upscaleScale", null, null);
        row("faceEnhance", null, null);
    }

    void submitArguments()
    {
        QFETCH(QString, name);
        QFETCH(QVariant, filled);
        QFETCH(QVariant, bare);

        const auto full = makeState();
        full->setImageModel(QStringLiteral("Qwen-Image 2.1"));
        fill(*full);
        // The submission is copied into the list because the signal's reference need not outlive
        // the call. Sender and receiver live on the same thread, so the lambda runs inside _submit
        // and the list is complete when it returns.
        QList<PromptSubmission> emitted;
        connect(full.get(), &ComposerState::submitted, this,
                [&emitted](const PromptSubmission &submission) { emitted.append(submission); });
        const ComposerSubmitOutcome sent = full->_submit();
        // An outcome carries a submission, a validation or neither; here it must be the first
        // alone. Checking this before the dereference below also keeps the test from reading an
        // empty optional.
        QVERIFY(sent.submission && !sent.validation);
        QCOMPARE(argument(*sent.submission, name), filled);
        QCOMPARE(emitted.size(), 1);
        QCOMPARE(argument(emitted.first(), name), filled);

        // A new state is needed, because a submit leaves settings such as the steps, language and
        // aspect ratio in place, and the values from fill() would show up in the bare column.
        const auto plain = makeState();
        plain->setImageModel(QStringLiteral("Qwen-Image 2.1"));
        plain->setPromptText(QStringLiteral("a red fox"));
        const ComposerSubmitOutcome bareSent = plain->_submit();
        QVERIFY(bareSent.submission);
        QCOMPARE(argument(*bareSent.submission, name), bare);
    }

    // The state behind these rows is filled completely, so each row also shows what the enhancer
    // submit ignores. The typed prompt, the 16:9 ratio, the strength 0.3, the 42 steps and the
    // guidance 6.5 are all replaced.
    void enhancerArguments_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("expected");
        const QVariant null;
        const auto row = [](const char *name, const QVariant &expected) {
            QTest::newRow(name) << QString::fromLatin1(name) << expected;
        };
        // The prompt is composed from the chosen scale and the model's name, here 2 from fill().
        // The typed "a red fox" plays no part, and the negative prompt is sent empty even though
        // "blur" was typed.
        row("prompt", QStringLiteral("AI Upscale 2× (Real-ESRGAN Anime 6B)"));
        row("negativePrompt", QString());
        row("aspectRatio", QStringLiteral("1:1"));
        row("modelName", QStringLiteral("Real-ESRGAN Anime 6B"));
        row("imageBase64", QString::fromLatin1(QByteArray("photo").toBase64()));
        row("strength", 1.0);
        row("imageBytes", QByteArray("photo"));
        row("steps", 20);
        row("guidanceScale", 0.0);
        // These are null despite being filled: an upscale request carries the photo and its own
        // two options, and nothing from the video, voice, try-on or end frame inputs.
        for (const char *name : {"videoBase64", "referenceVideoBytes", "referenceVideoName", "audioBase64",
                                 "referenceAudioBytes", "referenceAudioName", "language", "exaggeration", "instruction",
                                 "refText", "garmentBase64", "garmentBytes", "garmentName", "tryonCategory",
                                 "garmentPhotoType", "endImageBase64", "endImageBytes", "endImageName"})
            row(name, null);
        row("upscaleScale", 2);
        row("faceEnhance", false);
    }

    // Also what the plain submit sends while an upscaler is selected.
    void enhancerArguments()
    {
        QFETCH(QString, name);
        QFETCH(QVariant, expected);
        // Both entry points must give the same request, since _submit hands over to the enhancer
        // rules when an upscaler is selected. Each pass gets its own state and list, so the count
        // of one emitted submission holds per pass.
        for (const bool throughSubmit : {false, true}) {
            const auto state = makeState();
            state->setEnhancerModel(QStringLiteral("Real-ESRGAN Anime 6B"));
            fill(*state);
            QList<PromptSubmission> emitted;
            connect(state.get(), &ComposerState::submitted, this,
                    [&emitted](const PromptSubmission &submission) { emitted.append(submission); });
            const ComposerSubmitOutcome sent = throughSubmit ? state->_submit() : state->_submitEnhancer();
            QVERIFY(sent.submission);
            QCOMPARE(argument(*sent.submission, name), expected);
            QCOMPARE(emitted.size(), 1);
            QCOMPARE(argument(emitted.first(), name), expected);
        }
    }

    void enhancerPromptFollowsScaleAndModel()
    {
        const auto state = makeState();
        state->setEnhancerModel(QStringLiteral("Real-ESRGAN x4plus"));
        state->setReferenceImage(file("photo", QStringLiteral("me.png")));
        // Nothing but the photo was set, so the 4 in the prompt is the initial scale and not one
        // chosen by the test.
        QCOMPARE(state->_submitEnhancer().submission->prompt, QStringLiteral("AI Upscale 4× (Real-ESRGAN x4plus)"));
        // The second submit on the same state works because the enhancer submit keeps the photo.
        // If it emptied the slot as the normal submit does, this call would end in a validation
        // without a submission.
        QCOMPARE(state->_submitEnhancer().submission->faceEnhance, std::optional<bool>(true));
    }

    // Each row attaches everything that could distract and leaves out just what its check is
    // about. That way the expected message can come only from the rule named in the row, and not
    // from another missing input.
    void validation_data()
    {
        QTest::addColumn<QString>("model"); // through the home screen's setters
        QTest::addColumn<bool>("onDisk");
        QTest::addColumn<QString>("attached"); // p photo, g garment, e end frame, v video
        QTest::addColumn<QString>("message");
        QTest::addColumn<ComposerMessageKind>("kind");
        QTest::addColumn<ComposerPicker>("picker");
        using K = ComposerMessageKind;
        using P = ComposerPicker;
        const QString notDownloaded = QStringLiteral(
            "Cannot generate: Model \"%1\" is not downloaded. Please download it or launch a Cloud GPU instance "
            "with it.");
        // All four attachments are present, so the missing model is the only possible reason to
        // fail. There is no picker to open for it, hence none, and it is reported as a toast and
        // not as a notice.
        QTest::newRow("model not on disk")
            << "SDXL Base 1.0" << false << "pgev" << notDownloaded.arg("SDXL Base 1.0") << K::errorToast << P::none;
        // With both slots empty one message names both, but only one picker can open, and that is
        // the person photo's. The next two rows show that a single missing photo gets its own
        // message and its own picker.
        QTest::newRow("try-on, nothing")
            << "FASHN VTON 1.5" << true << ""
            << "Virtual Try-On requires both a Person photo (Slot 1) and a Garment photo (Slot 2)." << K::warningNotice
            << P::referenceImage;
        QTest::newRow("try-on, garment only")
            << "FASHN VTON 1.5" << true << "g"
            << "Please attach a Person photo (Slot 1) to dress." << K::warningNotice << P::referenceImage;
        QTest::newRow("try-on, photo only")
            << "FASHN VTON 1.5" << true << "pev"
            << "Please attach a Garment photo (Slot 2) for the outfit." << K::warningNotice << P::garment;
        // The video in this row comes with a first frame, and the check still fails. The frame can
        // be sent in place of a photo, but it does not satisfy a model that requires one.
        QTest::newRow("image to video, no photo")
            << "Wan 2.1 I2V 14B" << true << "gev"
            << "Wan 2.1 I2V (Image-to-Video) requires an input image to animate. Please attach one using the "
               "photo icon."
            << K::errorNotice << P::referenceImage;
        // The start frame is the ordinary reference image slot, so its picker is the photo's. The
        // row below has a start and no end, and must open the end frame's picker instead.
        QTest::newRow("first and last frame, no start")
            << "Wan 2.1 FLF2V 14B" << true << "e"
            << "Wan 2.1 FLF2V requires a starting frame image. Please attach one." << K::errorNotice
            << P::referenceImage;
        QTest::newRow("first and last frame, no end")
            << "Wan 2.1 FLF2V 14B" << true << "p"
            << "Wan 2.1 FLF2V requires an ending frame image. Please attach one." << K::errorNotice << P::endImage;
        // Either a photo or a video is enough for this model, so the row must lack both. The
        // garment and end frame are attached to show that they do not count; passingChecks covers
        // each of the two accepted inputs alone.
        QTest::newRow("animate, neither photo nor video")
            << "Wan 2.2 Animate 14B" << true << "ge"
            << "Wan 2.2 Animate requires a character image or driving motion video. Please attach one."
            << K::errorNotice << P::referenceImage;
        QTest::newRow("enhancer not on disk")
            << "Real-ESRGAN x4plus" << false << "p"
            << "Cannot enhance: Model \"Real-ESRGAN x4plus\" is not downloaded. Please download it or launch a "
               "Cloud GPU instance with it."
            << K::errorToast << P::none;
        // Here too a video with a first frame is no substitute for the photo.
        QTest::newRow("enhancer without photo")
            << "Real-ESRGAN x4plus" << true << "gev"
            << "Please upload or attach an image to upscale." << K::errorNotice << P::referenceImage;
    }

    // A failed check says why, names the picker to open and changes nothing.
    void validation()
    {
        QFETCH(QString, model);
        QFETCH(bool, onDisk);
        QFETCH(QString, attached);
        QFETCH(QString, message);
        QFETCH(ComposerMessageKind, kind);
        QFETCH(ComposerPicker, picker);

        // The model's presence is decided before anything is selected or attached, through the
        // probe that makeState installs.
        const auto state = makeState(onDisk);
        ComposerModel::select(*state, model);
        // With a typed prompt the row cannot end as the silent no-op for an empty composer, nor
        // depend on a default prompt. Only the checks are left to decide the outcome.
        state->setPromptText(QStringLiteral("a prompt"));
        if (attached.contains('p'))
            state->setReferenceImage(file("photo", QStringLiteral("p.png")));
        if (attached.contains('g'))
            state->setGarment(file("shirt", QStringLiteral("g.png")));
        if (attached.contains('e'))
            state->setEndImage(file("end", QStringLiteral("e.png")));
        if (attached.contains('v'))
            state->setReferenceVideo(file("video", QStringLiteral("v.mp4")), QByteArray("frame"));

        // Created after the set-up, because the setters above may emit changed themselves and
        // would spoil the count of zero expected below.
        QSignalSpy changed(state.get(), &ComposerState::changed);
        int submitted = 0;
        connect(state.get(), &ComposerState::submitted, this, [&submitted] { ++submitted; });
        const ComposerSubmitOutcome outcome = state->_submit();
        QVERIFY(!outcome.submission);
        QCOMPARE(submitted, 0);
        QVERIFY(outcome.validation);
        QCOMPARE(outcome.validation->message, message);
        QCOMPARE(outcome.validation->kind, kind);
        QCOMPARE(outcome.validation->picker, picker);
        // A failed check must leave the composer as it was, so that the user can add what is
        // missing and submit again: no redraw, the prompt still there, and the photo present
        // exactly when the row attached it.
        QCOMPARE(changed.count(), 0);
        QCOMPARE(state->promptText(), QStringLiteral("a prompt"));
        QCOMPARE(state->referenceImage().isEmpty(), !attached.contains('p'));
    }

    // The counterpart of validation_data: the least that each model accepts. A check that became
    // too strict would fail here while the rows of validation still passed.
    void passingChecks_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("attached");
        QTest::newRow("animate with a video only") << "Wan 2.2 Animate 14B"
                                                   << "v";
        QTest::newRow("animate with a photo only") << "Wan 2.2 Animate 14B"
                                                   << "p";
        QTest::newRow("first and last frame with both") << "Wan 2.1 FLF2V 14B"
                                                        << "pe";
        QTest::newRow("text to video needs nothing") << "Wan 2.1 T2V 1.3B"
                                                     << "";
        QTest::newRow("offline mock with nothing on disk") << "Offline Mock Mode"
                                                           << "";
    }

    void passingChecks()
    {
        QFETCH(QString, model);
        QFETCH(QString, attached);
        // The probe reports models as present for the real ones and as absent for the mock, so the
        // last row passes only if the mock is exempt from the check for a downloaded model.
        const auto state = makeState(model != QLatin1String("Offline Mock Mode"));
        ComposerModel::select(*state, model);
        state->setPromptText(QStringLiteral("go"));
        if (attached.contains('p'))
            state->setReferenceImage(file("photo", QStringLiteral("p.png")));
        if (attached.contains('e'))
            state->setEndImage(file("end", QStringLiteral("e.png")));
        // The first frame is left empty on purpose. With no frame to act as a picture, the video
        // alone has to satisfy the check.
        if (attached.contains('v'))
            state->setReferenceVideo(file("video", QStringLiteral("v.mp4")), {});
        const ComposerSubmitOutcome outcome = state->_submit();
        QVERIFY(!outcome.validation);
        QVERIFY(outcome.submission);
        QCOMPARE(outcome.submission->modelName, model);
    }

    // A request the workspace could not start puts its prompt back, unless the user has
    // typed a new one meanwhile.
    void refusedRequestGivesThePromptBack()
    {
        const auto state = makeState(true);
        state->setImageModel(QStringLiteral("Offline Mock Mode"));
        state->setPromptText(QStringLiteral("a lone tree"));
        state->setNegativePromptText(QStringLiteral("blur"));
        const ComposerSubmitOutcome outcome = state->_submit();
        QVERIFY(outcome.submission);
        // The submit must have emptied the prompt first. Otherwise the comparison after
        // restoreRefused would hold even if that method did nothing.
        QVERIFY(state->promptText().isEmpty());
        state->restoreRefused(*outcome.submission);
        QCOMPARE(state->promptText(), QStringLiteral("a lone tree"));
        QCOMPARE(state->negativePromptText(), QStringLiteral("blur"));
        // The reset hides the negative prompt field, so restoring its text also has to show the
        // field again; otherwise "blur" would be sent with the next request without being seen.
        QVERIFY(state->showNegativePrompt());
        state->setPromptText(QStringLiteral("something new"));
        state->setNegativePromptText(QString());
        // The same submission is given back a second time, now to a composer with new text in it.
        // The typed prompt must win over the older "a lone tree".
        state->restoreRefused(*outcome.submission);
        QCOMPARE(state->promptText(), QStringLiteral("something new"));
    }

    // A refused request gives its attachments back too, each to its slot, whole (bytes,
    // name, Base64), unless the user has attached something new there meanwhile; a
    // video's first frame that stood in as the picture goes back with its video.
    void refusedRequestGivesTheAttachmentsBack()
    {
        const auto state = makeState();
        state->setImageModel(QStringLiteral("Qwen-Image 2.1"));
        fill(*state);
        // Copies are taken before the submit because it empties the slots. They are compared as
        // whole attachments afterwards, so a lost name or Base64 text would fail as well as lost
        // bytes.
        const ComposerAttachment photo = state->referenceImage();
        const ComposerAttachment end = state->endImage();
        const ComposerAttachment garment = state->garment();
        const ComposerAttachment video = state->referenceVideo();
        const ComposerAttachment voice = state->referenceAudio();
        const ComposerSubmitOutcome outcome = state->_submit();
        QVERIFY(outcome.submission);
        QVERIFY(state->referenceImage().isEmpty() && state->referenceVideo().isEmpty());
        // Placed between submit and restore, this plays the user who attaches something while the
        // request is still being refused. Only this slot is taken, so the other four must be
        // filled again and this one left alone.
        state->setGarment(file("new shirt", QStringLiteral("new.jpg")));
        state->restoreRefused(*outcome.submission);
        QCOMPARE(state->referenceImage(), photo);
        QCOMPARE(state->endImage(), end);
        QCOMPARE(state->referenceVideo(), video);
        QCOMPARE(state->referenceAudio(), voice);
        QVERIFY(state->garment() != garment);
        QCOMPARE(state->garment().name, QStringLiteral("new.jpg"));

        // The second half needs a state with a video and no photo. Its request carries "frame" as
        // the image, and a restore that trusted the image argument alone would put that frame into
        // the photo slot, where it would then look like a picture the user had attached.
        const auto animate = makeState();
        animate->setImageModel(QStringLiteral("Qwen-Image 2.1"));
        animate->setPromptText(QStringLiteral("dance"));
        animate->setReferenceVideo(file("video", QStringLiteral("v.mp4")), QByteArray("frame"));
        const ComposerSubmitOutcome moved = animate->_submit();
        QVERIFY(moved.submission);
        animate->restoreRefused(*moved.submission);
        QVERIFY(animate->referenceImage().isEmpty());
        QCOMPARE(animate->referenceVideo().name, QStringLiteral("v.mp4"));
        QCOMPARE(animate->videoFirstFrameBytes(), QByteArray("frame"));
    }

    // The rows fix the order in which a default is chosen: a typed prompt, then try-on, then a
    // video with or without a photo, then a photo or garment, then a voice clip. Rows with several
    // attachments show who wins; "va", for example, gives the video's text. An end frame alone
    // earns no default.
    void defaultPrompt_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("attached"); // p photo, g garment, e end frame, v video, a voice clip
        QTest::addColumn<QString>("expected"); // empty: nothing is sent and nothing is said
        QTest::newRow("nothing at all") << "Qwen-Image 2.1"
                                        << ""
                                        << ""
                                        << "";
        // Blank text counts as empty, so this is a no-op. The test also checks that the blanks
        // stay in the field, since nothing was submitted.
        QTest::newRow("blanks only") << "Qwen-Image 2.1"
                                     << "  \n\t "
                                     << ""
                                     << "";
        QTest::newRow("an end frame only") << "Qwen-Image 2.1"
                                           << ""
                                           << "e"
                                           << "";
        QTest::newRow("a voice clip only") << "Chatterbox TTS"
                                           << ""
                                           << "a"
                                           << "Voice generation sample";
        QTest::newRow("a photo in image mode") << "Qwen-Image 2.1"
                                               << ""
                                               << "p"
                                               << "Animate character with dynamic motion";
        QTest::newRow("a garment outside try-on") << "Qwen-Image 2.1"
                                                  << " "
                                                  << "g"
                                                  << "Animate character with dynamic motion";
        QTest::newRow("video and photo") << "Wan 2.2 Animate 14B"
                                         << ""
                                         << "pv"
                                         << "Animate character using driving motion video";
        QTest::newRow("video only") << "Wan 2.2 Animate 14B"
                                    << ""
                                    << "v"
                                    << "Animate video motion";
        QTest::newRow("video and voice clip") << "Wan 2.2 Animate 14B"
                                              << ""
                                              << "va"
                                              << "Animate video motion";
        QTest::newRow("try-on") << "FASHN VTON 1.5"
                                << ""
                                << "pgva"
                                << "Virtual try-on outfit swap (one-pieces)";
        QTest::newRow("a typed prompt wins") << "FASHN VTON 1.5"
                                             << " my own "
                                             << "pg"
                                             << "my own";
    }

    void defaultPrompt()
    {
        QFETCH(QString, model);
        QFETCH(QString, prompt);
        QFETCH(QString, attached);
        QFETCH(QString, expected);
        const auto state = makeState();
        ComposerModel::select(*state, model);
        // Differs from the default category "tops", so the text in brackets of the try-on row
        // proves that the current choice is used.
        state->setTryonCategory(QStringLiteral("one-pieces"));
        state->setPromptText(prompt);
        if (attached.contains('p'))
            state->setReferenceImage(file("photo", QStringLiteral("p.png")));
        if (attached.contains('g'))
            state->setGarment(file("shirt", QStringLiteral("g.png")));
        if (attached.contains('e'))
            state->setEndImage(file("end", QStringLiteral("e.png")));
        if (attached.contains('v'))
            state->setReferenceVideo(file("video", QStringLiteral("v.mp4")), {});
        if (attached.contains('a'))
            state->setReferenceAudio(file("voice", QStringLiteral("a.wav")));

        QSignalSpy changed(state.get(), &ComposerState::changed);
        int submitted = 0;
        // Optional, so that a signal that did not come (no value) can be told from one that came
        // when the prompt was already empty (a value holding an empty string).
        std::optional<QString> promptWhenSubmitted;
        connect(state.get(), &ComposerState::submitted, this, [&] {
            ++submitted;
            promptWhenSubmitted = state->promptText();
        });
        const ComposerSubmitOutcome outcome = state->_submit();
        QVERIFY(!outcome.validation);
        if (expected.isEmpty()) {
            QVERIFY(outcome.isNoOp());
            QCOMPARE(changed.count(), 0); // not even a reset
            QCOMPARE(submitted, 0);
            QCOMPARE(state->promptText(), prompt);
            return;
        }
        QVERIFY(outcome.submission);
        QCOMPARE(outcome.submission->prompt, expected);
        QCOMPARE(submitted, 1);
        // A listener that reads the composer sees it already reset. The rows that start with a
        // non-empty prompt, " " and " my own ", are the ones that prove the order; in the others
        // the prompt was empty all along.
        QCOMPARE(promptWhenSubmitted, std::optional<QString>(QString())); // emitted after the reset
    }

    void firstFrameStandsInForThePhoto_data()
    {
        QTest::addColumn<QByteArray>("photo");
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QVariant>("imageBytes");
        QTest::newRow("frame, no photo") << QByteArray() << QByteArray("frame") << QVariant(QByteArray("frame"));
        QTest::newRow("photo wins over frame")
            << QByteArray("photo") << QByteArray("frame") << QVariant(QByteArray("photo"));
        QTest::newRow("no frame, no photo") << QByteArray() << QByteArray() << QVariant();
    }

    void firstFrameStandsInForThePhoto()
    {
        QFETCH(QByteArray, photo);
        QFETCH(QByteArray, frame);
        QFETCH(QVariant, imageBytes);
        const auto state = makeState();
        state->setVideoModel(QStringLiteral("Wan 2.2 Animate 14B"));
        state->setReferenceVideo(file("video", QStringLiteral("v.mp4")), frame);
        // The rows use a null array for "no photo", and the setter is then skipped, so the slot
        // stays untouched and is not filled with an empty attachment.
        if (!photo.isNull())
            state->setReferenceImage(file(photo.constData(), QStringLiteral("p.png")));
        // No prompt is typed. The attached video supplies a default one, which keeps this submit
        // from being a no-op.
        const ComposerSubmitOutcome outcome = state->_submit();
        QVERIFY(outcome.submission);
        QCOMPARE(orNull(outcome.submission->imageBytes), imageBytes);
        // Derived from the expected bytes, so the text must describe the same picture as the
        // bytes: "frame" goes with "ZnJhbWU=". A request that sent the frame's bytes with another
        // image's text, or with none, fails here.
        const QVariant base64 = imageBytes.isNull()
                                    ? QVariant()
                                    : QVariant(QString::fromLatin1(imageBytes.toByteArray().toBase64()));
        QCOMPARE(orNull(outcome.submission->imageBase64), base64);
    }

    // One row for each name known to field(). The two flags say whether the value from fill()
    // survives a submit and whether it survives clearInputs; a field that does not survive has to
    // return to its starting value.
    void whatEachOperationKeeps_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("submitKeeps");
        QTest::addColumn<bool>("clearInputsKeeps");
        const auto row = [](const char *name, bool submit, bool clear) {
            QTest::newRow(name) << QString::fromLatin1(name) << submit << clear;
        };
        row("promptText", false, false);
        row("negativePromptText", false, false);
        row("instructionText", false, false);
        row("refText", false, false);
        row("showNegativePrompt", false, false);
        // The notice is the one field that a submit keeps and clearInputs drops.
        row("templateNotice", true, false);
        row("referenceImage", false, false);
        row("endImage", false, false);
        row("garment", false, false);
        // The reverse case: the video with its frame, the voice clip and the strength are reset by
        // a submit but left alone by clearInputs. The settings listed below survive both.
        row("referenceVideo", false, true);
        row("videoFirstFrame", false, true);
        row("referenceAudio", false, true);
        row("strength", false, true);
        for (const char *kept :
             {"tryonCategory", "garmentPhotoType", "steps", "guidanceScale", "exaggeration", "language", "aspectRatio",
              "selectedModel", "selectedMode", "showTuning", "upscaleScale", "faceEnhance"})
            row(kept, true, true);
    }

    // The reset after a submit, clearInputs, and the enhancer submit (which keeps all).
    void whatEachOperationKeeps()
    {
        QFETCH(QString, name);
        QFETCH(bool, submitKeeps);
        QFETCH(bool, clearInputsKeeps);
        const auto initial = makeState();
        // Read from a state on which nothing was called, so "reset" means equal to a new composer
        // and not merely different from before.
        const QVariant initialValue = field(*initial, name);

        // Runs one operation on a new, filled state and returns the field before, the field after
        // and the number of changed signals. The model is selected before fill() for the order
        // that fill() needs, and the spy starts after both, so only the operation itself is
        // counted.
        const auto run = [&](auto operation, const QString &model) {
            const auto state = makeState();
            ComposerModel::select(*state, model);
            fill(*state);
            const QVariant before = field(*state, name);
            QSignalSpy changed(state.get(), &ComposerState::changed);
            operation(*state);
            return std::make_tuple(before, field(*state, name), changed.count());
        };

        // QVERIFY leaves the enclosing function with a plain return when it fails, so it can stand
        // in this lambda only because the lambda returns void.
        const auto [beforeSubmit, afterSubmit, submitSignals] = run(
            [](ComposerState &s) { QVERIFY(s._submit().submission); }, QStringLiteral("SDXL Base 1.0"));
        QCOMPARE(submitSignals, 1); // one redraw for the whole reset
        if (submitKeeps)
            QCOMPARE(afterSubmit, beforeSubmit);
        else if (name == QLatin1String("strength"))
            QCOMPARE(afterSubmit, QVariant(0.65));
        else
            QCOMPARE(afterSubmit, initialValue);

        const auto [beforeClear, afterClear, clearSignals] = run([](ComposerState &s) { s.clearInputs(); },
                                                                 QStringLiteral("SDXL Base 1.0"));
        QCOMPARE(clearSignals, 1);
        // Comparing before with after works because fill() moves its fields away from their
        // initial values. A new field that fill() does not change would look kept even when it had
        // been reset.
        QCOMPARE(afterClear == beforeClear, clearInputsKeeps);
        if (!clearInputsKeeps)
            QCOMPARE(afterClear, initialValue);

        const auto [beforeEnhance, afterEnhance, enhanceSignals] = run(
            [](ComposerState &s) { QVERIFY(s._submitEnhancer().submission); }, QStringLiteral("Real-ESRGAN x4plus"));
        // No signal at all, since an upscale request changes nothing in the composer. This is what
        // allows the same photo to be sent again.
        QCOMPARE(enhanceSignals, 0);
        QCOMPARE(afterEnhance, beforeEnhance);
    }

    void attachmentOperations()
    {
        const auto state = makeState();
        // A photo drops the image-to-video model's template notice, and only that one's.
        state->setVideoModel(QStringLiteral("Wan 2.1 T2V 1.3B"));
        state->setTemplateNotice(QStringLiteral("Attach a photo"));
        state->attachReferenceImage(file("a", QStringLiteral("a.png")));
        QVERIFY(state->templateNotice());
        state->setVideoModel(QStringLiteral("Wan 2.1 I2V 14B"));
        // Started after the model change so that it counts only the attach. One signal is expected
        // although both the photo and the notice change.
        QSignalSpy changed(state.get(), &ComposerState::changed);
        state->attachReferenceImage(file("b", QStringLiteral("b.png")));
        QCOMPARE(changed.count(), 1);
        QVERIFY(!state->templateNotice());
        QCOMPARE(state->referenceImage(), file("b", QStringLiteral("b.png")));

        // The card's remove resets the strength, the slot's and the enhancer's keep it.
        state->setStrength(0.3);
        state->removeReferenceImage(false);
        QVERIFY(state->referenceImage().isEmpty());
        QCOMPARE(state->strength(), 0.3);
        // The photo is attached again because the second removal would otherwise find the slot
        // empty and prove nothing about it. The argument decides about the strength: false left it
        // at 0.3, true puts it back to 0.65.
        state->attachReferenceImage(file("b", QStringLiteral("b.png")));
        state->removeReferenceImage(true);
        QVERIFY(state->referenceImage().isEmpty());
        QCOMPARE(state->strength(), 0.65);

        state->setGarment(file("g", QStringLiteral("g.png")));
        state->removeGarment();
        QVERIFY(state->garment().isEmpty());
        state->setReferenceVideo(file("v", QStringLiteral("v.mp4")), QByteArray("frame"));
        state->removeReferenceVideo();
        // The first frame goes together with its video; a frame left behind would be the picture
        // of a clip that is no longer attached.
        QVERIFY(state->referenceVideo().isEmpty() && state->videoFirstFrameBytes().isEmpty());
        state->setReferenceAudio(file("a", QStringLiteral("a.wav")));
        state->removeReferenceAudio();
        QVERIFY(state->referenceAudio().isEmpty());
    }

    void drivingVideoSwitchesToAnimate_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("image") << "Image Mode";
        QTest::newRow("voice") << "Voice Studio";
        QTest::newRow("try-on") << "Virtual Try-On";
        QTest::newRow("video") << "Video Mode";
    }

    // Attaching a driving video selects the animate model from whatever mode is active, and the
    // last row shows that being in video mode already makes no difference.
    void drivingVideoSwitchesToAnimate()
    {
        QFETCH(QString, mode);
        const auto state = makeState();
        state->setMode(mode);
        // Set after the mode, and unlike any expected value, so the 4 steps below can only come
        // from the animate model's defaults being applied during the attach.
        state->setSteps(51);
        state->attachTemplateVideo(file("v", QStringLiteral("v.mp4")), QByteArray("frame"));
        QCOMPARE(state->selectedModel(), QStringLiteral("Wan 2.2 Animate 14B"));
        QCOMPARE(state->selectedMode(), QStringLiteral("Motion Animate"));
        QCOMPARE(state->steps(), 4);
        QCOMPARE(state->guidanceScale(), 1.0);
        QCOMPARE(state->videoFirstFrameBytes(), QByteArray("frame"));
    }

    // A voice clip changes mode and model too, but unlike a driving video it does not load the new
    // model's defaults, so the numbers of the image model must still be there afterwards.
    void voiceClipSwitchesToVoiceStudio()
    {
        const auto state = makeState();
        state->setImageModel(QStringLiteral("SDXL Base 1.0")); // 30 steps, guidance 7.0
        state->setExaggeration(0.9);
        state->attachReferenceAudio(file("a", QStringLiteral("a.wav")));
        QCOMPARE(state->selectedMode(), QStringLiteral("Voice Studio"));
        QCOMPARE(state->selectedModel(), QStringLiteral("Chatterbox TTS"));
        // No model defaults: the image model's values stay.
        QCOMPARE(state->steps(), 30);
        QCOMPARE(state->guidanceScale(), 7.0);
        QCOMPARE(state->exaggeration(), 0.9);

        // Already in the voice studio: the chosen voice model stays.
        state->setVoiceModel(QStringLiteral("Breeze TTS 2"));
        // The first clip selected a default voice model; a second clip must not do so again, or it
        // would undo the user's choice. The clip itself is still replaced.
        state->attachReferenceAudio(file("b", QStringLiteral("b.wav")));
        QCOMPARE(state->selectedModel(), QStringLiteral("Breeze TTS 2"));
        QCOMPARE(state->referenceAudio().name, QStringLiteral("b.wav"));
    }

    void webcamCapture_data()
    {
        QTest::addColumn<bool>("success");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("sentBase64"); // null: the capture sent none
        QTest::addColumn<bool>("attached");
        QTest::addColumn<QString>("base64");
        // The sent text is deliberately not the Base64 of "jpeg", which would be "anBlZw==".
        // Finding it unchanged shows that the capture's own text is used and not recomputed.
        QTest::newRow("with its own text")
            << true << QByteArray("jpeg") << QStringLiteral("c2VudA==") << true << QStringLiteral("c2VudA==");
        QTest::newRow("text made from the bytes")
            << true << QByteArray("jpeg") << QString() << true << QString::fromLatin1(QByteArray("jpeg").toBase64());
        QTest::newRow("failed capture") << false << QByteArray("jpeg") << QString() << false << QString();
        // Success alone is not enough: without image bytes nothing is attached, even though the
        // capture brought a text.
        QTest::newRow("no photo") << true << QByteArray() << QStringLiteral("c2VudA==") << false << QString();
    }

    void webcamCapture()
    {
        QFETCH(bool, success);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, sentBase64);
        QFETCH(bool, attached);
        QFETCH(QString, base64);
        const auto state = makeState();
        // An older photo occupies the slot, so a refused capture can be seen to leave it alone and
        // an accepted one to replace it.
        state->setReferenceImage(file("old", QStringLiteral("old.png")));
        CameraCaptureResult capture;
        capture.success = success;
        capture.fileName = QStringLiteral("capture_1.jpg");
        if (!bytes.isEmpty())
            capture.imageBytes = bytes;
        // Tests for null and not for empty, so a row with QString() leaves the capture's text
        // unset. That is the case in which the state has to encode the bytes itself.
        if (!sentBase64.isNull())
            capture.imageBase64 = sentBase64;
        QCOMPARE(state->attachWebcamCapture(capture), attached);
        if (!attached) {
            QCOMPARE(state->referenceImage(), file("old", QStringLiteral("old.png")));
            return;
        }
        QCOMPARE(state->referenceImage().name, QStringLiteral("Webcam: capture_1.jpg"));
        QCOMPARE(state->referenceImage().bytes, bytes);
        QCOMPARE(state->referenceImage().base64, base64);
        // A picked file afterwards replaces it whole.
        state->attachReferenceImage(file("picked", QStringLiteral("picked.png")));
        QCOMPARE(state->referenceImage(), file("picked", QStringLiteral("picked.png")));
    }

    void attachmentTriple_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // The array is empty but not null, and the attachment made from it must still count as
        // attached. Whether a slot is filled therefore cannot be judged by the number of bytes.
        QTest::newRow("empty file") << QByteArray("");
        // The length is explicit because the first byte is zero and a plain constructor would stop
        // there. It counts the 13 characters and the literal's closing zero, so 14 is also the
        // largest value that stays inside the literal.
        QTest::newRow("small") << QByteArray("\x00\xff\x10 any bytes", 14);
        // The size is one byte more than a multiple of three, so the encoding ends in a padded
        // group: 3145729 bytes make 1048577 groups of four, or 4194308 characters. If an encoder
        // worked in pieces and padded one in the middle, the comparison would fail.
        QByteArray large(3 * 1024 * 1024 + 1, '\0'); // encoded on a worker thread
        // Fills the array with a pattern that runs 3, 10, 17 and so on and wraps at 256. As 7 is
        // odd, all 256 byte values occur before it repeats.
        for (qsizetype i = 0; i < large.size(); ++i)
            large[i] = char(i * 7 + 3);
        QTest::newRow("large") << large;
    }

    void attachmentTriple()
    {
        QFETCH(QByteArray, bytes);
        // fromBytes delivers its result asynchronously, so the helper waits for the task to finish
        // before anything is compared.
        const ComposerAttachment made = AwaitTask::run(
            ComposerAttachment::fromBytes(bytes, QStringLiteral("clip.bin")));
        QVERIFY(!made.isEmpty()); // an empty file is still attached
        QCOMPARE(made.bytes, bytes);
        QCOMPARE(made.name, QStringLiteral("clip.bin"));
        QCOMPARE(made.base64, QString::fromLatin1(bytes.toBase64()));
        // The text has to be one unbroken line, because some Base64 encoders insert line breaks
        // into long output.
        QVERIFY(!made.base64.contains('\n'));
    }
};

// Supplies a main with a QCoreApplication and no GUI, so the test runs without a display. The moc
// include must follow the class, as Q_OBJECT is used in a source file and the generated code needs
// the full definition.
QTEST_GUILESS_MAIN(TestComposerSubmit)
#include "tst_composer_submit.moc"
