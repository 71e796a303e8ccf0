/*
 * Runs the monitor without a desktop: the constructor builds the monitor core, its console views,
 * the network UPS server and the hibernation gate, and wires the core's sleep and resume signals
 * to the server. Start loads the settings, opens the serial port, starts the network and tells
 * systemd it is ready. A ten-second timer then keeps trying to open a closed port. Unix signals
 * reach the event loop through a socket pair: SIGHUP reloads and any other handled signal stops.
 * ParseServiceCommandLine turns the arguments into the options the service is built from.
 */
#include "service/service.h"

#include <csignal>
#include <cstdio>

#include <sys/socket.h>
#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#ifdef TESMO_HAVE_SYSTEMD
#include <systemd/sd-daemon.h>
#endif

#include "state/bi_text.h"

namespace tesmo {

namespace {

// Interval of the port retry timer, in milliseconds (10 s).
constexpr int kPortRetryMs = 10000;
constexpr BiText kPortOpened{"串口 %1 已打开", "Serial port %1 is open"};
constexpr BiText kSettingsNotWritten{"无法写入设置文件 %1", "Cannot write the settings file %1"};
constexpr BiText kReloaded{"已重新读取设置文件 %1", "Settings reloaded from %1"};
constexpr BiText kStopping{"监控服务停止", "Monitor service stopping"};
constexpr BiText kListening{"网络UPS服务监听 %1 端口 %2",
                            "Network UPS server listening on %1 port %2"};

// The write end of the pipe the signal handler reports through; the handler may only do
// async-signal-safe things, so the work happens in the event loop.
int g_signalPipe[2] = {-1, -1};

// Only an async-signal-safe write of one byte, the signal number, which OnSignal reads back on the
// other end of the socket pair; a failed write is ignored and that signal is lost.
void OnUnixSignal(int signal) {
  const char number = static_cast<char>(signal);
  [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[0], &number, 1);
}

// Without systemd support the state string is dropped, so the service runs the same outside
// systemd.
void Notify(const char* state) {
#ifdef TESMO_HAVE_SYSTEMD
  sd_notify(0, state);
#else
  Q_UNUSED(state);
#endif
}

void PrintLine(const QString& line) { WriteConsoleLine(stdout, line); }

}  // namespace

// Whatever IniFile and LogDirectory the caller put in the environment are replaced by the options;
// DataDirectory ends with '/', so "/data/" gives the log folder "/data/Record/".
TesmodService::TesmodService(ServiceOptions options, CoreEnvironment environment)
    : options_(std::move(options)) {
  environment.IniFile = options_.ConfigFile;
  environment.LogDirectory = options_.DataDirectory + QStringLiteral("Record/");
  core_ = std::make_unique<MonitorCore>(std::move(environment));
  views_ = std::make_unique<ConsoleViews>(*core_);
  core_->Attach(views_->Views());
  // The backend outlives the server, whose shutdown waits may call back through it.
  backend_ = std::make_unique<MonitorNetBackend>(*core_);
  server_ = std::make_unique<NetUpsServer>(*backend_);
  // Other machines on the UPS shut down first; this one hibernates after them.
  gate_ = std::make_unique<NetHibernationGate>(*server_);
  core_->Dormancy().SetHibernationGate(gate_.get());
  ShareNetworkNames(*core_, *server_, network_);
  connect(core_.get(), &MonitorCore::Resumed, server_.get(), &NetUpsServer::Resume);
  connect(core_.get(), &MonitorCore::GoingToSleepNow, server_.get(),
          &NetUpsServer::CancelShutdownWaits);
  // What other machines make this monitor do, and its own forced shutdowns, are told.
  connect(server_.get(), &NetUpsServer::fsdLatched, core_.get(), &MonitorCore::NetworkFsd);
  connect(server_.get(), &NetUpsServer::commandAccepted, core_.get(), &MonitorCore::NetworkCommand);
  connect(server_.get(), &NetUpsServer::shutdownWaitStarted, core_.get(),
          &MonitorCore::WaitingForNetworkClients);
  portRetry_.setInterval(kPortRetryMs);
  connect(&portRetry_, &QTimer::timeout, this, &TesmodService::RetryPort);
}

// The gate was built on the server, so the core's dormancy is cut off from it before the server is
// destroyed.
TesmodService::~TesmodService() {
  core_->Dormancy().SetHibernationGate(nullptr);
  server_.reset();
}

// The settings file's folder is created first so that loading can write a missing file with its
// defaults.
void TesmodService::Start() {
  QDir().mkpath(QFileInfo(options_.ConfigFile).absolutePath());
  core_->LoadSettings();  // the core prints a failing file itself, once
  if (core_->StartPolling()) {
    PrintLine(kPortOpened.Pick(core_->settings.Language).arg(core_->settings.ComName));
  } else {
    // Kept so that the first retry does not print the same failure again.
    lastPortProblem_ = core_->Link().LastOpenFailureText();
  }
  // Started whether or not the port opened: RetryPort returns at once while the line is open and
  // reopens it if it closes later.
  portRetry_.start();
  StartNetwork();
  // Readiness is sent only after the port attempt and the network start, so systemd sees the
  // service ready once both have been tried.
  Notify("READY=1");
}

// Used by both Start and Reload; messages from loading, saving and starting are collected and
// printed together.
void TesmodService::StartNetwork() {
  const bool zh = core_->settings.Language;
  QList<QString> messages;
  int missing = 0;
  const NetworkSettings loaded =
      LoadNetworkSettings(options_.ConfigFile, NetworkHost::Service, &messages, zh, &missing);
  // A file the core could not read or write has been told already, once; the network
  // keys are not tried on it (nor appended to a file that is no text).
  if (missing > 0 && !core_->IniSettings().LastError() &&
      !SaveNetworkSettings(loaded, options_.ConfigFile))
    messages << kSettingsNotWritten.Pick(zh).arg(options_.ConfigFile);
  // Comparing the whole loaded settings with the stored ones decides between keeping the server
  // running and restarting it on the new settings.
  if (server_->IsListening() && loaded == network_) {
    // Unchanged: the clients stay connected; only the accounts are read again.
    server_->ReloadUsers(&messages, zh);
    for (const QString& m : messages) PrintLine(m);
    return;
  }
  network_ = loaded;
  server_->Start(network_, ResolveUsersFile(network_, options_.ConfigFile), &messages, zh);
  for (const QString& m : messages) PrintLine(m);
  for (const ListenAddress& a : server_->Listening())
    PrintLine(kListening.Pick(zh).arg(a.Host.toString()).arg(a.Port));
}

// Timer slot; Reload also calls it after a failed reopen, so the reason for that failure is
// printed.
void TesmodService::RetryPort() {
  if (core_->Line().IsOpen()) return;
  const bool zh = core_->settings.Language;
  if (core_->Link().ApplyPortSettings()) {
    lastPortProblem_.clear();
    PrintLine(kPortOpened.Pick(zh).arg(core_->settings.ComName));
    return;
  }
  // Said once per reason, not every ten seconds.
  const QString problem = core_->Link().LastOpenFailureText();
  // A repeated failure with the same text prints nothing; any change of text, or a success in
  // between (which clears it), prints again.
  if (problem == lastPortProblem_) return;
  lastPortProblem_ = problem;
  // An empty failure text falls back to printing the port name alone.
  PrintLine(problem.isEmpty() ? core_->settings.ComName : problem);
}

// The retry timer is stopped first so that it cannot reopen the port while the server and then the
// core shut down; exit(0) makes application.exec() in main return 0.
void TesmodService::Stop() {
  Notify("STOPPING=1");
  PrintLine(kStopping.Pick(core_->settings.Language));
  portRetry_.stop();
  server_->Stop();
  core_->Stop();
  QCoreApplication::exit(0);
}

// Port name and baud rate are captured before the reload so that a change in either can be
// detected afterwards.
void TesmodService::Reload() {
  const QString port = core_->settings.ComName;
  const std::int32_t baud = core_->settings.BaudRate;
  Notify("RELOADING=1");
  core_->LoadSettings();
  PrintLine(kReloaded.Pick(core_->settings.Language).arg(options_.ConfigFile));
  if (core_->settings.ComName != port || core_->settings.BaudRate != baud) {
    // Cleared so that a failure on the new port is printed even if its text matches the old
    // port's.
    lastPortProblem_.clear();
    if (core_->Link().ApplyPortSettings())
      PrintLine(kPortOpened.Pick(core_->settings.Language).arg(core_->settings.ComName));
    else
      RetryPort();
  }
  // Rereads the network keys as well; unchanged settings keep the clients connected.
  StartNetwork();
  Notify("READY=1");
}

// The notifier is made before the handlers are installed, so a signal that arrives at once still
// has a reader; CLOEXEC keeps the socket pair out of child processes, and SA_RESTART restarts
// system calls the signal interrupts.
bool TesmodService::InstallSignalHandlers() {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0) return false;
  signalNotifier_ = std::make_unique<QSocketNotifier>(g_signalPipe[1], QSocketNotifier::Read);
  connect(signalNotifier_.get(), &QSocketNotifier::activated, this, &TesmodService::OnSignal);
  struct sigaction action {};
  action.sa_handler = OnUnixSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGTERM, SIGINT, SIGHUP})
    if (::sigaction(signal, &action, nullptr) != 0) return false;
  // A reader of standard output that goes away (`tesmod | head`) must not end the monitor:
  // the write fails instead, and the records and protection go on.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  return ::sigaction(SIGPIPE, &ignore, nullptr) == 0;
}

// One byte is read per activation; if several signals are pending, the notifier fires again while
// bytes remain.
void TesmodService::OnSignal() {
  char number = 0;
  if (::read(g_signalPipe[1], &number, 1) != 1) return;
  if (number == SIGHUP)
    Reload();
  else
    Stop();
}

// Help and version return exit code 0 with no options, so main ends at once; a parse error or a
// missing or empty --config gives 2.
CommandLineResult ParseServiceCommandLine(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Monitors the UPS units on one serial line without a desktop: records their events in "
      "Record/Record.dat and hibernates or powers off the computer ([AboutDormancy] Action) "
      "when a UPS on battery runs low."));
  const QCommandLineOption config(QStringLiteral("config"),
                                  QStringLiteral("The settings file (UpsIni.ini format); created "
                                                 "with defaults when missing."),
                                  QStringLiteral("FILE"));
  const QCommandLineOption data(QStringLiteral("data"),
                                QStringLiteral("Folder of Record/Record.dat (default: the "
                                               "settings file's folder)."),
                                QStringLiteral("DIR"));
  const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                QStringLiteral("Shows this help."));
  const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("Shows the version."));
  parser.addOptions({config, data, help, version});

  CommandLineResult result;
  if (!parser.parse(arguments)) {
    std::fprintf(stderr, "tesmod: %s\n%s", qPrintable(parser.errorText()),
                 qPrintable(parser.helpText()));
    result.ExitCode = 2;
    return result;
  }
  if (parser.isSet(help)) {
    std::fputs(qPrintable(parser.helpText()), stdout);
    return result;
  }
  if (parser.isSet(version)) {
    std::printf("tesmod %s\n", TESMO_VERSION);
    return result;
  }
  if (!parser.isSet(config) || parser.value(config).isEmpty()) {
    std::fprintf(stderr, "tesmod: --config FILE is required\n%s", qPrintable(parser.helpText()));
    result.ExitCode = 2;
    return result;
  }
  ServiceOptions options;
  // A relative path is made absolute against the working directory: "etc/ups.ini" run from
  // "/home/u" gives "/home/u/etc/ups.ini", and then the default data folder "/home/u/etc/".
  options.ConfigFile = QFileInfo(parser.value(config)).absoluteFilePath();
  const QString dataDir =
      parser.isSet(data) ? parser.value(data) : QFileInfo(options.ConfigFile).absolutePath();
  // absolutePath has no trailing separator, so one is added, as ServiceOptions requires.
  options.DataDirectory = QDir(dataDir).absolutePath() + QLatin1Char('/');
  result.Options = options;
  return result;
}

}  // namespace tesmo
