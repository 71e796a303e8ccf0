#include "ui/live_display.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <span>

#include <QCategoryAxis>
#include <QChart>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QLegend>
#include <QLineSeries>
#include <QStackedWidget>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QValueAxis>

#include "codec/frame_codec.h"
#include "core/monitor_core.h"
#include "core/monitor_source.h"
#include "power/dormancy_supervisor.h"
#include "state/status_texts.h"
#include "ui/display_tables.h"
#include "ui/language_tables.h"
#include "ui/main_window.h"
#include "ui/widgets/dial_gauge.h"
#include "ui/widgets/led_bar.h"
#include "ui/widgets/module_diagram.h"
#include "ui/widgets/round_led.h"
#include "ui/widgets/square_led.h"
#include "ui/widgets/thermometer.h"

namespace tesmo {

namespace {

constexpr int kChartPage = 60;
constexpr qint64 kChartLifetimeSeconds = 7200;
constexpr qint64 kChartGapSeconds = 60;
constexpr int kAlarmListRows = 24;
constexpr int kGridRowHeight = 21;
// What a cell's text leaves of its column: the item view's margins on both sides.
constexpr int kCellMargins = 10;
// Not a run state: the main UPS has not answered yet.
constexpr int kModeNoData = 254;

// The label a run state shows with (or instead of) its picture.
struct ModeLabel {
  int RunState;
  const BiText* Other;
  const BiText* Epo;
};

constexpr BiText kNoDataText{"尚无数据", "No data yet"};
constexpr BiText kValuesAgeText{"这些数值是 %1 秒前的", "These values are %1 s old"};

const std::array<ModeLabel, 6> kModeLabels = {{
    {kModeNoData, &kNoDataText, nullptr},
    {1, &kOtherTexts[0], nullptr},
    {6, &kOtherTexts[1], nullptr},
    {9, &kOtherTexts[2], nullptr},
    {8, nullptr, &kEpoTexts[0]},
    {11, nullptr, &kEpoTexts[1]},
}};

QString Fixed1(double value) { return QString::number(value, 'f', 1); }

QString ThreePhaseText(const std::array<std::int32_t, kExtendedWordCount>& w, int first) {
  return QStringLiteral("A: %1  B: %2  C: %3")
      .arg(Fixed1(w[first] * 0.01), Fixed1(w[first + 1] * 0.01), Fixed1(w[first + 2] * 0.01));
}

// The same format set again still lays the whole chart out anew, measuring each label, even
// while the chart is not shown: with every point that was most of the window's CPU.
void SetLabelFormat(QValueAxis* axis, const QString& format) {
  if (axis->labelFormat() != format) axis->setLabelFormat(format);
}

}  // namespace

// Refits the wrapped rows once a grid has taken its new size. A grid stretches its last
// column only after its viewport's resize has been handled, so the fit runs afterwards,
// once for any number of resizes in a row. Owned by the display: nothing reaches a display
// that has gone.
class RowFitter final : public QObject {
 public:
  explicit RowFitter(std::function<void()> fit) : fit_(std::move(fit)) {}
  void Watch(QWidget* viewport) { viewport->installEventFilter(this); }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Resize && !pending_) {
      pending_ = true;
      QTimer::singleShot(0, this, [this] {
        pending_ = false;
        fit_();
      });
    }
    return false;
  }

 private:
  std::function<void()> fit_;
  bool pending_ = false;
};

LiveDisplay::LiveDisplay(MainWindowLayout& ui, MonitorCore& core, const MonitorSource& source)
    : ui_(ui),
      source_(source),
      store_(core.store),
      settings_(core.settings),
      display_(core.display),
      clock_(core.TimeSource()),
      rowFitter_(std::make_unique<RowFitter>([this] { FitWrappedRows(); })) {
  // Long status and alarm texts wrap instead of ending in "..."; a wider or narrower window
  // changes where they wrap.
  for (QTableWidget* grid : {ui_.StatusGrid, ui_.AlarmGrid}) {
    grid->setWordWrap(true);
    rowFitter_->Watch(grid->viewport());
  }
}

LiveDisplay::~LiveDisplay() = default;

void LiveDisplay::AnswerTaken(AnswerKind kind, int address) {
  // While the demo plays, the core still takes real answers in, but the screen belongs
  // to the demo: a real value drawn now would mix into the demo's picture.
  const bool demo = store_.DemoActive;
  switch (kind) {
    case AnswerKind::Status:
      if (!demo) ShowStatusAnswer(address);
      break;
    case AnswerKind::Rating:
      if (admin_) admin_->ShowRatedParameters();
      break;
    case AnswerKind::Parallel:
      if (!demo && address == MainAddress()) ShowParallelInfo(false);
      break;
    case AnswerKind::Calibration:
      if (admin_) admin_->ShowCalibrationCoefficients();
      break;
    case AnswerKind::ModuleClock:
      if (admin_) admin_->ShowModuleClock();
      break;
    case AnswerKind::Machine:
      ShowMachineType(address);
      break;
  }
}

void LiveDisplay::MainUpsChosen(int) {
  if (store_.DemoActive) return;
  ui_.MainUPS->setText(QStringLiteral("UPS ") + store_.Selector.Text);
  ShowMainUnit();
}

void LiveDisplay::SetOnlineLed(int address, bool lit) {
  if (!IsUpsAddress(address)) return;
  // The core keeps whether the unit answers; the indicator only shows it.
  ui_.OnlineLeds[address]->SetOn(lit);
}

void LiveDisplay::SetCommunicationLed(bool on) { ui_.CommunicationLed->SetOn(on); }

void LiveDisplay::ShowStatusAnswer(int n) {
  if (!IsUpsAddress(n) || MainAddress() != n) return;
  const UnitSnapshot& u = UnitOf(n);
  const TStatusRecord& r = u.Status;
  ui_.StatusCodes->setText(u.RawSwitchCodes);
  ui_.AlarmCodes->setText(u.RawAlarmCodes);
  ShowModeIndicator(r.RunState);
  if (r.RunState != kRunStateNotConnected) ShowAnalogValues(r, false);
  ShowStatusGrids(r, source_.AlarmListHeldBack(n));
  HideAbsentRows();
  ShowValueAge();
}

void LiveDisplay::ShowMainUnit() {
  const int m = MainAddress();
  if (!IsUpsAddress(m)) return;
  const UnitSnapshot& u = UnitOf(m);
  if (!u.HasStatus) {
    ShowNoData();
    return;
  }
  ui_.StatusCodes->setText(u.RawSwitchCodes);
  ui_.AlarmCodes->setText(u.RawAlarmCodes);
  ShowModeIndicator(u.Status.RunState);
  if (u.HasMeasured) ShowAnalogValues(u.Measured, false, false);
  ShowStatusGrids(u.Status, source_.AlarmListHeldBack(m));
  HideAbsentRows();
  if (u.HasParallel)
    ShowParallelInfo(false);
  else  // nothing of the unit shown before stays under this one's title
    for (QLabel* label : {ui_.BypassV, ui_.BypassFreq, ui_.OutAllAppPower, ui_.OutAllActPower,
                          ui_.WorkUpsNums, ui_.InvUpsNums, ui_.MainUpsID})
      label->clear();
  ui_.RatingPower->setText(u.HasMachine ? QString::number(u.Machine.RatedPowerCode / 10.0, 'f', 1) +
                                              QStringLiteral(" KVA")
                                        : QStringLiteral("KVA"));
  ShowValueAge();
}

void LiveDisplay::ShowBlank() { ShowNoData(); }

void LiveDisplay::ShowNoData() {
  // Nothing of another unit may stay on screen under this unit's title.
  ShowModeIndicator(kModeNoData);
  for (QTableWidget* grid : {ui_.AnalogGrid, ui_.BatteryGrid, ui_.StatusGrid})
    for (int row = 1; row < grid->rowCount(); ++row) SetCell(grid, row, 1, QString());
  // The flag rows carry their titles only while they show a value.
  for (int row = 8; row < ui_.StatusGrid->rowCount(); ++row)
    SetCell(ui_.StatusGrid, row, 0, QString());
  for (int row = 1; row < ui_.AlarmGrid->rowCount(); ++row) {
    SetCell(ui_.AlarmGrid, row, 0, QString());
    SetCell(ui_.AlarmGrid, row, 1, QString());
  }
  shownStatus_.reset();
  shownAlarms_.reset();
  ui_.StatusCodes->clear();
  ui_.AlarmCodes->clear();
  ui_.RatingPower->setText(QStringLiteral("KVA"));
  for (DialGauge* dial : {ui_.InputVoltageDial, ui_.InputCurrentDial, ui_.InputFrequencyDial,
                          ui_.OutputVoltageDial, ui_.OutputCurrentDial, ui_.OutputFrequencyDial,
                          ui_.InverterVoltageDial, ui_.InverterFrequencyDial, ui_.TemperatureDial})
    dial->SetValue(dial->Minimum());
  for (LedBar* bar : {ui_.LoadBar, ui_.BatteryBar, ui_.ThreePhaseLoadBar, ui_.ThreePhaseBatteryBar})
    bar->SetValue(0);
  ui_.Diagram->SetBattery({});
  ui_.Temp->SetValue(ui_.Temp->Minimum());
  for (QLabel* label :
       {ui_.stInputVA, ui_.stInputVB, ui_.stInputVC, ui_.stInFreq, ui_.stOutputV, ui_.stOutputCul,
        ui_.stOutputFreq, ui_.stBattLeaveTime, ui_.strTemp, ui_.strLoad, ui_.strBattCapability,
        ui_.BypassV, ui_.BypassFreq, ui_.OutAllAppPower, ui_.OutAllActPower, ui_.WorkUpsNums,
        ui_.InvUpsNums, ui_.MainUpsID})
    label->clear();
  ClearCharts();
  SetValuesOld(false, QString());
  FitWrappedRows();
}

void LiveDisplay::ShowValueAge() {
  const int m = MainAddress();
  const UnitSnapshot* u = source_.SnapshotOf(m);
  if (!u || !u->HasStatus || store_.DemoActive) {
    SetValuesOld(false, QString());
    return;
  }
  if (!source_.ValuesOld(m)) {
    SetValuesOld(false, QString());
    return;
  }
  const qint64 seconds = std::max<qint64>(0, source_.ValuesAgeSeconds(m));
  SetValuesOld(true, kValuesAgeText.Pick(settings_.Language).arg(seconds));
}

void LiveDisplay::SetValuesOld(bool old, const QString& age) {
  if (!old && !valuesOld_) return;
  valuesOld_ = old;
  const QColor ink =
      ui_.AnalogGrid->palette().color(old ? QPalette::Disabled : QPalette::Active, QPalette::Text);
  for (QTableWidget* grid : {ui_.AnalogGrid, ui_.BatteryGrid, ui_.StatusGrid}) {
    for (int row = 1; row < grid->rowCount(); ++row) {
      QTableWidgetItem* item = grid->item(row, 1);
      if (!item) continue;
      item->setForeground(ink);
      if (grid != ui_.StatusGrid) item->setToolTip(age);
    }
  }
  for (QWidget* page : std::initializer_list<QWidget*>{ui_.SinglePhaseMeters, ui_.ThreePhaseMeters,
                                                       ui_.DiagramPanel}) {
    page->setEnabled(!old);
    page->setToolTip(age);
  }
}

void LiveDisplay::ShowModeIndicator(int runState) {
  if (runState == display_.LastShownMode) return;
  ui_.Diagram->hide();
  ui_.OtherText->hide();
  ui_.EPOText->hide();
  const bool zh = settings_.Language;
  // Emergency stop and lost communication show their label instead of a picture.
  const DiagramMode picture = DiagramModeForRunState(runState);
  if (picture != DiagramMode::None && picture != DiagramMode::NotConnected) {
    ui_.Diagram->SetMode(picture);
    ui_.Diagram->show();
  }
  for (const ModeLabel& label : kModeLabels) {
    if (label.RunState != runState) continue;
    if (label.Other) {
      ui_.OtherText->setText(label.Other->Pick(zh));
      ui_.OtherText->show();
    }
    if (label.Epo) {
      ui_.EPOText->setText(label.Epo->Pick(zh));
      ui_.EPOText->show();
    }
  }
  display_.LastShownMode = static_cast<std::uint8_t>(runState);
}

void LiveDisplay::RetranslateModeTexts(bool toChinese) {
  if (ui_.OtherText->isVisibleTo(ui_.OtherText->parentWidget()))
    for (std::span<const BiText> texts :
         {std::span<const BiText>(kOtherTexts), std::span<const BiText>(&kNoDataText, 1)})
      if (const BiText* pair = FindOtherLanguage(ui_.OtherText->text(), texts, toChinese))
        ui_.OtherText->setText(pair->Pick(toChinese));
  if (ui_.EPOText->isVisibleTo(ui_.EPOText->parentWidget()))
    if (const BiText* pair = FindOtherLanguage(ui_.EPOText->text(), kEpoTexts, toChinese))
      ui_.EPOText->setText(pair->Pick(toChinese));
}

const UnitSnapshot& LiveDisplay::UnitOf(int address) const {
  static const UnitSnapshot kNone;
  const UnitSnapshot* u = source_.SnapshotOf(address);
  return u ? *u : kNone;
}

void LiveDisplay::HideAbsentRows() {
  const int m = MainAddress();
  const bool demo = store_.DemoActive;
  std::vector<std::pair<QTableWidget*, int>> absent;
  const auto look = [&](QTableWidget* grid, std::span<const MeasurementRow> rows) {
    for (const MeasurementRow& row : rows)
      if (row.Field && !demo && IsUpsAddress(m) && !source_.HasMeasurement(m, row.Field))
        absent.emplace_back(grid, row.Row);
  };
  look(ui_.AnalogGrid, MeasurementGridRows());
  look(ui_.BatteryGrid, BatteryGridRows());
  if (absent == absentRows_) return;
  const bool unhide = std::ranges::any_of(
      absentRows_, [&](const auto& r) { return std::ranges::find(absent, r) == absent.end(); });
  absentRows_ = absent;
  // Rows back: the layout of the machine type says again which rows it shows.
  if (unhide) {
    for (QTableWidget* grid : {ui_.AnalogGrid, ui_.BatteryGrid})
      for (int row = 0; row < grid->rowCount(); ++row) grid->setRowHidden(row, false);
    ApplyMachineTypeLayout();
  }
  for (const auto& [grid, row] : absentRows_) grid->setRowHidden(row, true);
}

void LiveDisplay::SetCell(QTableWidget* grid, int row, int column, const QString& text) {
  if (row >= grid->rowCount()) grid->setRowCount(row + 1);
  QTableWidgetItem* item = grid->item(row, column);
  if (!item) {
    item = new QTableWidgetItem;
    grid->setItem(row, column, item);
  }
  if (item->text() == text) return;
  item->setText(text);
  // Long status and alarm texts may end in an ellipsis; the whole text shows on hovering.
  if (grid == ui_.StatusGrid || grid == ui_.AlarmGrid) item->setToolTip(text);
}

void LiveDisplay::ShowAnalogValues(const TStatusRecord& r, bool demo, bool addChartPoint) {
  const int m = MainAddress();
  if (!demo && m == 0) return;
  const int type = demo ? 1 : display_.MachineType[m];
  if (type != 0 && type != 1 && type != 2) return;
  const bool threePhase = type == 2;

  for (const MeasurementRow& row : MeasurementGridRows()) {
    if (!row.Field) continue;
    if (threePhase && row.Row <= 4) continue;
    SetCell(ui_.AnalogGrid, row.Row, 1, MeasurementText(row, r, demo));
  }
  for (const MeasurementRow& row : BatteryGridRows())
    SetCell(ui_.BatteryGrid, row.Row, 1, MeasurementText(row, r, demo));
  // The battery low, or about to be: its symbol in the diagram turns red.
  ui_.Diagram->SetBattery(ModuleDiagram::BatteryGauge{
      std::clamp<int>(r.BatteryCapacity, 0, 100),
      IsBitSet(r.AlarmWord2, kBatteryLowBit) || IsBitSet(r.AlarmWord2, kPreAlarmBit)});

  if (!threePhase) {
    const double s = demo ? 0.1 : 0.01;  // demo lines carry tenths
    const struct {
      DialGauge* Dial;
      double Value;
    } dials[] = {
        {ui_.InputVoltageDial, r.InputVoltage * s},
        {ui_.InputCurrentDial, r.InputCurrent * s},
        {ui_.InputFrequencyDial, r.InputFrequency * s},
        {ui_.OutputVoltageDial, r.OutputVoltage * s},
        {ui_.OutputCurrentDial, r.OutputCurrent * s},
        {ui_.OutputFrequencyDial, r.OutputFrequency * s},
        {ui_.InverterVoltageDial, r.InverterVoltage * s},
        {ui_.InverterFrequencyDial, r.InverterFrequency * s},
        {ui_.TemperatureDial, demo ? r.Temperature : r.Temperature * 0.01},
    };
    for (const auto& d : dials) d.Dial->SetValue(d.Value);
    ui_.LoadBar->SetValue(r.LoadPercent);
    ui_.BatteryBar->SetValue(r.BatteryCapacity);
  } else {
    const auto& w = UnitOf(m).ExtendedWords;
    SetCell(ui_.AnalogGrid, 1, 1, ThreePhaseText(w, 0));
    SetCell(ui_.AnalogGrid, 2, 1, ThreePhaseText(w, 3));
    SetCell(ui_.AnalogGrid, 3, 1, ThreePhaseText(w, 9));
    SetCell(ui_.AnalogGrid, 4, 1, FormatScaled(w[12], 0.01));
    const double va = w[0] * 0.01, vb = w[1] * 0.01, vc = w[2] * 0.01;
    SetCell(ui_.AnalogGrid, 18, 1, Fixed1(LineVoltage(va, vb)));
    SetCell(ui_.AnalogGrid, 19, 1, Fixed1(LineVoltage(vb, vc)));
    SetCell(ui_.AnalogGrid, 20, 1, Fixed1(LineVoltage(vc, va)));
    ui_.stInputVA->setText(Fixed1(va));
    ui_.stInputVB->setText(Fixed1(vb));
    ui_.stInputVC->setText(Fixed1(vc));
    ui_.stInFreq->setText(Fixed1(w[12] * 0.01));
    ui_.stOutputV->setText(Fixed1(r.OutputVoltage * 0.01));
    ui_.stOutputCul->setText(Fixed1(r.OutputCurrent * 0.01));
    ui_.stOutputFreq->setText(Fixed1(r.OutputFrequency * 0.01));
    ui_.stBattLeaveTime->setText(QString::number(r.BackupTime));
    ui_.Temp->SetValue(r.Temperature * 0.01);
    ui_.strTemp->setText(Fixed1(r.Temperature * 0.01) + QStringLiteral("℃"));
    ui_.ThreePhaseLoadBar->SetValue(r.LoadPercent);
    ui_.strLoad->setText(QString::number(r.LoadPercent) + QLatin1Char('%'));
    ui_.ThreePhaseBatteryBar->SetValue(r.BatteryCapacity);
    ui_.strBattCapability->setText(QString::number(r.BatteryCapacity) + QLatin1Char('%'));
    ui_.BatteryBar->SetValue(r.BatteryCapacity);
  }
  if (addChartPoint) AddChartPoints(r, demo, threePhase);
}

void LiveDisplay::AddChartPoints(const TStatusRecord& r, bool demo, bool threePhase) {
  const QDateTime t = demo ? clock_.Now() : UnitOf(MainAddress()).StatusTime;
  if (ElapsedMilliseconds(t, display_.ChartStartTime) / 1000 >= kChartLifetimeSeconds) {
    ClearCharts();
    display_.ChartStartTime = t;
  }
  if (ElapsedMilliseconds(t, display_.LastChartPointTime) / 1000 >= kChartGapSeconds)
    ClearCharts();  // a gap in the data starts a fresh chart
  display_.LastChartPointTime = t;

  const double s = demo ? 0.1 : 0.01;
  const int index = ui_.InputSeries[0]->count();
  if (threePhase) {
    const auto& w = UnitOf(MainAddress()).ExtendedWords;
    for (int phase = 0; phase < 3; ++phase) ui_.InputSeries[phase]->append(index, w[phase] * 0.01);
  } else {
    ui_.InputSeries[0]->append(index, r.InputVoltage * s);
  }
  ui_.OutputSeries->append(ui_.OutputSeries->count(), r.OutputVoltage * s);
  chartLabels_.push_back(t.toString(QStringLiteral("hh:mm:ss")));
  UpdateChartAxis();
  ScaleChartAxes();
}

void LiveDisplay::ScaleChartAxes() {
  // A fixed 100-300 V would flatten the few volts a user looks for; the axis spans the
  // points of the page shown and a margin, at least 4 V, so a steady line sits mid-chart.
  constexpr double kEmptyLow = 100, kEmptyHigh = 300;
  constexpr double kMinimumSpan = 4;
  const int count = ui_.InputSeries[0]->count();
  const int first = count == 0 ? 0 : (count - 1) / kChartPage * kChartPage;
  const std::array<std::pair<QValueAxis*, std::vector<QLineSeries*>>, 2> charts = {{
      {ui_.InputAxisY, {ui_.InputSeries[0], ui_.InputSeries[1], ui_.InputSeries[2]}},
      {ui_.OutputAxisY, {ui_.OutputSeries}},
  }};
  for (const auto& [axis, series] : charts) {
    double low = std::numeric_limits<double>::max();
    double high = std::numeric_limits<double>::lowest();
    for (const QLineSeries* line : series)
      for (int i = first; i < line->count(); ++i) {
        low = std::min(low, line->at(i).y());
        high = std::max(high, line->at(i).y());
      }
    if (low > high) {
      axis->setRange(kEmptyLow, kEmptyHigh);
      SetLabelFormat(axis, QStringLiteral("%d"));
      continue;
    }
    const double margin = std::max((high - low) * 0.15, 1.0);
    low = std::floor(low - margin);
    high = std::ceil(high + margin);
    if (high - low < kMinimumSpan) {
      const double grow = std::ceil((kMinimumSpan - (high - low)) / 2);
      low -= grow;
      high += grow;
    }
    axis->setRange(low, high);
    // Whole volts read well on a wide axis; a narrow one needs the tenths between its ticks.
    SetLabelFormat(axis, high - low > 12 ? QStringLiteral("%d") : QStringLiteral("%.1f"));
  }
}

void LiveDisplay::UpdateChartAxis() {
  // One page of 60 points at a time: 0-59, then 60-119, ...
  const int count = ui_.InputSeries[0]->count();
  const bool newPage = count % kChartPage == 1;
  const int first = (count - 1) / kChartPage * kChartPage;
  for (QCategoryAxis* axis : {ui_.InputAxisX, ui_.OutputAxisX}) {
    if (newPage) {
      for (const QString& label : axis->categoriesLabels()) axis->remove(label);
      axis->setRange(count - 1, count + 58);
    }
    // A time label every ten points.
    const int last = count - 1;
    if (last >= first && (last - first) % 10 == 0 && last < static_cast<int>(chartLabels_.size()))
      axis->append(chartLabels_[last], last);
  }
}

void LiveDisplay::ClearCharts() {
  for (QLineSeries* series : ui_.InputSeries) series->clear();
  ui_.OutputSeries->clear();
  chartLabels_.clear();
  for (QCategoryAxis* axis : {ui_.InputAxisX, ui_.OutputAxisX})
    for (const QString& label : axis->categoriesLabels()) axis->remove(label);
  ScaleChartAxes();
}

void LiveDisplay::ShowParallelInfo(bool demo) {
  const int m = MainAddress();
  const TParallelInfo& p = demo || !IsUpsAddress(m) ? store_.ParallelInfo : UnitOf(m).Parallel;
  const double bypassScale = demo ? 0.1 : 0.01;
  ui_.BypassV->setText(FormatScaled(p.BypassV, bypassScale) + QStringLiteral("  V"));
  ui_.BypassFreq->setText(FormatScaled(p.BypassFreq, bypassScale) + QStringLiteral("  Hz"));
  ui_.OutAllAppPower->setText(FormatScaled(p.OutAllAppPower, 0.001) + QStringLiteral("  KVA"));
  ui_.OutAllActPower->setText(FormatScaled(p.OutAllActPower, 0.001) + QStringLiteral("  KW"));
  ui_.WorkUpsNums->setText(QString::number(p.WorkUpsNums));
  ui_.InvUpsNums->setText(QString::number(p.InvUpsNums));
  ui_.MainUpsID->setText(QString::number(p.MainUpsID));
}

void LiveDisplay::ShowMachineType(int a) {
  const int m = MainAddress();
  if (store_.DemoActive) {
    // The demo keeps its own layout; the calibration dialog still follows the real unit.
    if (admin_) admin_->MachineTypeChanged();
    return;
  }
  if (m == 0) return;
  if (m == a && IsUpsAddress(a))
    ui_.RatingPower->setText(QString::number(UnitOf(a).Machine.RatedPowerCode / 10.0, 'f', 1) +
                             QStringLiteral(" KVA"));
  if (display_.MachineType[m] != display_.ShownMachineType[m]) {
    ApplyMachineTypeLayout();
    display_.ShownMachineType[m] = display_.MachineType[m];
  }
  if (admin_) admin_->MachineTypeChanged();
}

void LiveDisplay::ApplyMachineTypeLayout() {
  const int m = MainAddress();
  if (m == 0) return;
  ApplyLayoutForType(display_.MachineType[m]);
}

void LiveDisplay::ApplyLayoutForType(int type) {
  if (type < 0 || type > 2) return;
  const bool zh = settings_.Language;
  ui_.AnalogGrid->setRowHidden(3, type != 0);
  for (int row : {18, 19, 20}) ui_.AnalogGrid->setRowHidden(row, type != 2);
  for (int row : {7, 8}) ui_.BatteryGrid->setRowHidden(row, type == 0);
  SetCell(ui_.BatteryGrid, 3, 0, BatteryVoltageTitle(type).Pick(zh));
  SetCell(ui_.BatteryGrid, 4, 0, BatteryCurrentTitle(type).Pick(zh));
  SetCell(ui_.StatusGrid, 11, 0, BoostChargeTitle(type).Pick(zh));
  ui_.StatusGrid->setRowHidden(12, type == 0);
  for (QLabel* l : {ui_.ParallelCaptions[2], ui_.BypassV, ui_.ParallelCaptions[3], ui_.BypassFreq})
    l->setVisible(type == 0);
  // The parallel caption sits higher while the two bypass lines are shown under it.
  QMargins margins = ui_.ParallelPanel->layout()->contentsMargins();
  margins.setTop(type == 0 ? 20 : 55);
  ui_.ParallelPanel->layout()->setContentsMargins(margins);
  ui_.MeterStack->setCurrentWidget(type == 2 ? ui_.ThreePhaseMeters : ui_.SinglePhaseMeters);
  ui_.InputChart->legend()->setVisible(type == 2);
  ClearCharts();
  FitDigitColumns();
}

void LiveDisplay::FitDigitColumns() {
  // The three phases of a three-phase unit need a much wider value column than one number,
  // and the titles differ in width between the languages. The unit column takes the rest;
  // each grid keeps room for its widest unit and, for the long measurement grid, a scroll bar.
  // Demo units are single-phase, whatever the real main UPS is.
  const bool threePhase =
      !store_.DemoActive && MainAddress() != 0 && display_.MachineType[MainAddress()] == 2;
  for (QTableWidget* grid : {ui_.AnalogGrid, ui_.BatteryGrid}) {
    const bool measurements = grid == ui_.AnalogGrid;
    const QFontMetrics metrics = grid->fontMetrics();
    // Raw values are 16 bits: at most five digits and a point, whatever the scale.
    const QString widest = measurements && threePhase
                               ? QStringLiteral("A: 888.8  B: 888.8  C: 888.8")
                               : QStringLiteral("888.88");
    grid->resizeColumnToContents(0);
    grid->setColumnWidth(1, metrics.horizontalAdvance(widest) + 12);
    int unit = 0;
    for (int row = 0; row < grid->rowCount(); ++row)
      if (const QTableWidgetItem* item = grid->item(row, 2))
        unit = std::max(unit, QFontMetrics(item->font()).horizontalAdvance(item->text()) + 10);
    const int scrollBar = measurements ? grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0;
    grid->setMinimumWidth(grid->columnWidth(0) + grid->columnWidth(1) + unit + scrollBar +
                          2 * grid->frameWidth());
  }
}

int LiveDisplay::MachineTypeForGrids() const {
  if (store_.DemoActive) return kMachineTypeSingle;
  const int m = MainAddress();
  return display_.MachineType[m == 0 ? 1 : m];
}

void LiveDisplay::SetGridTitles() {
  const bool zh = settings_.Language;
  for (QTableWidget* grid : {ui_.AnalogGrid, ui_.BatteryGrid}) {
    SetCell(grid, 0, 0, QString());
    SetCell(grid, 0, 1, kValueColumnTitle.Pick(zh));
    SetCell(grid, 0, 2, kUnitColumnTitle.Pick(zh));
  }
  for (const MeasurementRow& row : MeasurementGridRows()) {
    SetCell(ui_.AnalogGrid, row.Row, 0, row.Title.Pick(zh));
    SetCell(ui_.AnalogGrid, row.Row, 2, row.Unit.Pick(zh));
  }
  for (const MeasurementRow& row : BatteryGridRows()) {
    SetCell(ui_.BatteryGrid, row.Row, 0, row.Title.Pick(zh));
    SetCell(ui_.BatteryGrid, row.Row, 2, row.Unit.Pick(zh));
  }
  SetCell(ui_.StatusGrid, 0, 1, kStatusGridHeader.Pick(zh));
  const auto fixed = StatusGridFixedTitles();
  for (int i = 0; i < static_cast<int>(fixed.size()); ++i)
    SetCell(ui_.StatusGrid, i + 1, 0, fixed[i].Pick(zh));
  SetCell(ui_.AlarmGrid, 0, 0, kAlarmIndexHeader.Pick(zh));
  SetCell(ui_.AlarmGrid, 0, 1, kAlarmTextHeader.Pick(zh));
  ui_.StatusGrid->setRowHidden(2, true);
  ui_.StatusGrid->setRowHidden(6, true);
  ui_.AnalogGrid->setRowHidden(9, true);
  for (const auto& [grid, row] : absentRows_) grid->setRowHidden(row, true);

  // With no main UPS chosen the titles are those of the common 6/10 kVA unit.
  const int type = MainAddress() == 0 || store_.DemoActive ? kMachineTypeSingle
                                                           : display_.MachineType[MainAddress()];
  SetCell(ui_.BatteryGrid, 3, 0, BatteryVoltageTitle(type).Pick(zh));
  SetCell(ui_.BatteryGrid, 4, 0, BatteryCurrentTitle(type).Pick(zh));
  SetCell(ui_.StatusGrid, 11, 0, BoostChargeTitle(type).Pick(zh));
  FitDigitColumns();
  // The running number needs little room; the alarm texts get the rest.
  QTableWidget* alarms = ui_.AlarmGrid;
  const QFontMetrics bold(alarms->item(0, 0)->font());
  alarms->setColumnWidth(0,
                         std::max(bold.horizontalAdvance(kAlarmIndexHeader.Pick(zh)),
                                  alarms->fontMetrics().horizontalAdvance(QStringLiteral("888"))) +
                             16);
  FitWrappedRows();
}

void LiveDisplay::ShowStatusGrids(const TStatusRecord& r, bool alarmListHeld) {
  const bool zh = settings_.Language;
  const int type = MachineTypeForGrids();
  QTableWidget* status = ui_.StatusGrid;
  for (int row = 1; row <= 7; ++row) {
    const StatusFixedValue v = StatusFixedRowValue(row, r.SwitchWord1, r.SwitchWord2, zh);
    if (!v.Keep) SetCell(status, row, 1, v.Text);
  }
  for (int row = 8; row < status->rowCount(); ++row) {
    SetCell(status, row, 0, QString());
    SetCell(status, row, 1, QString());
  }
  for (const StatusFlagRow& flag : StatusGridFlagRows()) {
    const int word = flag.Word == 1 ? r.SwitchWord1 : r.SwitchWord2;
    const BiText title = flag.Row == 11 ? BoostChargeTitle(type) : flag.Title;
    SetCell(status, flag.Row, 0, title.Pick(zh));
    SetCell(status, flag.Row, 1,
            ((word & flag.Mask) ? BiText{"是", "Yes"} : BiText{"否", "No"}).Pick(zh));
  }

  shownStatus_ = r;
  if (!alarmListHeld) FillAlarmList(r);
  FitWrappedRows();
}

void LiveDisplay::FillAlarmList(const TStatusRecord& r) {
  shownAlarms_ = r;
  QTableWidget* alarms = ui_.AlarmGrid;
  QStringList active = ActiveAlarmListTexts(r, settings_.Language);
  // Alarms another server names only in words.
  if (!store_.DemoActive) active += source_.ExtraAlarms(MainAddress());
  // More alarms than rows: the list grows rather than drop any.
  alarms->setRowCount(std::max<int>(kAlarmListRows, static_cast<int>(active.size())) + 1);
  for (int row = 1; row < alarms->rowCount(); ++row) {
    const bool filled = row <= active.size();
    SetCell(alarms, row, 0, filled ? QString::number(row) : QString());
    SetCell(alarms, row, 1, filled ? active[row - 1] : QString());
  }
}

void LiveDisplay::RetranslateValues() {
  const bool zh = settings_.Language;
  if (shownStatus_) {
    const TStatusRecord r = *shownStatus_;
    ShowStatusGrids(r, true);
    // An output cell kept from an earlier answer (both source bits set) changes language too.
    if (StatusFixedRowValue(7, r.SwitchWord1, r.SwitchWord2, zh).Keep) {
      const QTableWidgetItem* cell = ui_.StatusGrid->item(7, 1);
      const QString shown = cell ? cell->text() : QString();
      for (int word2 : {0x20, 0x04, 0x08, 0x00})
        if (shown == StatusFixedRowValue(7, 0, word2, !zh).Text)
          SetCell(ui_.StatusGrid, 7, 1, StatusFixedRowValue(7, 0, word2, zh).Text);
    }
  }
  if (shownAlarms_) FillAlarmList(*shownAlarms_);
  FitWrappedRows();
  ShowValueAge();
}

void LiveDisplay::FitWrappedRows() {
  // A row whose text is wider than its column grows to hold it on more lines; the others
  // keep the grid's row height. A hidden row stays hidden.
  std::size_t g = 0;
  for (QTableWidget* grid : {ui_.StatusGrid, ui_.AlarmGrid}) {
    // Measuring every text shapes it anew: done again only when a text, a font or a column
    // width changed since the last fit, not with every answer.
    QString seen;
    for (int column = 0; column < grid->columnCount(); ++column)
      seen += QString::number(grid->columnWidth(column)) + QLatin1Char('|');
    seen += grid->font().key() + QLatin1Char('\n');
    for (int row = 0; row < grid->rowCount(); ++row) {
      seen += grid->isRowHidden(row) ? QLatin1Char('-') : QLatin1Char('+');
      for (int column = 0; column < grid->columnCount(); ++column)
        if (const QTableWidgetItem* item = grid->item(row, column)) {
          seen += item->text() + QLatin1Char('\t');
          if (item->data(Qt::FontRole).isValid()) seen += item->font().key();
        }
      seen += QLatin1Char('\n');
    }
    if (fittedGrids_[g] == seen) {
      ++g;
      continue;
    }
    fittedGrids_[g++] = seen;
    for (int row = 0; row < grid->rowCount(); ++row) {
      if (grid->isRowHidden(row)) continue;
      bool wraps = false;
      for (int column = 0; column < grid->columnCount() && !wraps; ++column) {
        const QTableWidgetItem* item = grid->item(row, column);
        if (!item || item->text().isEmpty()) continue;
        const QFont font = item->data(Qt::FontRole).isValid() ? item->font() : grid->font();
        wraps = QFontMetrics(font).horizontalAdvance(item->text()) >
                grid->columnWidth(column) - kCellMargins;
      }
      if (wraps)
        grid->resizeRowToContents(row);
      else
        grid->setRowHeight(row, kGridRowHeight);
    }
  }
}

void LiveDisplay::SetAttentionLed(bool on, int n) {
  if (n < 1 || n > 10) return;
  ui_.AttentionLeds[n]->SetOn(on);
}

bool LiveDisplay::AttentionLedLit(int n) const {
  return n >= 1 && n <= 10 && ui_.AttentionLeds[n]->IsOn();
}

}  // namespace tesmo
