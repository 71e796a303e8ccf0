#pragma once
// The live display: what every accepted answer changes on the main window. Status answers
// light the online LEDs, run event detection and, for the main UPS, refresh the module
// diagram, the grids, the instruments, the trend charts and the status grids.

#include <vector>

#include <QString>
#include <QStringList>

class QTableWidget;

#include "config/settings.h"
#include "events/event_ports.h"
#include "state/clock.h"
#include "state/core_ports.h"
#include "state/display_state.h"
#include "state/ups_state_store.h"

namespace tesmo {

class MainWindowLayout;

class LiveDisplay final : public DisplaySink, public MonitorView, public MachineTypeSource {
 public:
  LiveDisplay(MainWindowLayout& ui, UpsStateStore& store, const Settings& settings,
              DisplayState& display, const Clock& clock);

  void SetEventSink(StatusEventSink* events) { events_ = events; }
  void SetAdminSink(AdminDisplaySink* admin) { admin_ = admin; }

  // Consumes the first raised display mark (1, 4, 5, 6, 7, 8) and shows its answer.
  void DisplayResponse() override;
  void ShowModeIndicator(int runState) override;
  void SetOnlineLed(int address, bool lit) override;
  void SetCommunicationLed(bool on) override;
  int MachineType(int address) const override {
    return IsUpsAddress(address) ? display_.MachineType[address] : kMachineTypeSingle;
  }

  void RefreshStatusDisplay();
  // The main UPS's values; demo = the demo scales and the single-phase branch.
  void ShowAnalogValues(const TStatusRecord& record, bool demo);
  void ShowParallelInfo(bool demo);
  void UpdateMachineType();
  void ApplyMachineTypeLayout();
  void SetGridTitles();
  // Status grid and (unless held back by the burst filter) the alarm list.
  void ShowStatusGrids(const TStatusRecord& record, bool alarmListHeld);
  void SetAttentionLed(bool on, int n);
  bool AttentionLedLit(int n) const;
  // Empties every series of both charts.
  void ClearCharts();
  // Re-translates OtherText and EPOText while they show a text of the other language.
  void RetranslateModeTexts(bool toChinese);

  // The main UPS (selector text), 0 when none is selected.
  int MainAddress() const { return store_.Selector.Address(); }
  // Time labels of the points in the first series of the input chart, for tests.
  const std::vector<QString>& ChartLabels() const { return chartLabels_; }

 private:
  void AddChartPoints(const TStatusRecord& record, bool demo, bool threePhase);
  void UpdateChartAxis();
  void SetCell(QTableWidget* grid, int row, int column, const QString& text);
  int MachineTypeForGrids() const;
  // Sizes the title and value columns of the measurement and battery grids to their texts.
  void FitDigitColumns();

  MainWindowLayout& ui_;
  UpsStateStore& store_;
  const Settings& settings_;
  DisplayState& display_;
  const Clock& clock_;
  StatusEventSink* events_ = nullptr;
  AdminDisplaySink* admin_ = nullptr;
  std::vector<QString> chartLabels_;
};

}  // namespace tesmo
