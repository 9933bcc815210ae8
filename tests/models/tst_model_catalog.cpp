// The model catalogue: every row as its readers see it (kind, route, inputs, menus, side
// panel cards, defaults, progress estimate), names outside the catalogue, and the kind a
// submission carries.
#include <QtTest>

#include <QCoro/QCoroTask>

#include "models/model_catalog.h"
#include "services/engine/api_service.h"
#include "services/workspace/composer_options.h"
#include "services/workspace/generating_progress.h"
#include "services/workspace/generation_route.h"
#include "services/workspace/model_repo_ids.h"

Q_DECLARE_METATYPE(GenerationKind)
Q_DECLARE_METATYPE(ModelInputNeed)

namespace {

// The composer modes whose model menu lists `model`.
QStringList modesListing(const QString &model)
{
    QStringList modes;
    for (const MenuOption &mode : ComposerOptions::composerModes()) {
        for (const MenuOption &option : ComposerOptions::modelsForMode(mode.value)) {
            if (option.value == model)
                modes.append(mode.value);
        }
    }
    return modes;
}

QString cardPageOf(const QString &model)
{
    for (ModelCardPage page : {ModelCardPage::image, ModelCardPage::video}) {
        for (const ModelEntry *entry : ModelCatalog::cards(page)) {
            if (entry->name == model)
                return page == ModelCardPage::image ? QStringLiteral("image") : QStringLiteral("video");
        }
    }
    return QString();
}

} // namespace

class TestModelCatalog : public QObject
{
    Q_OBJECT

private slots:
    void rows_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<GenerationKind>("kind");
        QTest::addColumn<QString>("repository");
        QTest::addColumn<ModelInputNeed>("needs");
        QTest::addColumn<QStringList>("modes");
        QTest::addColumn<QString>("cardPage");
        QTest::addColumn<int>("estimate");   // the generating card's E for a generation made now

        using K = GenerationKind;
        using N = ModelInputNeed;
        const QString voice = QStringLiteral("Voice Studio");
        const QString motion = QStringLiteral("Motion Animate");
        const QString video = QStringLiteral("Video Mode");
        QTest::newRow("chatterbox") << "Chatterbox TTS" << K::voice << "ResembleAI/chatterbox" << N::none
                                    << QStringList{voice} << "" << 20;
        QTest::newRow("multilingual") << "Chatterbox Multilingual V3" << K::voice
                                      << "ResembleAI/chatterbox-multilingual" << N::none << QStringList{voice} << ""
                                      << 20;
        QTest::newRow("breeze") << "Breeze TTS 2" << K::voice << "BreezeBlue/Breeze-TTS-2" << N::none
                                << QStringList{voice} << "" << 20;
        QTest::newRow("minimax") << "MiniMax-H3 Video+Audio" << K::miniMaxVideo << "MiniMaxAI/MiniMax-H3" << N::none
                                 << QStringList{motion, video} << "video" << 480;
        QTest::newRow("t2v") << "Wan 2.1 T2V 1.3B" << K::wan2_1Video << "Wan-AI/Wan2.1-T2V-1.3B-Diffusers" << N::none
                             << QStringList{motion, video} << "video" << 360;
        QTest::newRow("i2v") << "Wan 2.1 I2V 14B" << K::wan2_1Video << "Wan-AI/Wan2.1-I2V-14B-480P-Diffusers"
                             << N::image << QStringList{motion, video} << "video" << 360;
        QTest::newRow("flf2v") << "Wan 2.1 FLF2V 14B" << K::wan2_1Video << "Wan-AI/Wan2.1-FLF2V-14B-720P-Diffusers"
                               << N::startAndEndFrames << QStringList{motion, video} << "" << 360;
        QTest::newRow("animate") << "Wan 2.2 Animate 14B" << K::characterAnimation << "Wan-AI/Wan2.2-Animate-14B"
                                 << N::imageOrVideo << QStringList{motion, video} << "video" << 360;
        QTest::newRow("qwen") << "Qwen-Image 2.1" << K::image << "Qwen/Qwen-Image-2.1" << N::none
                              << QStringList{"Image Mode"} << "image" << 15;
        QTest::newRow("flux") << "FLUX.1 Kontext [dev]" << K::image << "black-forest-labs/FLUX.1-Kontext-dev"
                              << N::none << QStringList{"Image Mode"} << "image" << 15;
        QTest::newRow("sdxl") << "SDXL Base 1.0" << K::image << "stabilityai/stable-diffusion-xl-base-1.0" << N::none
                              << QStringList{"Image Mode"} << "image" << 15;
        QTest::newRow("z-image") << "Z-Image Turbo" << K::image << "Tongyi-MAI/Z-Image-Turbo" << N::none
                                 << QStringList{"Image Mode"} << "image" << 15;
        QTest::newRow("fashn") << "FASHN VTON 1.5" << K::tryOn << "fashn-ai/fashn-vton-1.5" << N::personAndGarment
                               << QStringList{"Virtual Try-On"} << "image" << 35;
        QTest::newRow("x4plus") << "Real-ESRGAN x4plus" << K::enhancer << "amd/realesrgan-x4plus" << N::sourceImage
                                << QStringList{"AI Enhancer"} << "" << 15;
        QTest::newRow("anime") << "Real-ESRGAN Anime 6B" << K::enhancer << "amd/realesrgan-anime-6b"
                               << N::sourceImage << QStringList{"AI Enhancer"} << "" << 15;
        QTest::newRow("mock") << "Offline Mock Mode" << K::image << "" << N::none << QStringList{"Image Mode"} << ""
                              << 15;
        QTest::newRow("ltx card only") << "Lightricks LTX-Video" << K::image << "" << N::none << QStringList{}
                                       << "video" << 15;
    }

    void rows()
    {
        QFETCH(QString, model);
        QFETCH(GenerationKind, kind);
        QFETCH(ModelInputNeed, needs);
        QVERIFY(ModelCatalog::find(model));
        QCOMPARE(GenerationRoute::kindFor(model), kind);
        QCOMPARE(ModelCatalog::needsOf(model), needs);
        QTEST(modelRepoIdFor(model).value_or(QString()), "repository");
        QTEST(modesListing(model), "modes");
        QTEST(cardPageOf(model), "cardPage");
        // The card of a generation made now gets its flags from the kind.
        const GeneratingProgress progress =
            GeneratingProgress::at(0, model, ModelCatalog::isVideo(kind), ModelCatalog::isAudio(kind));
        QTEST(progress.estimateSeconds, "estimate");
    }

    void everyRowIsWhole()
    {
        const QList<ModelEntry> &rows = ModelCatalog::entries();
        QSet<QString> names;
        for (const ModelEntry &row : rows) {
            QVERIFY2(!names.contains(row.name), qPrintable(row.name));
            names.insert(row.name);
            if (!row.menus.isEmpty())
                QVERIFY2(!row.subtitle.isEmpty() && !row.icon.isEmpty(), qPrintable(row.name));
            if (row.card)
                QVERIFY2(!row.card->tag.isEmpty() && !row.card->desc.isEmpty(), qPrintable(row.name));
            QCOMPARE(row.wanTask.isEmpty(), row.kind != GenerationKind::wan2_1Video);
        }
    }

    void cardsInPageOrder()
    {
        const auto names = [](ModelCardPage page) {
            QStringList list;
            for (const ModelEntry *entry : ModelCatalog::cards(page))
                list.append(entry->name);
            return list;
        };
        QCOMPARE(names(ModelCardPage::image), (QStringList{"Qwen-Image 2.1", "FLUX.1 Kontext [dev]", "Z-Image Turbo",
                                                           "SDXL Base 1.0", "FASHN VTON 1.5"}));
        QCOMPARE(names(ModelCardPage::video), (QStringList{"Wan 2.1 T2V 1.3B", "Wan 2.1 I2V 14B", "Wan 2.2 Animate 14B",
                                                           "MiniMax-H3 Video+Audio", "Lightricks LTX-Video"}));
        const ModelCard &t2v = *ModelCatalog::find("Wan 2.1 T2V 1.3B")->card;
        QCOMPARE(t2v.tag, QStringLiteral("Fast 1.3B DiT"));
        QCOMPARE(t2v.speed, QStringLiteral("Fast (~15s)"));
    }

    void defaults_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<qint64>("steps");        // -1: unchanged
        QTest::addColumn<double>("guidance");     // -1: unchanged
        QTest::addColumn<double>("exaggeration"); // -1: unchanged
        QTest::newRow("z-image") << "Z-Image Turbo" << qint64(9) << 0.0 << -1.0;
        QTest::newRow("breeze") << "Breeze TTS 2" << qint64(-1) << 4.0 << 0.5;
        QTest::newRow("animate") << "Wan 2.2 Animate 14B" << qint64(4) << 1.0 << -1.0;
        QTest::newRow("upscaler row") << "Real-ESRGAN Anime 6B" << qint64(20) << 1.0 << -1.0;
        QTest::newRow("upscaler by name") << "Real-ESRGAN x2 custom" << qint64(20) << 1.0 << -1.0;
        QTest::newRow("mock") << "Offline Mock Mode" << qint64(-1) << -1.0 << -1.0;
        QTest::newRow("unknown") << "Some Model" << qint64(-1) << -1.0 << -1.0;
    }

    void defaults()
    {
        QFETCH(QString, model);
        const ModelDefaults d = ModelCatalog::defaultsOf(model);
        QTEST(d.steps.value_or(-1), "steps");
        QTEST(d.guidanceScale.value_or(-1.0), "guidance");
        QTEST(d.exaggeration.value_or(-1.0), "exaggeration");
    }

    void studioDefaults()
    {
        QCOMPARE(ModelCatalog::defaultModel(StudioDefault::image), QStringLiteral("FLUX.1 Kontext [dev]"));
        QCOMPARE(ModelCatalog::defaultModel(StudioDefault::video), QStringLiteral("Wan 2.1 T2V 1.3B"));
        QCOMPARE(ModelCatalog::defaultModel(StudioDefault::voice), QStringLiteral("Chatterbox TTS"));
        QCOMPARE(ModelCatalog::defaultModel(StudioDefault::enhancer), QStringLiteral("Real-ESRGAN x4plus"));
    }

    // A name outside the catalogue: the route and the composer each read its words
    // their own way.
    void namesOutsideTheCatalogue_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<GenerationKind>("kind");
        QTest::addColumn<bool>("video");
        QTest::addColumn<bool>("voice");
        QTest::addColumn<bool>("tryOn");
        QTest::addColumn<bool>("enhancer");
        using K = GenerationKind;
        QTest::newRow("try-on words") << "Cool Try-On" << K::tryOn << false << false << false << false;
        QTest::newRow("enhance words") << "My Enhance" << K::enhancer << false << false << false << false;
        QTest::newRow("upscaler first") << "Real-ESRGAN MiniMax" << K::enhancer << true << false << false << true;
        QTest::newRow("try-on before voice") << "FASHN Breeze" << K::tryOn << false << true << true << false;
        QTest::newRow("minimax") << "MiniMax custom" << K::miniMaxVideo << true << false << false << false;
        QTest::newRow("other wan") << "Wan 2.1 T2V 14B" << K::image << false << false << false << false;
        QTest::newRow("case") << "chatterbox-tts" << K::image << false << false << false << false;
    }

    void namesOutsideTheCatalogue()
    {
        QFETCH(QString, model);
        QVERIFY(!ModelCatalog::find(model));
        const ModelTraits traits = ModelCatalog::traitsOf(model);
        QTEST(traits.kind, "kind");
        QTEST(traits.video, "video");
        QTEST(traits.voice, "voice");
        QTEST(traits.tryOn, "tryOn");
        QTEST(traits.enhancer, "enhancer");
        QVERIFY(traits.wanTask.isEmpty());
        QCOMPARE(ModelCatalog::needsOf(model), ModelInputNeed::none);
    }

    // The route reads the kind a submission carries; without one the model name decides.
    void routeReadsTheCarriedKind()
    {
        ApiService api;
        PromptSubmission s;
        s.prompt = QStringLiteral("a lighthouse");
        s.modelName = QStringLiteral("SDXL Base 1.0");
        QCOMPARE(s.generationKind(), GenerationKind::image);
        s.kind = GenerationKind::enhancer;
        QCOMPARE(s.generationKind(), GenerationKind::enhancer);
        // Without an image the enhancer's precondition fails before any request is sent.
        const GenerationResult result = QCoro::waitFor(GenerationRoute::run(api, s));
        QVERIFY(!result.success);
        QCOMPARE(result.error.value_or(QString()),
                 QStringLiteral("Enhancer requires an image to upscale. Please attach or drop an image."));
    }
};

QTEST_GUILESS_MAIN(TestModelCatalog)
#include "tst_model_catalog.moc"
