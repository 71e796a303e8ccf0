// tesmo-sim: plays up to four UPS units on a pseudo-terminal so the monitor (and the
// integration tests) can talk to them without hardware.
//
//   tesmo-sim --link PATH --scenario FILE [--log FILE]

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <optional>
#include <string>

#include "sim/pty_link.h"
#include "sim/scenario.h"
#include "sim/sim_clock.h"
#include "sim/sim_engine.h"

namespace {

using namespace tesmo;
using namespace tesmo::sim;

// Printed to standard output when help is asked for, and to standard error after the reason when
// the options are wrong.
constexpr const char* kUsage =
    "usage: tesmo-sim --link PATH --scenario FILE [--log FILE]\n"
    "\n"
    "Plays the UPS units of FILE on a pseudo-terminal published as the symbolic link PATH\n"
    "(removed again on exit). Every request received is logged to FILE of --log, or to\n"
    "standard error. The scenario format is described in tools/sim/README.md.\n";

// An empty Log means the log goes to standard error; an empty Link or Scenario is refused by
// ParseOptions.
struct Options {
  std::string Link;
  std::string Scenario;
  std::string Log;
};

// Either options or the reason they are wrong (empty reason: help was asked for).
std::optional<Options> ParseOptions(int argc, char** argv, std::string& error) {
  // Each option takes its value either joined by '=' ("--log=sim.txt" splits into "--log" and
  // "sim.txt") or as the next argument. The caller passes an empty error, so an empty error after
  // nullopt means help was asked for.
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") return std::nullopt;
    std::string value;
    const std::size_t eq = arg.find('=');
    if (arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg.resize(eq);
    } else if (i + 1 < argc) {
      value = argv[++i];
    } else {
      error = "option " + arg + " needs a value";
      return std::nullopt;
    }
    if (arg == "--link")
      o.Link = value;
    else if (arg == "--scenario")
      o.Scenario = value;
    else if (arg == "--log")
      o.Log = value;
    else {
      error = "unknown option " + arg;
      return std::nullopt;
    }
  }
  // This also refuses an empty joined value such as "--link=".
  if (o.Link.empty() || o.Scenario.empty()) {
    error = "--link and --scenario are required";
    return std::nullopt;
  }
  return o;
}

// Control characters of the line made visible.
std::string Visible(std::string_view bytes) {
  // For example a CR becomes "<CR>", a byte 0x02 becomes "\x02", and LF becomes "\x0A"; printable
  // ASCII is kept as is.
  std::string text;
  for (char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\r')
      text += "<CR>";
    else if (u < 0x20 || u >= 0x7F) {
      // "\xFF" plus its terminator needs 5 bytes, so 8 is always enough.
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", u);
      text += hex;
    } else
      text += c;
  }
  return text;
}

// Each line is prefixed with the clock's current time to the millisecond and flushed at once, so
// the log can be read while the simulator runs.
class Log {
 public:
  Log(FILE* file, const SimClock& clock) : file_(file), clock_(clock) {}
  void Line(const std::string& text) {
    const QByteArray stamp =
        clock_.Now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")).toLatin1();
    std::fprintf(file_, "%s %s\n", stamp.constData(), text.c_str());
    std::fflush(file_);
  }

 private:
  FILE* file_;
  const SimClock& clock_;
};

// The signal handler writes one byte to the write end, and Serve polls the read end, so a signal
// ends the loop between steps and never inside one.
int signalPipe[2] = {-1, -1};

void OnSignal(int) {
  const char c = 's';
  // The result is ignored: if the non-blocking pipe is full, a byte is already waiting and the
  // stop is still seen.
  [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &c, 1);
}

bool InstallSignals(std::string& error) {
  if (::pipe(signalPipe) != 0) {
    error = std::strerror(errno);
    return false;
  }
  // Non-blocking ends keep the handler from ever blocking on a full pipe.
  for (int fd : signalPipe) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  ::sigemptyset(&sa.sa_mask);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(s, &sa, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  return true;
}

// Answers waiting for their moment; written strictly in order, as one talker on a line would.
struct Pending {
  // Milliseconds on the engine's elapsed clock.
  std::int64_t DueMs;
  std::string Bytes;
};

// Each turn advances the engine, writes every answer that is due, waits in poll for input, a
// signal or the next due time, then feeds what was read to the engine and queues its answers.
// Returns 0 on a signal and 1 when poll fails.
int Serve(PtyLink& link, SimEngine& engine, Log& log) {
  std::deque<Pending> queue;
  bool hungUp = false;
  while (true) {
    engine.Advance();
    for (const auto& line : engine.TakeChangeLog()) log.Line("change " + line);

    std::int64_t now = engine.ElapsedMs();
    bool blocked = false;
    // A partial write drops only the bytes written and keeps the answer at the front, and EAGAIN
    // stops the whole loop, so a later answer never goes out before an earlier one.
    while (!queue.empty() && queue.front().DueMs <= now) {
      Pending& p = queue.front();
      const ssize_t n = ::write(link.MasterFd(), p.Bytes.data(), p.Bytes.size());
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        blocked = true;
        break;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        log.Line(std::string("write failed, answer dropped: ") + std::strerror(errno));
        queue.pop_front();
        continue;
      }
      p.Bytes.erase(0, static_cast<std::size_t>(n));
      if (p.Bytes.empty()) queue.pop_front();
    }

    // -1 lets poll wait without limit; limit keeps the smallest wait and turns an overdue time
    // into 0. For example, an answer due in 30 ms and a change due in 120 ms give 30.
    int timeout = -1;
    auto limit = [&](std::int64_t ms) {
      const int t = static_cast<int>(ms < 0 ? 0 : ms);
      if (timeout < 0 || t < timeout) timeout = t;
    };
    // While the line is blocked, POLLOUT wakes the loop instead of a time.
    if (!queue.empty() && !blocked) limit(queue.front().DueMs - now);
    if (const auto next = engine.MsUntilNextChange()) limit(*next);
    if (hungUp) limit(50);  // nobody holds the line: look again shortly, without spinning

    pollfd fds[2] = {{link.MasterFd(), static_cast<short>(POLLIN | (blocked ? POLLOUT : 0)), 0},
                     {signalPipe[0], POLLIN, 0}};
    const int ready = ::poll(fds, 2, timeout);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) {
      log.Line(std::string("poll failed: ") + std::strerror(errno));
      return 1;
    }
    if (fds[1].revents & POLLIN) {
      log.Line("stopping on a signal");
      return 0;
    }
    // A hang-up counts only when no input is pending, so bytes sent just before the other side
    // closed are still read.
    hungUp = (fds[0].revents & (POLLHUP | POLLERR)) && !(fds[0].revents & POLLIN);
    if (!(fds[0].revents & POLLIN)) continue;

    char buffer[4096];
    std::string bytes;
    while (true) {
      const ssize_t n = ::read(link.MasterFd(), buffer, sizeof buffer);
      if (n > 0) {
        bytes.append(buffer, static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      break;
    }
    if (bytes.empty()) continue;
    // Taken again after the wait, so answer delays count from when the request was read.
    now = engine.ElapsedMs();
    for (auto& ex : engine.Receive(bytes)) {
      log.Line("rx " + Visible(ex.Received) + " | " + ex.Note);
      for (auto& out : ex.Outputs) queue.push_back({now + out.DelayMs, std::move(out.Bytes)});
    }
  }
}

}  // namespace

// Returns 0 after help or a signal, 2 for wrong options, an unreadable scenario or log file, and 1
// when signal handling, the link or poll fails.
int main(int argc, char** argv) {
  std::string error;
  const auto options = ParseOptions(argc, argv, error);
  if (!options) {
    if (error.empty()) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    std::fprintf(stderr, "tesmo-sim: %s\n%s", error.c_str(), kUsage);
    return 2;
  }

  auto scenario = LoadScenarioFile(options->Scenario);
  if (!scenario.Value) {
    std::fprintf(stderr, "tesmo-sim: %s\n", scenario.Error.c_str());
    return 2;
  }

  FILE* logFile = stderr;
  if (!options->Log.empty()) {
    // Opened for appending, so earlier runs stay in the file.
    logFile = std::fopen(options->Log.c_str(), "a");
    if (!logFile) {
      std::fprintf(stderr, "tesmo-sim: cannot open the log file %s: %s\n", options->Log.c_str(),
                   std::strerror(errno));
      return 2;
    }
  }

  if (!InstallSignals(error)) {
    std::fprintf(stderr, "tesmo-sim: cannot set up signal handling: %s\n", error.c_str());
    return 1;
  }

  PtyLink link;
  if (!link.Open(options->Link, error)) {
    std::fprintf(stderr, "tesmo-sim: %s\n", error.c_str());
    return 1;
  }

  SteadyClock clock;
  Log log(logFile, clock);
  std::string units;
  for (int a : scenario.Value->Addresses())
    units += (units.empty() ? "" : ", ") + std::to_string(a);
  const std::string banner = "serving unit(s) " + units + " of " + options->Scenario + " on " +
                             options->Link + " -> " + link.SlavePath();
  log.Line(banner);
  if (logFile != stderr) std::fprintf(stderr, "tesmo-sim: %s\n", banner.c_str());

  SimEngine engine(std::move(*scenario.Value), clock);
  const int rc = Serve(link, engine, log);
  link.Close();
  if (logFile != stderr) std::fclose(logFile);
  return rc;
}
