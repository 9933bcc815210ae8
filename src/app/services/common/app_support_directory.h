#pragma once

#include <QString>

// The one per-user folder where the studio keeps its data: the library ("velmora.db"
// and "saved_generations") and, in "logs", the engine's log files. On Linux it is
// "$XDG_DATA_HOME/halvex", which is "~/.local/share/halvex" when XDG_DATA_HOME is
// unset; on macOS "~/Library/Application Support/halvex". It follows HOME and
// XDG_DATA_HOME at the time of the call, so a test that points them at a temporary
// folder gets its own.
namespace AppSupportDirectory {
// Empty when the platform names no such folder.
QString path();
// The folder "logs" in path(); empty with it.
QString logsPath();
} // namespace AppSupportDirectory
