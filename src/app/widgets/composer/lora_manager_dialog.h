#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>

#include <optional>

#include <QCoro/QCoroTask>

#include "models/lora_info.h"
#include "widgets/account/modal_barrier_dialog.h"

class ApiService;
class CircularProgressIndicator;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSlider;
class QToolButton;
class QVBoxLayout;

// The adapter dialog: the engine's active adapters with their scale sliders, loading an
// adapter by path and name, and unloading all of them.
class LoraManagerDialog : public ModalBarrierDialog
{
    Q_OBJECT
public:
    LoraManagerDialog(ApiService *apiService, QWidget *parent = nullptr);
    ~LoraManagerDialog() override;

    // Opens the dialog modally over `context`; completes when it closes.
    static QCoro::Task<void> show(QWidget *context, ApiService *apiService);
    using ModalBarrierDialog::show;

    // The adapters offered with one click.
    struct BuiltInAdapter
    {
        QString id;
        QString hint;
    };
    static const QList<BuiltInAdapter> &builtInAdapters();
    // A built-in entry counts as loaded when an active adapter's name holds "add-detail",
    // whatever its case.
    static bool _isKnownLoaded(const LoraMap &active);

    // The card's greatest size and its distance from the window's edges.
    static constexpr int maxWidth = 480;
    static constexpr int maxHeight = 600;
    static constexpr int windowMargin = 20;

    QCoro::Task<void> _refresh();
    QCoro::Task<void> _load();
    QCoro::Task<void> _loadKnown(QString id);
    QCoro::Task<void> _unloadAll();

    const LoraMap &activeLoras() const { return _activeLoras; }
    bool isLoading() const { return m_refreshes > 0; }
    bool isBusy() const { return _isBusy; }
    const std::optional<QString> &errorMessage() const { return _errorMessage; }
    double weight() const { return _weight; }
    const QHash<QString, double> &pendingScales() const { return _pendingScales; }
    // The scale a row shows: the slider's last value, else the reported weight.
    double shownScale(const QString &name) const;

    QString titleText() const;
    QToolButton *refreshButton() const { return m_refresh; }
    QToolButton *closeButton() const { return m_close; }
    QLineEdit *pathField() const { return _pathController; }
    QLineEdit *nameField() const { return _nameController; }
    QSlider *weightSlider() const { return m_weightSlider; }
    QPushButton *loadButton() const { return m_load; }
    QPushButton *unloadButton() const { return m_unload; }
    QPushButton *knownLoadButton() const { return m_knownLoad; }
    QLabel *knownCheck() const { return m_knownCheck; }
    QLabel *errorLabel() const { return m_error; }
    QLabel *emptyLabel() const { return m_empty; }
    // The slider of an active adapter's row, or none.
    QSlider *scaleSlider(const QString &name) const;
    QStringList rowNames() const;

    void done(int result) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    struct Row;
    void fitToWindow();
    void refreshView();
    void rebuildRows();
    void setScale(const QString &name, double value, bool send);
    bool stillOpen(quint64 session) const { return session == m_session; }

    QPointer<ApiService> m_api;
    LoraMap _activeLoras;
    int m_refreshes = 0;
    std::optional<QString> _errorMessage;
    bool _isBusy = false;
    QLineEdit *_pathController = nullptr;
    QLineEdit *_nameController = nullptr;
    double _weight = 0.8;
    QHash<QString, double> _pendingScales;
    // Each opening is one session: answers that land after the dialog closed are dropped.
    quint64 m_session = 0;

    QLabel *m_title = nullptr;
    QToolButton *m_refresh = nullptr;
    QToolButton *m_close = nullptr;
    QLabel *m_error = nullptr;
    QScrollArea *m_listArea = nullptr;
    QVBoxLayout *m_list = nullptr;
    CircularProgressIndicator *m_spinner = nullptr;
    QLabel *m_empty = nullptr;
    QList<Row *> m_rows;
    QLabel *m_knownCheck = nullptr;
    QPushButton *m_knownLoad = nullptr;
    QLabel *m_weightValue = nullptr;
    QLabel *m_weightSliderValue = nullptr;
    QSlider *m_weightSlider = nullptr;
    QPushButton *m_load = nullptr;
    CircularProgressIndicator *m_loadSpinner = nullptr;
    QPushButton *m_unload = nullptr;
};
