#pragma once

#include <QDialog>

#include <QCoro/QCoroTask>

class ApiService;

// The adapter dialog: the engine's active adapters with their scale sliders, loading an
// adapter by path and name, and unloading all of them.
class LoraManagerDialog : public QDialog
{
    Q_OBJECT
public:
    LoraManagerDialog(ApiService *apiService, QWidget *parent = nullptr);
    ~LoraManagerDialog() override;

    // Opens the dialog modally over `context`; completes when it closes.
    static QCoro::Task<void> show(QWidget *context, ApiService *apiService);
};
