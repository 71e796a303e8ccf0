#pragma once
// The live display: draws the main UPS from its snapshot. The core has taken each answer in
// (unit state, events, snapshot) before it tells the display; the display only reads, and
// redraws at once from the new unit's snapshot when another main UPS is chosen.

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

class QTableWidget;

#include "config/settings.h"
#include "core/core_views.h"
#include "state/clock.h"
#include "state/core_ports.h"
#include "state/display_state.h"
#include "state/unit_snapshot.h"
#include "state/ups_state_store.h"

namespace tesmo {

class MainWindowLayout;
class MonitorCore;
class MonitorSource;
class RowFitter;
struct EventState;

class LiveDisplay final : public AnswerView, public MonitorView {
 public:
  // The values come from source; the window's own state (selector, layout, charts, demo)
  // from the core's records.
  LiveDisplay(MainWindowLayout& ui, MonitorCore& core, const MonitorSource& source);
  ~LiveDisplay() override;
  LiveDisplay(const LiveDisplay&) = delete;
  LiveDisplay& operator=(const LiveDisplay&) = delete;

  void SetAdminSink(AdminDisplaySink* admin) { admin_ = admin; }

  // AnswerView: the core has taken an answer of that unit in.
  void AnswerTaken(AnswerKind kind, int address) override;
  void MainUpsChosen(int address) override;
  // MonitorView
  void ShowModeIndicator(int runState) override;
  void SetOnlineLed(int address, bool lit) override;
  void SetCommunicationLed(bool on) override;

  // Draws everything of the main UPS from its snapshot, or "no data yet" without one.
  void ShowMainUnit();
  // Greys the values of the main UPS while they are old, with their age as a tooltip.
  void ShowValueAge();
  // The main UPS's values; demo = the demo scales and the single-phase branch. A redraw
  // from the snapshot adds no chart point.
  void ShowAnalogValues(const TStatusRecord& record, bool demo, bool addChartPoint = true);
  void ShowParallelInfo(bool demo);
  // The machine answer of that unit: rated power and layout when it is the main UPS.
  void ShowMachineType(int address);
  void ApplyMachineTypeLayout();
  // The layout of a machine type (0, 1 or 2), whatever the main UPS is; demo mode shows its
  // single-phase units with the layout of type 1.
  void ApplyLayoutForType(int type);
  void SetGridTitles();
  // Status grid and (unless held back by the burst filter) the alarm list.
  void ShowStatusGrids(const TStatusRecord& record, bool alarmListHeld);
  // After a language switch: the value cells of the status grid and the alarm list as they
  // stand, in the new language at once (not with the next answer), and the age tooltips.
  void RetranslateValues();
  // Nothing of any unit on screen: grids, instruments, charts, parallel panel, codes.
  void ShowBlank();
  void SetAttentionLed(bool on, int n);
  bool AttentionLedLit(int n) const;
  // Empties every series of both charts.
  void ClearCharts();
  // Re-translates OtherText and EPOText while they show a text of the other language.
  void RetranslateModeTexts(bool toChinese);

  // The main UPS (selector text), 0 when none is selected.
  int MainAddress() const { return store_.Selector.Address(); }
  // True while the values drawn are greyed as old.
  bool ValuesShownOld() const { return valuesOld_; }
  // Time labels of the points in the first series of the input chart, for tests.
  const std::vector<QString>& ChartLabels() const { return chartLabels_; }

 private:
  void ShowStatusAnswer(int address);
  void ShowNoData();
  void FillAlarmList(const TStatusRecord& record);
  // The vertical axes follow the points on the page shown, with a margin.
  void ScaleChartAxes();
  // Long status and alarm texts wrap inside their column; rows grow to hold them.
  void FitWrappedRows();
  void SetValuesOld(bool old, const QString& age);
  void AddChartPoints(const TStatusRecord& record, bool demo, bool threePhase);
  void UpdateChartAxis();
  void SetCell(QTableWidget* grid, int row, int column, const QString& text);
  // The unit's snapshot as the source has it; an empty one for a unit it does not know.
  const UnitSnapshot& UnitOf(int address) const;
  // Rows of values the source cannot give are hidden rather than shown as 0.
  void HideAbsentRows();
  int MachineTypeForGrids() const;
  // Sizes the title and value columns of the measurement and battery grids to their texts.
  void FitDigitColumns();

  MainWindowLayout& ui_;
  const MonitorSource& source_;
  UpsStateStore& store_;
  const Settings& settings_;
  DisplayState& display_;
  const Clock& clock_;
  AdminDisplaySink* admin_ = nullptr;
  std::vector<QString> chartLabels_;
  bool valuesOld_ = false;
  // What the status grid and the alarm list show now, to redraw them in another language.
  std::optional<TStatusRecord> shownStatus_;
  std::optional<TStatusRecord> shownAlarms_;
  std::unique_ptr<RowFitter> rowFitter_;
  // What each wrapped grid held when its rows were last fitted.
  std::array<QString, 2> fittedGrids_;
  // Value rows hidden because the source has no value for them.
  std::vector<std::pair<QTableWidget*, int>> absentRows_;
};

}  // namespace tesmo
