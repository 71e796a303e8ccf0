#pragma once
// The narrow interfaces through which decoding, dispatch and the poll cycle reach the
// parts above them (the monitor core, the views, power protection, the scan). Each is
// implemented by its owner and by small recording fakes in the tests.

namespace tesmo {

// Reachability of a UPS changed (event lines and records).
class CommunicationEvents {
 public:
  virtual ~CommunicationEvents() = default;
  virtual void CommunicationEstablished(int address) = 0;
  virtual void CommunicationLost(int address) = 0;
};

// What the link and the decoders change on the main window (tesmod's console shows none of it).
class MonitorView {
 public:
  virtual ~MonitorView() = default;
  // The module diagram and mode caption for a run state (11 = not connected).
  virtual void ShowModeIndicator(int runState) = 0;
  // The online indicator of a UPS (iLed1..iLed4).
  virtual void SetOnlineLed(int address, bool lit) = 0;
  // The communication indicator (CommunicationLed).
  virtual void SetCommunicationLed(bool on) = 0;
};

// Power protection: evaluate the countdowns after a status answer.
class DormancyTrigger {
 public:
  virtual ~DormancyTrigger() = default;
  virtual void SuperviseDormancy() = 0;
};

// The UPS scan: an answer arrived while the scan probe was pending.
class ScanAnswerSink {
 public:
  virtual ~ScanAnswerSink() = default;
  virtual void RecordScanAnswer() = 0;
};

// The monitor core: takes an accepted answer from the display marks into the unit
// snapshots, detects the events and tells the views.
class DisplaySink {
 public:
  virtual ~DisplaySink() = default;
  virtual void DisplayResponse() = 0;
};

// The administration dialogs that an answer fills while they are open.
class AdminDisplaySink {
 public:
  virtual ~AdminDisplaySink() = default;
  virtual void ShowRatedParameters() = 0;
  virtual void ShowCalibrationCoefficients() = 0;
  virtual void ShowModuleClock() = 0;
  // The UPS kept refusing a clock request (set or query) and it was dropped.
  virtual void ClockRequestRefused(bool settingClock) = 0;
  // The machine type of the main UPS changed while the calibration dialog is open.
  virtual void MachineTypeChanged() = 0;
};

}  // namespace tesmo
