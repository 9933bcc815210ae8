// Looks up and starts the desktop programs of the platform commands.
#include "services/common/platform_commands.h"

#include <QProcess>
#include <QStandardPaths>

namespace PlatformCommands {

// The static list is built on the first call and shared afterwards, so the returned reference
// stays valid.
const QStringList &speechPlayers()
{
    static const QStringList players{QStringLiteral("afplay"), QStringLiteral("paplay"), QStringLiteral("aplay")};
    return players;
}

QString find(const QString &program)
{
    // findExecutable takes an absolute path as it is, without searching; refusing any slash keeps
    // the lookup to the PATH.
    if (program.isEmpty() || program.contains(QLatin1Char('/')))
        return {};
    return QStandardPaths::findExecutable(program);
}

QString speechPlayer()
{
    for (const QString &player : speechPlayers()) {
        const QString path = find(player);
        if (!path.isEmpty())
            return path;
    }
    return {};
}

bool startDetached(const QString &program, const QStringList &arguments, QString *error)
{
    const QString path = find(program);
    if (path.isEmpty()) {
        if (error)
            *error = program + QStringLiteral(" was not found on the PATH");
        return false;
    }
    QProcess process;
    process.setProgram(path);
    process.setArguments(arguments);
    // The program outlives this call, so none of its streams may stay tied to the studio's own.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // The member form is needed because the static one takes no redirections. Destroying `process`
    // afterwards does not stop the detached program.
    if (process.startDetached())
        return true;
    if (error)
        *error = process.errorString();
    return false;
}

} // namespace PlatformCommands
