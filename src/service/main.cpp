// tesmod: the headless monitor service.

#include <QCoreApplication>
#include <QTimer>

#include "service/service.h"

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("tesmod"));
  QCoreApplication::setApplicationVersion(QStringLiteral(TESMO_VERSION));

  const tesmo::CommandLineResult command =
      tesmo::ParseServiceCommandLine(QCoreApplication::arguments());
  if (!command.Options) return command.ExitCode;

  tesmo::TesmodService service(*command.Options);
  if (!service.InstallSignalHandlers()) {
    std::fputs("tesmod: cannot install the signal handlers\n", stderr);
    return 1;
  }
  // Started from the event loop: opening the port waits while events keep flowing.
  QTimer::singleShot(0, &service, [&service] { service.Start(); });
  return application.exec();
}
