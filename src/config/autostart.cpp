/*
 * Creates or removes the login autostart entry. On Windows that is a value under the machine-wide
 * Run key; elsewhere it is an XDG desktop file built from the title and the executable path.
 * UpdateAutostartEntry picks the platform. On Linux the file path comes from AutostartFilePath and
 * the Exec value from DesktopExecArgument. The file is written whole through a save file, and only
 * when no entry is present yet.
 */
#include "config/autostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#ifdef Q_OS_WIN
#include <QSettings>
#endif

namespace tesmo {

QString AutostartDirectory() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/autostart/");
}

QString AutostartFilePath(const QString& autostartDir, const QString& title) {
  QString dir = QDir::cleanPath(autostartDir);
  // cleanPath drops a trailing slash except for the root, so one is added back only when missing;
  // for "/tmp/auto/" and title "Tesmo 1000" the result is "/tmp/auto/Tesmo 1000.desktop".
  if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
  return dir + title + QStringLiteral(".desktop");
}

QString DesktopExecArgument(const QString& executablePath) {
  // Characters that force quoting in an Exec argument.
  static constexpr QStringView kReserved = u" \t\n\"'\\><~|&;$*?#`()";
  bool needsQuotes = false;
  for (QChar c : executablePath) {
    if (kReserved.contains(c)) needsQuotes = true;
  }
  QString arg;
  if (!needsQuotes) {
    arg = executablePath;
  } else {
    // Inside quotes '"', '`', '$' and '\' are escaped with a backslash.
    arg = QStringLiteral("\"");
    for (QChar c : executablePath) {
      if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
          c == QLatin1Char('\\')) {
        arg += QLatin1Char('\\');
      }
      arg += c;
    }
    arg += QLatin1Char('"');
  }
  // Then the escapes of every string value of the file, and '%' which would start a field
  // code.
  QString out;
  // Second pass over the already quoted text: each backslash from the first pass is doubled, so a
  // path a$b, quoted as "a\$b", is finally written as "a\\$b".
  for (QChar c : arg) {
    switch (c.unicode()) {
      case '\\':
        out += QStringLiteral("\\\\");
        break;
      case '\n':
        out += QStringLiteral("\\n");
        break;
      case '\t':
        out += QStringLiteral("\\t");
        break;
      case '\r':
        out += QStringLiteral("\\r");
        break;
      case '%':
        out += QStringLiteral("%%");
        break;
      default:
        out += c;
    }
  }
  return out;
}

QString AutostartDesktopEntry(const QString& title, const QString& executablePath) {
  return QStringLiteral(
             "[Desktop Entry]\n"
             "Type=Application\n"
             "Name=%1\n"
             "Exec=%2\n"
             "Terminal=false\n"
             "X-GNOME-Autostart-enabled=true\n")
      .arg(title, DesktopExecArgument(executablePath));
}

bool UpdateAutostartFile(bool selfStartUp, const QString& title, const QString& executablePath,
                         const QString& autostartDir) {
  const QString path = AutostartFilePath(autostartDir, title);
  const QFileInfo info(path);
  const bool present = info.exists() || info.isSymLink();  // a dangling link counts too
  // Off: success when nothing is there, otherwise whatever removing the file reports.
  if (!selfStartUp) return !present || QFile::remove(path);
  // On with an entry already present: it is left untouched, whatever it points at.
  if (present) return true;
  // The autostart directory may not exist yet on a fresh account.
  if (!QDir().mkpath(info.absolutePath())) return false;
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(AutostartDesktopEntry(title, executablePath).toUtf8());
  // commit moves the finished file into place; a failed open or write makes it return false and
  // leaves no partial file.
  return file.commit();
}

bool UpdateAutostartEntry(bool selfStartUp, const QString& executablePath) {
  const QString title = QString::fromUtf8(kApplicationTitle);
#ifdef Q_OS_WIN
  QSettings run(
      QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"),
      QSettings::NativeFormat);
  if (selfStartUp) {
    // As on Linux, an existing value is kept rather than overwritten with this executable's path.
    if (run.contains(title)) return true;
    run.setValue(title, QDir::toNativeSeparators(executablePath));
  } else {
    if (!run.contains(title)) return true;
    run.remove(title);
  }
  // A refused registry write shows up only after sync, through status.
  run.sync();
  return run.status() == QSettings::NoError;
#else
  return UpdateAutostartFile(selfStartUp, title, executablePath, AutostartDirectory());
#endif
}

}  // namespace tesmo
