#include "config/shipped_files.h"

#include <QDir>
#include <QFileInfo>

#ifndef TESMO_DATA_FROM_BIN
#define TESMO_DATA_FROM_BIN "../share/tesmo"
#endif

namespace tesmo {

const char kDataDirectoryFromExecutable[] = TESMO_DATA_FROM_BIN;

QString DemoFilePath(const QString& executableDirectory) {
  const QString name = QStringLiteral("Demo.txt");
  const QDir beside(executableDirectory);
  if (QFileInfo(beside.filePath(name)).isFile()) return beside.filePath(name);
  return QDir::cleanPath(beside.filePath(QString::fromUtf8(kDataDirectoryFromExecutable)) +
                         QLatin1Char('/') + name);
}

}  // namespace tesmo
