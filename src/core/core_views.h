#pragma once
// What the monitor's core reports to whoever shows it: the windows of the desktop program,
// the console of the service, recording fakes in the tests. The core owns every rule; a
// front end only draws what it is told and answers what it is asked.

#include "events/event_ports.h"
#include "link/link_ports.h"
#include "power/dormancy_ports.h"
#include "state/core_ports.h"

namespace tesmo {

// The kinds of answer the core has taken in (the display marks of the store).
enum class AnswerKind : int {
  Status = 1,
  Rating = 4,
  Parallel = 5,
  Calibration = 6,
  ModuleClock = 7,
  Machine = 8,
};

// Told after the core has done its own steps for an accepted answer (snapshot, unit state,
// events, machine type), so a display can draw that unit from its snapshot.
class AnswerView {
 public:
  virtual ~AnswerView() = default;
  virtual void AnswerTaken(AnswerKind kind, int address) = 0;
  // The core chose a main UPS by itself (none was chosen and this one has just answered).
  virtual void MainUpsChosen(int address) = 0;
};

// Every view the core reports to. All references must outlive the core's use of them.
struct CoreViews {
  EventListView& EventList;
  MonitorView& Monitor;
  ScanView& Scan;
  MainUpsView& MainUps;
  LinkPrompts& Prompts;
  DormancyNoticeView& Notices;
  ProgramWindowState& Program;
  AnswerView& Answers;
};

}  // namespace tesmo
