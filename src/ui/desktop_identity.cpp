#include "ui/desktop_identity.h"

#include <QApplication>

namespace tesmo {

QIcon ProgramIcon() {
  // The copies built into the program: a build tree or a moved install has no icon theme
  // that holds them, and the drawing is the same as the installed one.
  QIcon icon;
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
    icon.addFile(
        QStringLiteral(":/icons/%1/%2.png").arg(size).arg(QLatin1String(kDesktopEntryName)),
        QSize(size, size));
  return icon;
}

void ApplyDesktopIdentity() {
  QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopEntryName));
  QApplication::setWindowIcon(ProgramIcon());
}

}  // namespace tesmo
