/*
 * Changes to the environment go through setEnv() or unsetEnv(), which have remember() note the old
 * state first; the destructor replays those notes.
 */
#include "support/temp_home.h"

#include <QDir>

TempHome::TempHome()
{
    // Without a folder the environment stays untouched, leaving the destructor nothing to restore.
    if (!m_dir.isValid())
        return;
    const QString home = m_dir.path();
    QDir(home).mkpath(QStringLiteral(".config"));
    QDir(home).mkpath(QStringLiteral(".local/share"));
    QDir(home).mkpath(QStringLiteral(".cache"));
    QDir(home).mkpath(QStringLiteral("models"));
    setEnv("HOME", home.toLocal8Bit());
    setEnv("USERPROFILE", home.toLocal8Bit());
    setEnv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toLocal8Bit());
    setEnv("XDG_DATA_HOME", (home + QStringLiteral("/.local/share")).toLocal8Bit());
    setEnv("XDG_CACHE_HOME", (home + QStringLiteral("/.cache")).toLocal8Bit());
    setEnv("VELMORA_MODELS_DIR", modelsDir().toLocal8Bit());
}

TempHome::~TempHome()
{
    for (auto it = m_wasSet.constBegin(); it != m_wasSet.constEnd(); ++it) {
        if (it.value())
            qputenv(it.key().constData(), m_saved.value(it.key()));
        else
            qunsetenv(it.key().constData());
    }
}

QString TempHome::modelsDir() const
{
    return m_dir.filePath(QStringLiteral("models"));
}

void TempHome::remember(const char *name)
{
    const QByteArray key(name);
    // The first note wins: after setEnv("HOME", a) and setEnv("HOME", b), noting again would
    // restore a, not the original.
    if (m_wasSet.contains(key))
        return;
    // qgetenv() returns an empty array for unset and empty variables alike; this flag tells the
    // destructor which to unset.
    m_wasSet.insert(key, qEnvironmentVariableIsSet(name));
    m_saved.insert(key, qgetenv(name));
}

void TempHome::setEnv(const char *name, const QByteArray &value)
{
    remember(name);
    qputenv(name, value);
}

void TempHome::unsetEnv(const char *name)
{
    remember(name);
    qunsetenv(name);
}
