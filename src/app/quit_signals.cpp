/*
 * Turns SIGTERM, SIGINT and SIGHUP into the QuitRequested signal on the event loop. The handler
 * only writes the signal number into one end of a socket pair, and a QSocketNotifier on the other
 * end calls OnReadable. OnReadable drains the pair and emits once per byte read. Install must run
 * before these signals are caught, and it also sets SIGPIPE to be ignored.
 */
#include "app/quit_signals.h"

#include <csignal>

#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>

namespace tesmo {

namespace {

// The handler may only do async-signal-safe things: it writes the signal's number into
// a socket pair whose other end the event loop watches.
int g_quitPipe[2] = {-1, -1};

void OnQuitSignal(int signal) {
  const char number = static_cast<char>(signal);
  [[maybe_unused]] const ssize_t written = ::write(g_quitPipe[0], &number, 1);
}

}  // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent) {}

QuitSignals::~QuitSignals() = default;

bool QuitSignals::Install() {
  // The pair is made once per process; a later Install reuses it.
  if (g_quitPipe[0] < 0 &&
      ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_quitPipe) != 0)
    return false;
  notifier_ = std::make_unique<QSocketNotifier>(g_quitPipe[1], QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &QuitSignals::OnReadable);
  struct sigaction action {};
  action.sa_handler = OnQuitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGTERM, SIGINT, SIGHUP})
    if (::sigaction(signal, &action, nullptr) != 0) return false;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  return ::sigaction(SIGPIPE, &ignore, nullptr) == 0;
}

void QuitSignals::OnReadable() {
  char number = 0;
  while (::read(g_quitPipe[1], &number, 1) == 1) emit QuitRequested(number);
}

}  // namespace tesmo
