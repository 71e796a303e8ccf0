// The live display at run time: 10 000 status answers of the main UPS go through the response
// dispatcher (decode, event detection, refresh of grids, instruments, charts and status grids)
// of the whole monitor, offscreen, on simulated time. Reported: CPU per answer, and the
// resident memory after the first 1 000 answers, when the charts are fullest and at the end,
// to show that it stays flat. Answers are 0.9 s apart, so the run spans 2.5 hours of
// simulated time and the two-hour rule empties the charts once (at answer 8 000).
//
//   build/bench_live_display
//   build/bench_live_display --benchmark_filter=SinglePhase

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QChartView>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineSeries>
#include <QPixmap>
#include <QTemporaryDir>

#include "codec/frame_codec.h"
#include "power/power_control.h"
#include "protocol/command_set.h"
#include "protocol/response_dispatch.h"
#include "state/clock.h"
#include "ui/main_window.h"
#include "ui/monitor_app.h"

namespace tesmo {
namespace {

constexpr int kAnswers = 10'000;
constexpr qint64 kAnswerSpacingMs = 900;

class SteppedClock final : public Clock {
 public:
  QDateTime Now() const override { return now_; }
  std::uint32_t TickMilliseconds() const override { return tick_; }
  void Advance(qint64 ms) {
    now_ = now_.addMSecs(ms);
    tick_ += static_cast<std::uint32_t>(ms);
  }

 private:
  QDateTime now_{QDate(2024, 3, 5), QTime(12, 0, 0)};
  std::uint32_t tick_ = 0;
};

class NoPower final : public PowerControl {
 public:
  void Act(PowerAction, Completion done) override {
    done({HibernateResult::Refused, QStringLiteral("benchmark")});
  }
};

// "~21" ADR "2A" RTN LENGTH INFO CHKSUM CR, as a UPS answers.
std::string AnswerFrame(int address, const std::string& info) {
  std::string f =
      "~21" + FormatHex2(address) + "2A00" + LengthField(static_cast<int>(info.size())) + info;
  f += FrameChecksum(f, f.size() - 1);
  f += '\r';
  return f;
}

// A running unit whose measurements move a little from answer to answer, so that every
// value cell and instrument really changes; every 1 000th answer raises or clears an alarm.
std::string StatusFrame(int i) {
  const int wobble = i % 37;
  std::string info = FormatHex2(3) + "0000" + FormatHex4(0x0048) + FormatHex4(0x6028);
  const int alarm2 = (i / 1000) % 2 ? 0x0100 : 0;
  for (int a : {0, alarm2, 0, 0}) info += FormatHex4(a);
  // clang-format off
  const int m[24] = {22950 + wobble * 3, 1250 + wobble, 99, 5000 + wobble % 5,
                     22000 + wobble,     2030 + wobble, 45 + wobble % 10, 98,
                     140,                5000,          36500,  36400,
                     22010 + wobble,     5000,          4300 + wobble, 4500 + wobble,
                     3550 + wobble * 2,  87,            33,     2,
                     27300,              27250,         110,    105};
  // clang-format on
  for (int v : m) info += FormatHex4(v);
  return AnswerFrame(1, info);
}

long ResidentKilobytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// One whole monitor in a temporary program directory, unit 1 the main UPS.
struct Monitor {
  explicit Monitor(const std::string& machineInfo) {
    QFile ini(QDir(dir.path()).filePath(QStringLiteral("UpsIni.ini")));
    if (ini.open(QIODevice::WriteOnly)) ini.write("[COM]\nComName=/nonexistent/bench-port\n");
    ini.close();
    MonitorEnvironment environment;
    environment.ExecutableDirectory = dir.path();
    environment.UserDirectory = QDir(dir.path()).filePath(QStringLiteral("user"));
    environment.ClockOverride = &clock;
    environment.PowerOverride = std::make_unique<NoPower>();
    app = std::make_unique<MonitorApp>(std::move(environment));
    app->Window().SetAskOnClose(false);
    app->store.Selector.Text = QStringLiteral("1");
    app->Window().ShowSelector(app->store.Selector);
    Answer(RequestKind::MachineInfo, AnswerFrame(1, machineInfo));
    // Three equal-ish input phases for a three-phase unit; ignored by the others.
    std::string phases;
    for (int w : {23010, 22990, 23005, 1200, 1210, 1190, 0, 0, 0, 99, 98, 99, 5001})
      phases += FormatHex4(w);
    Answer(RequestKind::InputPhaseInfo, AnswerFrame(1, phases));
  }

  void Answer(RequestKind kind, const std::string& frame) {
    UpsStateStore& s = app->store;
    s.PendingFlags.fill(0);
    s.Raise(kind);
    s.TargetAddress = 1;
    s.AwaitingResponse = true;
    app->Link().Dispatcher().HandleResponseFrame(frame);
  }

  QTemporaryDir dir;
  SteppedClock clock;
  std::unique_ptr<MonitorApp> app;
};

void RunStatusAnswers(benchmark::State& state, const std::string& machineInfo) {
  Monitor monitor(machineInfo);
  std::vector<std::string> frames;
  for (int i = 0; i < 2000; ++i) frames.push_back(StatusFrame(i));
  const QLineSeries* input = monitor.app->Window().ui.InputSeries[0];
  const long before = ResidentKilobytes();
  long after1000 = 0, atMostPoints = 0, end = 0;
  int mostPoints = 0, emptied = 0, i = 0;
  for (auto _ : state) {
    monitor.clock.Advance(kAnswerSpacingMs);
    const int pointsBefore = input->count();
    monitor.Answer(RequestKind::Status, frames[static_cast<std::size_t>(i) % frames.size()]);
    if (input->count() <= pointsBefore) ++emptied;
    if (input->count() > mostPoints) {
      mostPoints = input->count();
      atMostPoints = ResidentKilobytes();
    }
    if (++i == 1000) after1000 = ResidentKilobytes();
  }
  end = ResidentKilobytes();
  state.counters["rss_start_MB"] = before / 1024.0;
  state.counters["rss_1000_MB"] = after1000 / 1024.0;
  state.counters["rss_fullest_MB"] = atMostPoints / 1024.0;
  state.counters["rss_end_MB"] = end / 1024.0;
  state.counters["chart_max_points"] = mostPoints;
  state.counters["chart_emptied"] = emptied;
  state.counters["chart_points_end"] = input->count();
}

void BM_StatusRefreshSinglePhase(benchmark::State& state) {
  RunStatusAnswers(state, "00641100");  // 10 kVA, type 1: dials
}
BENCHMARK(BM_StatusRefreshSinglePhase)->Iterations(kAnswers)->Unit(benchmark::kMicrosecond);

void BM_StatusRefreshThreePhase(benchmark::State& state) {
  RunStatusAnswers(state, "00C83100");  // 20 kVA, type 2: panel, three input series
}
BENCHMARK(BM_StatusRefreshThreePhase)->Iterations(kAnswers)->Unit(benchmark::kMicrosecond);

// Painting the chart page when the charts are fullest (just under two hours of points): what
// a visible chart page costs per repaint, apart from the refresh itself.
void BM_PaintFullCharts(benchmark::State& state) {
  Monitor monitor("00C83100");
  const int points = 7999;  // 0.9 s apart: the last answers before the two-hour rule
  for (int i = 0; i < points; ++i) {
    monitor.clock.Advance(kAnswerSpacingMs);
    monitor.Answer(RequestKind::Status, StatusFrame(i));
  }
  MainWindowLayout& ui = monitor.app->Window().ui;
  for (QChartView* view : {ui.InputChartView, ui.OutputChartView}) view->resize(640, 220);
  for (auto _ : state) {
    const QPixmap one = ui.InputChartView->grab();
    const QPixmap two = ui.OutputChartView->grab();
    benchmark::DoNotOptimize(one.cacheKey() + two.cacheKey());
  }
  state.counters["chart_points"] = ui.InputSeries[0]->count();
}
BENCHMARK(BM_PaintFullCharts)->Iterations(50)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tesmo

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
