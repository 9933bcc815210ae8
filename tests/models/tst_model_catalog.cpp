// The model catalogue: every row is whole and is read by its kind (route, traits, progress
// estimate), every side panel card names a row of its page's kind, the tables kept apart
// from the catalogue (download aliases, cloud catalogue) agree with its rows, names
// outside the catalogue, and the kind a submission carries.
#include <QtTest>

#include <QCoro/QCoroTask>

#include "features/cloud_mode/data/models/cloud_model_catalog.h"
#include "models/model_catalog.h"
#include "services/downloads/model_download_service.h"
#include "services/downloads/model_id_aliases.h"
#include "services/engine/api_service.h"
#include "services/workspace/generating_progress.h"
#include "services/workspace/generation_route.h"
#include "services/workspace/model_repo_ids.h"

#include "support/await_task.h"

Q_DECLARE_METATYPE(GenerationKind)
Q_DECLARE_METATYPE(ModelCardPage)
Q_DECLARE_METATYPE(StudioDefault)

namespace {

using Kinds = QList<GenerationKind>;

QList<const ModelEntry *> rowsOfKind(GenerationKind kind)
{
    QList<const ModelEntry *> rows;
    for (const ModelEntry &row : ModelCatalog::entries()) {
        if (row.kind == kind)
            rows.append(&row);
    }
    return rows;
}

// The canonical id the download aliases give a name; empty when the name is no alias.
QString aliasOf(const QString &name)
{
    return ModelIdAliases::_idMapping().value(name.toLower());
}

// The cloud catalogue's mode of a generation kind.
QString cloudModeOf(GenerationKind kind)
{
    switch (kind) {
    case GenerationKind::image:
        return QStringLiteral("image");
    case GenerationKind::tryOn:
        return QStringLiteral("vton");
    case GenerationKind::voice:
        return QStringLiteral("voice");
    case GenerationKind::enhancer:
        return QStringLiteral("enhancer");
    case GenerationKind::characterAnimation:
        return QStringLiteral("motion");
    case GenerationKind::wan2_1Video:
    case GenerationKind::miniMaxVideo:
        return QStringLiteral("video");
    }
    return QString();
}

// The places one key takes in a list of (key, order) pairs: the orders, sorted.
template<typename Key>
QMap<Key, QList<int>> ordersByKey(const QList<QPair<Key, int>> &places)
{
    QMap<Key, QList<int>> orders;
    for (const auto &[key, order] : places)
        orders[key].append(order);
    for (QList<int> &list : orders)
        std::sort(list.begin(), list.end());
    return orders;
}

// Whether `orders` are 1, 2, … n: no gap and no two rows in the same place.
bool countsFromOne(const QList<int> &orders)
{
    for (int i = 0; i < orders.size(); ++i) {
        if (orders.at(i) != i + 1)
            return false;
    }
    return true;
}

// Whether a card's download control, where it has one, fetches the files of its own row.
bool offersItsOwnFiles(const ModelEntry &row)
{
    return row.card->downloadId.isEmpty()
           || ModelDownloadService::normalizeModelId(row.card->downloadId)
                  == ModelDownloadService::normalizeModelId(row.name);
}

} // namespace

class TestModelCatalog : public QObject
{
    Q_OBJECT

private slots:
    // Names are keys; a row's menus, card and Wan task are complete; the places in each
    // composer list and on each side panel page count from one without gaps or ties; every
    // studio default is one row.
    void everyRowIsWhole()
    {
        const QList<ModelEntry> &rows = ModelCatalog::entries();
        QSet<QString> names;
        QSet<QString> wanTasks;
        QList<QPair<ComposerModelList, int>> menuPlaces;
        QList<QPair<ModelCardPage, int>> cardPlaces;
        QMap<StudioDefault, int> defaults;
        for (const ModelEntry &row : rows) {
            QVERIFY2(!names.contains(row.name), qPrintable(row.name));
            names.insert(row.name);
            if (!row.menus.isEmpty())
                QVERIFY2(!row.subtitle.isEmpty() && !row.icon.isEmpty(), qPrintable(row.name));
            for (const ModelMenuPlace &place : row.menus)
                menuPlaces.append({place.list, place.order});
            if (row.card) {
                QVERIFY2(!row.card->tag.isEmpty() && !row.card->desc.isEmpty(), qPrintable(row.name));
                QCOMPARE(row.card->speed.isEmpty(), row.card->resolution.isEmpty());
                QCOMPARE(row.card->downloadName.isEmpty(), row.card->downloadId.isEmpty());
                QVERIFY2(!(row.card->cloudOnly && !row.card->downloadId.isEmpty()), qPrintable(row.name));
                cardPlaces.append({row.card->page, row.card->order});
            }
            QCOMPARE(row.wanTask.isEmpty(), row.kind != GenerationKind::wan2_1Video);
            if (!row.wanTask.isEmpty()) {
                QVERIFY2(!wanTasks.contains(row.wanTask), qPrintable(row.name));
                wanTasks.insert(row.wanTask);
            }
            defaults[row.defaultFor] += 1;
        }
        for (const auto &[list, orders] : ordersByKey(menuPlaces).asKeyValueRange())
            QVERIFY2(countsFromOne(orders), qPrintable(QString::number(int(list))));
        for (const auto &[page, orders] : ordersByKey(cardPlaces).asKeyValueRange())
            QVERIFY2(countsFromOne(orders), qPrintable(QString::number(int(page))));
        for (StudioDefault role : {StudioDefault::image, StudioDefault::video, StudioDefault::voice,
                                   StudioDefault::enhancer, StudioDefault::motion})
            QVERIFY2(defaults.value(role) == 1, qPrintable(QString::number(int(role))));
    }

    // Every row is read by its kind: the engine route, the studio's marks, its Wan task,
    // and the estimate of a generation made now.
    void everyRowReadsAsItsKind_data()
    {
        QTest::addColumn<GenerationKind>("kind");
        QTest::addColumn<bool>("video");
        QTest::addColumn<bool>("audio");
        QTest::addColumn<int>("estimate"); // the generating card's E for a generation made now
        using K = GenerationKind;
        QTest::newRow("voice") << K::voice << false << true << 20;
        QTest::newRow("minimax") << K::miniMaxVideo << true << false << 480;
        QTest::newRow("wan 2.1") << K::wan2_1Video << true << false << 360;
        QTest::newRow("character animation") << K::characterAnimation << true << false << 360;
        QTest::newRow("image") << K::image << false << false << 15;
        QTest::newRow("try-on") << K::tryOn << false << false << 35;
        QTest::newRow("enhancer") << K::enhancer << false << false << 15;
    }

    void everyRowReadsAsItsKind()
    {
        QFETCH(GenerationKind, kind);
        QFETCH(bool, video);
        QFETCH(bool, audio);
        const QList<const ModelEntry *> rows = rowsOfKind(kind);
        QVERIFY(!rows.isEmpty());
        for (const ModelEntry *row : rows) {
            const QByteArray name = row->name.toUtf8();
            QCOMPARE(GenerationRoute::kindFor(row->name), kind);
            QCOMPARE(ModelCatalog::kindOf(row->name), kind);
            QCOMPARE(ModelCatalog::isVideo(kind), video);
            QCOMPARE(ModelCatalog::isAudio(kind), audio);
            const ModelTraits traits = ModelCatalog::traitsOf(row->name);
            QVERIFY2(traits.kind == kind && traits.video == video && traits.voice == audio, name);
            QVERIFY2(traits.tryOn == (kind == GenerationKind::tryOn), name);
            QVERIFY2(traits.enhancer == (kind == GenerationKind::enhancer), name);
            QVERIFY2(traits.miniMax == (kind == GenerationKind::miniMaxVideo), name);
            QCOMPARE(traits.wanTask, row->wanTask);
            QCOMPARE(ModelCatalog::needsOf(row->name), row->needs);
            QCOMPARE(ModelCatalog::defaultsOf(row->name), row->defaults);
            QCOMPARE(modelRepoIdFor(row->name).value_or(QString()), row->repoId);
            const GeneratingProgress progress = GeneratingProgress::at(0, row->name, video, audio);
            QTEST(progress.estimateSeconds, "estimate");
        }
    }

    // Every card of a page names a row of the page's kinds and offers that row's own
    // files; each page starts with its studio default, which has a card there.
    void cardsNameRowsOfTheirPage_data()
    {
        QTest::addColumn<ModelCardPage>("page");
        QTest::addColumn<Kinds>("kinds");
        QTest::addColumn<StudioDefault>("startsWith");
        using K = GenerationKind;
        QTest::newRow("image") << ModelCardPage::image << Kinds{K::image, K::tryOn} << StudioDefault::image;
        QTest::newRow("voice") << ModelCardPage::voice << Kinds{K::voice} << StudioDefault::voice;
        QTest::newRow("upscaler") << ModelCardPage::enhancer << Kinds{K::enhancer} << StudioDefault::enhancer;
    }

    void cardsNameRowsOfTheirPage()
    {
        QFETCH(ModelCardPage, page);
        QFETCH(Kinds, kinds);
        QFETCH(StudioDefault, startsWith);
        const QList<const ModelEntry *> cards = ModelCatalog::cards(page);
        QVERIFY(!cards.isEmpty());
        QStringList names;
        for (const ModelEntry *row : cards) {
            names.append(row->name);
            QVERIFY2(kinds.contains(row->kind), qPrintable(row->name));
            QCOMPARE(row->card->page, page);
            QVERIFY2(offersItsOwnFiles(*row), qPrintable(row->name));
            QVERIFY2(!row->card->cloudOnly || page == ModelCardPage::voice, qPrintable(row->name));
        }
        QVERIFY(names.contains(ModelCatalog::defaultModel(startsWith)));
    }

    // The video page's cards are its video rows and the one row the engine runs on the
    // image route without a repository of its own; it starts with its studio default.
    void videoCardsNameVideoRows()
    {
        QStringList names;
        for (const ModelEntry *row : ModelCatalog::cards(ModelCardPage::video)) {
            names.append(row->name);
            QCOMPARE(row->card->page, ModelCardPage::video);
            QVERIFY2(ModelCatalog::isVideo(row->kind) || (row->kind == GenerationKind::image && row->repoId.isEmpty()),
                     qPrintable(row->name));
            QVERIFY2(offersItsOwnFiles(*row), qPrintable(row->name));
            QVERIFY(!row->card->cloudOnly);
        }
        QVERIFY(names.contains(ModelCatalog::defaultModel(StudioDefault::video)));
    }

    // The download aliases stay a table of their own (they also hold the spellings callers
    // send), but every row with a repository resolves through them: its name to a
    // canonical id that can name a folder, its repository, where it is an alias, to the
    // same id; and every alias leads to the files of a row.
    void everyRepositoryResolvesThroughTheAliases()
    {
        QSet<QString> rowIds;
        for (const ModelEntry &row : ModelCatalog::entries()) {
            if (row.repoId.isEmpty())
                continue;
            const QString canonical = aliasOf(row.name);
            QVERIFY2(!canonical.isEmpty(), qPrintable(row.name));
            QVERIFY2(ModelIdAliases::isCanonicalForm(canonical), qPrintable(canonical));
            QCOMPARE(ModelDownloadService::normalizeModelId(row.name), canonical);
            const QString byRepository = aliasOf(row.repoId);
            QVERIFY2(byRepository.isEmpty() || byRepository == canonical, qPrintable(row.repoId));
            rowIds.insert(canonical);
        }
        for (const auto &[alias, canonical] : ModelIdAliases::_idMapping().asKeyValueRange())
            QVERIFY2(rowIds.contains(canonical), qPrintable(alias + " -> " + canonical));
    }

    // The cloud catalogue stays a table of its own (the service's ids, sizes and memory),
    // but each of its rows names a catalogue row with the same repository, the mode of the
    // row's kind, and the id the aliases give that row. The one model offered for rented
    // instances only has no row.
    void everyCloudRowNamesACatalogueRow()
    {
        const QStringList rentedOnly{QStringLiteral("instantid")};
        QSet<QString> catalogueRepositories;
        for (const ModelEntry &row : ModelCatalog::entries())
            catalogueRepositories.insert(row.repoId);
        for (const CloudModel &cloud : cloudModelCatalog()) {
            const ModelEntry *row = ModelCatalog::find(cloud.displayName);
            if (rentedOnly.contains(cloud.modelId)) {
                QVERIFY2(!row, qPrintable(cloud.displayName));
                QVERIFY2(!catalogueRepositories.contains(cloud.hfRepoId), qPrintable(cloud.hfRepoId));
                continue;
            }
            QVERIFY2(row, qPrintable(cloud.displayName));
            QCOMPARE(cloud.hfRepoId, row->repoId);
            QCOMPARE(cloud.mode, cloudModeOf(row->kind));
            QCOMPARE(cloud.modelId, aliasOf(row->name));
        }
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
        QCOMPARE(ModelCatalog::defaultModel(StudioDefault::motion), QStringLiteral("Wan 2.2 Animate 14B"));
    }

    // A name outside the catalogue: the route and the composer each read its words
    // their own way (case-sensitive).
    void namesOutsideTheCatalogue_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<GenerationKind>("kind");
        QTest::addColumn<bool>("video");
        QTest::addColumn<bool>("voice");
        QTest::addColumn<bool>("tryOn");
        QTest::addColumn<bool>("enhancer");
        QTest::addColumn<bool>("miniMax");
        using K = GenerationKind;
        QTest::newRow("try-on words") << "Cool Try-On" << K::tryOn << false << false << false << false << false;
        QTest::newRow("enhance words") << "My Enhance" << K::enhancer << false << false << false << false << false;
        QTest::newRow("upscaler first") << "Real-ESRGAN MiniMax" << K::enhancer << true << false << false << true
                                        << true;
        QTest::newRow("try-on before voice") << "FASHN Breeze" << K::tryOn << false << true << true << false << false;
        QTest::newRow("minimax") << "MiniMax custom" << K::miniMaxVideo << true << false << false << false << true;
        QTest::newRow("other wan") << "Wan 2.1 T2V 14B" << K::image << false << false << false << false << false;
        QTest::newRow("wan 2.2 other") << "Wan 2.2 T2V" << K::image << false << false << false << false << false;
        QTest::newRow("case") << "chatterbox-tts" << K::image << false << false << false << false << false;
        QTest::newRow("wan row in lower case")
            << "wan 2.1 t2v 1.3b" << K::image << false << false << false << false << false;
        QTest::newRow("minimax id") << "minimax-h3" << K::image << false << false << false << false << false;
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
        QTEST(traits.miniMax, "miniMax");
        QVERIFY(traits.wanTask.isEmpty());
        QCOMPARE(ModelCatalog::needsOf(model), ModelInputNeed::none);
        QVERIFY(!modelRepoIdFor(model));
    }

    // The route reads the kind a submission carries; without one the model name decides.
    void routeReadsTheCarriedKind()
    {
        EngineAddress address;
        ApiService api(address);
        PromptSubmission s;
        s.prompt = QStringLiteral("a lighthouse");
        s.modelName = QStringLiteral("SDXL Base 1.0");
        QCOMPARE(s.generationKind(), GenerationKind::image);
        s.kind = GenerationKind::enhancer;
        QCOMPARE(s.generationKind(), GenerationKind::enhancer);
        // Without an image the enhancer's precondition fails before any request is sent.
        const GenerationResult result = AwaitTask::run(GenerationRoute::run(api, s));
        QVERIFY(!result.success);
        QCOMPARE(result.error.value_or(QString()),
                 QStringLiteral("Enhancer requires an image to upscale. Please attach or drop an image."));
    }
};

QTEST_GUILESS_MAIN(TestModelCatalog)
#include "tst_model_catalog.moc"
