/*
 * Keeps one registrar for each plug-in key and starts the application's entry point when the view
 * is first shown.
 */
#include "host/app_view_controller.h"

#include <QVBoxLayout>

#include "services/net/start_detached.h"

AppViewController::AppViewController(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("AppViewController"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

PluginRegistrar *AppViewController::registrarForPlugin(const QString &pluginKey)
{
    // Asking again for a key returns the same registrar, so m_order holds no duplicates.
    if (PluginRegistrar *existing = m_registrars.value(pluginKey))
        return existing;
    auto *registrar = new PluginRegistrar(pluginKey, this, this);
    m_registrars.insert(pluginKey, registrar);
    m_order.append(pluginKey);
    return registrar;
}

void AppViewController::runEngine()
{
    if (m_engineStarted)
        return;
    // Set before the start, so a call arriving while the entry point runs, or a later showing,
    // returns at once.
    m_engineStarted = true;
    startDetached(AppEntry::run(this), "AppViewController",
                  "Starting the studio"); // not awaited: it fills this view when start-up is done
}

void AppViewController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    runEngine();
}
