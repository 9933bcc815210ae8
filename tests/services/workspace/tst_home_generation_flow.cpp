// The workspace controller's generation flow against the fake engine: project
// creation and titles, the stored generating and finished records with their media,
// late answers, database failures, retry and the in-memory cloud state.
#include <QtTest>

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

#include "fixtures/held_route.h"
#include "fixtures/library_holders.h"
#include "fixtures/library_tries.h"
#include "fixtures/workspace_fixture.h"
#include "support/loopback_port.h"
#include "support/raw_socket_server.h"
#include "services/library/generation_media.h"
#include "services/workspace/generation_job.h"
#include "services/workspace/generation_route.h"

using namespace std::chrono_literals;

namespace {
QJsonObject imageAnswer()
{
    return {{"image_base64", QString::fromLatin1(QByteArray("\xff\xd8\xff\xe0 picture").toBase64())},
            {"seed", 99},
            {"inference_time_ms", 120}};
}
} // namespace

class TestHomeGenerationFlow : public QObject
{
    Q_OBJECT
private:
    // A loaded workspace that knows the engine's models, whose image answers wait in `held`.
    static void holdImageAnswers(WorkspaceFixture &f, HeldRoute &held)
    {
        f.loaded();
        QVERIFY(f.knowModels());
        held.install(f.engine, "/generate");
    }

private slots:
    void deriveTitle_data()
    {
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("title");
        QTest::newRow("prefix any case, blanks") << "   CINEMATIC wide   shot of an  old   lighthouse "
                                                 << "Old lighthouse";
        QTest::newRow("prefix a") << "cinematic wide shot of a cat"
                                  << "Cat";
        QTest::newRow("raw photo of") << "raw photo of dunes"
                                      << "Dunes";
        QTest::newRow("picture of") << "Picture of the moon"
                                    << "The moon";
        QTest::newRow("first prefix only") << "photo of a photo of a dog"
                                           << "Photo of a dog";
        QTest::newRow("trimmed before compare") << "photo of a "
                                                << "Photo of a";
        QTest::newRow("spaces only") << "    "
                                     << "Untitled Creation";
        QTest::newRow("prefix only") << "a photo of "
                                     << "A photo of";
        QTest::newRow("exactly 30") << "abcdefghij abcdefghij abcdefgh"
                                    << "Abcdefghij abcdefghij abcdefgh";
        QTest::newRow("cut at space above 15") << "a quiet harbour town at dawn with boats"
                                               << "A quiet harbour town at dawn...";
        QTest::newRow("space at 15 stays") << "abcdefghijklmno pqrstuvwxyzabcdefgh"
                                           << "Abcdefghijklmno pqrstuvwxyzabc...";
        QTest::newRow("no space") << "abcdefghijklmnopqrstuvwxyzabcdefgh"
                                  << "Abcdefghijklmnopqrstuvwxyzabcd...";
        QTest::newRow("first letter only") << "élan vital"
                                           << "Élan vital";
    }
    void deriveTitle()
    {
        QFETCH(QString, prompt);
        QFETCH(QString, title);
        QCOMPARE(HomeController::_deriveTitle(prompt), title);
    }

    void firstProjectAtOpening()
    {
        WorkspaceFixture f;
        QSignalSpy loading(f.controller.get(), &HomeController::loadingChanged);
        f.loaded();
        QCOMPARE(f.controller->projectItems().size(), 1);
        QCOMPARE(f.controller->currentProject()->title, HomeController::firstProjectTitle);
        QVERIFY(f.controller->generationItems().isEmpty());
        QVERIFY(!f.controller->isLoading());
        QCOMPARE(loading.count(), 1);
        // A second opening keeps the one project.
        f.newController();
        f.loaded();
        QCOMPARE(f.controller->projectItems().size(), 1);
    }

    // Submission: the generating record is stored and shown before the request
    // leaves; the answer becomes the completed record with its media file.
    void submitStoresRunningThenFinished()
    {
        WorkspaceFixture f;
        HeldRoute held;
        holdImageAnswers(f, held);
        QSignalSpy finished(f.controller.get(), &HomeController::generationFinished);
        PromptSubmission s = WorkspaceFixture::submission("SDXL Base 1.0", "photo of a tall lighthouse");
        s.imageBytes = QByteArray("input");
        auto task = f.controller->_handlePromptSubmit(s);
        QVERIFY(held.waitFor(1));

        const QString projectId = f.controller->currentProject()->id;
        QCOMPARE(f.controller->currentProject()->title, QStringLiteral("Tall lighthouse"));
        QCOMPARE(f.controller->projectItems().first().title, QStringLiteral("Tall lighthouse"));
        QCOMPARE(f.controller->generationItems().size(), 1);
        const auto running = f.controller->generationItems().first();
        QCOMPARE(running->status, GenerationStatus::generating);
        QCOMPARE(running->negativePrompt, QStringLiteral("blurry"));
        QCOMPARE(running->inputImageBytes, QByteArray("input"));
        QVERIFY(!running->isCloud);
        QCOMPARE(f.stored(projectId).first().status, GenerationStatus::generating);
        QVERIFY(GenerationJob::isLive(running->id));

        held.answer(imageAnswer());
        AwaitTask::run(std::move(task));
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().at(1).toBool(), true);
        const GenerationItem done = f.stored(projectId).first();
        QCOMPARE(done.status, GenerationStatus::completed);
        QCOMPARE(done.seed, 99);
        QCOMPARE(done.inferenceTimeMs, 120);
        QVERIFY(done.imagePath && QFile::exists(*done.imagePath));
        QCOMPARE(f.controller->generationItems().first()->status, GenerationStatus::completed);
        QVERIFY(!GenerationJob::isLive(done.id));
        FakeEngineRoutes::install(f.engine);
    }

    void unavailableModelIsRefused()
    {
        WorkspaceFixture f;
        f.loaded();
        QSignalSpy toast(f.controller.get(), &HomeController::errorToast);
        AwaitTask::run(f.controller->_handlePromptSubmit(WorkspaceFixture::submission("FLUX.1 Kontext [dev]")));
        QCOMPARE(toast.count(), 1);
        QCOMPARE(toast.first().first().toString(),
                 QStringLiteral("Cannot generate: Model \"FLUX.1 Kontext [dev]\" is not downloaded. Please "
                                "download it or launch a Cloud GPU instance with it."));
        QVERIFY(f.stored(f.controller->currentProject()->id).isEmpty());
        QCOMPARE(f.controller->currentProject()->title, HomeController::firstProjectTitle);
        QCOMPARE(f.engine.count("/generate"), 0);
    }

    // Retitle from the prompt for "New Creation…"/"Untitled…" or an empty feed; else only touch.
    void projectTitleRules_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("hasGenerations");
        QTest::addColumn<QString>("expected");
        QTest::newRow("new creation") << "New Creation 2" << true << "Blue whale";
        QTest::newRow("untitled") << "Untitled Project 1" << true << "Blue whale";
        QTest::newRow("empty feed") << "My film" << false << "Blue whale";
        QTest::newRow("kept") << "My film" << true << "My film";
    }
    void projectTitleRules()
    {
        QFETCH(QString, title);
        QFETCH(bool, hasGenerations);
        QFETCH(QString, expected);
        WorkspaceFixture f;
        ProjectItem project{QStringLiteral("100"), title, false, QDateTime::currentDateTime(),
                            QDateTime::currentDateTime()};
        AwaitTask::run(f.database->insertProject(project));
        if (hasGenerations) {
            GenerationItem old;
            old.id = QStringLiteral("101");
            old.projectId = project.id;
            old.prompt = QStringLiteral("old");
            old.aspectRatio = QStringLiteral("1:1");
            old.modelName = QStringLiteral("SDXL Base 1.0");
            old.timestamp = QDateTime::currentDateTime().addSecs(-10);
            old.status = GenerationStatus::completed;
            AwaitTask::run(f.database->insertGeneration(old));
        }
        f.loaded();
        AwaitTask::run(
            f.controller->_handlePromptSubmit(WorkspaceFixture::submission("Offline Mock Mode", "blue whale")));
        QCOMPARE(f.controller->currentProject()->title, expected);
        QCOMPARE(AwaitTask::run(f.database->getAllProjects()).first().title, expected);
    }

    // Without a current project a new one is made, titled from the prompt, with an id
    // that replaces no stored project; generation ids skip ids already stored.
    void newProjectAndUniqueIds()
    {
        WorkspaceFixture f;
        qint64 clock = 5000;
        EpochIdSource ids([&clock] { return clock; });
        f.controller.reset();
        StudioServices services = f.services();
        services.ids = &ids;
        ScopedStudioServices installed(services);
        HomeController controller;
        ProjectItem taken{QStringLiteral("5000"), QStringLiteral("Keep me"), false, QDateTime::currentDateTime(),
                          QDateTime::currentDateTime()};
        AwaitTask::run(f.database->insertProject(taken));
        GenerationItem old;
        old.id = QStringLiteral("5002");
        old.projectId = taken.id;
        old.prompt = QStringLiteral("old prompt");
        old.aspectRatio = QStringLiteral("1:1");
        old.modelName = QStringLiteral("SDXL Base 1.0");
        old.timestamp = QDateTime::currentDateTime();
        old.status = GenerationStatus::completed;
        AwaitTask::run(f.database->insertGeneration(old));

        AwaitTask::run(
            controller._handlePromptSubmit(WorkspaceFixture::submission("Offline Mock Mode", "raw photo of a fox")));
        QCOMPARE(controller.currentProject()->id, QStringLiteral("5001"));
        QCOMPARE(controller.currentProject()->title, QStringLiteral("Fox"));
        const auto projects = AwaitTask::run(f.database->getAllProjects());
        QCOMPARE(projects.size(), 2);
        for (const auto &project : projects) {
            if (project.id == QLatin1String("5000"))
                QCOMPARE(project.title, QStringLiteral("Keep me"));
        }
        QCOMPARE(f.stored("5000").first().prompt, QStringLiteral("old prompt"));
        const auto mine = f.stored("5001");
        QCOMPARE(mine.size(), 1);
        QCOMPARE(mine.first().id, QStringLiteral("5003"));
        QCOMPARE(mine.first().status, GenerationStatus::completed);
    }

    // Missing inputs end as a failed generation with the route's text (no request).
    void missingInputIsFailedGeneration()
    {
        WorkspaceFixture f;
        f.listUpscaler();
        f.loaded();
        QVERIFY(f.knowModels());
        AwaitTask::run(f.controller->_handlePromptSubmit(WorkspaceFixture::submission("Real-ESRGAN x4plus")));
        const GenerationItem item = f.stored(f.controller->currentProject()->id).first();
        QCOMPARE(item.status, GenerationStatus::failed);
        QCOMPARE(item.errorMessage,
                 QStringLiteral("Enhancer requires an image to upscale. Please attach or drop an image."));
        QCOMPARE(f.engine.count("/enhance"), 0);
        QVERIFY(f.controller->canRetry(item.id));
        FakeEngineRoutes::install(f.engine);
    }

    // An answer that arrives after the workspace went away is stored all the same.
    void lateAnswerIsStored()
    {
        WorkspaceFixture f;
        HeldRoute held;
        holdImageAnswers(f, held);
        auto task = f.controller->_handlePromptSubmit(WorkspaceFixture::submission("SDXL Base 1.0"));
        QVERIFY(held.waitFor(1));
        const QString projectId = f.controller->currentProject()->id;
        const QString id = f.controller->generationItems().first()->id;
        f.controller->dispose();
        f.controller.reset();
        AwaitTask::run(std::move(task));
        held.answer(imageAnswer());
        QVERIFY(WorkspaceFixture::waitUntil([&] { return !GenerationJob::isLive(id); }));
        const GenerationItem done = f.stored(projectId).first();
        QCOMPARE(done.status, GenerationStatus::completed);
        QVERIFY(done.imagePath && QFile::exists(*done.imagePath));
        FakeEngineRoutes::install(f.engine);
    }

    // A media file that cannot be written marks the generation failed, not generating.
    void storeFailureMarksFailed()
    {
        WorkspaceFixture f;
        f.loaded();
        QVERIFY(f.knowModels());
        // The media folder replaced by a plain file: no media can be written there.
        const QString media = f.database->mediaFolder();
        QVERIFY(QDir(media).removeRecursively());
        QFile blocker(media);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QSignalSpy finished(f.controller.get(), &HomeController::generationFinished);
        AwaitTask::run(f.controller->_handlePromptSubmit(WorkspaceFixture::submission("SDXL Base 1.0")));
        QVERIFY(QFile::remove(media));
        QVERIFY(QDir().mkpath(media));
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().at(1).toBool(), false);
        const GenerationItem item = f.stored(f.controller->currentProject()->id).first();
        QCOMPARE(item.status, GenerationStatus::failed);
        QVERIFY(item.errorMessage && !item.errorMessage->isEmpty());
    }

    // Retry replays the failed request's own route and inputs; an item without them
    // (an earlier workspace) offers no retry.
    void retryReplaysOwnRequest()
    {
        WorkspaceFixture f;
        f.loaded();
        QVERIFY(f.knowModels());
        f.engine.replyJson("POST", "/wan2_1", 500, {{"detail", "CUDA out of memory"}});
        PromptSubmission s = WorkspaceFixture::submission("Wan 2.1 T2V 1.3B");
        s.imageBase64 = QStringLiteral("U1RBUlQ=");
        s.endImageBase64 = QStringLiteral("RU5E");
        s.steps = 12;
        AwaitTask::run(f.controller->_handlePromptSubmit(s));
        const auto item = f.controller->generationItems().first();
        QCOMPARE(item->status, GenerationStatus::failed);
        QVERIFY(f.controller->canRetry(item->id));
        const QJsonObject first = f.engine.requests("/wan2_1").first().json();
        QVERIFY(!first.contains("end_image_base64"));

        FakeEngineRoutes::install(f.engine);
        AwaitTask::run(f.controller->_retryItem(item->id));
        QCOMPARE(f.engine.count("/wan2_1"), 2);
        QCOMPARE(f.engine.requests("/wan2_1").last().json(), first);
        QCOMPARE(f.engine.count("/generate"), 0);
        const GenerationItem done = f.stored(item->projectId).first();
        QCOMPARE(done.status, GenerationStatus::completed);
        QVERIFY(done.videoPath && QFile::exists(*done.videoPath));
        QVERIFY(!f.controller->canRetry(item->id));

        // A failed generation that a new workspace finds has no request to replay.
        f.engine.replyJson("POST", "/generate", 500, {{"detail", "boom"}});
        AwaitTask::run(f.controller->_handlePromptSubmit(WorkspaceFixture::submission("SDXL Base 1.0")));
        const QString failedId = f.controller->generationItems().last()->id;
        QVERIFY(f.controller->canRetry(failedId));
        f.newController();
        f.loaded();
        QCOMPARE(f.controller->generation(failedId)->status, GenerationStatus::failed);
        QVERIFY(!f.controller->canRetry(failedId));
        AwaitTask::run(f.controller->_retryItem(failedId));
        QCOMPARE(f.engine.count("/generate"), 1);
        FakeEngineRoutes::install(f.engine);
    }

    // The cloud state and the mock mark survive every reload.
    // After a completion its record is read back from the library into its place: no
    // media is read with it (the feed reads a file when it shows it), the other records
    // are left as they are, and each record's file gives what is on disk now.
    void completionReadsOnlyItsOwnMedia()
    {
        WorkspaceFixture f;
        HeldRoute held;
        holdImageAnswers(f, held);
        auto firstTask = f.controller->_handlePromptSubmit(WorkspaceFixture::submission("SDXL Base 1.0"));
        QVERIFY(held.waitFor(1));
        held.answer(imageAnswer());
        AwaitTask::run(std::move(firstTask));
        const auto first = f.controller->generationItems().first();
        const QByteArray shown("\xff\xd8\xff\xe0 picture");
        QCOMPARE(GenerationMedia::imageNow(*first), std::optional<QByteArray>(shown));
        QVERIFY(first->imagePath);
        const QString firstPath = *first->imagePath;

        // The first file changes behind the workspace's back.
        const QByteArray changed("\xff\xd8\xff\xe0 changed on disk");
        {
            QFile file(firstPath);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(file.write(changed), changed.size());
        }

        QSignalSpy listed(f.controller.get(), &HomeController::generationsChanged);
        QSignalSpy readBack(f.controller.get(), &HomeController::generationChanged);
        auto secondTask = f.controller->_handlePromptSubmit(WorkspaceFixture::submission("SDXL Base 1.0"));
        QVERIFY(held.waitFor(1));
        const int listedBeforeAnswer = int(listed.count());
        readBack.clear();
        QJsonObject answer = imageAnswer();
        answer["image_base64"] = QString::fromLatin1(QByteArray("\xff\xd8\xff\xe0 second").toBase64());
        held.answer(answer);
        AwaitTask::run(std::move(secondTask));
        QCOMPARE(listed.count(), listedBeforeAnswer); // the list itself is not read again
        QCOMPARE(readBack.count(), 1);
        QCOMPARE(readBack.first().first().toString(), f.controller->generationItems().last()->id);

        const auto items = f.controller->generationItems();
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[0]->id, first->id);
        QCOMPARE(items[0]->imagePath, std::optional<QString>(firstPath));
        QVERIFY(!items[0]->imageBytes); // not read again: records hold no media
        QCOMPARE(items[1]->status, GenerationStatus::completed);
        QCOMPARE(GenerationMedia::imageNow(*items[1]), std::optional<QByteArray>("\xff\xd8\xff\xe0 second"));

        // A full reload reads every file.
        AwaitTask::run(f.controller->_loadGenerations());
        QCOMPARE(GenerationMedia::imageNow(*f.controller->generationItems().first()),
                 std::optional<QByteArray>(changed));
        FakeEngineRoutes::install(f.engine);
    }

    // A retried generation's media is read again after its new answer.
    void retryReadsItsNewMedia()
    {
        WorkspaceFixture f;
        HeldRoute held;
        holdImageAnswers(f, held);
        auto task = f.controller->_handlePromptSubmit(WorkspaceFixture::submission("SDXL Base 1.0"));
        QVERIFY(held.waitFor(1));
        held.answer(QJsonObject{{"image_base64", QString()}}); // no media: failed
        AwaitTask::run(std::move(task));
        const QString id = f.controller->generationItems().first()->id;
        QCOMPARE(f.controller->generationItems().first()->status, GenerationStatus::failed);
        QVERIFY(f.controller->canRetry(id));

        auto retry = f.controller->_retryItem(id);
        QVERIFY(held.waitFor(1));
        held.answer(imageAnswer());
        AwaitTask::run(std::move(retry));
        const auto item = f.controller->generation(id);
        QCOMPARE(item->status, GenerationStatus::completed);
        QCOMPARE(GenerationMedia::imageNow(*item), std::optional<QByteArray>("\xff\xd8\xff\xe0 picture"));
        FakeEngineRoutes::install(f.engine);
    }

    void cloudStateSurvivesReload()
    {
        WorkspaceFixture f;
        f.loaded();
        AwaitTask::run(f.controller->_handlePromptSubmit(WorkspaceFixture::submission("Offline Mock Mode")));
        const auto item = f.controller->generationItems().first();
        QVERIFY(item->isMock);
        QCOMPARE(item->status, GenerationStatus::completed);
        GenerationCloudState state = *f.controller->cloudState(item->id);
        state.savedToCloud = true;
        state.cloudId = QStringLiteral("cloud-7");
        state.isPublic = true;
        state.moderationStatus = QStringLiteral("pending_review");
        f.controller->setCloudState(item->id, state);
        AwaitTask::run(f.controller->_loadGenerations());
        const auto reloaded = f.controller->generationItems().first();
        QVERIFY(reloaded.get() != item.get());
        QCOMPARE(GenerationCloudState::of(*reloaded), state);
        QVERIFY(reloaded->isMock);
    }

    // Failed requests are kept for Retry as bytes, within a bound: the oldest go first,
    // one larger than the whole budget is not kept, and Retry is offered only for what
    // is kept.
    void failedRequestsKeptBoundedAsBytes()
    {
        WorkspaceFixture f;
        f.loaded();
        QVERIFY(f.knowModels());
        f.engine.replyJson("POST", "/wan2_1", 500, {{"detail", "CUDA out of memory"}});
        RetryRequests::Limits limits;
        limits.maxRequests = 2;
        limits.maxBytes = 4096;
        f.controller->retryRequests().setLimits(limits);
        QStringList ids;
        for (int i = 0; i < 3; ++i) {
            PromptSubmission s = WorkspaceFixture::submission("Wan 2.1 T2V 1.3B", QStringLiteral("clip %1").arg(i));
            s.imageBase64 = QString::fromLatin1(QByteArray(1000, 'A'));
            s.imageBytes = QByteArray(750, 'x');
            AwaitTask::run(f.controller->_handlePromptSubmit(s));
            ids << f.controller->generationItems().last()->id;
        }
        QVERIFY(!f.controller->canRetry(ids[0])); // the oldest went
        QVERIFY(f.controller->canRetry(ids[1]));
        QVERIFY(f.controller->canRetry(ids[2]));
        QCOMPARE(f.controller->retryRequests().size(), 2);
        // The Base64 text is kept as one byte a character, the unused byte copies not at all.
        QVERIFY(f.controller->retryRequests().totalBytes() < 2 * (1000 + 200));

        // Larger than the whole budget: failed, and no retry offered.
        PromptSubmission big = WorkspaceFixture::submission("Wan 2.1 T2V 1.3B", "big clip");
        big.imageBase64 = QString::fromLatin1(QByteArray(8192, 'A'));
        AwaitTask::run(f.controller->_handlePromptSubmit(big));
        const auto bigItem = f.controller->generationItems().last();
        QCOMPARE(bigItem->status, GenerationStatus::failed);
        QVERIFY(!f.controller->canRetry(bigItem->id));
        QVERIFY(f.controller->canRetry(ids[2]));

        // A kept request replays its own inputs.
        const int before = f.engine.count("/wan2_1");
        AwaitTask::run(f.controller->_retryItem(ids[2]));
        QCOMPARE(f.engine.count("/wan2_1"), before + 1);
        QCOMPARE(f.engine.requests("/wan2_1").last().json().value("image_base64").toString(),
                 QString::fromLatin1(QByteArray(1000, 'A')));
        FakeEngineRoutes::install(f.engine);
    }

    // An answer of status 200 whose bytes are no media of its kind is a failure.
    void answerWithoutMediaIsFailure()
    {
        WorkspaceFixture f;
        f.loaded();
        QVERIFY(f.knowModels());
        f.engine.replyJson("POST", "/generate", 200,
                           {{"image_base64", QString::fromLatin1(QByteArray(270, 'z').toBase64())}, {"seed", 1}});
        AwaitTask::run(f.controller->_handlePromptSubmit(WorkspaceFixture::submission("SDXL Base 1.0")));
        const GenerationItem item = f.stored(f.controller->currentProject()->id).first();
        QCOMPARE(item.status, GenerationStatus::failed);
        QVERIFY(!item.imagePath);
        QCOMPARE(item.errorMessage,
                 std::optional<QString>("The engine's answer held no picture (270 bytes that are no picture file)."));
        QVERIFY(QDir(f.database->mediaFolder()).isEmpty());
        f.engine.replyJson("POST", "/wan2_1", 200,
                           {{"video_base64", QString::fromLatin1(QByteArray("18 bytes, no mp4..").toBase64())}});
        AwaitTask::run(f.controller->_handlePromptSubmit(WorkspaceFixture::submission("Wan 2.1 T2V 1.3B")));
        const auto video = f.controller->generationItems().last();
        QCOMPARE(video->status, GenerationStatus::failed);
        QVERIFY(!video->videoPath);
        FakeEngineRoutes::install(f.engine);
    }

    // An engine that was never reached is stood in for by the offline mock, whose result
    // is marked as a mock; one that took the request and dropped the connection leaves a
    // failed generation with a plain sentence, never a made-up success.
    void droppedEngineAnswer_data()
    {
        QTest::addColumn<bool>("reached");
        QTest::newRow("engine stopped: the mock, marked") << false;
        QTest::newRow("dropped after the request: a failure") << true;
    }
    void droppedEngineAnswer()
    {
        QFETCH(bool, reached);
        WorkspaceFixture f;
        f.loaded();
        QVERIFY(f.knowModels());
        RawSocketServer dropping(RawSocketServer::Behaviour::CloseAfterRequest);
        QVERIFY(dropping.start());
        const QString address = reached ? dropping.origin().toString() : loopbackOrigin(unusedLoopbackPort());
        ScopedEngineAddress engine(EngineAddress::onlyLocal(address));
        AwaitTask::run(f.controller->_handlePromptSubmit(WorkspaceFixture::submission("SDXL Base 1.0")));
        const auto shown = f.controller->generationItems().last();
        const GenerationItem stored = f.stored(f.controller->currentProject()->id).last();
        if (!reached) {
            QCOMPARE(stored.status, GenerationStatus::completed);
            QVERIFY(shown->isMock);
            return;
        }
        QCOMPARE(stored.status, GenerationStatus::failed);
        QVERIFY(!stored.imagePath && !stored.seed);
        QVERIFY(!shown->isMock);
        QCOMPARE(stored.errorMessage,
                 std::optional<QString>("The engine closed the connection before it answered. Please retry."));
        QVERIFY(QDir(f.database->mediaFolder()).isEmpty());
        QVERIFY(dropping.requestLines().contains("POST /generate HTTP/1.1"));
    }

    // A workspace opened again learns the outcome of a job the earlier one started: that
    // record is read back into its place, the feed's list is not read again.
    void reopenedWorkspaceHearsEarlierJob()
    {
        WorkspaceFixture f;
        HeldRoute held;
        holdImageAnswers(f, held);
        auto task = f.controller->_handlePromptSubmit(WorkspaceFixture::submission("SDXL Base 1.0"));
        QVERIFY(held.waitFor(1));
        const QString id = f.controller->generationItems().first()->id;
        f.newController();
        AwaitTask::run(std::move(task));
        f.loaded();
        QCOMPARE(f.controller->generation(id)->status, GenerationStatus::generating);
        QSignalSpy listed(f.controller.get(), &HomeController::generationsChanged);
        QSignalSpy readBack(f.controller.get(), &HomeController::generationChanged);
        held.answer(imageAnswer());
        QVERIFY(WorkspaceFixture::waitUntil([&] {
            const auto item = f.controller->generation(id);
            return item && item->status == GenerationStatus::completed;
        }));
        QVERIFY(GenerationMedia::imageNow(*f.controller->generation(id)));
        QCOMPARE(listed.count(), 0);
        QCOMPARE(readBack.count(), 1);
        QCOMPARE(readBack.first().first().toString(), id);
        FakeEngineRoutes::install(f.engine);
    }

    // What the library does not store stays with the generation across reloads.
    void unstoredInputsSurviveReload()
    {
        WorkspaceFixture f;
        f.loaded();
        PromptSubmission s = WorkspaceFixture::submission("Offline Mock Mode");
        s.language = QStringLiteral("fr");
        s.referenceAudioName = QStringLiteral("sample.wav");
        s.imageBytes = QByteArray("input picture");
        s.referenceVideoName = QStringLiteral("dance.mp4");
        AwaitTask::run(f.controller->_handlePromptSubmit(s));
        AwaitTask::run(f.controller->_loadGenerations());
        const auto item = f.controller->generationItems().first();
        QCOMPARE(item->status, GenerationStatus::completed);
        QCOMPARE(item->language, std::optional<QString>("fr"));
        QCOMPARE(item->referenceAudioName, std::optional<QString>("sample.wav"));
        QCOMPARE(item->inputImageBytes, std::optional<QByteArray>("input picture"));
        QCOMPARE(item->referenceVideoName, std::optional<QString>("dance.mp4"));
    }

    // A library that cannot take the new generation keeps nothing of it, says why and
    // hands the request back whole (the composer puts its prompt and attachments back).
    void libraryThatCannotStoreRefusesVisibly_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("reason");
        QTest::newRow("read-only") << "PRAGMA query_only = ON"
                                   << "readonly";
        QTest::newRow("full at the insert") << "CREATE TEMP TRIGGER full BEFORE INSERT ON generations "
                                               "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END"
                                            << "database or disk is full";
    }
    void libraryThatCannotStoreRefusesVisibly()
    {
        QFETCH(QString, setup);
        QFETCH(QString, reason);
        WorkspaceFixture f;
        f.loaded();
        QSqlQuery query(f.database->db());
        QVERIFY2(query.exec(setup), qPrintable(query.lastError().text()));
        QSignalSpy toast(f.controller.get(), &HomeController::errorToast);
        QSignalSpy refused(f.controller.get(), &HomeController::submissionRefused);
        PromptSubmission press = WorkspaceFixture::submission("Offline Mock Mode", "a lone tree");
        press.imageBytes = QByteArray("photo");
        press.imageBase64 = QString::fromLatin1(QByteArray("photo").toBase64());
        press.imageName = QStringLiteral("tree.png");
        AwaitTask::run(f.controller->_handlePromptSubmit(press));
        QCOMPARE(toast.count(), 1);
        QVERIFY2(toast.first().first().toString().contains(reason), qPrintable(toast.first().first().toString()));
        QCOMPARE(refused.count(), 1);
        const auto back = refused.first().first().value<PromptSubmission>();
        QCOMPARE(back.prompt, QStringLiteral("a lone tree"));
        QCOMPARE(back.imageBytes, press.imageBytes);
        QCOMPARE(back.imageName, press.imageName);
        QVERIFY(f.controller->generationItems().isEmpty());
        QVERIFY(query.exec("PRAGMA query_only = OFF"));
        QVERIFY(query.exec("DROP TRIGGER IF EXISTS full"));
    }

    void pressInAProjectDeletedMeanwhile_data()
    {
        QTest::addColumn<bool>("othersLeft");
        QTest::newRow("the only project") << false;
        QTest::newRow("another one is left") << true;
    }
    // The project shown was deleted behind the workspace's back (its row is gone): a press
    // starts nothing, in no other project either, and the user is told and gets the request
    // back; the next press goes to the project shown then (a new one when none is left).
    void pressInAProjectDeletedMeanwhile()
    {
        QFETCH(bool, othersLeft);
        WorkspaceFixture f;
        f.loaded();
        const QString gone = f.controller->currentProject()->id;
        if (othersLeft) {
            ProjectItem other;
            other.id = QStringLiteral("1690000000000");
            other.title = QStringLiteral("Other");
            other.createdAt = other.updatedAt = QDateTime::currentDateTime().addDays(-1);
            AwaitTask::run(f.database->insertProject(other));
        }
        QSqlQuery query(f.database->db());
        QVERIFY(query.exec(QStringLiteral("DELETE FROM projects WHERE id = '%1'").arg(gone)));
        QSignalSpy toast(f.controller.get(), &HomeController::errorToast);
        QSignalSpy refused(f.controller.get(), &HomeController::submissionRefused);
        AwaitTask::run(f.controller->_handlePromptSubmit(WorkspaceFixture::submission("Offline Mock Mode", "a fox")));
        QCOMPARE(toast.count(), 1);
        QVERIFY2(toast.first().first().toString().contains("deleted"), qPrintable(toast.first().first().toString()));
        QCOMPARE(refused.count(), 1);
        QCOMPARE(refused.first().first().value<PromptSubmission>().prompt, QStringLiteral("a fox"));
        QVERIFY(f.controller->generationItems().isEmpty());
        QVERIFY(f.stored(gone).isEmpty());
        QVERIFY(f.stored(QStringLiteral("1690000000000")).isEmpty());
        QCOMPARE(GenerationJob::liveCount(), 0);

        AwaitTask::run(f.controller->_handlePromptSubmit(WorkspaceFixture::submission("Offline Mock Mode", "a fox")));
        QCOMPARE(toast.count(), 1);
        QVERIFY(f.controller->currentProject());
        const QString now = f.controller->currentProject()->id;
        QVERIFY(now != gone);
        if (othersLeft)
            QCOMPARE(now, QStringLiteral("1690000000000"));
        QCOMPARE(f.stored(now).size(), 1);
    }

    // The sqlite3 program holds the library at the press: the window keeps answering
    // while the press waits for it; past the bound nothing is stored, the user is told,
    // and the request comes back with its attachment.
    void pressWhileAnotherProgramHoldsTheLibrary()
    {
        WorkspaceFixture f;
        f.loaded();
        f.database->setOptions(
            {.busyBound = std::chrono::milliseconds(600), .busyRetry = std::chrono::milliseconds(20)});
        SqliteHolder holder;
        if (!holder.hold(f.database->databasePath()))
            QSKIP("the sqlite3 program is not installed");
        QSignalSpy toast(f.controller.get(), &HomeController::errorToast);
        QSignalSpy refused(f.controller.get(), &HomeController::submissionRefused);
        PromptSubmission press = WorkspaceFixture::submission("Offline Mock Mode", "a lone tree");
        press.imageBytes = QByteArray("photo");
        press.imageBase64 = QString::fromLatin1(QByteArray("photo").toBase64());
        press.imageName = QStringLiteral("tree.png");
        // The wait is over at the refusal: the tries after it are not the press's.
        LibraryTries tries(*f.database);
        QObject context;
        connect(f.controller.get(), &HomeController::submissionRefused, &context, [&tries] { tries.stop(); });
        AwaitTask::run(f.controller->_handlePromptSubmit(press));
        qInfo("press while held: %lld tries", qlonglong(tries.count()));
        QVERIFY2(tries.whatHeldTheLoop().isEmpty(), qPrintable(tries.whatHeldTheLoop()));
        QCOMPARE(toast.count(), 1);
        QVERIFY2(toast.first().first().toString().contains("held locked by another program"),
                 qPrintable(toast.first().first().toString()));
        QCOMPARE(refused.count(), 1);
        const auto back = refused.first().first().value<PromptSubmission>();
        QCOMPARE(back.prompt, QStringLiteral("a lone tree"));
        QCOMPARE(back.imageBytes, std::optional<QByteArray>("photo"));
        QCOMPARE(back.imageName, std::optional<QString>("tree.png"));
        QVERIFY(f.controller->generationItems().isEmpty());
        holder.release();
        QVERIFY(f.stored(f.controller->currentProject()->id).isEmpty());
    }

    // An answer that arrives while the sqlite3 program holds the library: the window
    // keeps answering, the picture is kept in the media folder, the user is told once the
    // wait passes the bound, and the result is stored as soon as the lock is let go.
    void answerWhileAnotherProgramHoldsTheLibrary()
    {
        WorkspaceFixture f;
        HeldRoute held;
        holdImageAnswers(f, held);
        f.database->setOptions(
            {.busyBound = std::chrono::milliseconds(300), .busyRetry = std::chrono::milliseconds(20)});
        QSignalSpy toast(f.controller.get(), &HomeController::errorToast);
        auto task = f.controller->_handlePromptSubmit(WorkspaceFixture::submission("SDXL Base 1.0", "a lighthouse"));
        QVERIFY(held.waitFor(1));
        const QString id = f.controller->generationItems().first()->id;
        const QString projectId = f.controller->currentProject()->id;
        SqliteHolder holder;
        if (!holder.hold(f.database->databasePath()))
            QSKIP("the sqlite3 program is not installed");
        LibraryTries tries(*f.database);
        held.answer(imageAnswer());
        QVERIFY(WorkspaceFixture::waitUntil([&] { return toast.count() == 1; }));
        QVERIFY2(toast.first().first().toString().contains("will be saved"),
                 qPrintable(toast.first().first().toString()));
        const QString picture = QDir(f.database->mediaFolder()).filePath(id + ".jpg");
        QVERIFY(QFile::exists(picture));
        // Reading goes on meanwhile: the row is still generating.
        QCOMPARE(f.stored(projectId).first().status, GenerationStatus::generating);
        // The library stays held past the bound while the store tries again a few times.
        const qsizetype triesAtTheToast = tries.count();
        QVERIFY(WorkspaceFixture::waitUntil([&] { return tries.count() >= triesAtTheToast + 5; }));
        QVERIFY(QFile::exists(picture));
        tries.stop();
        qInfo("answer while held: %lld tries", qlonglong(tries.count()));
        QVERIFY2(tries.whatHeldTheLoop().isEmpty(), qPrintable(tries.whatHeldTheLoop()));

        holder.release();
        AwaitTask::run(std::move(task));
        const GenerationItem done = f.stored(projectId).first();
        QCOMPARE(done.status, GenerationStatus::completed);
        QCOMPARE(done.imagePath, std::optional<QString>(picture));
        QCOMPARE(done.seed, 99);
        QCOMPARE(f.controller->generationItems().first()->status, GenerationStatus::completed);
        QCOMPARE(toast.count(), 1);
        FakeEngineRoutes::install(f.engine);
    }

    // The library goes (with the studio's services) while an answer waits for another
    // program to let it go: its job goes with it and ends on the next try without reading
    // anything of itself; the picture already in the media folder completes the
    // generation when the library opens again.
    void libraryGoneWhileAnAnswerWaitsForIt()
    {
        WorkspaceFixture f;
        HeldRoute held;
        holdImageAnswers(f, held);
        f.database->setOptions(
            {.busyBound = std::chrono::milliseconds(300), .busyRetry = std::chrono::milliseconds(20)});
        auto task = f.controller->_handlePromptSubmit(WorkspaceFixture::submission("SDXL Base 1.0", "a lighthouse"));
        QVERIFY(held.waitFor(1));
        const QString id = f.controller->generationItems().first()->id;
        const QString projectId = f.controller->currentProject()->id;
        SqliteHolder holder;
        if (!holder.hold(f.database->databasePath()))
            QSKIP("the sqlite3 program is not installed");
        held.answer(imageAnswer());
        const QString picture = QDir(f.database->mediaFolder()).filePath(id + ".jpg");
        QVERIFY(WorkspaceFixture::waitUntil([&] { return QFile::exists(picture); }));

        f.controller.reset();
        AwaitTask::run(std::move(task));
        f.database.reset();
        QVERIFY(WorkspaceFixture::waitUntil([&] { return !GenerationJob::isLive(id); }));
        holder.release();

        f.database = std::make_unique<DatabaseService>(f.home.filePath("library"));
        AwaitTask::run(f.database->init());
        f.newController();
        f.loaded();
        const GenerationItem kept = f.stored(projectId).first();
        QCOMPARE(kept.status, GenerationStatus::completed);
        QCOMPARE(kept.imagePath, std::optional<QString>(picture));
        FakeEngineRoutes::install(f.engine);
    }

    // A studio closed while its answer waited for the library: the media was written
    // whole, so the next start completes the generation with it instead of marking it
    // interrupted (and a later sweep removing the file), for every kind of media.
    void answerWrittenBeforeTheStudioClosedIsKept_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("extension");
        QTest::newRow("picture") << "SDXL Base 1.0"
                                 << "jpg";
        QTest::newRow("picture named by its bytes") << "SDXL Base 1.0"
                                                    << "png";
        QTest::newRow("speech") << "Chatterbox TTS"
                                << "wav";
        QTest::newRow("video") << "Wan 2.1 T2V 1.3B"
                               << "mp4";
    }
    void answerWrittenBeforeTheStudioClosedIsKept()
    {
        QFETCH(QString, model);
        QFETCH(QString, extension);
        WorkspaceFixture f;
        f.loaded();
        const QString projectId = f.controller->currentProject()->id;
        GenerationItem item;
        item.id = QStringLiteral("1700000000000");
        item.projectId = projectId;
        item.prompt = QStringLiteral("a lighthouse");
        item.aspectRatio = QStringLiteral("1:1");
        item.modelName = model;
        item.status = GenerationStatus::generating;
        item.timestamp = QDateTime::currentDateTime();
        AwaitTask::run(f.database->insertGeneration(item));
        const QString media = QDir(f.database->mediaFolder()).filePath(item.id + "." + extension);
        QFile file(media);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("written whole before the studio closed");
        file.close();

        f.newController();
        f.loaded();
        const GenerationItem kept = f.stored(projectId).first();
        QCOMPARE(kept.status, GenerationStatus::completed);
        QCOMPARE(kept.imagePath, std::optional<QString>(media));
        QVERIFY(QFile::exists(media));
    }

    void cloudModeMarksItemsCloud()
    {
        WorkspaceFixture f;
        f.loaded();
        f.address->setCloudUrl(f.engineUrl()); // any known gateway
        AwaitTask::run(f.controller->_setExecutionMode(StudioExecutionMode::cloud));
        AwaitTask::run(f.controller->_handlePromptSubmit(WorkspaceFixture::submission("Offline Mock Mode")));
        QVERIFY(f.controller->generationItems().first()->isCloud);
        AwaitTask::run(f.controller->_loadGenerations());
        QVERIFY(f.controller->generationItems().first()->isCloud);
    }
};

QTEST_GUILESS_MAIN(TestHomeGenerationFlow)
#include "tst_home_generation_flow.moc"
