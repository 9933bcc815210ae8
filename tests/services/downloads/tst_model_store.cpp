/*
 * Tests ModelDownloadService on real files in a temporary home, together with the id alias table,
 * the df parser and the progress records. Each test starts from a fresh home and a fresh store. It
 * lays out model folders by hand, mostly as sparse files plus a completion stamp, then calls the
 * store and compares its answers with what is on disk. Coroutine results are obtained through
 * AwaitTask, while progress signals are caught by spies and waited for, because they arrive later
 * than the call that causes them. Model ids are often given in different spellings on purpose, so
 * that lookups also exercise id normalization.
 */
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include <unistd.h>

#include <QCoro/QCoroTask>

#include "support/await_task.h"
#include "support/log_capture.h"
#include "services/common/disk_space.h"
#include "services/downloads/model_download_service.h"
#include "services/downloads/model_id_aliases.h"
#include "support/task_outcome.h"
#include "support/temp_home.h"

namespace {
// Creates the parent folders first, since QFile does not make them, then gives the file the wanted
// length without writing content. QVERIFY in a helper marks the test as failed but returns only
// from the helper, so the calling test carries on.
void writeFile(const QString &path, qint64 size)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.resize(size)); // sparse: large sizes cost no disk
}

// A file that cannot be opened gives a null string, so a missing file shows up as a failed
// comparison with the expected text.
QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The 64-bit type matters: 3000 * MiB is 3,145,728,000, which does not fit in a signed 32-bit
// integer.
constexpr qint64 MiB = 1024 * 1024;
using Files = QList<QPair<QString, qint64>>;
} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// slot of the same name without the suffix. The helpers stay in the plain private section so that
// they are not run as tests.
class TestModelStore : public QObject
{
    Q_OBJECT
private:
    // Declared before the store, so that it is destroyed after it: the store's folders lie inside
    // this home.
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<ModelDownloadService> m_store;

    // Marks the model's folder as the result of a completed download.
    void stamp(const QString &id) { writeFile(model(id, ModelDownloadService::completionStamp), 20); }

    // Path of a model's folder, or of a file inside it. The id is used exactly as given, without
    // normalization, so pass the canonical form, such as "flux-kontext-dev", and not a display
    // name.
    QString model(const QString &id, const QString &relative = {}) const
    {
        const QString folder = QDir(m_home->modelsDir()).filePath(id);
        return relative.isEmpty() ? folder : QDir(folder).filePath(relative);
    }

    // The engine's fixed model folders, made by hand as this user (the link step never makes them).
    void makeEngineFolders()
    {
        QVERIFY(QDir().mkpath(m_store->options().workspaceModelsDir));
        QVERIFY(QDir().mkpath(m_store->options().rootModelsDir));
    }

private slots:
    // Runs before every test function and before every data row, so no row sees files or kept
    // answers of another.
    void init()
    {
        m_home = std::make_unique<TempHome>();
        m_store = std::make_unique<ModelDownloadService>();
        // The options are copied, changed and set back as a whole. Both fixed engine folders are
        // moved into the temporary home, so that no test reads or changes such folders on the real
        // machine.
        auto options = m_store->options();
        options.workspaceModelsDir = m_home->filePath("workspace/models");
        options.rootModelsDir = m_home->filePath("root/models");
        m_store->setOptions(options);
    }

    // The store goes first, while its folders still exist.
    void cleanup()
    {
        m_store.reset();
        m_home.reset();
    }

    // The table maps many spellings to few ids: 43 keys lead to 14 distinct values. Adding or
    // removing a row means updating these counts. Keys have to be lower case and values already
    // canonical.
    void aliasTableHasItsRows()
    {
        const auto &table = ModelIdAliases::_idMapping();
        QCOMPARE(table.size(), 43);
        QSet<QString> canonical;
        for (auto it = table.begin(); it != table.end(); ++it) {
            QCOMPARE(it.key(), it.key().toLower());
            QVERIFY(ModelIdAliases::isCanonicalForm(it.value()));
            canonical.insert(it.value());
        }
        QCOMPARE(canonical.size(), 14);
    }

    // Known names, whether display names or repository ids, lead to one canonical id whatever
    // their spelling. A name the table does not know is only trimmed: "  InstantX/InstantID  "
    // keeps its capitals and its slash.
    void normalize_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("display name") << "FLUX.1 Kontext [dev]"
                                      << "flux-kontext-dev";
        QTest::newRow("canonical with blanks") << "  flux-kontext-dev "
                                               << "flux-kontext-dev";
        QTest::newRow("repository id") << "black-forest-labs/FLUX.1-Kontext-dev"
                                       << "flux-kontext-dev";
        QTest::newRow("unknown keeps case") << "  InstantX/InstantID  "
                                            << "InstantX/InstantID";
        QTest::newRow("unknown lower") << "instantid"
                                       << "instantid";
        QTest::newRow("real-esrgan") << "Real-ESRGAN x4plus"
                                     << "realesrgan-x4plus";
        QTest::newRow("amd repo") << "amd/RealESRGAN-x4plus"
                                  << "realesrgan-x4plus";
        QTest::newRow("anime") << "Real-ESRGAN Anime 6B"
                               << "realesrgan-anime-6b";
        QTest::newRow("chatterbox v3") << "Chatterbox Multilingual V3"
                                       << "chatterbox-tts";
        QTest::newRow("minimax") << "MiniMax-H3 Video+Audio"
                                 << "minimax-h3";
        QTest::newRow("wan flf2v repo") << "Wan-AI/Wan2.1-FLF2V-14B-720P-Diffusers"
                                        << "wan-2.1-flf2v-14b";
        QTest::newRow("qwen") << "Qwen-Image 2.1"
                              << "qwen-image-2.1";
        QTest::newRow("sdxl repo") << "stabilityai/stable-diffusion-xl-base-1.0"
                                   << "sdxl-base-1.0";
        QTest::newRow("empty") << "   "
                               << "";
    }
    void normalize()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(ModelDownloadService::normalizeModelId(input), expected);
    }

    // Goes through the sources of the models folder in order of precedence. Each step must remove
    // the source tested before it, or that source would still win.
    void modelsFolderRules()
    {
        // The setting first (created when missing).
        const QString configured = m_home->filePath("custom/models");
        // The blanks around the value are part of the test: the expected folder is the path
        // without them.
        m_home->setEnv("VELMORA_MODELS_DIR", ("  " + configured + " ").toUtf8());
        QCOMPARE(m_store->getModelsBaseDirectory(), configured);
        QVERIFY(QFileInfo(configured).isDir());

        // Blanks only: ignored; the engine's workspace folder when it exists.
        m_home->setEnv("VELMORA_MODELS_DIR", "   ");
        QDir().mkpath(m_store->options().workspaceModelsDir);
        QCOMPARE(m_store->getModelsBaseDirectory(), m_store->options().workspaceModelsDir);
        // Left in place, this folder would be chosen ahead of the one under HOME in the next step.
        QDir(m_store->options().workspaceModelsDir).removeRecursively();

        // Then "models" in HOME, else in USERPROFILE when HOME is unset.
        m_home->unsetEnv("VELMORA_MODELS_DIR");
        QCOMPARE(m_store->getModelsBaseDirectory(), m_home->filePath("models"));
        const QString profile = m_home->filePath("profile");
        // USERPROFILE is set while HOME still exists and counts only once HOME is unset on the
        // next line.
        m_home->setEnv("USERPROFILE", profile.toUtf8());
        m_home->unsetEnv("HOME");
        QCOMPARE(m_store->getModelsBaseDirectory(), profile + "/models");
        QVERIFY(QFileInfo(profile + "/models").isDir());

        // An empty HOME: "models" under the working folder.
        m_home->setEnv("HOME", "");
        const QString previous = QDir::currentPath();
        // The answer is relative, so the working folder is moved into the temporary home to keep a
        // folder created there out of the real one.
        QDir::setCurrent(m_home->path());
        QCOMPARE(m_store->getModelsBaseDirectory(), QStringLiteral("models"));
        QDir::setCurrent(previous);
    }

    // A folder is given for an id that is canonical after normalization, even when the table does
    // not know it, as with "instantid". "InstantX/InstantID" stays as it is, is not canonical and
    // gives an empty path, as do ".." and the empty id.
    void modelFolderNeedsACanonicalId()
    {
        QCOMPARE(m_store->getModelDirectory("FLUX.1 Kontext [dev]"), model("flux-kontext-dev"));
        QCOMPARE(m_store->getModelDirectory("instantid"), model("instantid"));
        QVERIFY(m_store->getModelDirectory("InstantX/InstantID").isEmpty());
        QVERIFY(m_store->getModelDirectory("..").isEmpty());
        QVERIFY(m_store->getModelDirectory("").isEmpty());

        // A model folder that is a link out of the models folder is refused.
        const QString outside = m_home->filePath("elsewhere");
        writeFile(outside + "/weights.bin", 2 * MiB);
        QVERIFY(QFile::link(outside, model("sdxl-base-1.0")));
        QVERIFY(m_store->getModelDirectory("sdxl-base-1.0").isEmpty());
        QVERIFY(!m_store->isModelDownloadedSync("sdxl-base-1.0"));
        // Deleting must fail with Fatal instead of following the link; the file at the far end is
        // checked next.
        QVERIFY(outcomeOf<ModelDownloadService::Fatal>(m_store->deleteModel("sdxl-base-1.0")).matched);
        QVERIFY(QFileInfo::exists(outside + "/weights.bin"));
    }

    // A completed model needs more than 1 MiB, and partial files do not count towards it. The
    // limit itself is not enough: 1,048,576 bytes fail and 1,048,577 pass.
    void presenceRule_data()
    {
        QTest::addColumn<Files>("files");
        QTest::addColumn<bool>("completed");
        QTest::addColumn<bool>("downloaded");
        // The stamp is on disk in this row too. Were its 20 bytes counted, the sum would be
        // 1,048,596 and the model would wrongly pass.
        QTest::newRow("exactly 1 MiB") << Files{{"model.bin", MiB}} << true << false;
        QTest::newRow("one byte more") << Files{{"model.bin", MiB + 1}} << true << true;
        // Over 3000 MiB lie in the folder, but without the .part files just c.bin with exactly 1
        // MiB is left, which is one byte short.
        QTest::newRow("large partial files only")
            << Files{{"a.bin.part", 3000 * MiB}, {"b.part", 5 * MiB}, {"c.bin", MiB}} << true << false;
        QTest::newRow("nested") << Files{{"transformer/diffusion.safetensors", 2 * MiB}} << true << true;
        QTest::newRow("hidden folder") << Files{{".cache/x.bin", 2 * MiB}} << true << true;
        QTest::newRow("empty folder") << Files{} << true << false;
        // A download that was cancelled, failed or killed leaves no completion stamp.
        QTest::newRow("no stamp") << Files{{"model.bin", 3000 * MiB}} << false << false;
    }
    void presenceRule()
    {
        QFETCH(Files, files);
        QFETCH(bool, completed);
        QFETCH(bool, downloaded);
        // Made explicitly because the row without files and without a stamp would otherwise have
        // no folder at all; the other rows get it from writeFile as well.
        QDir().mkpath(model("z-image-turbo"));
        if (completed)
            stamp("z-image-turbo");
        for (const auto &file : files)
            writeFile(model("z-image-turbo", file.first), file.second);
        // The two tests are asked under different names, a display name and a repository id, and
        // have to agree because both lead to "z-image-turbo".
        QCOMPARE(m_store->isModelDownloadedSync("Z-Image Turbo"), downloaded);
        QCOMPARE(AwaitTask::run(m_store->isModelDownloaded("Tongyi-MAI/Z-Image-Turbo")), downloaded);
    }

    // The synchronous test looks at the files and the stamp and ignores the pending marker; the
    // asynchronous one also consults the marker. A complete folder with a pending entry is
    // therefore present for the first and absent for the second until the entry is removed.
    void pendingMarkerHidesTheModelFromTheAsyncTest()
    {
        writeFile(model("flux-kontext-dev", "flux.safetensors"), 2000 * MiB);
        stamp("flux-kontext-dev");
        AwaitTask::run(m_store->_setPending("flux-kontext-dev", true));
        QVERIFY(m_store->isModelDownloadedSync("flux-kontext-dev"));
        QVERIFY(!AwaitTask::run(m_store->isModelDownloaded("flux-kontext-dev")));
        AwaitTask::run(m_store->_setPending("flux-kontext-dev", false));
        QVERIFY(AwaitTask::run(m_store->isModelDownloaded("flux-kontext-dev")));
    }

    // Real-ESRGAN may also lie at three fixed places outside the models folder. While the model
    // has no folder of its own, a file at one of them counts as the model, without a stamp. The
    // anime variant gains nothing from it.
    void realEsrganEnginePlaces()
    {
        const QStringList places = m_store->realEsrganEnginePaths();
        QCOMPARE(places.size(), 3);
        QCOMPARE(places.at(2), m_home->path() + "/.cache/realesrgan/RealESRGAN_x4plus.pth");
        QVERIFY(!m_store->isModelDownloadedSync("realesrgan-x4plus"));
        writeFile(places.at(1), 1000); // no size limit at the fixed places
        QVERIFY(m_store->isModelDownloadedSync("Real-ESRGAN x4plus"));
        QVERIFY(AwaitTask::run(m_store->isModelDownloaded("realesrgan-x4plus")));
        QCOMPARE(AwaitTask::run(m_store->getDownloadedModelSizeBytes("realesrgan-x4plus")), qint64(1000));
        QVERIFY(!m_store->isModelDownloadedSync("realesrgan-anime-6b"));

        // Once the folder exists the fixed places no longer decide presence.
        QDir().mkpath(model("realesrgan-x4plus"));
        QVERIFY(!m_store->isModelDownloadedSync("realesrgan-x4plus"));
        // Presence and size part ways here: the empty folder makes the model absent, while the
        // size still comes from the file at the fixed place.
        QCOMPARE(AwaitTask::run(m_store->getDownloadedModelSizeBytes("realesrgan-x4plus")), qint64(1000));
        // Without HOME the third place becomes a relative path instead of being dropped from the
        // list.
        m_home->unsetEnv("HOME");
        QCOMPARE(m_store->realEsrganEnginePaths().at(2), QStringLiteral(".cache/realesrgan/RealESRGAN_x4plus.pth"));
    }

    // Sub-folders are included, so the sum is 3000 + 500 = 3500. The 9999 bytes of the partial
    // file and the 20 bytes of the stamp are left out. A model with no files has size 0.
    void sizeSkipsPartialFiles()
    {
        writeFile(model("wan-2.1-t2v-1.3b", "a.bin"), 3000);
        writeFile(model("wan-2.1-t2v-1.3b", "sub/b.bin"), 500);
        writeFile(model("wan-2.1-t2v-1.3b", "c.bin.part"), 9999);
        stamp("wan-2.1-t2v-1.3b"); // the stamp is no model file
        QCOMPARE(AwaitTask::run(m_store->getDownloadedModelSizeBytes("Wan 2.1 T2V 1.3B")), qint64(3500));
        QCOMPARE(AwaitTask::run(m_store->getDownloadedModelSizeBytes("minimax-h3")), qint64(0));
    }

    // The free space is the fourth field of the line after the header, in blocks of 1024 bytes: 60
    // becomes 61,440. Fields may be separated by any run of spaces and tabs. When the second line,
    // the fourth field or a whole number in it is missing, there is no result.
    void dfOutput_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<qint64>("expected"); // -1: none
        const QString header = QStringLiteral("Filesystem 1K-blocks Used Available Use% Mounted on\n");
        QTest::newRow("typical") << header + "/dev/sda1 100 40 60 40% /\n" << qint64(60 * 1024);
        QTest::newRow("fourth field 2") << header + "/dev/x 9 7 2 78% /m" << qint64(2048);
        QTest::newRow("spaces and tabs") << header + "  tmpfs \t 10   3\t\t7   30% /tmp  " << qint64(7 * 1024);
        // The line looks valid, but the first line is taken as the header, so no data line
        // remains.
        QTest::newRow("single line") << QStringLiteral("/dev/sda1 100 40 60 40% /") << qint64(-1);
        QTest::newRow("three fields") << header + "/dev/sda1 100 40" << qint64(-1);
        // The fourth field is a 6 followed by the letter O, so it must be rejected as a whole and
        // not read as 6.
        QTest::newRow("not a number") << header + "/dev/sda1 100 40 6O 40% /" << qint64(-1);
        QTest::newRow("fraction") << header + "/dev/sda1 100 40 6.5 40% /" << qint64(-1);
        QTest::newRow("empty") << QString() << qint64(-1);
    }
    void dfOutput()
    {
        QFETCH(QString, output);
        QFETCH(qint64, expected);
        // The result is optional; -1 stands for "none" and cannot be confused with a real amount
        // of free space.
        const auto free = DiskSpace::parseDfOutput(output);
        QCOMPARE(free.value_or(-1), expected);
    }

    // The first half asks the real volume, so it can only expect a positive number. The second
    // half points the store at a program that does not exist: the result is then empty and exactly
    // one error is logged.
    void freeSpaceOfTheModelsVolume()
    {
        const auto free = AwaitTask::run(m_store->getAvailableDiskSpace());
        QVERIFY(free && *free > 0);

        LogCapture log;
        auto options = m_store->options();
        options.dfProgram = m_home->filePath("no-such-df");
        m_store->setOptions(options);
        QVERIFY(!AwaitTask::run(m_store->getAvailableDiskSpace()));
        QCOMPARE(log.matching("[ModelDownloadService] Error checking disk space: ").size(), 1);
    }

    // Deleting this model removes its folder and also the files at the fixed places; otherwise a
    // leftover copy there would make the model count as present again.
    void deleteRealEsrgan()
    {
        writeFile(model("realesrgan-x4plus", "RealESRGAN_x4plus.pth"), 2 * MiB);
        const QStringList places = m_store->realEsrganEnginePaths();
        writeFile(places.at(0), 10);
        writeFile(places.at(2), 10);
        // The spy must exist before the deletion, or the signal could be missed.
        QSignalSpy global(m_store.get(), &ModelDownloadService::globalProgress);
        AwaitTask::run(m_store->deleteModel("Real-ESRGAN x4plus"));
        QVERIFY(!QFileInfo::exists(model("realesrgan-x4plus")));
        QVERIFY(!QFileInfo::exists(places.at(0)) && !QFileInfo::exists(places.at(2)));
        QCOMPARE(m_store->latestProgress().value("realesrgan-x4plus").status, ModelDownloadStatus::notDownloaded);
        // The latest record can be read as soon as the deletion ends, but the signal is delivered
        // by the event loop, so it is waited for.
        QTRY_COMPARE(global.size(), 1);
        const auto record = global.first().first().value<ModelDownloadProgress>();
        QCOMPARE(record,
                 (ModelDownloadProgress{"realesrgan-x4plus", ModelDownloadStatus::notDownloaded, 0, 0, 0, {}, {}}));
    }

    // A link at a fixed place that pointed into the deleted folder stays, and no longer
    // counts as a file.
    void danglingEngineLinkDoesNotCount()
    {
        // The link step does not make these folders, so without them the first two places would
        // get no link and the loop below would fail.
        makeEngineFolders();
        writeFile(model("realesrgan-x4plus", "RealESRGAN_x4plus.pth"), 2 * MiB);
        m_store->_setupEngineSymlinks("realesrgan-x4plus", model("realesrgan-x4plus"));
        const QStringList places = m_store->realEsrganEnginePaths();
        for (const QString &place : places)
            QVERIFY(QFileInfo(place).isSymLink());
        AwaitTask::run(m_store->deleteModel("realesrgan-x4plus"));
        // QFileInfo::exists follows links and is false for a dangling one, so a link that stayed
        // has to be recognized with isSymLink. Either outcome is accepted, a link left behind or
        // nothing at all.
        QVERIFY(QFileInfo(places.at(1)).isSymLink() || !QFileInfo::exists(places.at(1)));
        QVERIFY(!m_store->isModelDownloadedSync("realesrgan-x4plus"));
        QCOMPARE(AwaitTask::run(m_store->getDownloadedModelSizeBytes("realesrgan-x4plus")), qint64(0));
    }

    // Covers what the link step does with free places, with places already taken by a file or a
    // folder, and on a second run. Real-ESRGAN links lead to the weights file, Breeze links to the
    // whole model folder.
    void engineLinks()
    {
        makeEngineFolders();
        writeFile(model("realesrgan-x4plus", "RealESRGAN_x4plus.pth"), 100);
        const QStringList places = m_store->realEsrganEnginePaths();
        writeFile(places.at(1), 7); // an existing file is left alone
        m_store->_setupEngineSymlinks("realesrgan-x4plus", model("realesrgan-x4plus"));
        QCOMPARE(QFileInfo(places.at(0)).symLinkTarget(), model("realesrgan-x4plus", "RealESRGAN_x4plus.pth"));
        // Still 7 bytes: neither replaced by a link nor written through to the 100-byte weights
        // file.
        QCOMPARE(QFileInfo(places.at(1)).size(), qint64(7));
        QVERIFY(QFileInfo(places.at(2)).isSymLink());

        QDir().mkpath(model("breeze-tts-2"));
        const QStringList links = m_store->breezeEngineLinks();
        QDir().mkpath(m_store->options().workspaceModelsDir);
        QDir().mkpath(links.at(1)); // a folder already there stays
        m_store->_setupEngineSymlinks("breeze-tts-2", model("breeze-tts-2"));
        QCOMPARE(QFileInfo(links.at(0)).symLinkTarget(), model("breeze-tts-2"));
        QVERIFY(!QFileInfo(links.at(1)).isSymLink());
        m_store->_setupEngineSymlinks("breeze-tts-2", model("breeze-tts-2")); // again: no error

        // Breeze's places get no parents: without them nothing happens.
        QDir(m_store->options().workspaceModelsDir).removeRecursively();
        m_store->_setupEngineSymlinks("breeze-tts-2", model("breeze-tts-2"));
        QVERIFY(!QFileInfo::exists(m_store->options().workspaceModelsDir));
    }

    // The engine's fixed folders are never created by the link step, and a folder of
    // another user is not written to; the link under the user's own home still is.
    void engineLinksCreateNoFixedFolders_data()
    {
        QTest::addColumn<bool>("foreignFolders");
        QTest::newRow("no fixed folders") << false;
        QTest::newRow("fixed folders of another user") << true;
    }
    void engineLinksCreateNoFixedFolders()
    {
        QFETCH(bool, foreignFolders);
        const QString workspace = m_store->options().workspaceModelsDir;
        const QString root = m_store->options().rootModelsDir;
        if (foreignFolders) {
            // Only root may give a folder to another user, so this row is skipped for ordinary
            // users.
            if (::getuid() != 0)
                QSKIP("giving a folder to another user needs root");
            for (const QString &folder : {workspace, root}) {
                QVERIFY(QDir().mkpath(folder));
                QVERIFY(::chown(QFile::encodeName(folder).constData(), 65534, 65534) == 0);
            }
        }
        // Both models get something to link to, so that a missing link below is due to the fixed
        // folders and not to an absent model.
        writeFile(model("realesrgan-x4plus", "RealESRGAN_x4plus.pth"), 100);
        QDir().mkpath(model("breeze-tts-2"));
        m_store->_setupEngineSymlinks("realesrgan-x4plus", model("realesrgan-x4plus"));
        m_store->_setupEngineSymlinks("breeze-tts-2", model("breeze-tts-2"));
        const QStringList places = m_store->realEsrganEnginePaths();
        // One comparison serves both rows: folders that were missing must still be missing, and
        // folders that existed must still be there.
        QCOMPARE(QFileInfo::exists(workspace), foreignFolders);
        QCOMPARE(QFileInfo::exists(root), foreignFolders);
        QVERIFY(!QFileInfo::exists(places.at(0)));
        QVERIFY(!QFileInfo::exists(places.at(1)));
        for (const QString &link : m_store->breezeEngineLinks())
            QVERIFY(!QFileInfo(link).isSymLink());
        QVERIFY(QFileInfo(places.at(2)).isSymLink());
        // Without the fixed folder, a later run's models folder stays the user's own.
        if (!foreignFolders) {
            // The setting would take precedence over the workspace folder and hide the effect
            // tested here. Had the link step created the workspace folder, the store would now
            // choose it as the models folder.
            m_home->unsetEnv("VELMORA_MODELS_DIR");
            QVERIFY(m_store->getModelsBaseDirectory() != workspace);
        }
    }

    // The marker is a compact JSON array in the order of insertion, not sorted: "b-model" was
    // added first and stays first. Without a marker file the list is empty.
    void pendingMarker()
    {
        const QString marker = m_home->modelsDir() + "/.pending_downloads.json";
        QVERIFY(AwaitTask::run(m_store->pendingDownloads()).isEmpty());
        AwaitTask::run(m_store->_setPending("b-model", true));
        AwaitTask::run(m_store->_setPending("a-model", true));
        QCOMPARE(readAll(marker), QStringLiteral(R"(["b-model","a-model"])"));
        QCOMPARE(AwaitTask::run(m_store->pendingDownloads()), (QStringList{"b-model", "a-model"}));

        // No-op updates leave the file untouched.
        const QDateTime stamp = QFileInfo(marker).lastModified();
        QFile(marker).setFileTime(stamp.addSecs(-100), QFileDevice::FileModificationTime);
        const QDateTime old = QFileInfo(marker).lastModified();
        AwaitTask::run(m_store->_setPending("b-model", true));
        AwaitTask::run(m_store->_setPending("c-model", false));
        QCOMPARE(QFileInfo(marker).lastModified(), old);

        AwaitTask::run(m_store->_setPending("b-model", false));
        QCOMPARE(readAll(marker), QStringLiteral(R"(["a-model"])"));
        // After all updates the marker is the one file left in the models folder, so no temporary
        // file may remain from writing it. The Hidden filter is needed because the name starts
        // with a dot.
        QCOMPARE(QDir(m_home->modelsDir()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{".pending_downloads.json"});
    }

    // A marker that is not a JSON list reads as empty rather than failing, and list entries that
    // are not strings are turned into text.
    void damagedMarker_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("read");
        QTest::newRow("not JSON") << QByteArray("{oops") << QStringList{};
        QTest::newRow("an object") << QByteArray(R"({"a":1})") << QStringList{};
        QTest::newRow("mixed list") << QByteArray(R"(["x",1,true])") << QStringList{"x", "1", "true"};
    }
    void damagedMarker()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, read);
        QFile file(m_home->modelsDir() + "/.pending_downloads.json");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        QCOMPARE(AwaitTask::run(m_store->pendingDownloads()), read);
        // Updating must work on a damaged marker too and builds on what could be read: the mixed
        // list becomes "x", "1", "true", "new-model", while the broken JSON ends as a list with
        // just the new id.
        AwaitTask::run(m_store->_setPending("new-model", true));
        QCOMPARE(AwaitTask::run(m_store->pendingDownloads()), read + QStringList{"new-model"});
    }

    // File names are reduced to a plain relative path before they are judged, so ".." is allowed
    // as long as the result stays below the model folder: "a/../b/c.bin" becomes "b/c.bin".
    void safeTarget_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected"); // relative to the model folder; empty: refused
        QTest::newRow("plain") << "model.safetensors"
                               << "model.safetensors";
        QTest::newRow("sub-folders") << "text_encoder/model-00001.safetensors"
                                     << "text_encoder/model-00001.safetensors";
        QTest::newRow("backslashes") << "vae\\diffusion.bin"
                                     << "vae/diffusion.bin";
        QTest::newRow("parent inside") << "a/../b/c.bin"
                                       << "b/c.bin";
        QTest::newRow("duplicate separators") << "a//./b.bin"
                                              << "a/b.bin";
        QTest::newRow("absolute") << "/etc/passwd"
                                  << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("dot") << "."
                             << "";
        QTest::newRow("climbs out") << "../other-model/x.bin"
                                    << "";
        // Backslashes count as separators, so this is a/../../x.bin, which reduces to ../x.bin and
        // lies outside.
        QTest::newRow("climbs out with backslashes") << "a\\..\\..\\x.bin"
                                                     << "";
        // Reduces to the model folder itself, which cannot be the target of a file.
        QTest::newRow("folder itself") << "sub/.."
                                       << "";
    }
    void safeTarget()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        const QString folder = model("flux-kontext-dev");
        QDir().mkpath(folder);
        if (expected.isEmpty()) {
            // Caught by hand instead of with the Qt macro because the message is compared as well.
            // It quotes the name as it was given, not the reduced form.
            try {
                ModelDownloadService::safeTarget(folder, name);
                QFAIL("accepted");
            } catch (const ModelDownloadService::Fatal &refusal) {
                QCOMPARE(refusal.message(), "Refusing to write \"" + name + "\" outside the model folder.");
                QCOMPARE(QString::fromUtf8(refusal.what()), refusal.message());
            }
        } else {
            QCOMPARE(ModelDownloadService::safeTarget(folder, name), folder + "/" + expected);
        }
    }

    // A path can look harmless as text and still leave the model folder through a link, so links
    // along the way have to be resolved before a target is accepted.
    void safeTargetRefusesALinkOut()
    {
        const QString folder = model("flux-kontext-dev");
        QDir().mkpath(folder);
        QVERIFY(QFile::link(m_home->filePath("workspace"), folder + "/escape")); // leads nowhere yet
        QVERIFY_THROWS_EXCEPTION(ModelDownloadService::Fatal, ModelDownloadService::safeTarget(folder, "escape/x.bin"));
        // The link now leads to a real folder, but "deeper" does not exist, so the check must also
        // hold when just the first part of the path is on disk.
        QDir().mkpath(m_home->filePath("workspace"));
        QVERIFY_THROWS_EXCEPTION(ModelDownloadService::Fatal,
                                 ModelDownloadService::safeTarget(folder, "escape/deeper/x.bin"));
        QDir().mkpath(folder + "/inner");
        // A link is not refused as such: this one stays inside the model folder. The returned path
        // keeps the name "alias" and is not rewritten to "inner".
        QVERIFY(QFile::link(folder + "/inner", folder + "/alias"));
        QCOMPARE(ModelDownloadService::safeTarget(folder, "alias/x.bin"), folder + "/alias/x.bin");
    }

    // Counts the bytes that need not be fetched again. A finished file counts only with its exact
    // size; otherwise its .part file counts, at most up to the listed size. The wrong-size file
    // with 90 bytes is ignored in favour of its 30-byte part, other.bin has no part and gives 0,
    // and 500 partial bytes are capped at 100. In total that is 270.
    void bytesOnDisk()
    {
        const QString folder = model("sdxl-base-1.0");
        writeFile(folder + "/complete.bin", 100);
        writeFile(folder + "/wrong-size.bin", 90);
        writeFile(folder + "/wrong-size.bin.part", 30);
        writeFile(folder + "/other.bin", 10);
        writeFile(folder + "/partial.bin.part", 40);
        writeFile(folder + "/too-long.bin.part", 500);
        const QList<QVariantMap> files{
            {{"filename", "complete.bin"}, {"size", 100}}, {{"filename", "wrong-size.bin"}, {"size", 100}},
            {{"filename", "other.bin"}, {"size", 100}},    {{"filename", "partial.bin"}, {"size", 100}},
            {{"filename", "too-long.bin"}, {"size", 100}}, {{"filename", "missing.bin"}, {"size", 100}},
        };
        QHash<QString, QString> targets;
        for (const QVariantMap &entry : files)
            targets.insert(entry.value("filename").toString(), folder + "/" + entry.value("filename").toString());
        QCOMPARE(ModelDownloadService::_bytesOnDisk(files, targets), qint64(100 + 30 + 0 + 40 + 100 + 0));
    }

    // Any spelling of an id gives the same stream object. Emitting a record updates the latest
    // value at once, while both signals follow when the event loop runs, so listeners are not
    // called from inside the emitting call.
    void progressIsDeliveredLaterToTheModelsStream()
    {
        ModelProgressStream *stream = m_store->watchProgress("FLUX.1 Kontext [dev]");
        QCOMPARE(m_store->watchProgress("flux-kontext-dev"), stream);
        QSignalSpy perModel(stream, &ModelProgressStream::progress);
        QSignalSpy global(m_store.get(), &ModelDownloadService::globalProgress);
        const ModelDownloadProgress record{
            "flux-kontext-dev", ModelDownloadStatus::downloading, 5, 10, 0.5, QStringLiteral("a.bin"), {}};
        m_store->_emitProgress(record);
        QCOMPARE(m_store->latestProgress().value("flux-kontext-dev"), record);
        QCOMPARE(perModel.size(), 0); // not before the loop turns
        QTRY_COMPARE(perModel.size(), 1);
        QCOMPARE(global.size(), 1);
        m_store->_emitProgress({"sdxl-base-1.0", ModelDownloadStatus::checking, 0, 0, 0, {}, {}});
        // Waiting for the second global signal first gives the count of the model's own stream a
        // meaning: the other model's record has been delivered by then, and the stream has not
        // received it.
        QTRY_COMPARE(global.size(), 2);
        QCOMPARE(perModel.size(), 1);
    }

    // Any record of an id makes the next lookup look at the disk again; records of other
    // ids do not.
    void presenceFollowsEveryRecord_data()
    {
        QTest::addColumn<int>("status");
        for (const auto status :
             {ModelDownloadStatus::notDownloaded, ModelDownloadStatus::checking, ModelDownloadStatus::downloading,
              ModelDownloadStatus::waitingForNetwork, ModelDownloadStatus::paused, ModelDownloadStatus::verifying,
              ModelDownloadStatus::downloaded, ModelDownloadStatus::failed})
            QTest::newRow(qPrintable(modelDownloadStatusText(status))) << int(status);
    }
    // isModelPresent keeps its answer per canonical id, whether yes or no, until a record for that
    // id arrives. The status in the record does not decide the new answer: the rows for
    // "downloaded" and "failed" expect the same result, taken from the files and the stamp.
    void presenceFollowsEveryRecord()
    {
        QFETCH(int, status);
        writeFile(model("sdxl-base-1.0", "unet.bin"), 2 * MiB);
        stamp("sdxl-base-1.0");
        // These two lookups fill in the kept answers, one positive and one negative, that the
        // following steps rely on.
        QVERIFY(m_store->isModelPresent("stabilityai/stable-diffusion-xl-base-1.0"));
        QVERIFY(!m_store->isModelPresent("flux-kontext-dev"));

        // Changed behind the store's back: the kept answers stand.
        QVERIFY(QDir(model("sdxl-base-1.0")).removeRecursively());
        writeFile(model("flux-kontext-dev", "w.bin"), 2 * MiB);
        stamp("flux-kontext-dev");
        QVERIFY(m_store->isModelPresent("sdxl-base-1.0"));
        QVERIFY(!m_store->isModelPresent("flux-kontext-dev"));

        m_store->_emitProgress({"sdxl-base-1.0", ModelDownloadStatus(status), 0, 0, 0, {}, {}});
        // The record named the canonical id and the lookup uses a display name, so the kept answer
        // has to be stored under the normalized id.
        QVERIFY(!m_store->isModelPresent("SDXL Base 1.0"));
        QVERIFY(!m_store->isModelPresent("flux-kontext-dev")); // another id's record
        m_store->_emitProgress({"flux-kontext-dev", ModelDownloadStatus(status), 0, 0, 0, {}, {}});
        QVERIFY(m_store->isModelPresent("FLUX.1 Kontext [dev]"));
    }

    // A deletion is one of those records; a folder that arrives by other means (copied
    // in by hand, with its stamp) counts after the next refresh.
    void presenceAfterDeletionAndRefresh()
    {
        writeFile(model("minimax-h3", "w.bin"), 3 * MiB);
        stamp("minimax-h3");
        QVERIFY(m_store->isModelPresent("minimax-h3"));
        QVERIFY(!outcomeOf(m_store->deleteModel("MiniMax-H3 Video+Audio")).threw);
        QVERIFY(!m_store->isModelPresent("minimax-h3"));

        QVERIFY(!m_store->isModelPresent("chatterbox-tts"));
        writeFile(model("chatterbox-tts", "model.safetensors"), 2 * MiB);
        stamp("chatterbox-tts");
        // The files and the stamp are already there, but the earlier "no" is still kept, because
        // copying files by hand emits no record.
        QVERIFY(!m_store->isModelPresent("chatterbox-tts"));
        m_store->refreshPresence();
        QVERIFY(m_store->isModelPresent("Chatterbox TTS"));
        QVERIFY(!m_store->isModelPresent("minimax-h3"));

        // The engine's own copy of Real-ESRGAN counts as the synchronous test says.
        QVERIFY(!m_store->isModelPresent("realesrgan-x4plus"));
        // 100 bytes are enough, since the fixed places have no lower size limit; the kept answer
        // still hides the file until the refresh.
        writeFile(m_store->realEsrganEnginePaths().last(), 100);
        QVERIFY(!m_store->isModelPresent("realesrgan-x4plus"));
        m_store->refreshPresence();
        QVERIFY(m_store->isModelPresent("Real-ESRGAN x4plus"));
    }

    // Sizes are shown as "MB" but divided by 1,048,576, so 500 * MiB reads as 500.0. The fraction
    // is kept between 0 and 1: 15 of 10 gives 1, -5 of 10 gives 0, and a total of 0 gives 0
    // instead of a division by zero.
    void progressRecordTexts()
    {
        const ModelDownloadProgress half{"m", ModelDownloadStatus::downloading, 500 * MiB, 1000 * MiB, 0.5, {}, {}};
        QCOMPARE(half.formattedProgress(), QStringLiteral("500.0 MB / 1000.0 MB (50.0%)"));
        QCOMPARE(modelDownloadStatusText(ModelDownloadStatus::waitingForNetwork),
                 QStringLiteral("ModelDownloadStatus.waitingForNetwork"));
        QCOMPARE(ModelDownloadProgress::fractionOf(5, 0), 0.0);
        QCOMPARE(ModelDownloadProgress::fractionOf(15, 10), 1.0);
        QCOMPARE(ModelDownloadProgress::fractionOf(-5, 10), 0.0);
    }
};

// Runs the tests with a core application and no GUI, which still provides the event loop that the
// delayed signals need. The moc file is included below because the Q_OBJECT class is defined in
// this source file and not in a header.
QTEST_GUILESS_MAIN(TestModelStore)
#include "tst_model_store.moc"
