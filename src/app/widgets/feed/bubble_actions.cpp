// What a result bubble does with its generation: clipboard, Downloads files, players, cloud library and gallery.
#include "widgets/feed/bubble_actions.h"

#include <QClipboard>
#include <QFuture>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonObject>
#include <QJsonValue>
#include <QProcess>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <exception>

#include "features/cloud_mode/data/models/saved_generation.h"
#include "features/cloud_mode/data/services/cloud_api_service.h"
#include "services/common/diagnostics.h"
#include "services/common/media_codec.h"
#include "services/common/platform_commands.h"
#include "services/common/process_start.h"
#include "services/studio_services.h"
#include "services/net/vendor_origin.h"
#include "services/workspace/generation_cloud_state.h"
#include "services/workspace/home_controller.h"
#include "theme/color_roles.h"
#include "theme/taverin_theme.h"
#include "widgets/account/moderation_outcome_dialog.h"
#include "widgets/common/bottom_notice.h"
#include "widgets/common/material_icons.h"
#include "widgets/feed/bubble_action_row.h"
#include "widgets/feed/bubble_media_files.h"
#include "widgets/feed/storage_full_dialog.h"

namespace {
constexpr char kTag[] = "BubbleActions";

// Unscoped on purpose of use: the values are passed to notice(), which takes the kind as an int.
enum NoticeKind { plainNotice, dangerNotice, warningNotice, successNotice };

// Rethrowing is how the stored exception's type and message are reached. Callers keep the text and
// report it after their catch block.
QString exceptionText(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// A missing value is written as an explicit null, so the key stays in the object. JSON numbers are
// doubles here, which hold whole numbers exactly up to 2^53.
QJsonValue jsonOf(const std::optional<qint64> &value)
{
    return value ? QJsonValue(double(*value)) : QJsonValue(QJsonValue::Null);
}

QJsonValue jsonOf(const std::optional<int> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QJsonValue jsonOf(const std::optional<QString> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

// A set path of an existing file, for the Downloads copies.
std::optional<QString> existingFile(const std::optional<QString> &first, const std::optional<QString> &second)
{
    // The second path stands in only when the first is unset. A first path that is set but empty,
    // or that names no file, gives no result even if the second one exists.
    const std::optional<QString> &path = first ? first : second;
    if (!path || path->isEmpty() || !QFileInfo(*path).isFile())
        return std::nullopt;
    return path;
}
} // namespace

// The context widget is both the QObject parent, which ends these actions along with itself, and
// the place where notices appear.
BubbleActions::BubbleActions(std::shared_ptr<GenerationItem> item, HomeController *controller, QWidget *context)
    : QObject(context), m_item(std::move(item)), m_controller(controller), m_context(context)
{
    // The methods below dereference m_item without a check, so a null record is replaced by an
    // empty one here.
    if (!m_item)
        m_item = std::make_shared<GenerationItem>();
}

BubbleActions::~BubbleActions()
{
    // The speech player (and one that was stopped but has not ended yet) goes with the
    // bubble; its end must not reach this half-destroyed object.
    for (QProcess *process : findChildren<QProcess *>(Qt::FindDirectChildrenOnly)) {
        // Disconnecting comes before the kill, because the wait below can deliver the finished
        // signal, which would call audioEnded on an object being destroyed.
        disconnect(process, nullptr, this, nullptr);
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            // The kill takes effect asynchronously. The wait lets the process end before its
            // QProcess is deleted, and holds up the interface for at most a second per player.
            process->waitForFinished(1000);
        }
    }
}

// Shows a message over the context widget, or drops it when that widget is gone. Success has its
// own look with an icon; the other kinds differ just in the ground colour.
void BubbleActions::notice(const QString &text, int kind, int durationMs) const
{
    if (!m_context)
        return;
    ColorRole background = ColorRole::actionNoticeSlate;
    if (kind == successNotice) {
        // A green check on the slate ground.
        BottomNotice::show(m_context, text,
                           BottomNotice::Look{.background = background,
                                              .durationMs = durationMs,
                                              .icon = QStringLiteral("check_circle"),
                                              .iconRole = ColorRole::success});
        return;
    }
    if (kind == dangerNotice)
        background = ColorRole::accentDeep;
    else if (kind == warningNotice)
        background = ColorRole::accountNoticeWarning;
    BottomNotice::show(m_context, text, background, durationMs);
}

void BubbleActions::_copyPrompt()
{
    QGuiApplication::clipboard()->setText(m_item->prompt);
    notice(QStringLiteral("Prompt copied"), plainNotice, 2000);
}

void BubbleActions::_copyNegative()
{
    QGuiApplication::clipboard()->setText(m_item->negativePrompt);
    notice(QStringLiteral("Negative prompt copied"), plainNotice, 2000);
}

// Does nothing when the record has neither picture bytes nor a picture file. The empty source
// passed on tells saveToDownloads to take the picture from the record.
QCoro::Task<void> BubbleActions::_downloadImage()
{
    if (!m_item->imageBytes && !m_item->imageFile)
        co_return;
    // Always ".png", whatever the format of the bytes.
    const QString fileName = QStringLiteral("taverin_") + m_item->id + QStringLiteral(".png");
    auto save = saveToDownloads(QString(), fileName, QStringLiteral("Saved to Downloads: ") + fileName,
                                QStringLiteral("Failed to save file: "));
    // The task is put in a named local before it is awaited, for the compiler reason given in
    // saveToDownloads; the same pattern returns throughout.
    co_await std::move(save);
}

// Copies the clip, taking imagePath when videoPath is unset, and returns silently if there is no
// such file.
QCoro::Task<void> BubbleActions::_saveVideo()
{
    const auto source = existingFile(m_item->videoPath, m_item->imagePath);
    if (!source)
        co_return;
    // The model name decides the prefix, case-sensitively: id 42 from a model with "MiniMax" in
    // its name becomes minimax_h3_42.mp4, and from another model wan_animate_42.mp4.
    const QString prefix = m_item->modelName.contains(QLatin1String("MiniMax")) ? QStringLiteral("minimax_h3_")
                                                                                : QStringLiteral("wan_animate_");
    const QString fileName = prefix + m_item->id + QStringLiteral(".mp4");
    auto save = saveToDownloads(*source, fileName,
                                QStringLiteral("Saved video to Downloads: ") + fileName + QStringLiteral(" 🎬"),
                                QStringLiteral("Failed to save video: "));
    co_await std::move(save);
}

// Works like _saveVideo with the audio path: id 7 from a model named with "Breeze" gives
// breeze_voice_7.wav.
QCoro::Task<void> BubbleActions::_saveAudio()
{
    const auto source = existingFile(m_item->audioPath, m_item->imagePath);
    if (!source)
        co_return;
    const QString prefix = m_item->modelName.contains(QLatin1String("Breeze")) ? QStringLiteral("breeze_voice_")
                                                                               : QStringLiteral("chatterbox_voice_");
    const QString fileName = prefix + m_item->id + QStringLiteral(".wav");
    auto save = saveToDownloads(
        *source, fileName, QStringLiteral("Saved speech audio to Downloads: ") + fileName + QStringLiteral(" 🎙️"),
        QStringLiteral("Failed to save audio: "));
    co_await std::move(save);
}

// Copies `source` (or, when empty, the record's picture bytes or file) into the Downloads
// folder under `fileName`, off the UI loop.
QCoro::Task<void> BubbleActions::saveToDownloads(QString source, QString fileName, QString successText,
                                                 QString failurePrefix)
{
    // The bubble can be destroyed while the copy runs. This pointer tells so afterwards; the
    // parameters are taken by value so that they outlive the caller's own strings.
    QPointer<BubbleActions> self(this);
    QString error;
    const QString folder = BubbleMediaFiles::downloadsFolder();
    if (folder.isEmpty()) {
        error = QStringLiteral("HOME is not set");
    } else if (!BubbleMediaFiles::isFileId(m_item->id)) {
        // Only a decimal id can name a file inside the folder.
        error = QStringLiteral("not a usable generation id");
    } else {
        const QString target = folder + QLatin1Char('/') + fileName;
        try {
            // The work is built in named locals: GCC 12 destroys temporaries inside a
            // co_await expression twice.
            QFuture<QString> work;
            // Picture bytes in memory win over the picture file; the file is used when there are
            // no bytes.
            if (source.isEmpty() && !m_item->imageBytes && m_item->imageFile) {
                // A library record: its picture file holds the bytes.
                const QString picture = m_item->imageFile->path;
                // The work runs on a pool thread, so the lambdas capture copies of the paths and
                // bytes and do not touch this object or the record.
                auto copy = [picture, target] { return BubbleMediaFiles::copyWhole(picture, target); };
                work = QtConcurrent::run(std::move(copy));
            } else if (source.isEmpty()) {
                const QByteArray bytes = m_item->imageBytes.value_or(QByteArray());
                auto write = [target, bytes] { return BubbleMediaFiles::writeWhole(target, bytes); };
                work = QtConcurrent::run(std::move(write));
            } else {
                auto copy = [source, target] { return BubbleMediaFiles::copyWhole(source, target); };
                work = QtConcurrent::run(std::move(copy));
            }
            // The worker reports failure as a text and success as an empty one. Exceptions are
            // turned into the same form, so one check below covers both.
            error = co_await work;
        } catch (...) {
            error = exceptionText(std::current_exception());
        }
    }
    if (!self)
        co_return;
    // An empty source means a picture, whose notice stays for 3 seconds; the longer video and
    // audio messages get 4.
    if (error.isEmpty())
        notice(successText, plainNotice, source.isEmpty() ? 3000 : 4000);
    else
        notice(failurePrefix + error, dangerNotice);
}

// Tries the video player first and then the desktop's open command. A notice appears when both
// fail, and it carries the second error, as the first one went to the log.
QCoro::Task<void> BubbleActions::_playVideo(QString path)
{
    const QFileInfo file(path);
    if (path.isEmpty() || !file.isFile()) {
        notice(QStringLiteral("Video file not found on disk."), dangerNotice, 4000);
        co_return;
    }
    // An absolute path never reads as an option of the player.
    const QString target = file.absoluteFilePath();
    QString error;
    if (PlatformCommands::startDetached(PlatformCommands::videoPlayer,
                                        {QStringLiteral("--loop"), QStringLiteral("--title=AI Video Preview"), target},
                                        &error))
        co_return;
    Diagnostics::log(kTag, QStringLiteral("mpv could not be started: ") + error);
    if (PlatformCommands::startDetached(PlatformCommands::openCommand, {target}, &error))
        co_return;
    notice(QStringLiteral("Failed to play video: ") + error, dangerNotice);
}

// Starts speech playback, or stops it if it is running. The playing flag is cleared in one of
// three places: stopAudio, audioEnded, or the failure paths here.
QCoro::Task<void> BubbleActions::_togglePlayAudio(std::optional<QString> path)
{
    if (!path || path->isEmpty())
        co_return;
    // A running player can always be stopped, even when its file went away meanwhile.
    if (m_isPlayingAudio) {
        stopAudio();
        co_return;
    }
    const QFileInfo file(*path);
    if (!file.isFile()) {
        notice(QStringLiteral("Audio file not found on disk."), dangerNotice, 4000);
        co_return;
    }
    // The flag goes up before the player is started, so a second call during the wait below stops
    // this player and does not start another.
    m_isPlayingAudio = true;
    emit changed();

    const QString player = PlatformCommands::speechPlayer();
    if (player.isEmpty()) {
        m_isPlayingAudio = false;
        emit changed();
        notice(QStringLiteral("Failed to play audio: no speech player (")
                   + PlatformCommands::speechPlayers().join(QStringLiteral(", ")) + QStringLiteral(") was found"),
               dangerNotice);
        co_return;
    }

    auto *process = new QProcess(this);
    m_audioProcess = process;
    process->setProgram(player);
    process->setArguments({file.absoluteFilePath()});
    // With its streams on the null device the player cannot wait for input, and no unread output
    // collects in the QProcess.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // QProcess does not emit finished for a program that failed to start, so that case is handled
    // after the wait below.
    connect(process, &QProcess::finished, this, [this, process] { audioEnded(process); });
    // No playback runs for ever: past the limit the player is killed and its end clears the flags.
    QTimer::singleShot(m_options.speechPlayerLimit, process, [process] {
        if (process->state() != QProcess::NotRunning)
            process->kill();
    });
    process->start();

    // Both the bubble and the process can disappear during the wait, so both are held by guarded
    // pointers and tested before use.
    QPointer<BubbleActions> self(this);
    QPointer<QProcess> guard(process);
    const bool started = co_await ProcessStart::waitStarted(process, m_options.playerStart);
    // Once the player has started, audioEnded takes care of the rest.
    if (!self || !guard || started)
        co_return;
    // Not started has two meanings: the program could not be run, which QProcess can explain, or
    // the time limit passed first.
    const QString error = guard->error() == QProcess::FailedToStart
                              ? guard->errorString()
                              : QStringLiteral("the player did not start in time");
    // A process that is still alive is killed and deleted later by audioEnded. One that did not
    // run emits no finished signal, so it is deleted here.
    if (guard->state() != QProcess::NotRunning)
        guard->kill();
    else
        guard->deleteLater();
    // A stop or a newer player in the meantime keeps its own state.
    if (m_audioProcess != guard)
        co_return;
    m_audioProcess = nullptr;
    m_isPlayingAudio = false;
    emit changed();
    notice(QStringLiteral("Failed to play audio: ") + error, dangerNotice);
}

// Ends the current player and clears the flags at once, without waiting for the process to die.
// When its finished signal arrives, audioEnded sees that it is no longer the current player and
// just deletes it.
void BubbleActions::stopAudio()
{
    if (QProcess *process = m_audioProcess) {
        if (process->state() != QProcess::NotRunning)
            process->kill();
        else
            process->deleteLater();
    }
    m_audioProcess = nullptr;
    m_isPlayingAudio = false;
    emit changed();
}

// Runs for each player that had started and then ended, whether by itself, by a stop or by the
// time limit.
void BubbleActions::audioEnded(QProcess *process)
{
    // Deletion waits for the event loop, so the exit status can still be read below. A killed
    // player reports a crash exit rather than a normal one, so reaching the time limit shows no
    // failure notice.
    process->deleteLater();
    if (m_audioProcess != process)
        return; // stopped already: its end changes nothing
    m_audioProcess = nullptr;
    m_isPlayingAudio = false;
    emit changed();
    // A player that gives up (no sound server, no output device) ends with an error
    // code right after it started: that is a failure to play, not the end of the sound.
    if (process->exitStatus() == QProcess::NormalExit && process->exitCode() != 0)
        notice(QStringLiteral("Failed to play audio: %1 stopped with exit code %2 (no sound device or "
                              "sound server?)")
                   .arg(QFileInfo(process->program()).fileName())
                   .arg(process->exitCode()),
               dangerNotice);
}

// A failure to start is just logged; the user gets no notice from here.
void BubbleActions::openWithSystemPlayer(std::optional<QString> path)
{
    if (!path || path->isEmpty())
        return;
    QString error;
    if (!PlatformCommands::startDetached(PlatformCommands::openCommand, {QFileInfo(*path).absoluteFilePath()}, &error))
        Diagnostics::log(kTag, QStringLiteral("System player could not be started: ") + error);
}

// Returns true when the record is in the library, whether it was saved now or earlier. With silent
// set the guards give no notices, but a thrown failure is shown in either mode.
QCoro::Task<bool> BubbleActions::_handleSaveToCloud(bool silent)
{
    if (!m_item->isCloud) {
        if (!silent)
            notice(QStringLiteral("Save is only available for Cloud Mode generations. Switch to Cloud Mode "
                                  "to save and share."),
                   plainNotice, 4000);
        co_return false;
    }
    if (m_item->savedToCloud) {
        if (!silent)
            notice(QStringLiteral("This creation is already saved in your library ✓"), plainNotice, 4000);
        co_return true;
    }
    // One save per bubble at a time.
    if (m_isSavingToCloud)
        co_return false;
    // Set before the first suspension, so a second call made while this one waits is turned away
    // by the check above.
    m_isSavingToCloud = true;
    emit changed();

    QPointer<BubbleActions> self(this);
    bool saved = false;
    QString failure;
    try {
        saved = co_await saveToCloud(silent);
    } catch (...) {
        failure = exceptionText(std::current_exception());
    }
    // The flag belongs to the object, so with the bubble gone there is nothing left to reset.
    if (!self)
        co_return false;
    m_isSavingToCloud = false;
    emit changed();
    // A false result without a failure text needs no further message, since saveToCloud has dealt
    // with its own notices.
    if (!failure.isEmpty()) {
        Diagnostics::log(kTag, QStringLiteral("Save failed: ") + failure);
        notice(QStringLiteral("Save failed: ") + failure, dangerNotice);
        co_return false;
    }
    co_return saved;
}

// The steps of a save after the guards; the caller keeps the saving flag.
QCoro::Task<bool> BubbleActions::saveToCloud(bool silent)
{
    QPointer<BubbleActions> self(this);
    // The service can go away during a wait too, so it is held by a guarded pointer and tested
    // again after the waits. The exception is turned into a notice by _handleSaveToCloud.
    QPointer<CloudApiService> service(StudioServices::current().cloudService());
    if (!service)
        throw std::runtime_error("the cloud client is not available");
    // The sign-in state is read after this has finished, not before.
    co_await service->initAuth();
    if (!self)
        co_return false;
    if (!service || !service->isAuthenticated()) {
        if (!silent)
            notice(QStringLiteral("Please sign in to Cloud Mode to save generations."), warningNotice, 4000);
        co_return false;
    }

    const GenerationItem &item = *m_item;
    QString mediaType;
    QString extension;
    std::optional<QString> path;
    std::optional<QByteArray> bytes;
    // Picks the kind of media and where its data comes from. Video and audio take imagePath when
    // their own path is unset; a picture prefers its bytes in memory to the file.
    if (item.isVideo) {
        mediaType = QStringLiteral("video");
        extension = QStringLiteral("mp4");
        path = item.videoPath ? item.videoPath : item.imagePath;
    } else if (item.isAudio) {
        mediaType = QStringLiteral("audio");
        extension = QStringLiteral("wav");
        path = item.audioPath ? item.audioPath : item.imagePath;
    } else {
        mediaType = QStringLiteral("image");
        extension = QStringLiteral("png");
        if (item.imageBytes)
            bytes = item.imageBytes;
        else
            path = item.imagePath;
    }
    std::optional<QByteArray> media;
    if (bytes) {
        const QByteArray raw = *bytes;
        auto encode = [raw] { return std::optional<QByteArray>(MediaCodec::encodeBase64(raw)); };
        // Sizes above the threshold are encoded off the UI loop and smaller ones may be done in
        // place. Files are read on a pool thread whatever their size.
        auto encoding = MediaCodec::runOffLoopIf(raw.size() > MediaCodec::kOffLoopThreshold, std::move(encode));
        media = co_await std::move(encoding);
    } else if (path) {
        const QString file = *path;
        auto read = [file] { return BubbleMediaFiles::readBase64(file); };
        QFuture<std::optional<QByteArray>> reading = QtConcurrent::run(std::move(read));
        media = co_await reading;
    }
    if (!self)
        co_return false;
    // Covers a record without a path, a file that could not be read and an empty one.
    if (!media || media->isEmpty()) {
        notice(QStringLiteral("Cannot save: Media file data not found on disk."), dangerNotice, 4000);
        co_return false;
    }
    if (!service)
        throw std::runtime_error("the cloud client went away");

    // The record is looked up again through m_item, now that the check on self has shown the
    // member still exists.
    const GenerationItem &current = *m_item;
    // These settings go into the save request and also into the library search in confirmSave, so
    // both must use the same object for an entry to be recognised.
    const QJsonObject settings{
        {QStringLiteral("aspectRatio"), current.aspectRatio},
        {QStringLiteral("seed"), jsonOf(current.seed)},
        {QStringLiteral("inferenceTimeMs"), jsonOf(current.inferenceTimeMs)},
        {QStringLiteral("sampleRate"), jsonOf(current.sampleRate)},
        {QStringLiteral("language"), jsonOf(current.language)},
    };
    // Copied out of the record because they are needed again after further waits.
    const QString prompt = current.prompt;
    const QString model = current.modelName;
    // An earlier save of this generation lost its answer: the library may hold it already.
    if (current.cloudSaveUnconfirmed) {
        // Three outcomes: true ends here as saved, no answer ends here as not saved, and false
        // means the library has no such entry, so the code goes on to save it again.
        const std::optional<bool> found = co_await confirmSave(service, mediaType, prompt, model, settings, silent);
        if (!self || !contextShown() || !found || *found)
            co_return found.value_or(false);
    }
    // The encoded media can be large, so it is moved into the request; it must not be read after
    // this point.
    auto request = service->saveGeneration(std::move(*media), mediaType, extension, prompt, current.negativePrompt,
                                           model, settings);
    const SaveGenerationResponse response = co_await std::move(request);
    // An answer after the bubble went away changes nothing here, although the library has the entry.
    if (!self || !contextShown())
        co_return false;
    if (response.lost) {
        // Saved or not is unknown: the library tells, before Save is offered again.
        const std::optional<bool> found = co_await confirmSave(service, mediaType, prompt, model, settings, silent);
        if (!self || !contextShown() || !found)
            co_return false;
        // A false answer is certain: the library was read and has no such entry, so saving again
        // makes no duplicate.
        if (!*found && !silent)
            notice(QStringLiteral("The save did not reach your library. You can save it again."), dangerNotice);
        co_return *found;
    }

    // Tested before the general failure, so that a full library brings up its own dialog instead
    // of a plain notice.
    if (response.storageFull) {
        if (!silent)
            showStorageFull(response.detail);
        co_return false;
    }
    // Both are required, since the new library id comes from the data. A success without data
    // falls through to the failure notice.
    if (response.success && response.data) {
        const SavedGeneration entry = *response.data;
        // The entry can be captured by reference because writeCloudState runs the change before it
        // returns.
        writeCloudState([&entry](GenerationItem &record) {
            record.savedToCloud = true;
            record.cloudId = entry.id;
            if (entry.url && !entry.url->isEmpty())
                record.imageUrl = entry.url;
        });
        if (!silent)
            notice(QStringLiteral("Saved to your library"), successNotice, 3000);
        co_return true;
    }
    if (!silent)
        notice(response.message.isEmpty() ? QStringLiteral("Failed to save generation.") : response.message,
               dangerNotice);
    co_return false;
}

// Asks the library whether a save arrived. The answer is true if an entry was found, false if
// there is none, and unset if that could not be learned or the bubble went away meanwhile.
QCoro::Task<std::optional<bool>> BubbleActions::confirmSave(QPointer<CloudApiService> service, QString mediaType,
                                                            QString prompt, QString model, QJsonObject settings,
                                                            bool silent)
{
    QPointer<BubbleActions> self(this);
    // The outer optional says whether the library could be read, the inner one whether it held a
    // match. A service that is gone leaves the outer one unset, the same as an unreadable library.
    std::optional<std::optional<SavedGeneration>> found;
    if (service) {
        auto look = service->findSavedGeneration(mediaType, prompt, model, settings);
        found = co_await std::move(look);
    }
    if (!self || !contextShown())
        co_return std::nullopt;
    if (!found) {
        // Remembers the open question in the record, which makes the next save search the library
        // before it sends anything.
        writeCloudState([](GenerationItem &record) { record.cloudSaveUnconfirmed = true; });
        if (!silent)
            notice(QStringLiteral("The answer to the save was lost and your library could not be read: it may be "
                                  "saved already. Check your library; Save looks there first."),
                   warningNotice);
        co_return std::nullopt;
    }
    if (!*found) {
        // The question is settled, so the next save goes straight to the request.
        writeCloudState([](GenerationItem &record) { record.cloudSaveUnconfirmed = false; });
        co_return false;
    }
    const SavedGeneration entry = **found;
    writeCloudState([&entry](GenerationItem &record) {
        record.cloudSaveUnconfirmed = false;
        record.savedToCloud = true;
        record.cloudId = entry.id;
        // A found entry brings its own public and moderation state along; a direct save leaves
        // these two fields as they are.
        record.isPublic = entry.isPublic;
        record.moderationStatus = entry.moderationStatus;
        if (entry.url && !entry.url->isEmpty())
            record.imageUrl = entry.url;
    });
    if (!silent)
        notice(QStringLiteral("Saved to your library"), successNotice, 3000);
    co_return true;
}

// The one way cloud fields are changed here. The order matters: the record is changed first, then
// the controller gets a state built from it, and then changed() makes the action row read the new
// values.
void BubbleActions::writeCloudState(const std::function<void(GenerationItem &)> &change)
{
    change(*m_item);
    // The workspace keeps the state by id, so a reload of the feed does not lose it.
    if (m_controller)
        m_controller->setCloudState(m_item->id, GenerationCloudState::of(*m_item));
    emit changed();
}

void BubbleActions::showStorageFull(const std::optional<QString> &detail)
{
    if (m_context)
        StorageFullDialog::open(m_context, detail);
}

// Saves the generation first if needed, runs the publish dialog and writes its outcome into the
// record. A record that is already public opens its gallery page instead.
QCoro::Task<void> BubbleActions::_handlePublishToGallery()
{
    if (!m_item->isCloud) {
        notice(QStringLiteral("Publishing to Community Gallery is only available for Cloud Mode generations."),
               plainNotice, 4000);
        co_return;
    }
    if (m_item->isPublic && m_item->cloudId) {
        _openGalleryPostUrl(m_item->cloudId);
        co_return;
    }
    // This flag is set after the save below, not before it. A second call during that save is
    // stopped there, because _handleSaveToCloud returns false while a save is running.
    if (m_isPublishing)
        co_return;

    QPointer<BubbleActions> self(this);
    if (!m_item->savedToCloud || !m_item->cloudId) {
        const bool saved = co_await _handleSaveToCloud(false);
        // The id is tested even after a successful save: a record marked as saved but without an
        // id also returns true, and there would be nothing to publish.
        if (!self || !saved || !m_item->cloudId)
            co_return;
    }
    if (!contextShown())
        co_return;

    // The dialog flow takes a library entry, so one is put together from the record. Counts, size,
    // user and storage key are not taken from the record and get zero or empty values.
    const GenerationItem &item = *m_item;
    SavedGeneration entry;
    entry.id = *item.cloudId;
    entry.userId = QString();
    entry.storageKey = QString();
    entry.mediaType = item.isVideo   ? QStringLiteral("video")
                      : item.isAudio ? QStringLiteral("audio")
                                     : QStringLiteral("image");
    entry.prompt = item.prompt;
    entry.negativePrompt = item.negativePrompt;
    entry.modelId = item.modelName;
    entry.settings = QJsonObject{{QStringLiteral("aspectRatio"), item.aspectRatio},
                                 {QStringLiteral("seed"), jsonOf(item.seed)}};
    entry.fileSizeBytes = 0;
    entry.likesCount = 0;
    entry.viewsCount = 0;
    entry.reportsCount = 0;
    entry.isPublic = item.isPublic;
    entry.moderationStatus = item.moderationStatus.value_or(QStringLiteral("none"));
    entry.createdAt = item.timestamp.toLocalTime();
    entry.publishedAt = std::nullopt;
    entry.url = item.imageUrl.value_or(QString());

    // Raised before the dialog flow is awaited and lowered after it, also when the flow throws.
    m_isPublishing = true;
    emit changed();
    std::optional<SavedGeneration> published;
    try {
        const bool dark = TaverinTheme::isDark(m_context);
        auto flow = ModerationOutcomeDialog::showPublishFlow(m_context, entry, dark);
        published = co_await std::move(flow);
    } catch (...) {
        Diagnostics::log(kTag, QStringLiteral("Publish failed: ") + exceptionText(std::current_exception()));
    }
    if (!self)
        co_return;
    // Cleared before the result is examined, so that a cancelled or failed flow does not block the
    // next attempt.
    m_isPublishing = false;
    emit changed();
    if (!published || !contextShown())
        co_return;
    const SavedGeneration outcome = *published;
    // Public and moderation state are taken from the answer rather than assumed, because a post
    // may be waiting for approval and not be public yet.
    writeCloudState([&outcome](GenerationItem &record) {
        record.isPublic = outcome.isPublic;
        record.moderationStatus = outcome.moderationStatus;
    });
}

// Returns nothing when the id cannot be put into a path or the result is no valid address.
std::optional<QUrl> BubbleActions::galleryPostUrl(const QString &cloudId)
{
    const auto path = CloudApiService::pathWithId(QStringLiteral("/gallery/"), cloudId);
    if (!path)
        return std::nullopt;
    QString base = VendorOrigin::origin().toString(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment
                                                   | QUrl::FullyEncoded);
    // The path brings its own leading slash: a base ending in "/" joined to "/gallery/abc" would
    // contain "//gallery/abc".
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    // Strict parsing makes a malformed address invalid, where the tolerant mode would try to
    // correct it.
    const QUrl url(base + *path, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

// An unset id is ignored, while an unusable id or a failed start goes to the log without a notice.
void BubbleActions::_openGalleryPostUrl(std::optional<QString> cloudId)
{
    if (!cloudId)
        return;
    const auto url = galleryPostUrl(*cloudId);
    if (!url) {
        Diagnostics::log(kTag, QStringLiteral("Gallery page not opened: not a usable entry id"));
        return;
    }
    QString error;
    if (!PlatformCommands::startDetached(PlatformCommands::openCommand, {url->toString(QUrl::FullyEncoded)}, &error))
        Diagnostics::log(kTag, QStringLiteral("Gallery page not opened: ") + error);
}

// The row keeps just a guarded pointer to these actions, so it may outlive them.
QWidget *BubbleActions::_buildActionRow(QWidget *parent)
{
    return new BubbleActionRow(this, parent);
}

// Builds a small icon button. The tooltip doubles as the accessible name, since the button has no
// text.
QWidget *BubbleActions::_actionButton(const QString &icon, std::function<void()> action, const QString &tooltip,
                                      QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("bubbleActionButton"));
    button->setIcon(MaterialIcons::icon(icon, 18, ColorRole::onAccent));
    button->setIconSize(QSize(18, 18));
    button->setFixedSize(30, 30);
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoRaise(true);
    // The action is moved into the connection and lives as long as the button, so whatever it
    // captures must stay valid for that time. An empty action leaves the click unconnected, as
    // calling an empty std::function would throw.
    if (action)
        QObject::connect(button, &QToolButton::clicked, button, [action = std::move(action)] { action(); });
    return button;
}
