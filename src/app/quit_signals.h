#pragma once
// The Unix signals that end the desktop program (SIGTERM from a session that logs out or
// from `kill`, SIGINT from a terminal, SIGHUP when that terminal goes), brought into the
// event loop so the program can close its port and its files as it does on "Exit".
// SIGPIPE is ignored: a terminal or pipe that went away must not end the monitor.

#include <memory>

#include <QObject>

class QSocketNotifier;

namespace tesmo {

class QuitSignals final : public QObject {
  Q_OBJECT
 public:
  explicit QuitSignals(QObject* parent = nullptr);
  ~QuitSignals() override;

  // Installs the handlers; false when they could not be installed (the program then ends
  // on these signals as before, without its clean-up).
  bool Install();

 signals:
  // One of the signals arrived; emitted from the event loop.
  void QuitRequested(int signal);

 private:
  void OnReadable();

  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace tesmo
