// The composer's constant tables: modes and their aliases, the models of each mode, the
// option menus, the repository table and the model kind tests.
#include <QtTest>

#include "models/model_catalog.h"
#include "services/workspace/composer_options.h"
#include "services/workspace/model_repo_ids.h"

namespace {
QStringList values(const QList<MenuOption> &options)
{
    QStringList list;
    for (const MenuOption &option : options)
        list.append(option.value);
    return list;
}

const QStringList imageModels{"Qwen-Image 2.1", "SDXL Base 1.0", "FLUX.1 Kontext [dev]", "Z-Image Turbo",
                              "Offline Mock Mode"};
const QStringList motionModels{"Wan 2.2 Animate 14B", "MiniMax-H3 Video+Audio", "Wan 2.1 T2V 1.3B",
                               "Wan 2.1 I2V 14B", "Wan 2.1 FLF2V 14B"};
const QStringList videoModels{"Wan 2.1 T2V 1.3B", "Wan 2.1 I2V 14B", "Wan 2.1 FLF2V 14B",
                              "Wan 2.2 Animate 14B", "MiniMax-H3 Video+Audio"};
const QStringList voiceModels{"Chatterbox TTS", "Chatterbox Multilingual V3", "Breeze TTS 2"};
const QStringList upscalers{"Real-ESRGAN x4plus", "Real-ESRGAN Anime 6B"};
} // namespace

Q_DECLARE_METATYPE(MenuOption)

class TestComposerCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void composerModesInMenuOrder()
    {
        const QList<MenuOption> &modes = ComposerOptions::composerModes();
        QCOMPARE(values(modes), (QStringList{"Image Mode", "Virtual Try-On", "Motion Animate", "Video Mode",
                                             "Voice Studio", "AI Enhancer"}));
        QStringList subtitles;
        for (const MenuOption &mode : modes) {
            subtitles.append(mode.subtitle);
            QVERIFY(!mode.icon.name.isEmpty());
        }
        QCOMPARE(subtitles, (QStringList{"Single frame", "Outfit & Garment Swap", "Video & Motion (Wan / MiniMax)",
                                         "Multi frame", "TTS & Voice Cloning", "Super-Resolution 4×"}));
    }

    void modelsOfEachMode_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QStringList>("models");
        QTest::newRow("image") << "Image Mode" << imageModels;
        QTest::newRow("text to image alias") << "Text to Image" << imageModels;
        QTest::newRow("unknown value") << "Sculpt Mode" << imageModels;
        QTest::newRow("empty value") << "" << imageModels;
        QTest::newRow("case differs") << "video mode" << imageModels;
        QTest::newRow("try-on") << "Virtual Try-On" << QStringList{"FASHN VTON 1.5"};
        QTest::newRow("motion") << "Motion Animate" << motionModels;
        QTest::newRow("video") << "Video Mode" << videoModels;
        QTest::newRow("voice") << "Voice Studio" << voiceModels;
        QTest::newRow("voice alias") << "Voice Mode" << voiceModels;
        QTest::newRow("enhancer") << "AI Enhancer" << upscalers;
        QTest::newRow("enhancer alias") << "Enhancer" << upscalers;
    }

    void modelsOfEachMode()
    {
        QFETCH(QString, mode);
        QFETCH(QStringList, models);
        QCOMPARE(values(ComposerOptions::modelsForMode(mode)), models);
    }

    void modelSubtitles_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("qwen") << "Image Mode" << "Qwen-Image 2.1" << "Unified 7B DiT · Native 2K";
        QTest::newRow("mock") << "Image Mode" << "Offline Mock Mode" << "Test Only";
        QTest::newRow("fashn") << "Virtual Try-On" << "FASHN VTON 1.5" << "Virtual Try-On (972M)";
        QTest::newRow("minimax") << "Video Mode" << "MiniMax-H3 Video+Audio" << "Omni Video+Audio (33B params)";
        QTest::newRow("breeze") << "Voice Mode" << "Breeze TTS 2" << "BreezeBlue Voice Design (3.4B)";
        QTest::newRow("x4plus") << "AI Enhancer" << "Real-ESRGAN x4plus" << "4× Photo & Art Super-Res";
    }

    void modelSubtitles()
    {
        QFETCH(QString, mode);
        QFETCH(QString, model);
        QFETCH(QString, subtitle);
        for (const MenuOption &option : ComposerOptions::modelsForMode(mode)) {
            if (option.value == model) {
                QCOMPARE(option.subtitle, subtitle);
                return;
            }
        }
        QFAIL("model not listed");
    }

    void enhancerPanelHasItsOwnSubtitles()
    {
        const QList<MenuOption> &options = ComposerOptions::enhancerMenuOptions();
        QCOMPARE(values(options), upscalers);
        QCOMPARE(options.at(0).subtitle, QStringLiteral("4× Photo & Art (Official)"));
        QCOMPARE(options.at(1).subtitle, QStringLiteral("4× Anime & 2D Art"));
    }

    void optionMenus_data()
    {
        QTest::addColumn<QList<MenuOption>>("options");
        QTest::addColumn<QStringList>("expected");   // value, subtitle, value, subtitle, ...
        QTest::newRow("aspect ratio") << ComposerOptions::aspectRatioOptions()
                                      << QStringList{"16:9", "Landscape", "9:16", "Portrait", "1:1", "Square",
                                                     "4:5", "Social"};
        QTest::newRow("try-on category") << ComposerOptions::tryOnCategoryOptions()
                                         << QStringList{"tops", "Tops (Shirts/Jackets)", "bottoms",
                                                        "Bottoms (Pants/Skirts)", "one-pieces",
                                                        "One-Pieces (Dresses/Suits)"};
        QTest::newRow("garment photo type") << ComposerOptions::garmentPhotoTypeOptions()
                                            << QStringList{"model", "Worn by Model", "flat-lay",
                                                           "Flat-Lay Product Shot"};
    }

    void optionMenus()
    {
        QFETCH(QList<MenuOption>, options);
        QFETCH(QStringList, expected);
        QStringList pairs;
        for (const MenuOption &option : options)
            pairs << option.value << option.subtitle;
        QCOMPARE(pairs, expected);
    }

    void voiceLanguages()
    {
        const QList<MenuOption> &languages = ComposerOptions::voiceLanguageOptions();
        QCOMPARE(values(languages), (QStringList{"en", "es", "fr", "de", "zh", "ja", "ko", "it", "pt", "hi",
                                                 "ar", "ru", "nl", "tr", "sv", "pl"}));
        QCOMPARE(languages.at(4).subtitle, QStringLiteral("Chinese (中文)"));
        QCOMPARE(languages.at(9).subtitle, QStringLiteral("Hindi (हिन्दी)"));
        QCOMPARE(languages.last().subtitle, QStringLiteral("Polish (Polski)"));
        for (const MenuOption &language : languages)
            QCOMPARE(language.icon, languages.first().icon);   // one globe for all
    }

    void repositoryIds_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("repository");
        QTest::newRow("1") << "Chatterbox TTS" << "ResembleAI/chatterbox";
        QTest::newRow("2") << "Chatterbox Multilingual V3" << "ResembleAI/chatterbox-multilingual";
        QTest::newRow("3") << "Breeze TTS 2" << "BreezeBlue/Breeze-TTS-2";
        QTest::newRow("4") << "MiniMax-H3 Video+Audio" << "MiniMaxAI/MiniMax-H3";
        QTest::newRow("5") << "Wan 2.1 T2V 1.3B" << "Wan-AI/Wan2.1-T2V-1.3B-Diffusers";
        QTest::newRow("6") << "Wan 2.1 I2V 14B" << "Wan-AI/Wan2.1-I2V-14B-480P-Diffusers";
        QTest::newRow("7") << "Wan 2.1 FLF2V 14B" << "Wan-AI/Wan2.1-FLF2V-14B-720P-Diffusers";
        QTest::newRow("8") << "Wan 2.2 Animate 14B" << "Wan-AI/Wan2.2-Animate-14B";
        QTest::newRow("9") << "Qwen-Image 2.1" << "Qwen/Qwen-Image-2.1";
        QTest::newRow("10") << "FLUX.1 Kontext [dev]" << "black-forest-labs/FLUX.1-Kontext-dev";
        QTest::newRow("11") << "SDXL Base 1.0" << "stabilityai/stable-diffusion-xl-base-1.0";
        QTest::newRow("12") << "Z-Image Turbo" << "Tongyi-MAI/Z-Image-Turbo";
        QTest::newRow("13") << "FASHN VTON 1.5" << "fashn-ai/fashn-vton-1.5";
        QTest::newRow("14") << "Real-ESRGAN x4plus" << "amd/realesrgan-x4plus";
        QTest::newRow("15") << "Real-ESRGAN Anime 6B" << "amd/realesrgan-anime-6b";
    }

    void repositoryIds()
    {
        QFETCH(QString, name);
        QFETCH(QString, repository);
        QCOMPARE(modelRepoIdFor(name).value_or(QString()), repository);
    }

    void repositoryTableHasNoOtherRows()
    {
        QCOMPARE(modelRepoIds().size(), 15);
        for (const char *missing : {"Offline Mock Mode", "Lightricks LTX-Video", "chatterbox-tts", "chatterbox tts"})
            QVERIFY2(!modelRepoIdFor(QString::fromUtf8(missing)), missing);
    }

    void everyListedModelButTheMockHasARepository()
    {
        for (const MenuOption &mode : ComposerOptions::composerModes()) {
            for (const MenuOption &model : ComposerOptions::modelsForMode(mode.value)) {
                if (model.value != QLatin1String("Offline Mock Mode"))
                    QVERIFY2(modelRepoIdFor(model.value).has_value(), qPrintable(model.value));
            }
        }
    }

    void modelKinds_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("video");
        QTest::addColumn<bool>("voice");
        QTest::addColumn<bool>("tryOnMode");
        QTest::addColumn<bool>("enhancer");
        QTest::newRow("animate") << "Image Mode" << "Wan 2.2 Animate 14B" << true << false << false << false;
        QTest::newRow("t2v") << "Video Mode" << "Wan 2.1 T2V 1.3B" << true << false << false << false;
        QTest::newRow("flf2v") << "Video Mode" << "Wan 2.1 FLF2V 14B" << true << false << false << false;
        QTest::newRow("minimax by substring") << "Image Mode" << "MiniMax custom" << true << false << false << false;
        QTest::newRow("wan 2.2 other") << "Video Mode" << "Wan 2.2 T2V" << false << false << false << false;
        QTest::newRow("chatterbox") << "Image Mode" << "Chatterbox Multilingual V3" << false << true << false << false;
        QTest::newRow("breeze") << "Voice Studio" << "Breeze TTS 2" << false << true << false << false;
        QTest::newRow("lower-case chatterbox") << "Voice Studio" << "chatterbox-tts" << false << false << false << false;
        QTest::newRow("fashn model") << "Image Mode" << "FASHN VTON 1.5" << false << false << true << false;
        QTest::newRow("try-on mode") << "Virtual Try-On" << "Qwen-Image 2.1" << false << false << true << false;
        QTest::newRow("esrgan model") << "Image Mode" << "Real-ESRGAN Anime 6B" << false << false << false << true;
        QTest::newRow("enhancer mode") << "AI Enhancer" << "Qwen-Image 2.1" << false << false << false << true;
        QTest::newRow("enhancer alias") << "Enhancer" << "SDXL Base 1.0" << false << false << false << true;
        QTest::newRow("mock") << "Image Mode" << "Offline Mock Mode" << false << false << false << false;
    }

    void modelKinds()
    {
        QFETCH(QString, mode);
        QFETCH(QString, model);
        QFETCH(bool, video);
        QFETCH(bool, voice);
        QFETCH(bool, tryOnMode);
        QFETCH(bool, enhancer);
        QCOMPARE(ModelCatalog::traitsOf(model).video, video);
        QCOMPARE(ModelCatalog::traitsOf(model).voice, voice);
        QCOMPARE(ComposerOptions::isTryOnMode(mode, model), tryOnMode);
        QCOMPARE(ComposerOptions::isEnhancerMode(mode, model), enhancer);
    }

    void wan21Kinds()
    {
        const auto task = [](const char *model) { return ModelCatalog::traitsOf(QString::fromUtf8(model)).wanTask; };
        const auto miniMax = [](const char *model) { return ModelCatalog::traitsOf(QString::fromUtf8(model)).miniMax; };
        QVERIFY(task("Wan 2.1 T2V 1.3B") == "t2v-1.3B" && task("Wan 2.1 I2V 14B") != "t2v-1.3B");
        QVERIFY(task("Wan 2.1 I2V 14B") == "i2v-14B" && task("Wan 2.1 FLF2V 14B") == "flf2v-14B");
        QVERIFY(task("Wan 2.2 Animate 14B").isEmpty() && task("wan 2.1 t2v 1.3b").isEmpty());
        QVERIFY(miniMax("MiniMax-H3 Video+Audio") && !miniMax("minimax-h3"));
    }
};

QTEST_GUILESS_MAIN(TestComposerCatalogue)
#include "tst_composer_catalogue.moc"
