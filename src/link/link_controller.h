#pragma once
// Everything the monitor needs to talk to the UPS units, wired for one UpsStateStore: the
// request sender, the status decoder, the dispatcher, the poll cycle, the scan, the main UPS
// selection and the serial port logic. The main window builds one from its ports and calls
// the operations below from its timers and widgets.

#include <QByteArray>

#include "codec/trace_sink.h"
#include "config/settings.h"
#include "link/delay.h"
#include "link/link_port.h"
#include "link/link_ports.h"
#include "link/main_ups_selection.h"
#include "link/poll_cycle.h"
#include "link/serial_line.h"
#include "link/ups_scan.h"
#include "protocol/command_set.h"
#include "protocol/response_dispatch.h"
#include "state/clock.h"
#include "state/core_ports.h"
#include "state/status_decoder.h"
#include "state/ups_state_store.h"

namespace tesmo {

// The outside world of the link: the line, the event pump of Delay, and what it reports to
// or asks of the screen, the events and power protection.
struct LinkPorts {
  SerialLine& Line;
  EventPump& Pump;
  TraceSink& Trace;
  CommunicationEvents& Events;
  MonitorView& View;
  DormancyTrigger& Dormancy;
  DisplaySink& Display;
  ScanView& Scan;
  MainUpsView& MainUps;
  LinkPrompts& Prompts;
};

class LinkController final : private PollTicker, private PortRestarter {
 public:
  // Build it when the main window is created: it sets LastReceiveEnd to now. Takes the
  // line's receive handler for itself until destroyed.
  LinkController(UpsStateStore& store, const Settings& settings, const Clock& clock,
                 const LinkPorts& ports);
  ~LinkController() override;
  LinkController(const LinkController&) = delete;
  LinkController& operator=(const LinkController&) = delete;

  // Main window: first showing (then start the link supervisor timer), settings saved, exit.
  bool OpenPortAtStart() { return port_.OpenPortAtStart(); }
  bool ApplyPortSettings() { return port_.ApplyPortSettings(); }
  QString LastOpenFailureText() const { return port_.LastOpenFailureText(); }
  void ClosePort() { port_.ClosePort(); }

  // Timers: link supervisor and scan supervisor, each every 1000 ms.
  void SuperviseLink() { poll_.SuperviseLink(); }
  void SuperviseScan() { scan_.SuperviseScan(); }

  // Widgets: scan button, selector change, tab title.
  void StartScan() { scan_.StartScan(); }
  void MainUpsBoxChanged(const QString& text) { selection_.MainUpsBoxChanged(text); }
  void UpdateMainUpsTitle() { selection_.UpdateMainUpsTitle(); }

  // Waits while the GUI keeps running (start-up, demo, rated parameters dialog).
  void Delay(std::uint32_t milliseconds) { tesmo::Delay(clock_, pump_, milliseconds); }

  // For the parts that build on the link (demo playback decodes through the dispatcher).
  RequestSender& Requests() { return requests_; }
  ResponseDispatcher& Dispatcher() { return dispatcher_; }
  PollCycle& Poll() { return poll_; }
  UpsScan& Scan() { return scan_; }
  LinkPort& Port() { return port_; }

 private:
  void PollTick() override { poll_.PollTick(); }
  bool RestartPort() override { return port_.RestartPort(); }
  bool PortLost() const override { return port_.PortLost(); }
  bool WaitingForPort() override { return port_.WaitForBusyPort(); }

  const Clock& clock_;
  SerialLine& line_;
  EventPump& pump_;
  RequestSender requests_;
  StatusDecoder status_;
  MainUpsSelection selection_;
  UpsScan scan_;
  ResponseDispatcher dispatcher_;
  PollCycle poll_;
  LinkPort port_;
};

}  // namespace tesmo
