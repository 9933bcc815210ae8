#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QTemporaryDir>

// Points HOME, USERPROFILE, the XDG folders and the models folder at a fresh
// temporary folder for as long as it lives, then restores the old values.
class TempHome
{
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome &) = delete;
    TempHome &operator=(const TempHome &) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString modelsDir() const; // VELMORA_MODELS_DIR
    QString filePath(const QString &relative) const { return m_dir.filePath(relative); }

    // Sets an environment variable for this fixture's lifetime.
    void setEnv(const char *name, const QByteArray &value);
    void unsetEnv(const char *name);

private:
    void remember(const char *name);

    QTemporaryDir m_dir;
    QHash<QByteArray, QByteArray> m_saved;
    QHash<QByteArray, bool> m_wasSet;
};
