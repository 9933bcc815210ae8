// The composer's pickers, webcam and adapter dialogs, and its two submits.
#include "widgets/composer/composer_actions.h"

#include <QTimer>
#include <QWidget>

#include <exception>

#include "platform/file_picker.h"
#include "services/engine/api_service.h"
#include "services/net/start_detached.h"
#include "services/workspace/composer_state.h"
#include "theme/color_roles.h"
#include "widgets/common/app_toast.h"
#include "widgets/common/bottom_notice.h"
#include "widgets/composer/attachment_check.h"
#include "widgets/composer/camera_capture_dialog.h"
#include "widgets/composer/lora_manager_dialog.h"

namespace {

// Carries out what the composer needs from the desktop: picking files, taking a webcam photo,
// opening the adapter dialog and showing why a submit was refused. A picker runs as a coroutine
// that picks, reads with a size cap, checks the bytes, builds an attachment and hands it to
// ComposerState; a refused submit can start one through handle. The composer may go away during a
// wait, so the guarded pointers are tested again before members are used. Failures end in a
// notice, while a pick without files or a dialog closed without a photo ends silently.
QString textOf(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// A free function with QPointers taken by value: the coroutine keeps its own copies, so the dialog
// can stay open after the ComposerActions object is gone. If the context has already been deleted,
// no dialog opens.
QCoro::Task<void> runLoraManager(QPointer<QWidget> context, QPointer<ApiService> apiService)
{
    try {
        if (context)
            co_await LoraManagerDialog::show(context, apiService);
    } catch (...) {
        // Nobody waits for the dialog: what it throws ends here.
    }
}

} // namespace

namespace {
// The webcam dialog's static opener (QDialog::show shares its name).
QCoro::Task<std::optional<CameraCaptureResult>> openCameraDialog(QWidget *context, ApiService *apiService)
{
    // The two arguments select the static overload, which the bare name given to a std::function
    // could not do. The task is passed on as it is, without a coroutine of its own.
    return CameraCaptureDialog::show(context, apiService);
}
} // namespace

// The context is also the QObject parent, so these actions are deleted together with it. State and
// service have lifetimes of their own and are held through QPointers, which turn null when their
// object is deleted.
ComposerActions::ComposerActions(ComposerState *state, ApiService *apiService, QWidget *context)
    : QObject(context), m_state(state), m_apiService(apiService), m_context(context)
{
    m_options.openCamera = openCameraDialog;
}

ComposerActions::~ComposerActions() = default;

void ComposerActions::setOptions(const Options &options)
{
    m_options = options;
    // The options are replaced as a whole, so a caller who sets only the durations leaves
    // openCamera empty. Calling an empty std::function throws; the default is put back to prevent
    // that.
    if (!m_options.openCamera)
        m_options.openCamera = openCameraDialog;
}

const QStringList &ComposerActions::imageExtensions()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid for callers.
    static const QStringList list{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                  QStringLiteral("webp")};
    return list;
}

const QStringList &ComposerActions::videoExtensions()
{
    static const QStringList list{QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("webm")};
    return list;
}

const QStringList &ComposerActions::audioExtensions()
{
    static const QStringList list{QStringLiteral("wav"), QStringLiteral("mp3"), QStringLiteral("m4a"),
                                  QStringLiteral("ogg"), QStringLiteral("flac")};
    return list;
}

// The catch blocks of the pickers test only that this object still exists, so the context is
// tested here.
void ComposerActions::showFailure(const QString &text)
{
    if (m_context)
        BottomNotice::show(m_context, text, ColorRole::accentDeep, m_options.noticeMs);
}

// Shows a refusal in the form its kind asks for and then starts the picker it names, so one submit
// can bring up both a notice and a file picker.
void ComposerActions::handle(const ComposerSubmitOutcome &outcome)
{
    // A submission has already gone out through the state's submitted().
    if (!outcome.validation)
        return;
    const ComposerValidation &check = *outcome.validation;
    switch (check.kind) {
    case ComposerMessageKind::errorToast:
        AppToast::show(m_context, check.message, AppToastType::error);
        break;
    case ComposerMessageKind::warningNotice:
        BottomNotice::show(m_context, check.message, ColorRole::inputsNoticeWarning, m_options.noticeMs);
        break;
    case ComposerMessageKind::errorNotice:
        BottomNotice::show(m_context, check.message, ColorRole::accentDeep, m_options.noticeMs);
        break;
    }
    // The picker is not awaited: the user picks the file and submits again.
    switch (check.picker) {
    case ComposerPicker::referenceImage:
        startDetached(_pickReferenceImage(), "ComposerActions", "Picking a reference picture");
        break;
    case ComposerPicker::endImage:
        startDetached(_pickEndImage(), "ComposerActions", "Picking an end picture");
        break;
    case ComposerPicker::garment:
        startDetached(_pickGarmentImage(), "ComposerActions", "Picking a garment picture");
        break;
    case ComposerPicker::none:
        break;
    }
}

// Nothing is awaited inside, so the work is finished by the time the task is returned. If the
// state or the context is gone, the submit does nothing and shows nothing.
QCoro::Task<void> ComposerActions::_submit()
{
    if (!m_state || !m_context)
        co_return;
    // The state builds the request, resets itself and emits the request in the same
    // step; what is left here is the notice of a refusal.
    const ComposerSubmitOutcome outcome = m_state->_submit();
    handle(outcome);
}

QCoro::Task<void> ComposerActions::_submitEnhancer()
{
    if (!m_state || !m_context)
        co_return;
    const ComposerSubmitOutcome outcome = m_state->_submitEnhancer();
    handle(outcome);
}

// The shared path of the four pickers that need no extra step. The first switch sets the slot's
// message prefix, extensions and size cap, the second hands the finished attachment to the
// matching setter. A new slot needs a case in both: without the second, its file would be read and
// then dropped.
QCoro::Task<void> ComposerActions::pickInto(Slot slot)
{
    // Guards this object itself. m_state and m_context are members, so after a wait self has to be
    // tested before them; the order of the || conditions ensures it.
    QPointer<ComposerActions> self(this);
    QString failurePrefix;
    // The picture list and cap are the defaults; of the four slots only the voice clip replaces
    // them.
    QStringList extensions = imageExtensions();
    qint64 cap = FilePicker::pictureCap;
    switch (slot) {
    case Slot::referenceImage:
        failurePrefix = QStringLiteral("Failed to load reference image: ");
        break;
    case Slot::endImage:
        failurePrefix = QStringLiteral("Failed to load end frame image: ");
        break;
    case Slot::garment:
        failurePrefix = QStringLiteral("Failed to load garment image: ");
        break;
    case Slot::referenceAudio:
        failurePrefix = QStringLiteral("Failed to load reference voice clip: ");
        extensions = audioExtensions();
        cap = FilePicker::audioCap;
        break;
    }
    try {
        const FilePicker::PickOutcome picked = co_await FilePicker::pickFilesChecked(extensions);
        if (!self || !m_context || !m_state)
            co_return;
        // An error is reported, but an empty list without an error is no failure and ends without
        // a notice.
        if (!picked.ok()) {
            showFailure(failurePrefix + picked.error);
            co_return;
        }
        if (picked.files.isEmpty())
            co_return;
        // A slot holds one file, so further picked files are ignored.
        const FilePicker::PickedFile file = picked.files.first();
        const FilePicker::ReadOutcome read = co_await FilePicker::readCapped(file.path, cap);
        if (!self || !m_context || !m_state)
            co_return;
        if (!read.ok()) {
            showFailure(failurePrefix + read.error);
            co_return;
        }
        // The extension list says only how a file is named, so the bytes are checked before an
        // attachment is made from them.
        const QString problem = AttachmentCheck::problem(read.bytes, slot == Slot::referenceAudio ? MediaKind::audio
                                                                                                  : MediaKind::image);
        if (!problem.isEmpty()) {
            showFailure(failurePrefix + problem);
            co_return;
        }
        const ComposerAttachment attachment = co_await ComposerAttachment::fromBytes(read.bytes, file.name);
        if (!self || !m_context || !m_state)
            co_return;
        switch (slot) {
        case Slot::referenceImage:
            m_state->attachReferenceImage(attachment);
            break;
        case Slot::endImage:
            m_state->setEndImage(attachment);
            break;
        case Slot::garment:
            m_state->setGarment(attachment);
            break;
        case Slot::referenceAudio:
            m_state->attachReferenceAudio(attachment);
            break;
        }
    } catch (...) {
        // The text comes from the exception alone and the prefix lives in the coroutine, so
        // neither needs this object; showFailure is a member and does.
        const QString text = textOf(std::current_exception());
        if (self)
            showFailure(failurePrefix + text);
    }
}

// Like the three pickers below, this is no coroutine itself: it returns pickInto's task directly.
QCoro::Task<void> ComposerActions::_pickReferenceImage()
{
    return pickInto(Slot::referenceImage);
}
QCoro::Task<void> ComposerActions::_pickEndImage()
{
    return pickInto(Slot::endImage);
}
QCoro::Task<void> ComposerActions::_pickGarmentImage()
{
    return pickInto(Slot::garment);
}
QCoro::Task<void> ComposerActions::_pickReferenceAudio()
{
    return pickInto(Slot::referenceAudio);
}

// Follows the steps of pickInto with the video extensions, cap and check, and adds one: the first
// frame, which goes to the state together with the attachment.
QCoro::Task<void> ComposerActions::_pickTemplateVideo()
{
    QPointer<ComposerActions> self(this);
    const QString failurePrefix = QStringLiteral("Failed to load template video: ");
    try {
        const FilePicker::PickOutcome picked = co_await FilePicker::pickFilesChecked(videoExtensions());
        if (!self || !m_context || !m_state)
            co_return;
        if (!picked.ok()) {
            showFailure(failurePrefix + picked.error);
            co_return;
        }
        if (picked.files.isEmpty())
            co_return;
        const FilePicker::PickedFile file = picked.files.first();
        const FilePicker::ReadOutcome read = co_await FilePicker::readCapped(file.path, FilePicker::videoCap);
        if (!self || !m_context || !m_state)
            co_return;
        if (!read.ok()) {
            showFailure(failurePrefix + read.error);
            co_return;
        }
        if (const QString problem = AttachmentCheck::problem(read.bytes, MediaKind::video); !problem.isEmpty()) {
            showFailure(failurePrefix + problem);
            co_return;
        }
        // Best effort and silent: without a frame the card shows a video tile.
        VideoFirstFrame firstFrame;
        // The extractor is a local of the coroutine, so it stays alive while extract is awaited.
        firstFrame.setOptions(m_options.firstFrame);
        const std::optional<QByteArray> frame = co_await firstFrame.extract(read.bytes);
        if (!self || !m_context || !m_state)
            co_return;
        const ComposerAttachment attachment = co_await ComposerAttachment::fromBytes(read.bytes, file.name);
        if (!self || !m_context || !m_state)
            co_return;
        // A missing frame turns into an empty byte array, so a video that yields no picture is
        // still attached.
        m_state->attachTemplateVideo(attachment, frame.value_or(QByteArray()));
    } catch (...) {
        const QString text = textOf(std::current_exception());
        if (self)
            showFailure(failurePrefix + text);
    }
}

QCoro::Task<void> ComposerActions::_openCameraCapture()
{
    QPointer<ComposerActions> self(this);
    try {
        if (!m_context || !m_state)
            co_return;
        // Copied into the coroutine: while the dialog is open, setOptions could replace the stored
        // function or this object could be deleted, and the running call must not depend on
        // either.
        const CameraDialog openCamera = m_options.openCamera;
        const std::optional<CameraCaptureResult> capture = co_await openCamera(m_context, m_apiService);
        if (!self || !m_context || !m_state || !capture)
            co_return;
        // The notice appears only when the state reports that it took the capture.
        if (m_state->attachWebcamCapture(*capture)) {
            // A plain notice; the dialog's own "Face captured…" notice is seen first.
            const QString text = QStringLiteral("Webcam photo attached: ") + capture->fileName;
            const int duration = m_options.webcamNoticeMs;
            // Captures copies and not this, because the delayed call may run after these actions
            // are gone. Its guarded context is tested when it runs.
            const auto show = [context = m_context, text, duration] {
                if (context)
                    BottomNotice::show(context, text, ColorRole::workspaceNotice, duration);
            };
            // The dialog's notice is recognised by its first words, so this text must match them;
            // otherwise the attach notice comes at once. With the default options it waits 2000 ms
            // and then stays for 3000 ms. The context is also the timer's receiver, so deleting it
            // cancels the call.
            if (BottomNotice::currentText(m_context).startsWith(QLatin1String("Face captured")))
                QTimer::singleShot(m_options.captureNoticeMs, m_context.data(), show);
            else
                show();
        }
    } catch (...) {
        const QString text = textOf(std::current_exception());
        if (self)
            showFailure(QStringLiteral("Failed to open camera: ") + text);
    }
}

void ComposerActions::openLoraManager()
{
    startDetached(runLoraManager(m_context, m_apiService), "ComposerActions", "Opening the adapters");
}
