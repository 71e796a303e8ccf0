// The record file and the log window at scale: a Record.dat of 1 000 000 records (208 MB)
// generated in a temporary directory, then listed, filtered by day, searched for a row's
// details and exported; and the cost of one append at 10 and at 1 000 000 records. An
// append waits for the disk (fdatasync), so its time is the disk's: the logs lie under
// TMPDIR (default /tmp), which must be on the disk of interest, not a memory file system.
//
//   build/bench_events                        all benchmarks
//   /usr/bin/time -v build/bench_events --benchmark_filter=OpenLog
//                                             peak memory while listing (also reported as
//                                             the counter maxrss_MB)

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <memory>

#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>

#include "config/settings.h"
#include "events/record_file.h"
#include "events/windows/event_log_model.h"
#include "events/windows/log_window.h"
#include "events/windows/message_boxes.h"
#include "state/clock.h"

namespace tesmo {
namespace {

constexpr int kBigLog = 1'000'000;
// The big log spans 100 days from 2024-01-01.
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
bool WriteLog(const QString& directory, int count) {
  if (!QDir().mkpath(directory)) return false;
  QFile f(QDir(directory).filePath(QStringLiteral("Record.dat")));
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

struct BenchData {
  QTemporaryDir Dir;
  Settings Big;
  Settings Small;
  FixedClock Clock;
  SilentBoxes Boxes;
};

BenchData* gData = nullptr;  // set up once in main, before any benchmark runs

// The window lists a long log in turns of the event loop: runs them until it is done.
void WaitListed(const LogWindow& w) {
  while (w.Listing()) QCoreApplication::processEvents();
}

double MaxRssMb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

void BM_OpenLogWindowAndPaint(benchmark::State& state) {
  std::int64_t rows = 0;
  for (auto _ : state) {
    LogWindow w(gData->Big, gData->Clock, gData->Boxes);
    w.show();
    WaitListed(w);
    const QPixmap shot = w.grab();  // the list painted once listed
    benchmark::DoNotOptimize(shot.cacheKey());
    rows = w.LogModel().List().Count();
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["maxrss_MB"] = MaxRssMb();
}
BENCHMARK(BM_OpenLogWindowAndPaint)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DayFilter(benchmark::State& state) {
  LogWindow w(gData->Big, gData->Clock, gData->Boxes);
  w.show();
  WaitListed(w);
  int day = 0;
  std::int64_t rows = 0;
  for (auto _ : state) {
    w.dayEdit->setDate(QDate(2024, 1, 10).addDays(day++ % 60));
    WaitListed(w);
    benchmark::DoNotOptimize(w.recordList->grab().cacheKey());
    rows = w.LogModel().List().Count();
  }
  state.counters["rows_of_the_day"] = static_cast<double>(rows);
}
BENCHMARK(BM_DayFilter)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RowDetails(benchmark::State& state) {
  LogWindow w(gData->Big, gData->Clock, gData->Boxes);
  WaitListed(w);
  const int last = w.LogModel().List().Count() - 1;
  int i = 0;
  for (auto _ : state) {
    // Rows spread over the whole file, the last ones included.
    w.ShowRecordDetails(last - (i++ * 7919) % (last + 1));
    benchmark::DoNotOptimize(w.DetailText(6, 1));
  }
}
BENCHMARK(BM_RowDetails)->Unit(benchmark::kMicrosecond);

void BM_ExportAll(benchmark::State& state) {
  Settings settings = gData->Big;
  settings.Language = state.range(0) != 0;
  LogWindow w(settings, gData->Clock, gData->Boxes);
  WaitListed(w);
  const QString path = gData->Dir.filePath(QStringLiteral("Eventlog.txt"));
  w.exportFileEdit->setText(path);
  for (auto _ : state) {
    w.ExportClicked();  // answered "yes": written anew, in turns of the event loop
    while (w.Exporting()) QCoreApplication::processEvents();
  }
  state.counters["rows"] = static_cast<double>(w.LogModel().List().Count());
  state.counters["file_MB"] = static_cast<double>(QFileInfo(path).size()) / 1e6;
}
BENCHMARK(BM_ExportAll)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"chinese"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// One append as event detection makes it: count, then write at the end.
void BM_Append(benchmark::State& state) {
  const Settings& settings = state.range(0) == kBigLog ? gData->Big : gData->Small;
  RecordFile file(settings);
  EventRecord r;
  r.Kind = kRecordKindCommLost;
  for (auto _ : state) {
    r.RecordNumber = file.EventRecordCount() + 1;
    if (!file.AppendEventRecord(r)) state.SkipWithError("append failed");
  }
}
// Run last: it makes the logs longer (the small one by the 2000 appends measured).
BENCHMARK(BM_Append)
    ->Arg(10)
    ->Arg(kBigLog)
    ->ArgNames({"records"})
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(2000);

}  // namespace
}  // namespace tesmo

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  tesmo::BenchData data;
  data.Big.LogDirectory = data.Dir.filePath(QStringLiteral("big/Record"));
  data.Small.LogDirectory = data.Dir.filePath(QStringLiteral("small/Record"));
  if (!data.Dir.isValid() || !tesmo::WriteLog(data.Big.LogDirectory, tesmo::kBigLog) ||
      !tesmo::WriteLog(data.Small.LogDirectory, 10)) {
    std::fprintf(stderr, "cannot write the benchmark logs in %s\n", qPrintable(data.Dir.path()));
    return 1;
  }
  tesmo::gData = &data;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
