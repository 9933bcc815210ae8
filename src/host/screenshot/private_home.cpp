// Points a run's home, XDG folders, models folder and session bus at a temporary folder.
#include "host/screenshot/private_home.h"

#include <QDir>
#include <QFile>

PrivateHome::PrivateHome() : m_dir(QDir::tempPath() + QStringLiteral("/halvex-private-home-XXXXXX"))
{
    // Without a folder no variable is changed, so m_saved stays empty and the destructor restores
    // nothing.
    if (!m_dir.isValid())
        return;
    const QDir home(m_dir.path());
    for (const char *folder : {".config", ".local/share", ".local/state", ".cache", "models"})
        home.mkpath(QString::fromLatin1(folder));
    set("HOME", home.path());
    set("USERPROFILE", home.path());
    set("XDG_CONFIG_HOME", home.filePath(QStringLiteral(".config")));
    set("XDG_DATA_HOME", home.filePath(QStringLiteral(".local/share")));
    set("XDG_STATE_HOME", home.filePath(QStringLiteral(".local/state")));
    set("XDG_CACHE_HOME", home.filePath(QStringLiteral(".cache")));
    set("VELMORA_MODELS_DIR", home.filePath(QStringLiteral("models")));
    set("DBUS_SESSION_BUS_ADDRESS", QStringLiteral("unix:path=") + home.filePath(QStringLiteral("no-bus")));
}

// The variables go back in this body; m_dir is destroyed after it, so none still points into the
// removed folder.
PrivateHome::~PrivateHome()
{
    // Undone newest first, so a name set twice would end with its oldest value.
    for (auto it = m_saved.crbegin(); it != m_saved.crend(); ++it) {
        if (it->second)
            qputenv(it->first.constData(), *it->second);
        else
            qunsetenv(it->first.constData());
    }
}

void PrivateHome::set(const char *name, const QString &value)
{
    // The old value is read before it is overwritten, and nullopt keeps an unset variable apart
    // from an empty one.
    m_saved.append(
        {QByteArray(name), qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt});
    qputenv(name, QFile::encodeName(value));
}
