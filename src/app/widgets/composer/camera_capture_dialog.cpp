// The webcam capture dialog: polls frames, shows the framing, captures once it is right, and lets the camera go on every way out.
#include "widgets/composer/camera_capture_dialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>
#include <stdexcept>

#include "services/engine/api_service.h"
#include "services/engine/camera_framing.h"
#include "services/net/start_detached.h"
#include "theme/app_style_sheet.h"
#include "theme/typography.h"
#include "widgets/common/bottom_notice.h"
#include "widgets/common/circular_progress_indicator.h"
#include "widgets/common/material_icons.h"
#include "widgets/common/plain_label.h"
#include "widgets/composer/camera_preview.h"
#include "widgets/composer/dialog_finished.h"

namespace {

// Runs a camera session for as long as the dialog is open. showEvent() starts it, a timer and the
// retry button fetch frames, and refresh() turns the stored frame, error and capture flag into
// what the widgets show. A successful capture stores its result and accepts the dialog; done()
// ends the session, and show() hands the result to its caller. Requests are coroutines that can
// outlast the session or the dialog, so after each wait they check a guarded pointer and the
// session number before touching any member.
QCoro::Task<void> releaseCamera(QPointer<ApiService> api)
{
    // Being a free function with its own guarded pointer, this can finish after the dialog is
    // destroyed, which the destructor relies on.
    if (api)
        co_await api->releaseCamera();
}

// The footer's dot: amber until the first frame, green after it.
class LiveDot : public QWidget
{
public:
    explicit LiveDot(QWidget *parent) : QWidget(parent) { setFixedSize(8, 8); }
    ColorRole role = ColorRole::cameraAmber;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(themeColor(role));
        painter.drawEllipse(rect());
    }
};

} // namespace

void CameraCaptureDialog::setOptions(const Options &options)
{
    m_options = options;
    // Applies to a timer that is already running as well; startSession() sets the interval again.
    _pollTimer.setInterval(m_options.pollInterval);
}

ColorRole CameraCaptureDialog::_getStatusColor(const std::optional<CameraFrameResult> &frame)
{
    switch (CameraFraming::statusFor(frame).tone) {
    case CameraFraming::Tone::green:
        return ColorRole::cameraGreen;
    case CameraFraming::Tone::amber:
        return ColorRole::cameraAmber;
    case CameraFraming::Tone::slate:
        return ColorRole::cameraSlate;
    case CameraFraming::Tone::red:
        break;
    }
    // Red leaves the switch by its break, and a value outside the listed tones ends here too.
    return ColorRole::cameraRed;
}

QString CameraCaptureDialog::_getStatusIcon(const std::optional<CameraFrameResult> &frame)
{
    return CameraFraming::statusFor(frame).icon;
}

// Builds and wires the widgets only; no request goes to the camera until the dialog is shown.
CameraCaptureDialog::CameraCaptureDialog(ApiService *apiService, QWidget *parent)
    : ModalBarrierDialog(parent, 680, true, QStringLiteral("CameraCard")), _apiService(apiService), m_context(parent)
{
    setObjectName(QStringLiteral("CameraCaptureDialog"));
    setWindowTitle(QStringLiteral("Webcam Capture"));
    QVBoxLayout *column = content();
    column->setSpacing(14);

    // Header.
    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    auto *tile = MaterialIcons::label(QStringLiteral("photo_camera"), 20);
    tile->setObjectName(QStringLiteral("CameraTile"));
    tile->setFixedSize(38, 38);
    tile->setAlignment(Qt::AlignCenter);
    header->addWidget(tile);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto *title = plainLabel(QStringLiteral("Webcam Capture"),
                             {.font = TextRole::toolTitle, .objectName = QStringLiteral("CameraTitle"), .wrap = false});
    titles->addWidget(title);
    auto *subtitle = plainLabel(
        QStringLiteral("Live InsightFace AntelopeV2 framing detection"),
        {.font = TextRole::caption, .objectName = QStringLiteral("CameraSubtitle"), .wrap = false});
    titles->addWidget(subtitle);
    header->addLayout(titles, 1);
    m_close = new QToolButton;
    m_close->setObjectName(QStringLiteral("CameraClose"));
    m_close->setToolTip(QStringLiteral("Close"));
    m_close->setAccessibleName(QStringLiteral("Close"));
    m_close->setIcon(MaterialIcons::icon(QStringLiteral("close"), 20, ColorRole::cameraMuted));
    m_close->setIconSize(QSize(20, 20));
    m_close->setCursor(Qt::PointingHandCursor);
    connect(m_close, &QToolButton::clicked, this, &QDialog::reject);
    header->addWidget(m_close, 0, Qt::AlignTop);
    column->addLayout(header);

    auto *divider = new QFrame;
    divider->setObjectName(QStringLiteral("CameraDivider"));
    divider->setFixedHeight(1);
    column->addWidget(divider);

    // Preview.
    m_preview = new CameraPreview;
    m_retry = m_preview->retryButton();
    // Asks for a frame at once rather than waiting for the next tick.
    connect(m_retry, &QPushButton::clicked, this,
            [this] { startDetached(_fetchFrame(), "CameraCaptureDialog", "Fetching a frame"); });
    column->addWidget(m_preview);

    // Footer.
    auto *footer = new QHBoxLayout;
    footer->setSpacing(8);
    m_liveDot = new LiveDot(card());
    footer->addWidget(m_liveDot);
    auto *active = plainLabel(
        QStringLiteral("Engine Active"),
        {.font = TextRole::caption, .objectName = QStringLiteral("CameraEngineActive"), .wrap = false});
    footer->addWidget(active);
    footer->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"));
    m_cancel->setObjectName(QStringLiteral("CameraCancel"));
    m_cancel->setCursor(Qt::PointingHandCursor);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    footer->addWidget(m_cancel);
    m_capture = new QPushButton(QStringLiteral("Capture Photo"));
    m_capture->setObjectName(QStringLiteral("CameraCapture"));
    m_capture->setIconSize(QSize(18, 18));
    m_capture->setCursor(Qt::PointingHandCursor);
    m_capture->setMinimumWidth(160);
    m_captureSpinner = new CircularProgressIndicator(m_capture);
    m_captureSpinner->setColorRole(ColorRole::onAccent);
    m_captureSpinner->setStrokeWidth(2);
    // The spinner is a child of the button outside any layout, so its place is fixed by hand at
    // the left, where refresh() removes the icon while a capture runs.
    m_captureSpinner->setGeometry(14, 11, 16, 16);
    m_captureSpinner->hide();
    connect(m_capture, &QPushButton::clicked, this,
            [this] { startDetached(_handleCapture(), "CameraCaptureDialog", "Capturing a frame"); });
    footer->addWidget(m_capture);
    column->addLayout(footer);

    _pollTimer.setInterval(m_options.pollInterval);
    connect(&_pollTimer, &QTimer::timeout, this, &CameraCaptureDialog::pollTick);
    // Gives the widgets their starting look: no frame yet, so the dot is amber and capturing is
    // disabled.
    refresh();
}

CameraCaptureDialog::~CameraCaptureDialog()
{
    // Deleted while open (its window went away): the camera still goes.
    endSession();
}

QCoro::Task<std::optional<CameraCaptureResult>> CameraCaptureDialog::show(QWidget *context, ApiService *apiService)
{
    if (!context)
        co_return std::nullopt;
    // The context is the dialog's parent and may delete it during the wait below, so the pointer
    // must be guarded.
    QPointer<CameraCaptureDialog> dialog = new CameraCaptureDialog(apiService, context);
    // The context going away closes the dialog without a result.
    connect(context, &QObject::destroyed, dialog, [dialog] {
        if (dialog)
            dialog->reject();
    });
    dialog->open();
    const int code = co_await DialogFinished::await(dialog);
    std::optional<CameraCaptureResult> result;
    // If the dialog is gone by now, the caller gets an empty result, the same as after a cancel.
    if (dialog) {
        if (code == QDialog::Accepted)
            result = dialog->captureResult();
        // Deletion is deferred because this coroutine may be resumed from within the dialog's own
        // finishing code.
        dialog->deleteLater();
    }
    co_return result;
}

void CameraCaptureDialog::showEvent(QShowEvent *event)
{
    ModalBarrierDialog::showEvent(event);
    startSession();
}

// QDialog sends both accept() and reject() through here, so Cancel, Close and a finished capture
// all release the camera before the dialog finishes.
void CameraCaptureDialog::done(int result)
{
    endSession();
    ModalBarrierDialog::done(result);
}

void CameraCaptureDialog::startSession()
{
    // A further show event during an open session must not start a second one.
    if (m_open)
        return;
    m_open = true;
    // Gives this session its own number, so an answer asked for in an earlier one cannot pass the
    // checks after a wait.
    ++m_session;
    // Cleared here and not in endSession(), because show() reads the result after the session has
    // ended.
    m_result.reset();
    _pollTimer.setInterval(m_options.pollInterval);
    _pollTimer.start();
    startDetached(_fetchFrame(), "CameraCaptureDialog", "Fetching a frame");
}

void CameraCaptureDialog::endSession()
{
    // Makes a second call harmless: done() normally ends the session, and the destructor then
    // finds nothing left to release.
    if (!m_open)
        return;
    m_open = false;
    ++m_session; // what is still in flight is dropped
    _pollTimer.stop();
    // The capture still in flight will fail its session check and return early, so its flag has to
    // be reset here.
    if (_isCapturing) {
        _isCapturing = false;
        refresh();
    }
    // Not awaited; the answer is not used.
    startDetached(releaseCamera(_apiService), "CameraCaptureDialog", "Releasing the camera");
}

void CameraCaptureDialog::pollTick()
{
    // No new polls start during a capture, so the preview does not compete with it for the camera.
    if (!m_open || _isCapturing)
        return;
    startDetached(_fetchFrame(), "CameraCaptureDialog", "Fetching a frame");
}

QCoro::Task<void> CameraCaptureDialog::_fetchFrame()
{
    QPointer<CameraCaptureDialog> self(this);
    QPointer<ApiService> api = _apiService;
    // Remembered before the wait; if the session ends meanwhile, the numbers differ and the frame
    // is dropped.
    const quint64 session = m_session;
    if (!api || !m_open)
        co_return;
    const CameraFrameResult frame = co_await api->getCameraFrame();
    // `self` is tested first, because reading m_session on a destroyed dialog would be invalid.
    if (!self || session != m_session)
        co_return;
    _isLoading = false;
    if (frame.success) {
        // Only a good frame replaces the stored one. After a failed fetch the last good frame
        // stays and just the message changes, with the feedback text preferred over the raw error.
        _lastFrame = frame;
        _errorMessage.reset();
    } else if (!frame.feedbackText.isEmpty()) {
        _errorMessage = frame.feedbackText;
    } else if (frame.error) {
        _errorMessage = *frame.error;
    } else {
        _errorMessage = QStringLiteral("Unable to connect to camera feed");
    }
    refresh();
}

QCoro::Task<void> CameraCaptureDialog::_handleCapture()
{
    // The button's enabled state follows the same frame and flag, but they are checked again here
    // because the click is handled on its own path.
    if (!_lastFrame || !_lastFrame->canCapture || _isCapturing || !m_open)
        co_return;
    QPointer<CameraCaptureDialog> self(this);
    QPointer<ApiService> api = _apiService;
    const quint64 session = m_session;
    // Set before the first wait, so a second click or a poll tick finds it already set.
    _isCapturing = true;
    refresh();
    std::optional<CameraCaptureResult> result;
    QString failure;
    try {
        // A missing client takes the same path as a failed request and ends in the same kind of
        // message.
        if (!api)
            throw std::runtime_error("the engine client is gone");
        result = co_await api->captureCameraFrame();
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    // Closing the dialog during the capture discards the answer; endSession() has already reset
    // the flag, so nothing is left to tidy up.
    if (!self || session != m_session)
        co_return;
    _isCapturing = false;
    // Empty only when an exception was caught, so `failure` holds its text. An answer that merely
    // reports no success is handled next.
    if (!result) {
        _errorMessage = QStringLiteral("Capture failed: ") + failure;
        refresh();
        co_return;
    }
    if (!result->success) {
        _errorMessage = result->feedbackText.isEmpty() ? QStringLiteral("Capture failed") : result->feedbackText;
        refresh();
        co_return;
    }
    refresh();
    // The notice goes on the window behind, since the dialog is about to close and would take it
    // along.
    QWidget *noticeHost = m_context ? m_context.data() : parentWidget();
    BottomNotice::show(noticeHost, QStringLiteral("Face captured and saved to ") + result->fileName,
                       ColorRole::accountNoticeSuccess, 2000);
    // Must be stored before accept(), which finishes the dialog and lets show() read it.
    m_result = *result;
    accept();
}

// The one place where state becomes appearance: call it after changing the frame, the error, the
// loading flag or the capture flag.
void CameraCaptureDialog::refresh()
{
    const ColorRole color = _getStatusColor(_lastFrame);
    m_preview->setState(_lastFrame, _isLoading, _errorMessage, _isCapturing, color, _getStatusIcon(_lastFrame));
    // Holds because the constructor puts a LiveDot in m_liveDot; another widget type there would
    // break the cast.
    auto *dot = static_cast<LiveDot *>(m_liveDot);
    dot->role = _lastFrame ? ColorRole::cameraGreen : ColorRole::cameraAmber;
    dot->update();
    // The button needs a frame that allows capturing and no capture under way; a good frame with
    // canCapture false keeps it disabled.
    const bool canCapture = _lastFrame && _lastFrame->canCapture && !_isCapturing;
    m_capture->setEnabled(canCapture);
    m_capture->setText(_isCapturing ? QStringLiteral("Capturing...") : QStringLiteral("Capture Photo"));
    m_capture->setAccessibleName(m_capture->text());
    m_capture->setIcon(_isCapturing ? QIcon()
                                    : MaterialIcons::icon(QStringLiteral("photo_camera"), 18, ColorRole::onAccent));
    m_captureSpinner->setVisible(_isCapturing);
    // Exposes the capture state to the style sheet, so the button can look different while busy.
    AppStyleSheet::setStyleProperty(m_capture, "busy", _isCapturing);
}
