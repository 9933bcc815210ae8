#pragma once

#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

#include "features/cloud_mode/data/services/instance_provisioning_controller.h"

class QLabel;
class ThemedSpinner;
class QPushButton;
class QVBoxLayout;
class QHBoxLayout;

// The full-window page that follows one rented GPU from allocation until it can
// generate: hero, title, live status, the three-step stepper, early access, the
// per-model pipeline, the stop and leave actions. Its logic is the controller's.
class InstanceProvisioningScreen : public QWidget
{
    Q_OBJECT
public:
    InstanceProvisioningScreen(QString instanceId, QString gpuName, QStringList modelsRequested, bool isDark,
                               std::function<void()> onReady, QWidget *parent = nullptr,
                               StudioServices services = StudioServices::current());
    ~InstanceProvisioningScreen() override;

    InstanceProvisioningController *controller() const { return m_controller; }

signals:
    // The page is done: true, a model id (early access) or no value.
    void closed(const QVariant &result);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    // The "ready early" block, offering `early`.
    void buildEarlyAccess(const ModelProvisioningItem &early);
    void rebuildModels();
    void rebuildActions();
    void _confirmStop();

    InstanceProvisioningController *m_controller = nullptr;
    std::function<void()> m_onReady;
    QWidget *m_hero = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QLabel *m_step = nullptr;
    QLabel *m_elapsed = nullptr;
    QLabel *m_note = nullptr;
    QLabel *m_device = nullptr;
    QList<QLabel *> m_stepIcons;
    QList<ThemedSpinner *> m_stepSpinners;
    QList<QLabel *> m_stepLabels;
    QWidget *m_early = nullptr;
    QVBoxLayout *m_earlyLayout = nullptr;
    QWidget *m_pipeline = nullptr;
    QLabel *m_pipelineCount = nullptr;
    QVBoxLayout *m_modelRows = nullptr;
    QHBoxLayout *m_actions = nullptr;
    // What the action row was built for (the state, and whether a stop is under way): the
    // page changes every second while it waits, and buttons made anew each time would lose
    // the keyboard focus and the pointer's hover.
    std::optional<std::pair<ProvisioningState, bool>> m_actionsFor;
    // The early model the "ready early" block was built for (empty: none).
    QString m_earlyFor;
};
