#pragma once
// The autostart entry that starts the monitor when the user logs in. Linux: an XDG
// autostart desktop file named after the application title; Windows: a value of the same
// name under the Run key. Both hold the executable's path.

#include <QString>

namespace tesmo {

inline constexpr char kApplicationTitle[] = "Tesmo 1000";

// On: the entry is created only when it does not exist yet (an entry of another copy of
// the program is left alone). Off: an existing entry is removed. Returns false when the
// entry could not be written or removed.
bool UpdateAutostartEntry(bool selfStartUp, const QString& executablePath);

// The Linux parts, for a chosen directory (tests use a private one).
// $XDG_CONFIG_HOME/autostart/, else ~/.config/autostart/.
QString AutostartDirectory();
// autostartDir + title + ".desktop".
QString AutostartFilePath(const QString& autostartDir, const QString& title);
// The executable's path as one argument of a desktop file's Exec key: quoted when it holds
// a reserved character, with the escapes the desktop entry format asks for, so that the
// launcher runs exactly that file.
QString DesktopExecArgument(const QString& executablePath);
// The whole desktop file.
QString AutostartDesktopEntry(const QString& title, const QString& executablePath);
bool UpdateAutostartFile(bool selfStartUp, const QString& title, const QString& executablePath,
                         const QString& autostartDir);

}  // namespace tesmo
