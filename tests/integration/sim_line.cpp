/*
 * Helpers for the integration tests that start tesmo-sim and read back what it saw. SimProcess
 * runs the simulator with a link, a scenario and a log inside a temporary directory. Start returns
 * only once the link points at a live pseudo-terminal and the log has content. Requests re-reads
 * that log on each call. WaitUntil keeps the Qt event loop turning while the tests wait, so child
 * processes and timers go on working. LinkStack wires a Core to its ports and drives it with a
 * one-second supervisor timer.
 */
#include "integration/sim_line.h"

#include <algorithm>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>

#include "codec/frame_codec.h"
#include "state/status_texts.h"

namespace tesmo::test {

// QCoreApplication keeps references to argc and argv, so they are static. The application is
// created once and never deleted.
void EnsureCoreApplication() {
  static int argc = 1;
  static char name[] = "test_integration";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

// The condition is checked once before any loop runs, then every 20 ms. The final done() counts a
// condition that became true just as the limit fired. With a condition that is always false, this
// becomes a sleep that still processes events.
bool WaitUntil(const std::function<bool()>& done, int limitMs) {
  if (done()) return true;
  QEventLoop loop;
  QTimer check;
  QTimer limit;
  bool held = false;
  QObject::connect(&check, &QTimer::timeout, &loop, [&] {
    if (done()) {
      held = true;
      loop.quit();
    }
  });
  QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
  check.start(20);
  limit.setSingleShot(true);
  limit.start(limitMs);
  loop.exec();
  return held || done();
}

std::string SimulatorPath() { return std::string(TESMO_BINARY_DIR) + "/tesmo-sim"; }

std::string ScenarioPath(const char* name) {
  return std::string(TESMO_SOURCE_DIR) + "/data/sim/" + name;
}

// Returns the upper median of the gaps between consecutive requests inside [from, to]. For gaps of
// 100, 200, 300 and 400 ms it returns 300. With fewer than two requests in the window it returns
// -1.
double MedianRequestGapMs(const std::vector<SimRequest>& requests, const QDateTime& from,
                          const QDateTime& to) {
  std::vector<qint64> gaps;
  QDateTime last;
  for (const SimRequest& r : requests) {
    if (r.At < from || r.At > to) continue;
    if (last.isValid()) gaps.push_back(last.msecsTo(r.At));
    last = r.At;
  }
  if (gaps.empty()) return -1;
  std::sort(gaps.begin(), gaps.end());
  return static_cast<double>(gaps[gaps.size() / 2]);
}

std::string RequestLabel(int address, int cid2) {
  struct Name {
    int Cid2;
    const char* Text;
  };
  // clang-format off
  static constexpr Name kNames[] = {{0x80, "status"},      {0x82, "parallel"}, {0x83, "rating"},
                                    {0x85, "calibration"}, {0x4D, "clock"},    {0x8A, "machine"},
                                    {0x8B, "phases"},      {0x90, "control"},  {0xA4, "set-rating"},
                                    {0xA2, "set-type"},    {0xA0, "set-calibration"},
                                    {0x4E, "set-clock"}};
  // clang-format on
  for (const Name& n : kNames)
    if (n.Cid2 == cid2) return std::string(n.Text) + " " + std::to_string(address);
  // An unknown cid2 is printed in decimal: cid2 0x42 to address 3 gives "cid2-66 3".
  return "cid2-" + std::to_string(cid2) + " " + std::to_string(address);
}

SimProcess::SimProcess(const QTemporaryDir& dir, std::string scenario, QString logName)
    : link_(dir.filePath(QStringLiteral("ups"))),
      log_(dir.filePath(logName)),
      stderr_(dir.filePath(logName + QStringLiteral(".stderr"))),
      scenario_(std::move(scenario)) {}

SimProcess::~SimProcess() {
  if (process_.state() != QProcess::NotRunning) {
    process_.kill();
    process_.waitForFinished(5000);
  }
}

bool SimProcess::Start() {
  process_.setStandardErrorFile(stderr_);
  process_.start(QString::fromStdString(SimulatorPath()),
                 {QStringLiteral("--link"), link_, QStringLiteral("--scenario"),
                  QString::fromStdString(scenario_), QStringLiteral("--log"), log_});
  // The link and a non-empty log show that the simulator has finished its setup, not merely that
  // the process started.
  if (!process_.waitForStarted(10000)) return false;
  // The link appears once the pseudo-terminal is ready; it is replaced if left over.
  return WaitUntil(
      [&] {
        return process_.state() == QProcess::Running &&
               QFile::exists(QFileInfo(link_).symLinkTarget()) && QFile(log_).size() > 0;
      },
      10000);
}

bool SimProcess::Stop() {
  if (process_.state() == QProcess::NotRunning) return true;
  process_.terminate();
  // Stop succeeds only if the process ended within 10 s and its link is gone.
  return process_.waitForFinished(10000) && !QFileInfo(link_).isSymLink();
}

std::string SimProcess::Error() const {
  QFile err(stderr_);
  std::string text = "tesmo-sim: " + process_.errorString().toStdString();
  if (err.open(QIODevice::ReadOnly)) text += "\n" + err.readAll().toStdString();
  return text;
}

std::vector<SimRequest> SimProcess::Requests() const {
  std::vector<SimRequest> requests;
  QFile file(log_);
  if (!file.open(QIODevice::ReadOnly)) return requests;
  // 2024-03-05 12:00:02.104 rx ~21012A8A0000FD97<CR> | unit 1 machine: answered, 26 characters
  while (!file.atEnd()) {
    const std::string line = file.readLine().trimmed().toStdString();
    const std::size_t rx = line.find(" rx ");
    // " | " is searched for only after " rx ". Lines lacking either marker, such as non-request
    // log lines, are skipped.
    const std::size_t bar = line.find(" | ", rx == std::string::npos ? 0 : rx);
    if (rx == std::string::npos || bar == std::string::npos) continue;
    SimRequest r;
    r.At = QDateTime::fromString(QString::fromStdString(line.substr(0, rx)),
                                 QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    r.Frame = line.substr(rx + 4, bar - rx - 4);
    r.Note = line.substr(bar + 3);
    // The address is read from characters 3–4 and cid2 from 7–8, so the frame in the example above
    // gives "machine 1". Frames shorter than 9 characters, or not starting with kSoi, keep the
    // default fields.
    if (r.Frame.size() >= 9 && r.Frame[0] == kSoi) {
      r.Address = ParseHexField(std::string_view(r.Frame).substr(3, 2), 2);
      r.Cid2 = ParseHexField(std::string_view(r.Frame).substr(7, 2), 2);
      r.Label = RequestLabel(r.Address, r.Cid2);
    }
    requests.push_back(std::move(r));
  }
  return requests;
}

std::vector<Conversation::Entry> Conversation::Of(Kind kind) const {
  std::vector<Entry> some;
  for (const Entry& e : Entries)
    if (e.What == kind) some.push_back(e);
  return some;
}

// Each entry records the elapsed time, the supervisor ticks, the number of port calls so far and
// whether the line is open. This lets a test place each entry among the other events.
void Conversation::Add(Kind kind, std::string text) {
  Entries.push_back(
      {kind, std::move(text), since_.elapsed(), ticks_, ports_.Calls.size(), line_.IsOpen()});
}

void OnlineDisplay::DisplayResponse() {
  // Only mark 1 updates the LED and the online state. A unit counts as answering unless its run
  // state is not-connected; UpsOnline is then -1, otherwise 0.
  if (store_.ResponseMarks[1]) {
    const int a = store_.ResponseAddress;
    if (IsUpsAddress(a)) {
      const bool answering = store_.StatusRecord.RunState != kRunStateNotConnected;
      view_.SetOnlineLed(a, answering);
      store_.OnlineLedLit[a] = answering;
      store_.UpsOnline[a] = answering ? -1 : 0;
    }
  }
  // All marks are cleared on every call, whether or not they were handled.
  store_.ResponseMarks.fill(0);
}

LinkStack::LinkStack(const QString& port)
    : Core(Store, Options, Clock,
           LinkPorts{Line, Pump, Trace, Ports, Ports, Ports, Display, Windows, Windows, Windows}) {
  Options.ComName = port;
  Options.BaudRate = 115200;
  Supervisor.setInterval(1000);
  QObject::connect(&Supervisor, &QTimer::timeout, &Supervisor, [this] {
    ++SupervisorTicks;
    Core.SuperviseLink();
  });
}

// The timer stops before the port closes, so no supervision tick runs against a closed port.
LinkStack::~LinkStack() {
  Supervisor.stop();
  Core.ClosePort();
}

// Since starts before the open, so Conversation times include it. The supervisor starts even when
// this first open fails. The return value reports only that first attempt.
bool LinkStack::Start() {
  Since.start();
  const bool open = Core.OpenPortAtStart();
  Supervisor.start();
  return open;
}

}  // namespace tesmo::test
