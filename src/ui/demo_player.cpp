#include "ui/demo_player.h"

#include <cerrno>
#include <cstring>

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

#include "codec/frame_codec.h"
#include "config/shipped_files.h"
#include "events/alarm_changes.h"
#include "events/event_detector.h"
#include "events/event_texts.h"
#include "state/answer_decoders.h"
#include "state/bi_text.h"
#include "state/display_state.h"
#include "state/status_texts.h"
#include "ui/live_display.h"
#include "ui/main_window.h"
#include "ui/widgets/round_led.h"

namespace tesmo {

namespace {

constexpr int kDemoParallelMaxLength = 40;
constexpr std::uint32_t kStartWaitMs = 1000;

// A status line, in frame positions:
//   3-4 address   13-14 run state   15-16, 17-18 reserved   19-22, 23-26 switch words
//   27-42 four alarm words   43-130 22 measurements in memory order
// A demo line carries the measurements of the memory order up to the negative battery values.
constexpr std::size_t kDemoMeasurementCount = 22;
static_assert(kMeasurementFields[kDemoMeasurementCount - 1] == &TStatusRecord::BypassSwitchCount);

std::int32_t Hex(const QByteArray& line, int position, int width) {
  return ParseHexField(std::string_view(line.constData(), static_cast<std::size_t>(line.size()))
                           .substr(std::min<std::size_t>(position, line.size())),
                       width);
}

}  // namespace

bool IsDemoParallelLine(const QString& line) { return line.size() <= kDemoParallelMaxLength; }

void DecodeDemoParallelLine(UpsStateStore& store, const QString& line) {
  // A line is a frame without its carriage return; the decoder expects the whole frame,
  // so without it the last field (the master unit) would be cut off.
  const QByteArray frame = line.toLatin1() + '\r';
  DecodeParallelInfo(store,
                     std::string_view(frame.constData(), static_cast<std::size_t>(frame.size())));
}

DemoStatusLine ParseDemoStatusLine(const QString& text) {
  const QByteArray line = text.toLatin1();
  DemoStatusLine demo;
  demo.Address = Hex(line, 3, 2);
  TStatusRecord& r = demo.Record;
  r.RunState = static_cast<std::uint8_t>(Hex(line, 13, 2));
  r.StatusReserved1 = static_cast<std::uint8_t>(Hex(line, 15, 2));
  r.StatusReserved2 = static_cast<std::uint8_t>(Hex(line, 17, 2));
  r.SwitchWord1 = Hex(line, 19, 4);
  r.SwitchWord2 = Hex(line, 23, 4);
  r.AlarmWord1 = Hex(line, 27, 4);
  r.AlarmWord2 = Hex(line, 31, 4);
  r.AlarmWord3 = Hex(line, 35, 4);
  r.AlarmWord4 = Hex(line, 39, 4);
  for (std::size_t i = 0; i < kDemoMeasurementCount; ++i)
    r.*kMeasurementFields[i] = Hex(line, 43 + static_cast<int>(i) * 4, 4);
  r.NegativeBatteryVoltage = 0;
  r.NegativeBatteryCurrent = 0;
  demo.SwitchCodes = text.mid(19, 4) + QLatin1Char(' ') + text.mid(23, 4);
  demo.AlarmCodes = text.mid(27, 4) + QLatin1Char(' ') + text.mid(31, 4) + QLatin1Char(' ') +
                    text.mid(35, 4) + QLatin1Char(' ') + text.mid(39, 4);
  return demo;
}

std::optional<QStringList> ReadDemoFile(const QString& path, bool chinese, QString& problem) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    // Qt opens no directory and says only "Unknown error".
    const QString reason = QFileInfo(path).isDir() ? QString::fromLocal8Bit(std::strerror(EISDIR))
                                                   : file.errorString();
    problem = BiText{"无法读取演示数据文件 ", "Cannot read the demo file "}.Pick(chinese) + path +
              QStringLiteral(": ") + reason;
    return std::nullopt;
  }
  QStringList lines;
  while (lines.size() < kDemoLineCount && !file.atEnd()) {
    // Room for the longest line and its line end, and one byte more: a line that is too
    // long is told from that byte, without reading the rest of it.
    QByteArray line = file.readLine(kMaxDemoLineLength + 4);
    if (line.endsWith('\n')) line.chop(1);
    if (line.size() > kMaxDemoLineLength) {
      problem = BiText{"演示数据文件 %1 的第 %2 行超过 %3 个字符",
                       "Line %2 of the demo file %1 is longer than %3 characters"}
                    .Pick(chinese)
                    .arg(path)
                    .arg(lines.size() + 1)
                    .arg(kMaxDemoLineLength);
      return std::nullopt;
    }
    lines << QString::fromUtf8(line);
  }
  if (file.error() != QFileDevice::NoError) {
    problem = BiText{"无法读取演示数据文件 ", "Cannot read the demo file "}.Pick(chinese) + path +
              QStringLiteral(": ") + file.errorString();
    return std::nullopt;
  }
  if (lines.size() < kDemoLineCount) {
    problem = BiText{"演示数据文件 ", "The demo file "}.Pick(chinese) + path +
              BiText{" 只有 %1 行, 需要 %2 行", " has %1 lines; it needs %2"}
                  .Pick(chinese)
                  .arg(lines.size())
                  .arg(kDemoLineCount);
    return std::nullopt;
  }
  return lines;
}

DemoPlayer::DemoPlayer(UpsStateStore& store, const Settings& settings, const Clock& clock,
                       MainWindowLayout& ui, LiveDisplay& display, EventDetector& events,
                       EventState& eventState, QString programDirectory, DemoHooks hooks)
    : store_(store),
      settings_(settings),
      clock_(clock),
      ui_(ui),
      display_(display),
      events_(events),
      eventState_(eventState),
      programDirectory_(std::move(programDirectory)),
      hooks_(std::move(hooks)) {}

void DemoPlayer::StartDemo() {
  if (store_.DemoActive) return;
  QString problem;
  std::optional<QStringList> lines =
      ReadDemoFile(DemoFilePath(programDirectory_), settings_.Language, problem);
  if (!lines) {
    hooks_.ShowMessage(problem);
    return;
  }
  lines_ = std::move(*lines);
  DemoLineIndex = 0;
  store_.DemoActive = true;
  ui_.CancelDemoButton->show();
  hooks_.SetTimerRunning(true);
  hooks_.Delay(kStartWaitMs);
  // Dark on screen only: the store keeps which real units answer.
  for (int a = 1; a <= kMaxUps; ++a) ui_.OnlineLeds[a]->SetOn(false);

  // The selector offers the units the demo plays, on the real main UPS when it is one of
  // them: nothing of a real unit is shown under a demo unit's title, and no demo unit is
  // refused as "not connected".
  QStringList units;
  for (const QString& line : lines_) {
    if (IsDemoParallelLine(line)) continue;
    const int a = ParseDemoStatusLine(line).Address;
    if (IsUpsAddress(a) && !units.contains(QString::number(a))) units << QString::number(a);
  }
  units.sort();
  selector_.Items = units;
  selector_.Text = units.contains(store_.Selector.Text) ? store_.Selector.Text : units.value(0);
  for (auto& last : lastLines_) last.reset();
  if (hooks_.SelectorChanged) hooks_.SelectorChanged();
  // Demo units are single-phase; the display starts blank.
  display_.ApplyLayoutForType(kMachineTypeSingle);
  display_.ShowBlank();
}

void DemoPlayer::ShowUnit(const QString& selectorText) {
  selector_.Text = selectorText;
  if (hooks_.SelectorChanged) hooks_.SelectorChanged();
  display_.ShowBlank();
  const int a = selector_.Address();
  if (!IsUpsAddress(a) || !lastLines_[a]) return;
  const DemoStatusLine& demo = *lastLines_[a];
  ui_.StatusCodes->setText(demo.SwitchCodes);
  ui_.AlarmCodes->setText(demo.AlarmCodes);
  display_.ShowModeIndicator(demo.Record.RunState);
  display_.ShowAnalogValues(demo.Record, true, false);
  display_.ShowStatusGrids(demo.Record, false);
}

void DemoPlayer::DemoTick() {
  if (lines_.size() < kDemoLineCount) return;  // not started
  if (DemoLineIndex >= kDemoLineCount) DemoLineIndex = 0;
  PlayDemoLine(lines_.at(DemoLineIndex));
  ++DemoLineIndex;
}

void DemoPlayer::PlayDemoLine(const QString& line) {
  if (IsDemoParallelLine(line)) {
    DecodeDemoParallelLine(store_, line);
    display_.ShowParallelInfo(true);
    return;
  }
  const DemoStatusLine demo = ParseDemoStatusLine(line);
  const int a = demo.Address;
  const TStatusRecord& r = demo.Record;
  if (!IsUpsAddress(a)) return;  // no snapshot to compare with
  lastLines_[a] = demo;

  const QDateTime t = clock_.Now();
  const QString prefix = EventLinePrefix(t, a);
  DemoSnapshotRecord& snapshot = DemoSnapshot[a];
  const QString stateText = RunStateText(r.RunState, settings_.Language);
  if (!stateText.isEmpty() && r.RunState != kRunStateNotConnected &&
      r.RunState != snapshot.RunState) {
    events_.AddEventLine(prefix + stateText + QStringLiteral("(Demo)"));
    events_.RegisterEventLine(0, r.RunState, false, true);
  }
  for (int w = 1; w <= 4; ++w)
    eventState_.AlarmChanges[w - 1] = DiffAlarmWord(snapshot.AlarmWords[w - 1], r.AlarmWord(w));
  events_.ReportDemoAlarmChanges(a, t);

  if (selector_.Shows(a)) {
    // The codes belong to the unit shown, like the rest of the display.
    ui_.StatusCodes->setText(demo.SwitchCodes);
    ui_.AlarmCodes->setText(demo.AlarmCodes);
    display_.ShowModeIndicator(r.RunState);
    display_.ShowAnalogValues(r, true);
    display_.ShowStatusGrids(r, false);
  }
  snapshot.RunState = r.RunState;
  for (int w = 1; w <= 4; ++w) snapshot.AlarmWords[w - 1] = r.AlarmWord(w);
}

void DemoPlayer::CancelDemo() {
  hooks_.SetTimerRunning(false);
  const bool wasActive = store_.DemoActive;
  store_.DemoActive = false;
  // Polling went on during the demo, so event detection compares with the real answers
  // as before; only the screen returns to the real units.
  if (wasActive) {
    // The real choice comes back, and with it what the monitor knows of that unit: no demo
    // value stays on screen under a real unit's title.
    selector_ = {};
    if (hooks_.SelectorChanged) hooks_.SelectorChanged();
    for (int a = 1; a <= kMaxUps; ++a) ui_.OnlineLeds[a]->SetOn(store_.OnlineLedLit[a]);
  }
  ui_.CancelDemoButton->hide();
  if (store_.Selector.Text.isEmpty()) {
    display_.ShowBlank();
    display_.ShowModeIndicator(kRunStateNotConnected);
  } else {
    display_.ApplyMachineTypeLayout();
    display_.ShowMainUnit();
  }
  display_.ClearCharts();
  lines_.clear();
  for (auto& last : lastLines_) last.reset();
}

}  // namespace tesmo
