// Tesmo: one copy per user; the first copy builds the monitor and runs the message loop.

#include <QApplication>
#include <QDir>
#include <QStyleFactory>

#include "app/quit_signals.h"
#include "app/restart.h"
#include "app/single_instance.h"
#include "config/autostart.h"
#include "config/settings_location.h"
#include "ui/main_window.h"
#include "ui/monitor_app.h"
#include "ui/tab_map.h"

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

  tesmo::SingleInstance instance(QString::fromUtf8(tesmo::kApplicationTitle));
  if (!instance.Claim()) {
    // The running copy has been asked to come forward; say so for a start from a terminal.
    qInfo("Tesmo already runs for this user; its window was brought to the front.");
    return 0;
  }

  tesmo::MonitorEnvironment environment;
  environment.ExecutableDirectory = QCoreApplication::applicationDirPath();
  environment.UserDirectory = tesmo::UserSettingsDirectory();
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
      &app.Source(), &tesmo::SourceChoice::RestartRequested, &application,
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
