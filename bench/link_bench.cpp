// The link at full speed: tesmo-sim answers four units (data/sim/four-units.scenario) on a
// pseudo-terminal at 115200 baud, and the monitor's link stack (the real serial line, poll
// cycle, dispatcher and decoders, on a QCoreApplication event loop with the 1000 ms link
// supervisor) polls them for a while. Reported:
//
// - the simulator's turnaround: a status request written on the line until the answer's
//   carriage return is read back, measured before the monitor starts;
// - the exchanges of the measuring window by request, and the status exchanges per second
//   against the line's own limit: per exchange (request + answer characters) x 10 bits at
//   115200 baud, plus the 300 ms pause that ends a read, plus the turnaround. The limit is
//   given for status exchanges alone and for the mix of requests the poll cycle makes (it
//   asks the parallel information every round and the machine information every fifteen
//   ticks, by design);
// - the CPU time (getrusage, user + system) of this process while it polls.
//
// With --monitor the whole program (build/tesmo on the offscreen platform, in a temporary
// directory with its UpsIni.ini) then polls the same simulator for the same time, and its
// status exchanges per second and CPU time (from /proc) are reported as well.
//
//   build/bench_link [--seconds 60] [--monitor]

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include "codec/frame_codec.h"
#include "config/settings.h"
#include "link/delay.h"
#include "link/link_controller.h"
#include "link/serial_link.h"
#include "state/status_texts.h"

namespace tesmo {
namespace {

constexpr double kBaud = 115200.0;
constexpr double kBitsPerCharacter = 10.0;  // start, 8 data, stop
constexpr double kReadPauseSeconds = 0.300;

using SteadyClock = std::chrono::steady_clock;

double Seconds(SteadyClock::duration d) { return std::chrono::duration<double>(d).count(); }

double CpuSeconds() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return s(u.ru_utime) + s(u.ru_stime);
}

// Runs the event loop until done() holds or limitMs pass.
bool RunUntil(const std::function<bool()>& done, int limitMs) {
  QEventLoop loop;
  QTimer check;
  QObject::connect(&check, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
  check.start(50);
  loop.exec();
  return done();
}

const char* KindName(int cid2) {
  // clang-format off
  switch (cid2) {
    case 0x80: return "status";
    case 0x82: return "parallel";
    case 0x8A: return "machine";
    case 0x8B: return "phases";
    default: return "other";
  }
  // clang-format on
}

// The simulator on its pseudo-terminal.
class Simulator {
 public:
  explicit Simulator(const QTemporaryDir& dir)
      : link_(dir.filePath(QStringLiteral("ups"))), log_(dir.filePath(QStringLiteral("sim.log"))) {}
  ~Simulator() {
    process_.terminate();
    if (!process_.waitForFinished(5000)) process_.kill();
  }

  bool Start(const QString& program, const QString& scenario) {
    process_.setStandardErrorFile(log_ + QStringLiteral(".stderr"));
    process_.start(program, {QStringLiteral("--link"), link_, QStringLiteral("--scenario"),
                             scenario, QStringLiteral("--log"), log_});
    if (!process_.waitForStarted(10000)) return false;
    return RunUntil([&] { return QFile::exists(QFileInfo(link_).symLinkTarget()); }, 10000);
  }
  QString Link() const { return link_; }
  QString Log() const { return log_; }

 private:
  QString link_;
  QString log_;
  QProcess process_;
};

// Status requests written straight on the line, each timed until its answer's CR is back.
std::vector<double> MeasureTurnaround(const QString& link, int count) {
  std::vector<double> ms;
  const int fd = ::open(QFile::encodeName(link).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return ms;
  termios raw{};
  ::tcgetattr(fd, &raw);
  ::cfmakeraw(&raw);
  ::tcsetattr(fd, TCSANOW, &raw);
  for (int i = 0; i < count; ++i) {
    const std::string frame =
        BuildRequestFrameText(static_cast<std::uint8_t>(i % 4 + 1), 0x80, 0, "");
    const auto start = SteadyClock::now();
    if (::write(fd, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size())) break;
    std::string answer;
    while (answer.empty() || answer.back() != kEoi) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 2000) <= 0) break;
      char buffer[512];
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n > 0) answer.append(buffer, static_cast<std::size_t>(n));
    }
    if (answer.empty() || answer.back() != kEoi) break;
    ms.push_back(Seconds(SteadyClock::now() - start) * 1000.0);
    ::usleep(20000);  // let the simulator settle, as the monitor's pause would
  }
  ::close(fd);
  return ms;
}

// What the poll cycle put on the line and got back, counted per request kind.
class LineCounter final : public TraceSink {
 public:
  struct Exchange {
    int Cid2;
    std::size_t RequestChars;
    std::size_t AnswerChars;
  };

  void ShowTraceStatus(const QString& text) override {
    if (!counting_) return;
    if (text == QString::fromUtf8("无数据回应!"))
      ++SilentTicks;
    else if (text != QString::fromUtf8("数据接收正常!"))
      ++Rejections;
  }
  void TraceSentFrame(std::string_view frame) override {
    if (OnSend) OnSend();
    if (!counting_) return;
    ++Sent;
    lastCid2_ = ParseHexField(frame.substr(7, 2), 2);
    lastChars_ = frame.size();
  }
  void TraceReceivedChunk(const QByteArray&) override {}
  void TraceChunkPositions(const QByteArray&, int, int) override {}
  void TraceValidFrame(std::string_view frame) override {
    if (counting_ && lastCid2_ >= 0) {
      Exchanges.push_back({lastCid2_, lastChars_, frame.size()});
      lastCid2_ = -1;
    }
  }

  void Count(bool on) { counting_ = on; }

  std::function<void()> OnSend;
  std::vector<Exchange> Exchanges;
  int Sent = 0;
  int Rejections = 0;
  int SilentTicks = 0;

 private:
  bool counting_ = false;
  int lastCid2_ = -1;
  std::size_t lastChars_ = 0;
};

// The screen's side of the link: nothing to draw, but the online bookkeeping the live
// display does for every status answer.
class QuietScreen final : public CommunicationEvents,
                          public MonitorView,
                          public DormancyTrigger,
                          public DisplaySink,
                          public ScanView,
                          public MainUpsView,
                          public LinkPrompts {
 public:
  explicit QuietScreen(UpsStateStore& store) : store_(store) {}
  void CommunicationEstablished(int address) override { Online[address] = true; }
  void CommunicationLost(int address) override {
    Online[address] = false;
    ++Lost;
  }
  void ShowModeIndicator(int) override {}
  void SetOnlineLed(int, bool) override {}
  void SetCommunicationLed(bool) override {}
  void SuperviseDormancy() override {}
  void DisplayResponse() override {
    if (store_.ResponseMarks[1] && IsUpsAddress(store_.ResponseAddress)) {
      const bool answering = store_.StatusRecord.RunState != kRunStateNotConnected;
      store_.OnlineLedLit[store_.ResponseAddress] = answering;
      store_.UpsOnline[store_.ResponseAddress] = answering ? -1 : 0;
    }
    store_.ResponseMarks.fill(0);
  }
  void ShowScanWindow(const QString&) override {}
  void SetScanProgress(int, const QString&) override {}
  void CloseScanWindow() override {}
  void ShowSelector(const MainUpsSelector&) override {}
  void ShowScanResult(const QString&, LabelColour) override {}
  void SetMainUpsTitle(const QString&) override {}
  void ApplyMainUpsLayout() override {}
  void ShowOkMessage(const QString& text) override {
    std::fprintf(stderr, "message: %s\n", text.toLocal8Bit().constData());
  }
  void ShowSoftwareParameters() override {}

  PerUps<bool> Online{};
  int Lost = 0;

 private:
  UpsStateStore& store_;
};

struct Window {
  double WallSeconds = 0;
  double CpuSeconds = 0;
};

// The link stack polls for `seconds`, measured from one request sent to another.
bool PollWithLinkStack(const QString& link, double seconds, double turnaroundMs) {
  UpsStateStore store;
  Settings settings;
  settings.ComName = link;
  settings.BaudRate = static_cast<std::int32_t>(kBaud);
  SystemClock clock;
  QtEventPump pump;
  SerialLink line;
  LineCounter counter;
  QuietScreen screen(store);
  LinkController core(
      store, settings, clock,
      LinkPorts{line, pump, counter, screen, screen, screen, screen, screen, screen, screen});
  store.Selector.Text = QStringLiteral("1");
  QTimer supervisor;
  supervisor.setInterval(1000);
  QObject::connect(&supervisor, &QTimer::timeout, &supervisor, [&] { core.SuperviseLink(); });

  // Warm up until all four units answer (the first machine round comes before that).
  if (!core.OpenPortAtStart()) {
    std::fprintf(stderr, "cannot open %s: %s\n", link.toLocal8Bit().constData(),
                 core.LastOpenFailureText().toLocal8Bit().constData());
    return false;
  }
  supervisor.start();
  if (!RunUntil(
          [&] {
            return std::all_of(screen.Online.begin() + 1, screen.Online.end(),
                               [](bool on) { return on; });
          },
          30000)) {
    std::fprintf(stderr, "the four units did not all answer within 30 s\n");
    return false;
  }

  Window w;
  SteadyClock::time_point start{};
  SteadyClock::time_point end{};
  double cpuStart = 0;
  QEventLoop loop;
  bool started = false;
  counter.OnSend = [&] {
    const auto now = SteadyClock::now();
    if (!started) {
      started = true;
      start = now;
      cpuStart = CpuSeconds();
      counter.Count(true);
    } else if (Seconds(now - start) >= seconds && end == SteadyClock::time_point{}) {
      end = now;
      w.CpuSeconds = CpuSeconds() - cpuStart;
      counter.Count(false);
      loop.quit();
    }
  };
  QTimer::singleShot(static_cast<int>(seconds * 1000 + 30000), &loop, &QEventLoop::quit);
  loop.exec();
  counter.OnSend = nullptr;
  if (end == SteadyClock::time_point{}) {
    std::fprintf(stderr, "the line stopped: no request after %.0f s\n", seconds);
    return false;
  }
  w.WallSeconds = Seconds(end - start);
  supervisor.stop();
  core.ClosePort();

  // The line's own limit for each exchange made.
  std::map<std::string, int> byKind;
  double limitSeconds = 0;
  double statusLimitSeconds = 0;
  int status = 0;
  for (const auto& e : counter.Exchanges) {
    ++byKind[KindName(e.Cid2)];
    const double t =
        static_cast<double>(e.RequestChars + e.AnswerChars) * kBitsPerCharacter / kBaud +
        kReadPauseSeconds + turnaroundMs / 1000.0;
    limitSeconds += t;
    if (e.Cid2 == 0x80) {
      ++status;
      statusLimitSeconds += t;
    }
  }
  const std::size_t n = counter.Exchanges.size();
  const double statusExchangeLimit = statusLimitSeconds / std::max(status, 1);
  const double pureStatusRate = 1.0 / statusExchangeLimit;
  const double statusRate = status / w.WallSeconds;
  const double mixStatusLimit = status / limitSeconds;
  const double ptyBound = static_cast<double>(n) * (kReadPauseSeconds + turnaroundMs / 1000.0);

  std::printf("\nlink stack, %.2f s of polling (request to request):\n", w.WallSeconds);
  std::printf("  requests sent %d, answered %zu:", counter.Sent, n);
  for (const auto& [kind, count] : byKind) std::printf(" %s %d", kind.c_str(), count);
  std::printf("\n  rejected chunks %d, silent supervisor ticks %d, units lost %d\n",
              counter.Rejections, counter.SilentTicks, screen.Lost);
  std::printf(
      "  one status exchange at the line's limit: (18 + 144) x 10 / 115200 s + 300 ms + "
      "%.3f ms = %.3f ms\n",
      turnaroundMs, statusExchangeLimit * 1000.0);
  std::printf("  status exchanges: %.3f /s\n", statusRate);
  std::printf("    limit with the poll cycle's mix of requests: %.3f /s   ratio %.3f\n",
              mixStatusLimit, statusRate / mixStatusLimit);
  std::printf("    limit if the line carried status requests only: %.3f /s   ratio %.3f\n",
              pureStatusRate, statusRate / pureStatusRate);
  std::printf(
      "  all exchanges: %.3f /s, limit %.3f /s, ratio %.3f (line time at the limit / wall time)\n",
      n / w.WallSeconds, n / limitSeconds, limitSeconds / w.WallSeconds);
  std::printf(
      "  the pseudo-terminal carries characters at no cost, so the character time of the\n"
      "  limit is not spent here; against 300 ms + turnaround per exchange alone: ratio %.4f,\n"
      "  the monitor's own time %.3f ms per exchange\n",
      ptyBound / w.WallSeconds, (w.WallSeconds - ptyBound) / static_cast<double>(n) * 1000.0);
  std::printf("  CPU (getrusage, user + system): %.3f s in %.2f s = %.3f %% of one core\n",
              w.CpuSeconds, w.WallSeconds, 100.0 * w.CpuSeconds / w.WallSeconds);
  return true;
}

// user + system time of a process, in seconds, from /proc.
double ProcessCpuSeconds(qint64 pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t paren = text.rfind(')');
  if (paren == std::string::npos) return -1;
  std::vector<std::string> fields;
  std::string field;
  for (char c : text.substr(paren + 2)) {
    if (c == ' ') {
      fields.push_back(field);
      field.clear();
    } else {
      field += c;
    }
  }
  // Fields from the state on: utime and stime are the 12th and 13th.
  if (fields.size() < 13) return -1;
  const double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
  return (std::stod(fields[11]) + std::stod(fields[12])) / tick;
}

int CountStatusAnswers(const QString& log, const QDateTime& from, const QDateTime& to) {
  QFile file(log);
  if (!file.open(QIODevice::ReadOnly)) return -1;
  int n = 0;
  while (!file.atEnd()) {
    const QByteArray line = file.readLine();
    if (!line.contains(" status: answered")) continue;
    const QDateTime at = QDateTime::fromString(QString::fromLatin1(line.left(23)),
                                               QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    if (at >= from && at < to) ++n;
  }
  return n;
}

// build/tesmo on the offscreen platform polls the same simulator.
bool PollWithMonitor(const QString& buildDir, const QString& link, const QString& simLog,
                     double seconds) {
  QTemporaryDir dir;
  const QString program = dir.filePath(QStringLiteral("tesmo"));
  if (!QFile::copy(buildDir + QStringLiteral("/tesmo"), program)) {
    std::fprintf(stderr, "no %s/tesmo\n", buildDir.toLocal8Bit().constData());
    return false;
  }
  std::ofstream(dir.filePath(QStringLiteral("UpsIni.ini")).toStdString())
      << "[COM]\nComName=" << link.toStdString() << "\nBaudRate=115200\n";
  for (const char* sub : {"home", "runtime", "tmp"}) QDir(dir.path()).mkpath(QLatin1String(sub));
  QFile::setPermissions(dir.filePath(QStringLiteral("runtime")),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("home/.config")));
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("runtime")));
  env.insert(QStringLiteral("TMPDIR"), dir.filePath(QStringLiteral("tmp")));
  QProcess monitor;
  monitor.setProcessEnvironment(env);
  monitor.setStandardOutputFile(QProcess::nullDevice());
  monitor.setStandardErrorFile(QProcess::nullDevice());
  monitor.start(program, {});
  if (!monitor.waitForStarted(10000)) return false;

  // Warm-up: start-up, the first machine round and the first status rounds.
  RunUntil([] { return false; }, 15000);
  const QDateTime from = QDateTime::currentDateTime();
  const auto start = SteadyClock::now();
  const double cpuStart = ProcessCpuSeconds(monitor.processId());
  RunUntil([] { return false; }, static_cast<int>(seconds * 1000));
  const double cpu = ProcessCpuSeconds(monitor.processId()) - cpuStart;
  const double wall = Seconds(SteadyClock::now() - start);
  const QDateTime to = QDateTime::currentDateTime();
  const bool running = monitor.state() == QProcess::Running;
  monitor.terminate();
  monitor.waitForFinished(10000);
  if (!running) {
    std::fprintf(stderr, "the monitor ended early\n");
    return false;
  }
  const int status = CountStatusAnswers(simLog, from, to);
  std::printf("\nwhole program (build/tesmo, offscreen), %.2f s of polling:\n", wall);
  std::printf("  status exchanges: %.3f /s\n", status / wall);
  std::printf("  CPU (/proc, user + system): %.3f s in %.2f s = %.3f %% of one core\n", cpu, wall,
              100.0 * cpu / wall);
  return true;
}

}  // namespace
}  // namespace tesmo

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  double seconds = 60;
  bool withMonitor = false;
  const QStringList args = QCoreApplication::arguments();
  for (qsizetype i = 1; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--seconds") && i + 1 < args.size())
      seconds = args[++i].toDouble();
    else if (args[i] == QLatin1String("--monitor"))
      withMonitor = true;
    else {
      std::fprintf(stderr, "usage: bench_link [--seconds N] [--monitor]\n");
      return 2;
    }
  }

  const QString buildDir = QCoreApplication::applicationDirPath();
  QTemporaryDir dir;
  tesmo::Simulator sim(dir);
  if (!sim.Start(buildDir + QStringLiteral("/tesmo-sim"),
                 QStringLiteral(TESMO_SOURCE_DIR "/data/sim/four-units.scenario"))) {
    std::fprintf(stderr, "tesmo-sim did not start (%s/tesmo-sim)\n",
                 buildDir.toLocal8Bit().constData());
    return 1;
  }

  std::vector<double> turnaround = tesmo::MeasureTurnaround(sim.Link(), 40);
  if (turnaround.size() < 40) {
    std::fprintf(stderr, "the simulator did not answer every status request\n");
    return 1;
  }
  std::sort(turnaround.begin(), turnaround.end());
  const double median = turnaround[turnaround.size() / 2];
  std::printf(
      "tesmo-sim turnaround (status request written to answer's CR read, pseudo-terminal):\n"
      "  median %.3f ms, min %.3f ms, max %.3f ms over %zu requests\n",
      median, turnaround.front(), turnaround.back(), turnaround.size());

  if (!tesmo::PollWithLinkStack(sim.Link(), seconds, median)) return 1;
  if (withMonitor && !tesmo::PollWithMonitor(buildDir, sim.Link(), sim.Log(), seconds)) return 1;
  return 0;
}
