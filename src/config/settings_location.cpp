/*
 * Chooses the folder that holds UpsIni.ini and the Record/ log folder: the executable's folder
 * when a probe file can be created there, otherwise the per-user configuration folder, created
 * when it is missing.
 */
#include "config/settings_location.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryFile>

#include "config/settings_file.h"

namespace tesmo {
namespace {

QString WithSlash(const QString& dir) {
  // cleanPath drops doubled and trailing slashes, so "a//b/" becomes "a/b" and then "a/b/", ending
  // in exactly one slash.
  QString d = QDir::cleanPath(dir);
  if (!d.endsWith(QLatin1Char('/'))) d += QLatin1Char('/');
  return d;
}

}  // namespace

QString UserSettingsDirectory() {
  return WithSlash(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                   QStringLiteral("/tesmo"));
}

bool IsDirectoryWritable(const QString& dir) {
  if (!QDir(dir).exists()) return false;
  // QTemporaryFile replaces XXXXXX with unique characters.
  QTemporaryFile probe(WithSlash(dir) + QStringLiteral(".tesmo-write-probe-XXXXXX"));
  return probe.open();  // removed again when probe goes out of scope
}

SettingsPaths ChooseSettingsPaths(const QString& executableDir, const QString& userDir) {
  SettingsPaths p;
  if (IsDirectoryWritable(executableDir)) {
    p.Directory = WithSlash(executableDir);
  } else {
    p.Directory = WithSlash(userDir);
    QDir().mkpath(p.Directory);
  }
  p.IniFile = p.Directory + QLatin1String(kSettingsFileName);
  p.LogDirectory = p.Directory + QStringLiteral("Record/");
  return p;
}

}  // namespace tesmo
