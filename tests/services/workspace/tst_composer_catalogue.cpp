// The composer's constant tables: modes and their aliases, the models of each mode (the
// catalogue rows of its list), the option menus, the repository table and the composer's
// mode tests.
#include <QtTest>

#include <algorithm>

#include "models/model_catalog.h"
#include "services/workspace/composer_options.h"
#include "services/workspace/model_repo_ids.h"

namespace {
// Flattens a menu to its option values in menu order, so one list comparison checks membership,
// order and duplicates together. An empty menu gives an empty list.
QStringList values(const QList<MenuOption> &options)
{
    QStringList list;
    for (const MenuOption &option : options)
        list.append(option.value);
    return list;
}

// The display names of the rows a composer list shows, in menu order.
QStringList rowsOf(ComposerModelList list)
{
    QStringList names;
    // The expected rows come from the catalogue itself, so a row added there needs no edit in the
    // tests that compare against this list.
    for (const ModelEntry *entry : ModelCatalog::listed(list))
        names.append(entry->name);
    return names;
}

// The composer mode that shows a list.
QString modeShowing(ComposerModelList list)
{
    // There is no default branch, so a compiler that warns about unhandled enumerators can point
    // here when a list is added.
    switch (list) {
    case ComposerModelList::image:
        return QStringLiteral("Image Mode");
    case ComposerModelList::tryOn:
        return QStringLiteral("Virtual Try-On");
    case ComposerModelList::motion:
        return QStringLiteral("Motion Animate");
    case ComposerModelList::video:
        return QStringLiteral("Video Mode");
    case ComposerModelList::voice:
        return QStringLiteral("Voice Studio");
    case ComposerModelList::upscaler:
        return QStringLiteral("AI Enhancer");
    }
    // Reached only for a value outside the six cases. The null string equals none of the mode
    // names, so such a list counts as shown by no mode.
    return QString();
}
} // namespace

// QTest stores column values through the meta-type system, so both types must be declared before
// the data functions use them. The QList<MenuOption> column relies on the declaration of its
// element type.
Q_DECLARE_METATYPE(MenuOption)
Q_DECLARE_METATYPE(ComposerModelList)

class TestComposerCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void composerModesInMenuOrder()
    {
        const QList<MenuOption> &modes = ComposerOptions::composerModes();
        // The order is checked as well as the text: two modes swapped in the menu fail this
        // comparison.
        QCOMPARE(values(modes), (QStringList{"Image Mode", "Virtual Try-On", "Motion Animate", "Video Mode",
                                             "Voice Studio", "AI Enhancer"}));
        QStringList subtitles;
        for (const MenuOption &mode : modes) {
            subtitles.append(mode.subtitle);
            // Only the presence of an icon name is required here, not a particular icon.
            QVERIFY(!mode.icon.name.isEmpty());
        }
        QCOMPARE(subtitles, (QStringList{"Single frame", "Outfit & Garment Swap", "Video & Motion (Wan / MiniMax)",
                                         "Multi frame", "TTS & Voice Cloning", "Super-Resolution 4×"}));
    }

    // Each mode value (its aliases, and any other value for the image list) shows the
    // rows of its list.
    void modelsOfEachMode_data()
    {
        // Column names and types must match the QFETCH lines of the test body, since the values
        // are looked up by name at run time.
        QTest::addColumn<QString>("mode");
        QTest::addColumn<ComposerModelList>("list");
        using L = ComposerModelList;
        QTest::newRow("image") << "Image Mode" << L::image;
        QTest::newRow("text to image alias") << "Text to Image" << L::image;
        // This row and the next two fall back to the image list. "video mode" differs from "Video
        // Mode" only in case, so the lookup is an exact match and does not land on the video list.
        QTest::newRow("unknown value") << "Sculpt Mode" << L::image;
        QTest::newRow("empty value") << "" << L::image;
        QTest::newRow("case differs") << "video mode" << L::image;
        QTest::newRow("try-on") << "Virtual Try-On" << L::tryOn;
        QTest::newRow("motion") << "Motion Animate" << L::motion;
        QTest::newRow("video") << "Video Mode" << L::video;
        QTest::newRow("voice") << "Voice Studio" << L::voice;
        // The alias gives the same menu as Voice Studio, but the modes are not interchangeable
        // elsewhere: the composer state tests expect "Voice Mode" with an image model not to
        // belong to the voice tab.
        QTest::newRow("voice alias") << "Voice Mode" << L::voice;
        QTest::newRow("enhancer") << "AI Enhancer" << L::upscaler;
        QTest::newRow("enhancer alias") << "Enhancer" << L::upscaler;
    }

    void modelsOfEachMode()
    {
        QFETCH(QString, mode);
        QFETCH(ComposerModelList, list);
        const QStringList rows = rowsOf(list);
        // Two empty lists would compare equal below, so a mode whose list had lost its rows would
        // pass without this check.
        QVERIFY(!rows.isEmpty());
        QCOMPARE(values(ComposerOptions::modelsForMode(mode)), rows);
    }

    // A row shows in the menu of every list it names, with its subtitle and icon, and in
    // no other mode's menu.
    void everyRowShowsInItsMenus()
    {
        // Each row is tried against each mode in both directions: a row shown in a menu it does
        // not name fails just as one missing from a menu it names.
        for (const ModelEntry &row : ModelCatalog::entries()) {
            for (const MenuOption &mode : ComposerOptions::composerModes()) {
                // A row can have several places, so one match is enough. Wan 2.1 I2V 14B, for one,
                // is expected under both Motion Animate and Video Mode by the composer state
                // tests.
                const bool named = std::any_of(row.menus.cbegin(), row.menus.cend(), [&mode](const ModelMenuPlace &p) {
                    return modeShowing(p.list) == mode.value;
                });
                // The iterator found next points into this list and is compared with its end, so
                // both must come from the one named list and not from two separate calls.
                const QList<MenuOption> &options = ComposerOptions::modelsForMode(mode.value);
                const auto shown = std::find_if(options.cbegin(), options.cend(),
                                                [&row](const MenuOption &option) { return option.value == row.name; });
                // Both sides are bools: true == true means shown as named, false == false means
                // absent as expected.
                QVERIFY2(named == (shown != options.cend()), qPrintable(row.name + " in " + mode.value));
                // The iterator may be the end of the list when the row is not named. When it is
                // named, the check above has already returned on a missing option, so it can be
                // dereferenced here.
                if (named) {
                    QCOMPARE(shown->subtitle, row.subtitle);
                    QCOMPARE(shown->icon.name, row.icon);
                }
            }
        }
    }

    // The enhancer panel's menu shows the upscalers with the panel's own subtitles, in
    // catalogue order.
    void enhancerPanelHasItsOwnSubtitles()
    {
        const QList<MenuOption> &options = ComposerOptions::enhancerMenuOptions();
        // modelsOfEachMode requires the upscaler list to have rows, so equality here also means
        // that the loop below has options to look at.
        QCOMPARE(values(options), rowsOf(ComposerModelList::upscaler));
        for (const MenuOption &option : options) {
            const ModelEntry *row = ModelCatalog::find(option.value);
            // The null test comes first, and a failed QVERIFY leaves the function, so the
            // following lines can dereference row.
            QVERIFY(row && row->kind == GenerationKind::enhancer);
            // An empty panel subtitle would match an equally empty option subtitle in the next
            // comparison, so it is ruled out first.
            QVERIFY(!row->enhancerPanelSubtitle.isEmpty());
            QCOMPARE(option.subtitle, row->enhancerPanelSubtitle);
            QCOMPARE(option.icon.name, row->icon);
        }
    }

    void optionMenus_data()
    {
        // The menu itself is the column value, so one test body serves all three menus and a
        // further menu needs only a new row.
        QTest::addColumn<QList<MenuOption>>("options");
        QTest::addColumn<QStringList>("expected"); // value, subtitle, value, subtitle, ...
        QTest::newRow("aspect ratio") << ComposerOptions::aspectRatioOptions()
                                      << QStringList{"16:9", "Landscape", "9:16", "Portrait",
                                                     "1:1",  "Square",    "4:5",  "Social"};
        QTest::newRow("try-on category") << ComposerOptions::tryOnCategoryOptions()
                                         << QStringList{"tops",       "Tops (Shirts/Jackets)",
                                                        "bottoms",    "Bottoms (Pants/Skirts)",
                                                        "one-pieces", "One-Pieces (Dresses/Suits)"};
        QTest::newRow("garment photo type")
            << ComposerOptions::garmentPhotoTypeOptions()
            << QStringList{"model", "Worn by Model", "flat-lay", "Flat-Lay Product Shot"};
    }

    void optionMenus()
    {
        QFETCH(QList<MenuOption>, options);
        QFETCH(QStringList, expected);
        // Flattening keeps each subtitle beside its value, so two swapped subtitles fail as surely
        // as a missing option. The three try-on categories become six strings.
        QStringList pairs;
        for (const MenuOption &option : options)
            pairs << option.value << option.subtitle;
        QCOMPARE(pairs, expected);
    }

    void voiceLanguages()
    {
        const QList<MenuOption> &languages = ComposerOptions::voiceLanguageOptions();
        QCOMPARE(values(languages), (QStringList{"en", "es", "fr", "de", "zh", "ja", "ko", "it", "pt", "hi", "ar", "ru",
                                                 "nl", "tr", "sv", "pl"}));
        // The indexes refer to the order just compared: 4 is zh, 9 is hi and the last is pl. A
        // failed comparison above would have returned, so they are in range. The names in other
        // scripts also show that the non-ASCII text survives.
        QCOMPARE(languages.at(4).subtitle, QStringLiteral("Chinese (中文)"));
        QCOMPARE(languages.at(9).subtitle, QStringLiteral("Hindi (हिन्दी)"));
        QCOMPARE(languages.last().subtitle, QStringLiteral("Polish (Polski)"));
        for (const MenuOption &language : languages)
            QCOMPARE(language.icon, languages.first().icon); // one globe for all
    }

    // The repository table is the catalogue's rows that have a repository, in catalogue
    // order; a name is looked up as written.
    void repositoryIds()
    {
        QStringList withRepository;
        for (const ModelEntry &row : ModelCatalog::entries()) {
            // value_or turns a missing entry into an empty string, so one comparison covers rows
            // with and without a repository. An entry that held an empty id would pass here, but
            // its name would then break the list comparison below.
            QCOMPARE(modelRepoIdFor(row.name).value_or(QString()), row.repoId);
            if (!row.repoId.isEmpty())
                withRepository.append(row.name);
        }
        QStringList table;
        for (const ModelRepoId &entry : modelRepoIds()) {
            table.append(entry.displayName);
            QCOMPARE(entry.repoId, ModelCatalog::find(entry.displayName)->repoId);
        }
        // The loops compare the ids; this compares the names, so it is what catches an extra,
        // missing or reordered entry.
        QCOMPARE(table, withRepository);
        // Only the display name as written has an entry: "Chatterbox TTS" is found, but its
        // hyphenated and lower-case forms are not.
        for (const char *missing : {"Offline Mock Mode", "Lightricks LTX-Video", "chatterbox-tts", "chatterbox tts"})
            QVERIFY2(!modelRepoIdFor(QString::fromUtf8(missing)), missing);
    }

    void everyListedModelButTheMockHasARepository()
    {
        // The walk goes through the menus, so a row that names no menu is not covered, and a model
        // in two menus is checked twice.
        for (const MenuOption &mode : ComposerOptions::composerModes()) {
            for (const MenuOption &model : ComposerOptions::modelsForMode(mode.value)) {
                if (model.value != QLatin1String("Offline Mock Mode"))
                    QVERIFY2(modelRepoIdFor(model.value).has_value(), qPrintable(model.value));
            }
        }
    }

    // The composer's try-on and enhancer tests: a row of that kind in any mode, or the
    // mode itself (with its alias) whatever the model.
    void modeTests()
    {
        // Image Mode satisfies neither test by itself, so the first two comparisons depend on the
        // row's kind alone. The last three turn this round: the mode decides, even for a row of
        // another kind.
        for (const ModelEntry &row : ModelCatalog::entries()) {
            QCOMPARE(ComposerOptions::isTryOnMode(QStringLiteral("Image Mode"), row.name),
                     row.kind == GenerationKind::tryOn);
            QCOMPARE(ComposerOptions::isEnhancerMode(QStringLiteral("Image Mode"), row.name),
                     row.kind == GenerationKind::enhancer);
            QVERIFY(ComposerOptions::isTryOnMode(QStringLiteral("Virtual Try-On"), row.name));
            QVERIFY(ComposerOptions::isEnhancerMode(QStringLiteral("AI Enhancer"), row.name));
            QVERIFY(ComposerOptions::isEnhancerMode(QStringLiteral("Enhancer"), row.name));
        }
        // A name outside the catalogue by its words (case-sensitive).
        QVERIFY(ComposerOptions::isTryOnMode(QStringLiteral("Image Mode"), QStringLiteral("FASHN custom")));
        QVERIFY(ComposerOptions::isEnhancerMode(QStringLiteral("Image Mode"), QStringLiteral("Real-ESRGAN x2")));
        // Mode and model are both in the wrong case, so the answer is false only if both halves of
        // the test are case-sensitive. The next line does the same for the enhancer.
        QVERIFY(!ComposerOptions::isTryOnMode(QStringLiteral("virtual try-on"), QStringLiteral("fashn vton 1.5")));
        QVERIFY(!ComposerOptions::isEnhancerMode(QStringLiteral("ai enhancer"), QStringLiteral("real-esrgan x4plus")));
    }
};

// Runs the tests under a QCoreApplication, without a display. The moc include below is needed
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestComposerCatalogue)
#include "tst_composer_catalogue.moc"
