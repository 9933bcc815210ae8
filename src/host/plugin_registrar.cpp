/*
 * Notes the channels bound for a plug-in, so that destroying the registrar clears each one's
 * handler.
 */
#include "host/plugin_registrar.h"

PluginRegistrar::PluginRegistrar(QString key, QWidget *view, QObject *parent)
    : QObject(parent), m_key(std::move(key)), m_view(view)
{
}

PluginRegistrar::~PluginRegistrar()
{
    for (const QString &channel : std::as_const(m_channels))
        MethodChannel::setHandler(channel, {});
}

void PluginRegistrar::addMethodCallHandler(const QString &channel, MethodChannel::Handler handler)
{
    MethodChannel::setHandler(channel, std::move(handler));
    // A channel bound twice is listed once, and so cleared once.
    if (!m_channels.contains(channel))
        m_channels.append(channel);
}
