#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <QCoro/QCoroTask>

#include "platform/method_channel.h"

class PluginRegistrar;
class QFileDialog;

// The file-picker plug-in: the system's open-file dialog, bound to the channel
// PlatformChannels::filePicker. The dialog is window-modal over the studio's window
// and never blocks the event loop; it is titled for the kind of files asked for and opens
// in the user's folder for them (Pictures, Videos, Music), else the home folder.
class FilePickerPlugin : public QObject
{
    Q_OBJECT
public:
    static inline const QString registrationKey = QStringLiteral("FilePickerPlugin");

    static void registerWithRegistrar(PluginRegistrar *registrar);

    // `view` is the widget whose window the dialog belongs to.
    explicit FilePickerPlugin(QWidget *view, QObject *parent = nullptr);

    MethodChannel::Handler handler();

    // pickFiles {allowMultiple, allowedExtensions, compressImages} -> a list of
    // {path, name, size}, or null when the user cancels.
    QCoro::Task<ChannelReply> handleMethodCall(QString method, QVariantMap arguments);

    // The dialog that is open, if any.
    QFileDialog *activeDialog() const;
    // Qt's own dialog instead of the platform's (tests drive Qt's).
    void setUseNativeDialog(bool use) { m_native = use; }

    // "*.wav *.WAV ..." for the allowed extensions; empty when any file will do.
    static QString nameFilterFor(const QStringList &extensions);

private:
    QCoro::Task<ChannelReply> pickFiles(QVariantMap arguments);

    QPointer<QWidget> m_view;
    QPointer<QFileDialog> m_dialog;
    bool m_native = true;
};
