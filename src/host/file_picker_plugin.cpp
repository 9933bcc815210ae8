/*
 * Answers file-picking calls from a method channel with Qt's file dialog, without blocking the
 * event loop. A call passes from the handler to handleMethodCall(), which refuses unknown methods,
 * and on to pickFiles(), which derives a name filter, title and folder from the extensions, opens
 * the dialog and suspends. A small outcome object turns either end of the dialog, finished or
 * destroyed, into one signal that resumes the call. The reply is a list of files, or null on a
 * cancel.
 */
#include "host/file_picker_plugin.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <QCoro/QCoroSignal>

#include <algorithm>

#include "host/plugin_registrar.h"

namespace {

// Says how a dialog ended, also when it was destroyed before it finished (its window
// closed): the waiting call must end either way.
class DialogOutcome : public QObject
{
    Q_OBJECT
public:
    explicit DialogOutcome(QFileDialog *dialog)
    {
        connect(dialog, &QDialog::finished, this, [this](int result) { settle(result); });
        connect(dialog, &QObject::destroyed, this, [this] { settle(QDialog::Rejected); });
    }
    bool settled() const { return m_settled; }
    int result() const { return m_result; }

signals:
    void done();

private:
    void settle(int result)
    {
        // The first ending stands: a finished dialog is destroyed later too, and that must not
        // turn an accepted result into a rejected one.
        if (m_settled)
            return;
        // Both values are stored before the signal, because the call it resumes reads result().
        m_settled = true;
        m_result = result;
        emit done();
    }

    bool m_settled = false;
    int m_result = QDialog::Rejected;
};

// What a dialog for files of these extensions is called and where it opens: the user's
// folder for their kind (pictures, videos, audio), else the home folder.
struct Place
{
    QString title;
    QString folder;
};

Place placeFor(const QStringList &extensions)
{
    struct Kind
    {
        QStringList extensions;
        const char *title;
        QStandardPaths::StandardLocation folder;
    };
    // Entries are lower case without a dot, the form the extensions below are brought into before
    // they are compared.
    static const QList<Kind> kinds{
        {{"jpg", "jpeg", "png", "webp", "gif", "bmp"}, "Choose a Picture", QStandardPaths::PicturesLocation},
        {{"mp4", "mov", "webm", "mkv", "avi", "m4v"}, "Choose a Video", QStandardPaths::MoviesLocation},
        {{"wav", "mp3", "ogg", "flac", "m4a", "aac"}, "Choose an Audio Clip", QStandardPaths::MusicLocation},
    };
    QStringList asked;
    for (const QString &extension : extensions) {
        QString plain = extension.trimmed().toLower();
        // Strips any leading stars and dots, so "*.PNG" and ".png" both become "png".
        while (plain.startsWith(QLatin1Char('*')) || plain.startsWith(QLatin1Char('.')))
            plain.remove(0, 1);
        if (!plain.isEmpty())
            asked.append(plain);
    }
    Place place{QStringLiteral("Choose a File"), QDir::homePath()};
    // Must return here: all_of() is true for an empty list, so the first kind, pictures, would
    // match.
    if (asked.isEmpty())
        return place;
    for (const Kind &kind : kinds) {
        // One kind must cover every extension: "png" with "jpg" is a picture, while "png" with
        // "mp4" matches no kind and keeps the general title and the home folder.
        const bool ofKind = std::all_of(asked.cbegin(), asked.cend(), [&kind](const QString &extension) {
            return kind.extensions.contains(extension);
        });
        if (!ofKind)
            continue;
        place.title = QString::fromLatin1(kind.title);
        const QString folder = QStandardPaths::writableLocation(kind.folder);
        // When the kind's folder is unknown or does not exist, its title is still used and the
        // home folder stays.
        if (!folder.isEmpty() && QDir(folder).exists())
            place.folder = folder;
        break;
    }
    return place;
}

} // namespace

void FilePickerPlugin::registerWithRegistrar(PluginRegistrar *registrar)
{
    // The registrar is the plug-in's parent and so deletes it.
    auto *plugin = new FilePickerPlugin(registrar->view(), registrar);
    registrar->addMethodCallHandler(PlatformChannels::filePicker, plugin->handler());
}

FilePickerPlugin::FilePickerPlugin(QWidget *view, QObject *parent) : QObject(parent), m_view(view) {}

QFileDialog *FilePickerPlugin::activeDialog() const
{
    return m_dialog;
}

MethodChannel::Handler FilePickerPlugin::handler()
{
    // The handler may be kept longer than the plug-in, so it holds a guarded pointer and answers
    // with a failure once the plug-in is gone.
    QPointer<FilePickerPlugin> self(this);
    return [self](QString method, QVariantMap arguments) -> QCoro::Task<ChannelReply> {
        if (!self)
            co_return ChannelReply::failure(QStringLiteral("MissingPlugin"), QStringLiteral("The file picker is gone"));
        co_return co_await self->handleMethodCall(std::move(method), std::move(arguments));
    };
}

// The arguments are taken by value because the coroutine can outlive the caller's own while the
// dialog is open.
QCoro::Task<ChannelReply> FilePickerPlugin::handleMethodCall(QString method, QVariantMap arguments)
{
    if (method != PlatformChannels::pickFiles)
        co_return ChannelReply::failure(QStringLiteral("NotImplemented"),
                                        QStringLiteral("Unknown method %1").arg(method));
    co_return co_await pickFiles(std::move(arguments));
}

QString FilePickerPlugin::nameFilterFor(const QStringList &extensions)
{
    // Extensions become glob patterns: keep them to plain extension characters.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_+-]+$"));
    QStringList patterns;
    for (QString extension : extensions) {
        extension = extension.trimmed();
        while (extension.startsWith(QLatin1Char('*')) || extension.startsWith(QLatin1Char('.')))
            extension.remove(0, 1);
        // Drops an empty entry and anything with a space, bracket, star or inner dot, which would
        // change the meaning of the filter; "tar.gz" is dropped too.
        if (!plain.match(extension).hasMatch())
            continue;
        // Both cases are listed for file systems that tell them apart: "wav" gives "*.wav *.WAV".
        // The check for duplicates keeps an extension of digits alone from appearing twice.
        for (const QString &form : {extension.toLower(), extension.toUpper()}) {
            const QString pattern = QStringLiteral("*.") + form;
            if (!patterns.contains(pattern))
                patterns.append(pattern);
        }
    }
    return patterns.join(QLatin1Char(' '));
}

QCoro::Task<ChannelReply> FilePickerPlugin::pickFiles(QVariantMap arguments)
{
    const bool allowMultiple = arguments.value(QStringLiteral("allowMultiple")).toBool();
    const QStringList extensions = arguments.value(QStringLiteral("allowedExtensions")).toStringList();
    const QString filter = nameFilterFor(extensions);
    const Place place = placeFor(extensions);

    QWidget *owner = m_view ? m_view->window() : nullptr;
    auto *dialog = new QFileDialog(owner, place.title, place.folder);
    dialog->setFileMode(allowMultiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    if (!filter.isEmpty())
        dialog->setNameFilter(QStringLiteral("Allowed files (%1)").arg(filter));
    dialog->setOption(QFileDialog::DontUseNativeDialog, !m_native);
    m_dialog = dialog;

    // The outcome is connected before the dialog opens, so no ending is missed.
    auto *outcome = new DialogOutcome(dialog);
    const QPointer<QFileDialog> alive(dialog);
    dialog->open();
    // Waiting for a signal that has already been sent would never end, so an outcome settled
    // during open() skips the wait. After it only local values are used, and this must stay so:
    // the plug-in may be destroyed while the dialog is open.
    if (!outcome->settled())
        co_await qCoro(outcome, &DialogOutcome::done);
    const int result = outcome->result();
    outcome->deleteLater();

    // The dialog is gone when its window closed under it: that is a cancel.
    QStringList chosen;
    if (alive) {
        if (result == QDialog::Accepted)
            chosen = dialog->selectedFiles();
        dialog->deleteLater();
    }
    // A cancel is a success with a null value, not a failure.
    if (chosen.isEmpty())
        co_return ChannelReply::success(QVariant());

    QVariantList files;
    for (const QString &path : std::as_const(chosen)) {
        const QFileInfo info(path);
        files.append(QVariantMap{{QStringLiteral("path"), info.absoluteFilePath()},
                                 {QStringLiteral("name"), info.fileName()},
                                 {QStringLiteral("size"), info.size()}});
    }
    co_return ChannelReply::success(files);
}

#include "file_picker_plugin.moc"
