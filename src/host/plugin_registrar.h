#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "platform/method_channel.h"

// What a plug-in receives when it is registered: the view it serves (the parent of
// any window it opens) and the means to bind its named method channels. Plug-ins are
// children of their registrar; the channels they bound are unbound when it goes away.
class PluginRegistrar : public QObject
{
    Q_OBJECT
public:
    PluginRegistrar(QString key, QWidget *view, QObject *parent = nullptr);
    ~PluginRegistrar() override;

    QString key() const { return m_key; }
    QWidget *view() const { return m_view; }

    void addMethodCallHandler(const QString &channel, MethodChannel::Handler handler);
    QStringList channels() const { return m_channels; }

private:
    QString m_key;
    QPointer<QWidget> m_view;
    QStringList m_channels;
};

// Hands out one registrar per plug-in, under the plug-in's registration key.
class PluginRegistry
{
public:
    virtual ~PluginRegistry() = default;
    virtual PluginRegistrar *registrarForPlugin(const QString &pluginKey) = 0;
};
