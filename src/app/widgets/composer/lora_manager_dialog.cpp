// The adapter dialog.
#include "widgets/composer/lora_manager_dialog.h"

#include "services/engine/api_service.h"

LoraManagerDialog::LoraManagerDialog(ApiService *, QWidget *parent)
    : QDialog(parent)
{
}

LoraManagerDialog::~LoraManagerDialog() = default;

QCoro::Task<void> LoraManagerDialog::show(QWidget *, ApiService *) { co_return; }
