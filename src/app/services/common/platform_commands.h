// Which desktop programs the studio starts for "open", video and speech playback on this system.
#pragma once

#include <QString>
#include <QStringList>

// The Linux forms of the platform commands: "open" is xdg-open, video plays in mpv
// (xdg-open when mpv cannot be started), speech in the first of afplay, paplay and aplay
// found on the PATH. Programs are looked up on the PATH at each call and always started
// with an argument list, never through a shell.
namespace PlatformCommands {

inline const QString openCommand = QStringLiteral("xdg-open");
inline const QString videoPlayer = QStringLiteral("mpv");

// The speech players in the order they are tried.
const QStringList &speechPlayers();

// The absolute path of `program` on the PATH, or empty when it is not there.
QString find(const QString &program);

// The first speech player found on the PATH, or empty.
QString speechPlayer();

// Starts `program` (looked up on the PATH) with `arguments` on its own: nobody waits for
// it or stops it. False when it could not be started, with the reason in `error`.
bool startDetached(const QString &program, const QStringList &arguments, QString *error = nullptr);

} // namespace PlatformCommands
