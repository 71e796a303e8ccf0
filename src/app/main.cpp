// Tesmo: one copy per user; the first copy builds the monitor and runs the message loop.

#include <optional>

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QStyleFactory>

#include "app/quit_signals.h"
#include "app/restart.h"
#include "app/single_instance.h"
#include "client/nut_client.h"
#include "config/autostart.h"
#include "config/settings_location.h"
#include "ui/main_window.h"
#include "ui/monitor_app.h"
#include "ui/tab_map.h"

namespace {

// HOST, HOST:PORT, [IPv6] or [IPv6]:PORT; nothing when it is not one of these.
std::optional<tesmo::NutClientOptions> ServerNamed(const QString& text) {
  tesmo::NutClientOptions options;
  QString host = text.trimmed();
  QString port;
  if (host.startsWith(QLatin1Char('['))) {
    const qsizetype end = host.indexOf(QLatin1Char(']'));
    if (end < 0) return std::nullopt;
    port = host.mid(end + 1);
    host = host.mid(1, end - 1);
    if (!port.isEmpty() && !port.startsWith(QLatin1Char(':'))) return std::nullopt;
    port = port.mid(1);
  } else if (host.count(QLatin1Char(':')) == 1) {
    port = host.section(QLatin1Char(':'), 1);
    host = host.section(QLatin1Char(':'), 0, 0);
  }
  if (host.isEmpty()) return std::nullopt;
  options.Host = host;
  if (!port.isEmpty()) {
    bool ok = false;
    const uint number = port.toUInt(&ok);
    if (!ok || number == 0 || number > 65535) return std::nullopt;
    options.Port = static_cast<quint16>(number);
  }
  return options;
}

// Builds the monitor, standalone on this computer's serial line or (client) watching a
// network UPS server, and runs the message loop.
int RunMonitor(QApplication& application, tesmo::SingleInstance& instance,
               std::optional<tesmo::NutClientOptions> client) {
  tesmo::MonitorEnvironment environment;
  environment.ExecutableDirectory = QCoreApplication::applicationDirPath();
  environment.UserDirectory = tesmo::UserSettingsDirectory();
  environment.Client = std::move(client);
  tesmo::MonitorApp app(std::move(environment));

  tesmo::MainWindow& window = app.Window();
  QObject::connect(&instance, &tesmo::SingleInstance::RaiseRequested, &window, [&window] {
    window.showNormal();
    window.raise();
    window.activateWindow();
  });
  QObject::connect(&window, &tesmo::MainWindow::Closed, &application, &QApplication::quit);
  // Ended from outside (logout, kill, a closed terminal): the port and its lock are given
  // back as on "Exit", without the question.
  tesmo::QuitSignals quitSignals;
  if (!quitSignals.Install())
    qWarning("Tesmo: cannot catch SIGTERM; it would end without closing the port.");
  QObject::connect(&quitSignals, &tesmo::QuitSignals::QuitRequested, &application, [&app] {
    app.Shutdown();
    // exit(), not quit(): quit() would close the window, which asks whether to exit.
    QApplication::exit(0);
  });
  // Another UPS source was chosen: a new copy in the new mode takes over. It must find the
  // single-instance name free; the port is given back as on "Exit" right after it started.
  QObject::connect(
      &app.Choice(), &tesmo::SourceChoice::RestartRequested, &application,
      [&app, &instance, &window](const QString& sessionPassword) {
        instance.Release();
        QString error;
        if (!tesmo::StartDetached(QCoreApplication::applicationFilePath(),
                                  tesmo::RestartArguments(QCoreApplication::arguments().mid(1)),
                                  sessionPassword, &error)) {
          window.ShowOkMessage(tesmo::RestartFailedText(error, app.settings.Language));
          return;
        }
        app.Shutdown();
        QApplication::exit(0);
      });
  tesmo::WriteTabMapWhenAsked(window);
  app.Show();
  return application.exec();
}

}  // namespace

int main(int argc, char** argv) {
  // On X11 the window repaints small strips (the diagram's arrows, a value); drawn through
  // a shared-memory image, each costs a round trip to the server before the next one (three
  // wakeups of the process a frame). Sent as plain requests, they cost none. A user's own
  // choice stands.
  if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");
  QApplication application(argc, argv);
  QApplication::setApplicationName(QString::fromUtf8(tesmo::kApplicationTitle));
  QApplication::setApplicationVersion(QStringLiteral(TESMO_VERSION));
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  // The program ends through the main window's Closed alone: with the window hidden to the
  // tray, a notice or a box closing is the last window closed and must not end it.
  QApplication::setQuitOnLastWindowClosed(false);

  QCommandLineParser parser;
  parser.addHelpOption();
  parser.addVersionOption();
  const QCommandLineOption connect(
      QStringLiteral("connect"),
      QStringLiteral("Watch the network UPS server HOST[:PORT] (tesmod or upsd) instead of this "
                     "computer's serial port."),
      QStringLiteral("HOST[:PORT]"));
  const QCommandLineOption user(
      QStringLiteral("user"),
      QStringLiteral("Account on that server for cancelling its countdown; the password is read "
                     "from the environment variable TESMO_PASSWORD."),
      QStringLiteral("NAME"));
  parser.addOption(connect);
  parser.addOption(user);
  parser.process(application);
  std::optional<tesmo::NutClientOptions> client;
  if (parser.isSet(connect)) {
    client = ServerNamed(parser.value(connect));
    if (!client) {
      qCritical("Tesmo: --connect wants HOST or HOST:PORT, not \"%s\".",
                qUtf8Printable(parser.value(connect)));
      return 2;
    }
    client->User = parser.value(user);
    client->Password = qEnvironmentVariable("TESMO_PASSWORD");
  }

  tesmo::SingleInstance instance(QString::fromUtf8(tesmo::kApplicationTitle));
  if (!instance.Claim()) {
    // The running copy has been asked to come forward; say so for a start from a terminal.
    qInfo("Tesmo already runs for this user; its window was brought to the front.");
    return 0;
  }

  return RunMonitor(application, instance, client);
}
