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
  const QString data =
      QDir::cleanPath(beside.filePath(QString::fromUtf8(kDataDirectoryFromExecutable)));
  // Neither holds the file: name the place where it belongs, so that the message says where
  // to put it (the data folder of an installed program, or beside one run from its folder).
  if (QFileInfo(data).isDir()) return data + QLatin1Char('/') + name;
  return beside.filePath(name);
}

}  // namespace tesmo
