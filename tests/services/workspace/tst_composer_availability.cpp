// Which models the composer may use: the engine's model list (under label, id or
// repository id) and the files on disk, the model list reload against a fake engine on
// loopback, and reloads that follow download records.
#include <QtTest>

#include <QJsonArray>

#include <memory>

#include "services/downloads/model_download_service.h"
#include "services/engine/api_service.h"
#include "services/workspace/composer_state.h"
#include "services/workspace/composer_test_support.h"
#include "services/workspace/model_presence.h"
#include "support/await_task.h"
#include "support/fake_engine_routes.h"
#include "support/fake_http_server.h"
#include "support/temp_home.h"

namespace {
// The fake engine's route for the model list. Tests replace its handler to change the answer and
// read its request count to see how many reloads were sent.
const QString modelsPath = QStringLiteral("/models/available");

// "label|id|downloaded|active" rows, as the engine lists them.
QJsonArray engineList(const QStringList &rows)
{
    // Each row needs all four fields, as they are read by position. "Qwen-Image 2.1|qwen|0|1"
    // becomes an entry that is active but not downloaded; a flag other than "1" reads as false.
    QJsonArray list;
    for (const QString &row : rows) {
        const QStringList parts = row.split(QLatin1Char('|'));
        list.append(QJsonObject{{"label", parts.at(0)},
                                {"id", parts.at(1)},
                                {"is_downloaded", parts.at(2) == QLatin1String("1")},
                                {"is_active", parts.at(3) == QLatin1String("1")}});
    }
    return list;
}
} // namespace

// Each test builds a real ComposerState over a real ApiService, download store and presence memo,
// with only the engine's HTTP side faked. What the engine lists comes from m_answer, what is on
// disk from files written under the temporary home, and the tests check how the composer combines
// the two. Since init() and cleanup() run around every data row, no row sees another's files,
// answers or request counts.
class TestComposerAvailability : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<FakeHttpServer> m_engine;
    std::unique_ptr<ModelDownloadService> m_store;
    std::unique_ptr<ModelPresence> m_presence;
    EngineAddress m_address;
    std::unique_ptr<ApiService> m_api;
    // Read by the route handler at request time, so a change takes effect with the next request
    // and needs no new handler.
    QJsonArray m_answer;

    void answer(const QStringList &rows) { m_answer = engineList(rows); }

    // A composer whose first model list load has ended (when the engine lists anything).
    std::unique_ptr<ComposerState> loadedComposer()
    {
        // Only the presence is handed in, so that the composer's disk checks go through this
        // test's store.
        auto state = std::make_unique<ComposerState>(m_api.get(), std::nullopt,
                                                     StudioServices{.presence = m_presence.get()});
        // An empty answer emits no changed signal, so waiting for one would use up the whole five
        // seconds. With no rows set, the composer is returned while its first load may still be
        // running.
        if (!m_answer.isEmpty()) {
            QSignalSpy changed(state.get(), &ComposerState::changed);
            // Running out of time only warns; the composer is still returned and the test's own
            // comparisons decide the result.
            if (!QTest::qWaitFor([&] { return changed.count() > 0; }, 5000))
                qWarning("the first model list load did not end");
        }
        return state;
    }

private slots:
    void init()
    {
        // The order matters: the home gives the store its folders, the engine must be listening
        // before its origin is read, the presence is built on the store, and the API service on
        // the address.
        m_home = std::make_unique<TempHome>();
        QVERIFY(m_home->isValid());
        m_engine = std::make_unique<FakeHttpServer>();
        QVERIFY(m_engine->start());
        FakeEngineRoutes::install(*m_engine);
        // The test object lives through all rows, so the rows of the previous test have to be
        // cleared here.
        m_answer = {};
        // Registered after the standard routes so that this handler is the one that answers for
        // the model list.
        m_engine->on("GET", modelsPath, [this](const RecordedRequest &) {
            return ScriptedResponse::json(200, QJsonObject{{"models", m_answer}});
        });
        m_address.setState(EngineAddress::onlyLocal(m_engine->origin().toString()));
        m_store = std::make_unique<ModelDownloadService>();
        ModelDownloadService::Options options = m_store->options();
        // Both folders lie inside the temporary home, so models installed on the machine cannot
        // make a model count as present. The tests write their own files to the home's modelsDir()
        // instead.
        options.workspaceModelsDir = m_home->filePath(QStringLiteral("workspace-models"));
        options.rootModelsDir = m_home->filePath(QStringLiteral("root-models"));
        m_store->setOptions(options);
        m_presence = std::make_unique<ModelPresence>(m_store.get());
        m_api = std::make_unique<ApiService>(m_address);
        ApiService::Options apiOptions = m_api->options();
        // Short enough for the stalled answer to end quickly, yet above the 150 ms delay in
        // aStaleAnswerDoesNotWin, whose late answer must arrive and not time out.
        apiOptions.models = std::chrono::milliseconds(300);
        m_api->setOptions(apiOptions);
    }

    void cleanup()
    {
        // Users go before what they use: the presence holds a pointer to the store, and the home
        // goes last because the other objects' folders are in it.
        m_api.reset();
        m_presence.reset();
        m_store.reset();
        m_engine.reset();
        m_home.reset();
    }

    // The digit in a row's name is the rule it exercises: 1 the mock mode, 2 an engine entry under
    // the name itself, 3 the model's repository id, 4 the folder belonging to the display name.
    // Rows without a digit check that nothing else matches.
    void fourRules_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QStringList>("engine");
        QTest::addColumn<QStringList>("disk"); // canonical ids with complete files
        QTest::addColumn<bool>("available");
        QTest::newRow("1: mock without engine or disk")
            << "Offline Mock Mode" << QStringList{} << QStringList{} << true;
        QTest::newRow("nothing anywhere") << "Qwen-Image 2.1" << QStringList{} << QStringList{} << false;
        QTest::newRow("2: label downloaded")
            << "Qwen-Image 2.1" << QStringList{"Qwen-Image 2.1|qwen|1|0"} << QStringList{} << true;
        // Being active is enough by itself, even when the engine says the model is not downloaded.
        QTest::newRow("2: label active, not downloaded")
            << "Qwen-Image 2.1" << QStringList{"Qwen-Image 2.1|qwen|0|1"} << QStringList{} << true;
        QTest::newRow("2: label listed, neither")
            << "Qwen-Image 2.1" << QStringList{"Qwen-Image 2.1|qwen|0|0"} << QStringList{} << false;
        QTest::newRow("2: id equals the name")
            << "SDXL Base 1.0" << QStringList{"SDXL|SDXL Base 1.0|1|0"} << QStringList{} << true;
        // Neither the label "Qwen Image" nor the id equals the asked name, so only the name's
        // repository id can find this entry.
        QTest::newRow("3: repository id downloaded")
            << "Qwen-Image 2.1" << QStringList{"Qwen Image|Qwen/Qwen-Image-2.1|1|0"} << QStringList{} << true;
        QTest::newRow("3: repository id listed, neither")
            << "Qwen-Image 2.1" << QStringList{"Qwen Image|Qwen/Qwen-Image-2.1|0|0"} << QStringList{} << false;
        QTest::newRow("3: repository id on disk")
            << "Wan 2.1 I2V 14B" << QStringList{} << QStringList{"wan-2.1-i2v-14b"} << true;
        QTest::newRow("4: display name on disk")
            << "Real-ESRGAN Anime 6B" << QStringList{} << QStringList{"realesrgan-anime-6b"} << true;
        QTest::newRow("4: shared folder of two names")
            << "Chatterbox Multilingual V3" << QStringList{} << QStringList{"chatterbox-tts"} << true;
        QTest::newRow("4: a name without a row")
            << "chatterbox-tts" << QStringList{} << QStringList{"chatterbox-tts"} << true;
        // The other model is downloaded, active and on disk, and still must not make this one
        // available.
        QTest::newRow("another model's entry")
            << "Qwen-Image 2.1" << QStringList{"SDXL Base 1.0|sdxl|1|1"} << QStringList{"sdxl-base-1.0"} << false;
        // Labels and ids share one map. The first row stores "Z-Image Turbo" as downloaded, then
        // the second row's id writes the same key with both flags 0, so the lookup finds the later
        // entry.
        QTest::newRow("an id replaces a label entry")
            << "Z-Image Turbo" << QStringList{"Z-Image Turbo|z|1|0", "Other|Z-Image Turbo|0|0"} << QStringList{}
            << false;
        // Only the case of the first letter differs from the listed label.
        QTest::newRow("labels are exact")
            << "qwen-image 2.1" << QStringList{"Qwen-Image 2.1|qwen|1|0"} << QStringList{} << false;
    }

    void fourRules()
    {
        QFETCH(QString, model);
        QFETCH(QStringList, engine);
        QFETCH(QStringList, disk);
        QFETCH(bool, available);
        for (const QString &id : disk)
            QVERIFY(ComposerTestSupport::writeDownloadedModel(m_home->modelsDir(), id));
        answer(engine);
        const auto state = loadedComposer();
        // loadedComposer() does not wait when the engine lists nothing, so this awaited load makes
        // sure that an answer has been handled before the check in every row.
        AwaitTask::run(state->_fetchAvailableModels());
        QCOMPARE(state->isModelAvailable(model), available);
    }

    void incompleteFilesDoNotCount_data()
    {
        QTest::addColumn<bool>("stamp");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<bool>("available");
        QTest::newRow("complete") << true << qint64(2 * 1024 * 1024) << true;
        QTest::newRow("no completion stamp") << false << qint64(2 * 1024 * 1024) << false;
        // The stamp is there, but 1024 bytes are below the 1 MiB that a weights file must exceed.
        QTest::newRow("only small files") << true << qint64(1024) << false;
    }

    void incompleteFilesDoNotCount()
    {
        QFETCH(bool, stamp);
        QFETCH(qint64, bytes);
        QFETCH(bool, available);
        const QString id = QStringLiteral("flux-kontext-dev");
        QVERIFY(ComposerTestSupport::writeDownloadedModel(m_home->modelsDir(), id, bytes));
        // The helper always writes the stamp, so the row without one takes it away again before
        // the composer first asks about the model.
        if (!stamp)
            QVERIFY(QFile::remove(m_home->modelsDir() + "/" + id + "/" + ModelDownloadService::completionStamp));
        const auto state = loadedComposer();
        QCOMPARE(state->isModelAvailable(QStringLiteral("FLUX.1 Kontext [dev]")), available);
    }

    void reloadKeysByLabelAndId()
    {
        answer({"SDXL Base 1.0|stabilityai/stable-diffusion-xl-base-1.0|1|1", "Wan 2.1 T2V 1.3B|wan-t2v|0|0"});
        const auto state = loadedComposer();
        const QMap<QString, AvailableModelInfo> &models = state->availableModels();
        // Two rows give four keys, one per label and one per id. QMap sorts them by character
        // code, which puts the capital S and W before the lowercase s and w.
        QCOMPARE(models.keys(), (QStringList{"SDXL Base 1.0", "Wan 2.1 T2V 1.3B",
                                             "stabilityai/stable-diffusion-xl-base-1.0", "wan-t2v"}));
        QVERIFY(models.value("SDXL Base 1.0").isActive);
        QCOMPARE(models.value("wan-t2v").label, QStringLiteral("Wan 2.1 T2V 1.3B"));
    }

    void emptyOrFailedAnswerKeepsTheList_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("stall");
        QTest::newRow("empty list") << 200 << QByteArray(R"({"models":[]})") << false;
        QTest::newRow("no models key") << 200 << QByteArray("{}") << false;
        QTest::newRow("server error") << 500 << QByteArray(R"({"detail":"boom"})") << false;
        QTest::newRow("not JSON") << 200 << QByteArray("<html>") << false;
        // The status and body are not used here; the request ends through the 300 ms limit set in
        // init().
        QTest::newRow("no answer in time") << 200 << QByteArray() << true;
    }

    void emptyOrFailedAnswerKeepsTheList()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, stall);
        answer({"Wan 2.1 T2V 1.3B|Wan-AI/Wan2.1-T2V-1.3B-Diffusers|1|0"});
        const auto state = loadedComposer();
        // The selected Animate model is not available: the first available one of the mode.
        QCOMPARE(state->selectedModel(), QStringLiteral("Wan 2.1 T2V 1.3B"));
        // A copy, not a reference: a reference would follow the reload and compare the map with
        // itself.
        const QMap<QString, AvailableModelInfo> before = state->availableModels();
        QCOMPARE(before.size(), 2);
        // Selecting a model sets its own step count, so a hand-set 44 that survives shows that the
        // failed reload did not select the model again. It is set before the spy exists, so its
        // own redraw is not counted.
        state->setSteps(44);

        m_engine->on("GET", modelsPath, [=](const RecordedRequest &) {
            return stall ? ScriptedResponse::stall() : ScriptedResponse::text(status, body, "application/json");
        });
        QSignalSpy changed(state.get(), &ComposerState::changed);
        AwaitTask::run(state->_fetchAvailableModels());
        QCOMPARE(state->availableModels(), before);
        QCOMPARE(state->selectedModel(), QStringLiteral("Wan 2.1 T2V 1.3B"));
        QCOMPARE(state->steps(), 44);
        QCOMPARE(changed.count(), 0);
        QVERIFY(state->isModelAvailable(QStringLiteral("Wan 2.1 T2V 1.3B")));
    }

    void reloadReselectsWithinTheMode_data()
    {
        QTest::addColumn<QStringList>("engine");
        QTest::addColumn<QString>("model");
        QTest::addColumn<qint64>("steps");
        QTest::newRow("selected one available: stays")
            << QStringList{"Wan 2.2 Animate 14B|a|1|0", "Wan 2.1 T2V 1.3B|t|1|0"} << "Wan 2.2 Animate 14B"
            << qint64(16);
        // The FLF2V model is downloaded and comes first in the engine's answer, yet the MiniMax
        // one is expected: the order of the engine's rows does not decide.
        QTest::newRow("first available in list order")
            << QStringList{"Wan 2.1 FLF2V 14B|f|1|0", "MiniMax-H3 Video+Audio|m|0|1"} << "MiniMax-H3 Video+Audio"
            << qint64(30);
        // The engine can run SDXL, but it does not belong to the mode, so the selection stays on a
        // model that is not available.
        QTest::newRow("none of the mode: stays")
            << QStringList{"SDXL Base 1.0|s|1|1"} << "Wan 2.2 Animate 14B" << qint64(16);
    }

    void reloadReselectsWithinTheMode()
    {
        QFETCH(QStringList, engine);
        QFETCH(QString, model);
        QFETCH(qint64, steps);
        // Set before the composer exists, because its first load is what makes the selection under
        // test.
        answer(engine);
        const auto state = loadedComposer();
        QCOMPARE(state->selectedMode(), QStringLiteral("Motion Animate"));
        QCOMPARE(state->selectedModel(), model);
        QCOMPARE(state->steps(), steps);
    }

    // The image tab, from the history tab's animate mode: with the engine's list in, it
    // lands on an image model that runs, never showing one that does not; before the list,
    // on the first image model, and the list's arrival moves on to one that runs.
    void theImageTabTakesAModelThatRuns_data()
    {
        QTest::addColumn<QStringList>("engine");
        QTest::addColumn<bool>("listIn");
        QTest::addColumn<QString>("model");
        QTest::addColumn<qint64>("steps");
        QTest::newRow("the first image model runs")
            << QStringList{"Qwen-Image 2.1|Qwen/Qwen-Image-2.1|1|0"} << true << "Qwen-Image 2.1" << qint64(40);
        QTest::newRow("a later image model runs")
            << QStringList{"SDXL Base 1.0|stabilityai/stable-diffusion-xl-base-1.0|1|0",
                           "Wan 2.1 T2V 1.3B|Wan-AI/Wan2.1-T2V-1.3B-Diffusers|1|0"}
            << true << "SDXL Base 1.0" << qint64(30);
        // The expected values are those before the list arrives; the engine's rows are served only
        // in the second half of the test.
        QTest::newRow("the list is not in yet")
            << QStringList{"SDXL Base 1.0|stabilityai/stable-diffusion-xl-base-1.0|1|0"} << false << "Qwen-Image 2.1"
            << qint64(40);
    }

    void theImageTabTakesAModelThatRuns()
    {
        QFETCH(QStringList, engine);
        QFETCH(bool, listIn);
        QFETCH(QString, model);
        QFETCH(qint64, steps);
        if (listIn)
            answer(engine);
        const auto state = loadedComposer();
        QCOMPARE(state->selectedMode(), QStringLiteral("Motion Animate"));
        QStringList shown; // the model at each redraw, with "!" when it does not run
        // Connected after the first load, so the list holds only redraws caused by the tab change
        // and what follows it.
        connect(state.get(), &ComposerState::changed, this, [&] {
            shown << state->selectedModel() + (state->isModelAvailable(state->selectedModel()) ? "" : "!");
        });

        state->setStudioTab(QStringLiteral("image"));
        QCOMPARE(state->selectedModel(), model);
        QCOMPARE(state->selectedMode(), QStringLiteral("Text to Image"));
        QCOMPARE(state->steps(), steps);
        if (listIn) {
            // Exactly one redraw, already on the final model: passing through the first image
            // model on the way would add an entry ending in "!".
            QCOMPARE(shown, QStringList{model});
            return;
        }
        QCOMPARE(shown, QStringList{model + "!"});
        answer(engine);
        AwaitTask::run(state->_fetchAvailableModels());
        QCOMPARE(state->selectedModel(), QStringLiteral("SDXL Base 1.0"));
        // Only the last redraw is compared, so the number of redraws during the reload is left
        // open.
        QCOMPARE(shown.last(), QStringLiteral("SDXL Base 1.0"));
    }

    void aStaleAnswerDoesNotWin()
    {
        answer({"SDXL Base 1.0|s|1|0"});
        const auto state = loadedComposer();
        int calls = 0;
        // Installed after the first load has ended, so the count starts with the two requests
        // below. The first is answered with the old list after 150 ms, the second with the new
        // list at once.
        m_engine->on("GET", modelsPath, [&calls](const RecordedRequest &) {
            ScriptedResponse response = ScriptedResponse::json(
                200, QJsonObject{{"models", engineList({++calls == 1 ? "Old Model|old|1|0" : "New Model|new|1|0"})}});
            response.delayMs = calls == 1 ? 150 : 0;
            return response;
        });
        // Started but not awaited, so both requests are under way together. It is awaited last,
        // which means the old answer has come in before the map is checked.
        auto older = state->_fetchAvailableModels();
        AwaitTask::run(state->_fetchAvailableModels());
        AwaitTask::run(std::move(older));
        QCOMPARE(calls, 2);
        QVERIFY(state->availableModels().contains(QStringLiteral("New Model")));
        QVERIFY(!state->availableModels().contains(QStringLiteral("Old Model")));
    }

    void anAnswerAfterTheComposerWentAwayIsDropped()
    {
        auto state = loadedComposer();
        m_engine->on("GET", modelsPath, [](const RecordedRequest &) {
            ScriptedResponse response = ScriptedResponse::json(200, QJsonObject{{"models", engineList({"A|a|1|0"})}});
            response.delayMs = 50;
            return response;
        });
        // Nothing is listed at first, so loadedComposer() did not wait. The first request has to
        // be counted here, or the 2 below could not be told apart from it.
        QTRY_COMPARE(m_engine->count(modelsPath), 1); // the first load
        state->refreshModels();
        // The composer is destroyed with its reload still open. The test has no comparison for
        // what follows; it passes if the late answer touches nothing that is gone.
        state.reset();
        QTRY_COMPARE(m_engine->count(modelsPath), 2);
        QTest::qWait(80); // deliberate: the answer arrives for nobody
    }

    void downloadRecordsReloadAndRedraw()
    {
        answer({"SDXL Base 1.0|s|1|0"});
        const auto state = loadedComposer();
        QVERIFY(!state->isModelAvailable(QStringLiteral("Qwen-Image 2.1")));
        QSignalSpy changed(state.get(), &ComposerState::changed);
        // Taken after the first load, so the counts below measure only reloads caused by download
        // records.
        const int before = m_engine->count(modelsPath);

        ModelDownloadProgress record;
        record.modelId = QStringLiteral("qwen-image-2.1");
        record.status = ModelDownloadStatus::downloading;
        m_store->_emitProgress(record);
        record.downloaded = 10;
        m_store->_emitProgress(record); // more bytes, same status
        // Two records but one reload: the first changed the model's status, the second only its
        // byte count.
        QTRY_COMPARE(m_engine->count(modelsPath), before + 1);
        QTRY_VERIFY(changed.count() >= 1);
        QTest::qWait(50);                                  // deliberate: no second reload comes
        QCOMPARE(m_engine->count(modelsPath), before + 1); // the byte count alone reloads nothing

        // The files must be complete before the record is sent, as the presence answered "not
        // there" earlier and looks again when the status changes. The engine still lists only
        // SDXL, so the disk alone makes the model available.
        QVERIFY(ComposerTestSupport::writeDownloadedModel(m_home->modelsDir(), record.modelId));
        record.status = ModelDownloadStatus::downloaded;
        m_store->_emitProgress(record);
        QTRY_COMPARE(m_engine->count(modelsPath), before + 2);
        QVERIFY(state->isModelAvailable(QStringLiteral("Qwen-Image 2.1")));
    }

    void refreshModelsSeesFilesCopiedByHand()
    {
        const auto state = loadedComposer();
        QVERIFY(!state->isModelAvailable(QStringLiteral("Z-Image Turbo")));
        QVERIFY(ComposerTestSupport::writeDownloadedModel(m_home->modelsDir(), QStringLiteral("z-image-turbo")));
        // The files are there, but the check above stored its answer in the presence memo, and no
        // download record has come to clear it.
        QVERIFY(!state->isModelAvailable(QStringLiteral("Z-Image Turbo"))); // remembered
        QSignalSpy changed(state.get(), &ComposerState::changed);
        state->refreshModels();
        // Compared without running the event loop, so refreshModels() has to forget the stored
        // answers and signal before it returns, not when the engine replies.
        QCOMPARE(changed.count(), 1);
        QVERIFY(state->isModelAvailable(QStringLiteral("Z-Image Turbo")));
    }
};

// Runs on a QCoreApplication: the timers and loopback sockets get an event loop, and no display is
// needed.
QTEST_GUILESS_MAIN(TestComposerAvailability)
#include "tst_composer_availability.moc"
