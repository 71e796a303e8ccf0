#pragma once
// The UPS scan: probes addresses 1 to 4 one after the other and refills the main UPS
// selector with those that answer. While it runs, every poll tick probes the next address
// instead of polling, and the scan supervisor takes over the time-outs.

#include "config/settings.h"
#include "link/link_ports.h"
#include "link/main_ups_selection.h"
#include "protocol/command_set.h"
#include "state/clock.h"
#include "state/core_ports.h"
#include "state/ups_state_store.h"

namespace tesmo {

inline constexpr std::int64_t kScanCheckMs = 1000;

class UpsScan final : public ScanAnswerSink {
 public:
  // `ticker` runs the poll tick (the poll cycle, which in turn calls ScanStep).
  UpsScan(UpsStateStore& store, RequestSender& requests, const Clock& clock,
          const Settings& settings, ScanView& scanView, MainUpsView& mainView,
          MainUpsSelection& selection, PollTicker& ticker);

  // The scan button: starts a scan unless one runs. Nothing is sent until the next tick.
  void StartScan();
  // Done by the poll tick while a scan runs: probe the next address.
  void ScanStep();
  // An answer arrived while the probe was pending.
  void RecordScanAnswer() override;
  // The scan supervisor timer (every 1000 ms); acts only while a scan runs.
  void SuperviseScan();
  // The scan is over: fill the selector from what answered.
  void EndScan();

 private:
  void CloseAndEnd();

  UpsStateStore& store_;
  RequestSender& requests_;
  const Clock& clock_;
  const Settings& settings_;
  ScanView& scanView_;
  MainUpsView& mainView_;
  MainUpsSelection& selection_;
  PollTicker& ticker_;
};

}  // namespace tesmo
