#pragma once

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

// The user's running GPU instances on the cloud GPU page: one row each with its state,
// rate and charge, "Details" to reopen it and "Stop" (after a confirmation).
class ActiveInstancesPanel : public QWidget
{
    Q_OBJECT
public:
    using InstanceCallback = std::function<void(const QJsonObject &)>;

    ActiveInstancesPanel(QList<QJsonObject> instances, QSet<QString> stoppingIds, bool isDark, InstanceCallback onStop,
                         InstanceCallback onOpen, QWidget *parent = nullptr);
    void setInputs(QList<QJsonObject> instances, QSet<QString> stoppingIds);

private:
    void rebuild();
    void _confirmAndStop(const QJsonObject &instance);
    // The instance of that id in the list as last read.
    std::optional<QJsonObject> current(const QString &id) const;

    QList<QJsonObject> m_instances;
    QSet<QString> m_stopping;
    InstanceCallback m_onStop;
    InstanceCallback m_onOpen;
    QVBoxLayout *m_rows = nullptr;
    QStringList m_look;
    bool m_built = false;
};
