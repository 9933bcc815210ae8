// Loading image and video templates into the composer, and the toast when the
// template's model is not available.
#include <QtTest>

#include <memory>

#include "models/image_template.h"
#include "models/video_template.h"
#include "services/workspace/composer_state.h"
#include "services/workspace/model_presence.h"
#include "fixtures/template_builders.h"

// Applies image and video templates to a ComposerState and checks which fields are overwritten,
// which are kept and when a template is refused. QtTest runs init before each data row and cleanup
// after it, so a row starts from a fresh state already holding hand-typed values. Those differ
// from the template's, so a comparison can tell an overwritten field from a kept one.
// ModelPresence answers through a stub probe, and its answer decides between applying the template
// and emitting a toast.
class TestComposerTemplates : public QObject
{
    Q_OBJECT

    std::unique_ptr<ModelPresence> m_presence;
    // Receives a raw pointer to m_presence, which must outlive it. Members are destroyed in
    // reverse order of declaration, so this one has to stay second.
    std::unique_ptr<ComposerState> m_state;

    // Typed and tuned by hand before the template comes.
    void prepare()
    {
        // The text is set while the field is hidden: a template without a negative prompt must
        // leave both alone, and one with it must replace the text and reveal the field.
        m_state->setNegativePromptText(QStringLiteral("typed negative"));
        m_state->setShowNegativePrompt(false);
        // An applied template has to replace or clear this notice; a refused one must leave it
        // standing.
        m_state->setTemplateNotice(QStringLiteral("old notice"));
        m_state->setSteps(51);
        m_state->setGuidanceScale(12.5);
        m_state->setExaggeration(1.25);
    }

private slots:
    void init()
    {
        // Every model but Breeze is on "disk".
        m_presence = std::make_unique<ModelPresence>(nullptr);
        // The missing-model row says "Breeze TTS 2" while the probe refuses "breeze-tts-2", so
        // that row also relies on the name being turned into this id before the probe is asked.
        m_presence->setProbe([](const QString &id) {
            return id != QLatin1String("breeze-tts-2") && id != QLatin1String("Unknown Model");
        });
        // prepare() runs here, before any test creates its spies, so its setter calls are not
        // counted as changes.
        m_state = std::make_unique<ComposerState>(nullptr, std::nullopt, StudioServices{.presence = m_presence.get()});
        prepare();
    }

    void cleanup()
    {
        // The state goes first because it was given a raw pointer to the presence.
        m_state.reset();
        m_presence.reset();
    }

    void imageTemplates_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("negative");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("negativeText");
        QTest::addColumn<bool>("negativeShown");
        QTest::addColumn<bool>("notice");
        QTest::newRow("image model with negative") << "FLUX.1 Kontext [dev]"
                                                   << "blurry"
                                                   << "Image Mode"
                                                   << "blurry" << true << false;
        QTest::newRow("empty negative keeps the typed one") << "SDXL Base 1.0"
                                                            << ""
                                                            << "Image Mode"
                                                            << "typed negative" << false << false;
        // The one image row that expects a notice; its mode also shows that the model can move an
        // image template away from "Image Mode".
        QTest::newRow("try-on: mode and guidance") << "FASHN VTON 1.5"
                                                   << ""
                                                   << "Virtual Try-On"
                                                   << "typed negative" << false << true;
        // An untouched state shows this same model in "Motion Animate", so "Image Mode" here comes
        // from applying an image template.
        QTest::newRow("video model in an image template") << "Wan 2.2 Animate 14B"
                                                          << "x"
                                                          << "Image Mode"
                                                          << "x" << true << false;
    }

    void imageTemplates()
    {
        QFETCH(QString, model);
        QFETCH(QString, negative);
        QFETCH(QString, mode);
        QFETCH(QString, negativeText);
        QFETCH(bool, negativeShown);
        QFETCH(bool, notice);
        QSignalSpy changed(m_state.get(), &ComposerState::changed);
        QSignalSpy toasts(m_state.get(), &ComposerState::toast);
        const ImageTemplate t = imageTemplate(model, negative);
        m_state->applyImageTemplate(t);
        // However many fields the template sets, listeners must be notified once.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(toasts.count(), 0);
        QCOMPARE(m_state->promptText(), t.prompt);
        QCOMPARE(m_state->negativePromptText(), negativeText);
        QCOMPARE(m_state->showNegativePrompt(), negativeShown);
        QCOMPARE(m_state->selectedModel(), model);
        QCOMPARE(m_state->selectedMode(), mode);
        // The template's values, not the model's defaults.
        QCOMPARE(m_state->aspectRatio(), QStringLiteral("4:5"));
        QCOMPARE(m_state->steps(), 27);
        QCOMPARE(m_state->guidanceScale(), 6.5);
        QCOMPARE(m_state->strength(), 0.4);
        // Still the number from prepare(): an image template does not touch exaggeration.
        QCOMPARE(m_state->exaggeration(), 1.25);
        QVERIFY(m_state->showTuning());
        // In rows without a notice, nullopt also proves that "old notice" was cleared.
        QCOMPARE(m_state->templateNotice(), notice ? std::optional<QString>(t.attachmentGuidance()) : std::nullopt);
    }

    void videoTemplates_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("negative");
        QTest::addColumn<bool>("notice");
        QTest::newRow("text to video") << "Wan 2.1 T2V 1.3B"
                                       << "static" << false;
        QTest::newRow("image to video") << "Wan 2.1 I2V 14B"
                                        << "" << true;
        QTest::newRow("first and last frame") << "Wan 2.1 FLF2V 14B"
                                              << "" << true;
        QTest::newRow("animate") << "Wan 2.2 Animate 14B"
                                 << "jitter" << true;
        QTest::newRow("minimax") << "MiniMax-H3 Video+Audio"
                                 << "" << false;
    }

    void videoTemplates()
    {
        QFETCH(QString, model);
        QFETCH(QString, negative);
        QFETCH(bool, notice);
        QSignalSpy changed(m_state.get(), &ComposerState::changed);
        const VideoTemplate t = videoTemplate(model, negative);
        m_state->applyVideoTemplate(t);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(m_state->promptText(), t.prompt);
        // Mirrors the image rule: an empty negative keeps the typed text, and the next check
        // expects the field to stay hidden.
        QCOMPARE(m_state->negativePromptText(), negative.isEmpty() ? QStringLiteral("typed negative") : negative);
        QCOMPARE(m_state->showNegativePrompt(), !negative.isEmpty());
        QCOMPARE(m_state->selectedModel(), model);
        QCOMPARE(m_state->selectedMode(), QStringLiteral("Video Mode"));
        QCOMPARE(m_state->aspectRatio(), QStringLiteral("16:9"));
        QCOMPARE(m_state->steps(), 33);
        QCOMPARE(m_state->guidanceScale(), 4.5);
        // The refused-template test reads 0.65 from an untouched state, so 0.7 is written during
        // the apply and is not a leftover.
        QCOMPARE(m_state->strength(), 0.7); // never the template's own
        QVERIFY(m_state->showTuning());
        QCOMPARE(m_state->templateNotice(), notice ? std::optional<QString>(t.attachmentGuidance()) : std::nullopt);
    }

    void aMissingModelToastsAndChangesNothing_data()
    {
        QTest::addColumn<bool>("video");
        QTest::addColumn<QString>("model");
        QTest::newRow("image template") << false << "Breeze TTS 2";
        QTest::newRow("video template") << true << "Unknown Model";
    }

    void aMissingModelToastsAndChangesNothing()
    {
        QFETCH(bool, video);
        QFETCH(QString, model);
        QSignalSpy changed(m_state.get(), &ComposerState::changed);
        QSignalSpy toasts(m_state.get(), &ComposerState::toast);
        // The negative "n" differs from the typed one, so a template applied in part before the
        // refusal would show up below.
        if (video)
            m_state->applyVideoTemplate(videoTemplate(model, QStringLiteral("n")));
        else
            m_state->applyImageTemplate(imageTemplate(model, QStringLiteral("n")));
        // A failed QCOMPARE returns from the function, so this count also guards the at(0) calls
        // that follow.
        QCOMPARE(toasts.count(), 1);
        QCOMPARE(
            toasts.at(0).at(0).toString(),
            QStringLiteral("Template requires \"%1\" which is not downloaded. Please download it first.").arg(model));
        QCOMPARE(toasts.at(0).at(1).value<ComposerToastType>(), ComposerToastType::info);
        QCOMPARE(changed.count(), 0);
        QVERIFY(m_state->promptText().isEmpty());
        QCOMPARE(m_state->negativePromptText(), QStringLiteral("typed negative"));
        // prepare() sets neither model, mode nor strength, so these are the values the state was
        // constructed with.
        QCOMPARE(m_state->selectedModel(), QStringLiteral("Wan 2.2 Animate 14B"));
        QCOMPARE(m_state->selectedMode(), QStringLiteral("Motion Animate"));
        QCOMPARE(m_state->steps(), 51);
        QCOMPARE(m_state->strength(), 0.65);
        QCOMPARE(m_state->templateNotice(), std::optional<QString>(QStringLiteral("old notice")));
        QVERIFY(!m_state->showTuning());
    }
};

// Runs under QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestComposerTemplates)
#include "tst_composer_templates.moc"
