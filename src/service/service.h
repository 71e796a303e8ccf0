#pragma once
// tesmod: the monitor without a desktop. One MonitorCore on the event loop of a
// QCoreApplication, its event lines on standard output, protection through logind, Unix
// signals for stop and reload, and readiness told to systemd.

#include <memory>

#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>

#include "core/monitor_core.h"
#include "net/monitor_net_backend.h"
#include "net/net_settings.h"
#include "net/net_ups_server.h"
#include "service/console_views.h"

namespace tesmo {

struct ServiceOptions {
  QString ConfigFile;     // absolute path of the settings file
  QString DataDirectory;  // holds Record/Record.dat; ends with '/'
};

class TesmodService final : public QObject {
  Q_OBJECT
 public:
  explicit TesmodService(ServiceOptions options, CoreEnvironment environment = {});
  ~TesmodService() override;

  // Loads the settings, tries the port, tells systemd that the service is ready.
  void Start();
  // SIGTERM and SIGINT: port closed, then the event loop ends with 0.
  void Stop();
  // SIGHUP: the settings file read again; a changed port or baud rate reopens the line.
  void Reload();

  MonitorCore& Core() { return *core_; }
  NetUpsServer& Server() { return *server_; }

  // Routes SIGTERM, SIGINT and SIGHUP into the event loop. Call once, from main().
  bool InstallSignalHandlers();

 private:
  void RetryPort();
  void OnSignal();
  // Reads [Network] (writing the defaults of missing keys) and listens as it says.
  void StartNetwork();

  ServiceOptions options_;
  std::unique_ptr<MonitorCore> core_;
  std::unique_ptr<ConsoleViews> views_;
  std::unique_ptr<MonitorNetBackend> backend_;
  std::unique_ptr<NetUpsServer> server_;
  NetworkSettings network_;
  QTimer portRetry_;
  QString lastPortProblem_;
  std::unique_ptr<QSocketNotifier> signalNotifier_;
};

// Parses the command line; on --help, --version or an error it prints and returns the exit
// code to end with.
struct CommandLineResult {
  std::optional<ServiceOptions> Options;
  int ExitCode = 0;
};
CommandLineResult ParseServiceCommandLine(const QStringList& arguments);

}  // namespace tesmo
