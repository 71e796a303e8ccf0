// The log window on a long Record.dat, measured as a user meets it: how long the GUI thread
// is kept from its event loop while the window lists the file, how much memory each opening
// takes at its peak, and how much stays once the window is closed.
//
//   build/log_window_load [records [directory]]
//
// records defaults to 1 000 000; the file is written into directory (default: a temporary
// one) unless a Record.dat of that many records is already there. The window is opened
// twice, as the main window's menu opens it (modal, a new window each time); in each
// opening the day filter is used once, then the window is closed. A third opening exports
// the whole list.
//
// A 10 ms timer on the GUI thread notes the longest gap between its ticks (the longest
// stall); the peak resident memory of each opening is the kernel's high-water mark, reset
// before the opening (/proc/self/clear_refs). QT_QPA_PLATFORM defaults to offscreen; run
// under Xvfb with QT_QPA_PLATFORM=xcb to include a real X server's painting.

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include "config/settings.h"
#include "events/record_file.h"
#include "events/windows/event_log_model.h"
#include "events/windows/log_window.h"
#include "events/windows/message_boxes.h"
#include "state/clock.h"

namespace {

using namespace tesmo;

// The log spans 100 days from 2024-01-01.
constexpr double kFirstDay = 45292.0;
constexpr double kDaysSpanned = 100.0;

class SilentBoxes final : public MessageBoxes {
 public:
  void ShowMessage(QWidget*, const QString&) override {}
  bool AskYesNo(QWidget*, const QString&) override { return true; }
};

class FixedClock final : public Clock {
 public:
  QDateTime Now() const override { return QDateTime(QDate(2024, 4, 10), QTime(12, 0)); }
  std::uint32_t TickMilliseconds() const override { return 0; }
};

// A log like a long run of a UPS: every fourth record a communication event, the others
// status changes with one alarm raised or cleared and every other one a new run state.
bool WriteLog(const QString& path, int count) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  QByteArray block;
  for (int i = 0; i < count; ++i) {
    EventRecord r;
    r.RecordNumber = i + 1;
    r.Address = static_cast<std::uint8_t>(1 + i % 4);
    r.EventTime = kFirstDay + kDaysSpanned * i / count;
    r.MachineType = static_cast<std::uint8_t>(i % 3);
    if (i % 4 == 0) {
      r.Kind = (i / 4) % 2 == 0 ? kRecordKindCommEstablished : kRecordKindCommLost;
    } else {
      r.Kind = kRecordKindStatus;
      r.PreviousRunState = 3;
      r.CurrentRunState = i % 2 == 0 ? 4 : 3;
      const std::int32_t bit = 1 << (4 + i % 6);
      r.PreviousAlarmWords[1] = (i % 3 == 0) ? bit : 0;
      r.CurrentAlarmWords[1] = (i % 3 == 0) ? 0 : bit;
      r.Measurements.fill(23000 + i % 100);
      r.ExtendedWords.fill(23000 - i % 100);
    }
    const EventRecordBytes b = EncodeEventRecord(r);
    block.append(b.data(), static_cast<qsizetype>(b.size()));
    if (block.size() >= (1 << 22)) {
      if (f.write(block) != block.size()) return false;
      block.clear();
    }
  }
  return f.write(block) == block.size();
}

// A field of /proc/self/status in MB.
double StatusMb(const char* field) {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  const QByteArray key = QByteArray(field) + ':';
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith(key))
      return line.mid(key.size()).trimmed().split(' ').first().toDouble() / 1024.0;
  return -1;
}
double RssMb() { return StatusMb("VmRSS"); }
double PeakMb() { return StatusMb("VmHWM"); }
// Starts a new high-water mark at the present resident size.
bool ResetPeak() {
  QFile f(QStringLiteral("/proc/self/clear_refs"));
  return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

// CPU time of the calling thread in ms.
double ThreadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// The longest time between two ticks of a 10 ms timer on the GUI thread, and the most CPU
// time the GUI thread itself spent between two ticks (the rest of a gap is the thread
// waiting for a processor on a busy machine).
class StallWatch {
 public:
  StallWatch() {
    timer_.setInterval(10);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
  }
  void Start() {
    clock_.start();
    last_ = 0;
    lastCpu_ = ThreadCpuMs();
    timer_.start();
  }
  // Starts a new measurement; returns the longest gap since the last Reset and adds the
  // gaps over 100 ms to over100.
  qint64 Reset(int& over100) {
    Tick();
    const qint64 worst = worst_;
    over100 += over100_;
    lastWorstCpu_ = worstCpu_;
    worst_ = 0;
    worstCpu_ = 0;
    over100_ = 0;
    return worst;
  }
  // The most CPU time between two ticks in the measurement the last Reset ended.
  double WorstCpuMs() const { return lastWorstCpu_; }

 private:
  void Tick() {
    const qint64 now = clock_.elapsed();
    const double cpu = ThreadCpuMs();
    const qint64 gap = now - last_;
    worstCpu_ = std::max(worstCpu_, cpu - lastCpu_);
    last_ = now;
    lastCpu_ = cpu;
    worst_ = std::max(worst_, gap);
    if (gap > 100) ++over100_;
  }
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 last_ = 0;
  qint64 worst_ = 0;
  double lastCpu_ = 0;
  double worstCpu_ = 0;
  double lastWorstCpu_ = 0;
  int over100_ = 0;
};

// Runs the event loop for ms milliseconds.
void Settle(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// Runs the event loop until done() or the time runs out; false on time-out.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > timeoutMs) return false;
    Settle(5);
  }
  return true;
}

// Whether the window has listed all its rows: windows that list in the background say so.
template <typename W>
bool Listed(const W& w) {
  if constexpr (requires { w.Listing(); })
    return !w.Listing();
  else
    return true;
}

struct Opening {
  qint64 OpenStallMs = 0;  // longest stall from creating the window to the end of the listing
  double OpenCpuMs = 0;    // most GUI-thread CPU time within one gap of that stretch
  double DayCpuMs = 0;
  qint64 ListedAfterMs = 0;  // creation to the end of the listing
  qint64 DayStallMs = 0;     // longest stall while the day filter relists
  qint64 CloseStallMs = 0;   // longest stall while closing the window
  int Over100 = 0;           // gaps over 100 ms, over the whole opening
  double PeakMb = 0;
  int Rows = 0;
  int DayRows = 0;
};

Opening OpenOnce(const Settings& settings, const Clock& clock, MessageBoxes& boxes,
                 QWidget* mainWindow, StallWatch& watch) {
  Opening o;
  ResetPeak();
  int over100 = 0;
  watch.Reset(over100);
  over100 = 0;
  {
    QElapsedTimer since;
    since.start();
    // A new window each time, modal over the main window, as the menu command opens it.
    LogWindow w(settings, clock, boxes, mainWindow);
    w.open();
    if (!WaitUntil([&] { return Listed(w); }, 300'000)) std::fprintf(stderr, "listing timed out\n");
    o.ListedAfterMs = since.elapsed();
    o.Rows = w.LogModel().List().Count();
    // The last rows painted too.
    w.recordList->scrollToBottom();
    Settle(200);
    o.OpenStallMs = watch.Reset(over100);
    o.OpenCpuMs = watch.WorstCpuMs();

    w.dayEdit->setDate(QDate(2024, 2, 15));
    if (!WaitUntil([&] { return Listed(w); }, 300'000))
      std::fprintf(stderr, "day listing timed out\n");
    Settle(200);
    o.DayRows = w.LogModel().List().Count();
    o.DayStallMs = watch.Reset(over100);
    o.DayCpuMs = watch.WorstCpuMs();

    w.accept();
    Settle(50);
  }
  Settle(300);
  o.CloseStallMs = watch.Reset(over100);
  o.Over100 = over100;
  o.PeakMb = PeakMb();
  return o;
}

// A third opening that exports the whole list; a successful export closes the window.
struct Export {
  qint64 StallMs = 0;
  double CpuMs = 0;
  qint64 TookMs = 0;
  qint64 Bytes = 0;
};

Export ExportOnce(const Settings& settings, const Clock& clock, MessageBoxes& boxes,
                  QWidget* mainWindow, StallWatch& watch, const QString& path) {
  Export e;
  int over100 = 0;
  LogWindow w(settings, clock, boxes, mainWindow);
  w.open();
  if (!WaitUntil([&] { return Listed(w); }, 300'000)) std::fprintf(stderr, "listing timed out\n");
  Settle(200);
  watch.Reset(over100);
  QElapsedTimer took;
  took.start();
  w.exportFileEdit->setText(path);
  w.ExportClicked();
  if (!WaitUntil([&] { return w.result() == QDialog::Accepted; }, 300'000))
    std::fprintf(stderr, "export timed out\n");
  e.TookMs = took.elapsed();
  e.StallMs = watch.Reset(over100);
  e.CpuMs = watch.WorstCpuMs();
  e.Bytes = QFileInfo(path).size();
  return e;
}

void Print(const char* name, const Opening& o) {
  std::printf(
      "%s: rows %d, listed after %lld ms; longest stall %lld ms while listing (at most %.0f ms "
      "of GUI-thread CPU between two ticks), %lld ms (%.0f ms CPU) on the day filter (%d rows), "
      "%lld ms on closing; %d stalls over 100 ms; peak RSS %.1f MB\n",
      name, o.Rows, static_cast<long long>(o.ListedAfterMs), static_cast<long long>(o.OpenStallMs),
      o.OpenCpuMs, static_cast<long long>(o.DayStallMs), o.DayCpuMs, o.DayRows,
      static_cast<long long>(o.CloseStallMs), o.Over100, o.PeakMb);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int records = argc > 1 ? std::atoi(argv[1]) : 1'000'000;
  QTemporaryDir temp;
  const QString directory = argc > 2 ? QString::fromLocal8Bit(argv[2]) : temp.path();

  Settings settings;
  settings.LogDirectory = QDir(directory).filePath(QStringLiteral("Record"));
  const QString path = QDir(settings.LogDirectory).filePath(QStringLiteral("Record.dat"));
  if (QFileInfo(path).size() != static_cast<qint64>(records) * 208) {
    if (!QDir().mkpath(settings.LogDirectory) || !WriteLog(path, records)) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
      return 1;
    }
  }
  FixedClock clock;
  SilentBoxes boxes;

  // The main window the log opens over, shown and painted before anything is measured.
  QLabel mainWindow(QStringLiteral("main window"));
  mainWindow.resize(1000, 700);
  mainWindow.show();
  StallWatch watch;
  watch.Start();
  Settle(500);
  // What the machine itself adds: the longest gap with nothing to do.
  int idleOver100 = 0;
  watch.Reset(idleOver100);
  Settle(3000);
  const qint64 idleStall = watch.Reset(idleOver100);
  const double before = RssMb();
  std::printf("%d records (%s), platform %s\n", records, qPrintable(path),
              qPrintable(QApplication::platformName()));
  std::printf("longest gap of the idle GUI thread over 3 s: %lld ms (%d over 100 ms)\n",
              static_cast<long long>(idleStall), idleOver100);
  std::printf("RSS before the first opening: %.1f MB\n", before);

  const Opening first = OpenOnce(settings, clock, boxes, &mainWindow, watch);
  Print("first opening", first);
  Settle(500);
  const double afterFirst = RssMb();
  std::printf("RSS after closing: %.1f MB (%+.1f MB)\n", afterFirst, afterFirst - before);

  const Opening second = OpenOnce(settings, clock, boxes, &mainWindow, watch);
  Print("second opening", second);
  Settle(500);
  const double afterSecond = RssMb();
  std::printf("RSS after closing: %.1f MB (%+.1f MB)\n", afterSecond, afterSecond - before);

  const Export e = ExportOnce(settings, clock, boxes, &mainWindow, watch,
                              QDir(directory).filePath(QStringLiteral("Eventlog.txt")));
  std::printf(
      "export of the whole list: %.1f MB in %lld ms; longest stall %lld ms (at most %.0f ms "
      "of GUI-thread CPU between two ticks)\n",
      static_cast<double>(e.Bytes) / 1e6, static_cast<long long>(e.TookMs),
      static_cast<long long>(e.StallMs), e.CpuMs);
  return 0;
}
