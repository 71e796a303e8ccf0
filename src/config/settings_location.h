#pragma once
// Where UpsIni.ini and Record/ live: beside the executable, or in the per-user
// configuration directory when the executable's directory cannot be written (an install
// under /usr or /opt).

#include <QString>

namespace tesmo {

struct SettingsPaths {
  QString Directory;     // ends with '/'
  QString IniFile;       // Directory + "UpsIni.ini"
  QString LogDirectory;  // Directory + "Record/"
};

// The per-user configuration directory of the monitor (…/.config/tesmo/ on Linux).
QString UserSettingsDirectory();

// True when a file can be created in dir; probes by creating one, because permission bits
// do not tell (root, read-only mounts, ACLs).
bool IsDirectoryWritable(const QString& dir);

// executableDir when it is writable, else userDir (created when missing).
SettingsPaths ChooseSettingsPaths(const QString& executableDir, const QString& userDir);

}  // namespace tesmo
