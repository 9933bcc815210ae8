#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <optional>
#include <utility>

// A private home for a run of the studio that must leave the user's own files alone:
// for as long as it lives, HOME, the XDG folders and the models folder
// (VELMORA_MODELS_DIR) point into a fresh temporary folder, and so does the session
// bus, where nothing listens, so the user's keychain is neither read nor written and
// the session restores as signed out. VELMORA_VENDOR_ORIGIN is left as it is. The old
// values come back when it goes.
class PrivateHome
{
public:
    PrivateHome();
    ~PrivateHome();
    PrivateHome(const PrivateHome &) = delete;
    PrivateHome &operator=(const PrivateHome &) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }

private:
    void set(const char *name, const QString &value);

    QTemporaryDir m_dir;
    // Each variable changed, with its old value (none when it was not set).
    QList<std::pair<QByteArray, std::optional<QByteArray>>> m_saved;
};
