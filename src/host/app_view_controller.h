#pragma once

#include <QHash>
#include <QStringList>
#include <QWidget>

#include "app_entry.h"
#include "host/plugin_registrar.h"

// The view the main window shows: it runs the application library's entry point,
// which fills it with the root view, and is the registry the plug-ins register with.
class AppViewController : public QWidget, public PluginRegistry
{
    Q_OBJECT
public:
    explicit AppViewController(QWidget *parent = nullptr);

    PluginRegistrar *registrarForPlugin(const QString &pluginKey) override;
    // Registration keys in the order the plug-ins asked for their registrars.
    QStringList registeredPlugins() const { return m_order; }

    // Runs the entry point, once; the first showing of the view does it by itself.
    void runEngine();
    bool engineStarted() const { return m_engineStarted; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QHash<QString, PluginRegistrar *> m_registrars;
    QStringList m_order;
    bool m_engineStarted = false;
};
