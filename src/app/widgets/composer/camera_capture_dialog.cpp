// The webcam capture dialog.
#include "widgets/composer/camera_capture_dialog.h"

#include "services/engine/api_service.h"

CameraCaptureDialog::CameraCaptureDialog(ApiService *, QWidget *parent)
    : QDialog(parent)
{
}

CameraCaptureDialog::~CameraCaptureDialog() = default;

QCoro::Task<std::optional<CameraCaptureResult>> CameraCaptureDialog::show(QWidget *, ApiService *)
{
    co_return std::nullopt;
}
