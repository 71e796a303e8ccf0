#pragma once
// Demo mode: plays the answers of Demo.txt through the live display and the event list,
// one line every two seconds. The demo only replaces what the window draws: the real units
// are polled, recorded and protected all the while, the protection line and the tray keep
// showing them (with a "DEMO" mark), and demo data never reaches the StatusRecord, the
// record file or power protection.

#include <array>
#include <functional>
#include <optional>

#include <QString>
#include <QStringList>

#include "config/settings.h"
#include "state/clock.h"
#include "state/ups_state_store.h"

namespace tesmo {

class EventDetector;
struct EventState;
class LiveDisplay;
class MainWindowLayout;

inline constexpr int kDemoLineCount = 36;
// A demo line is an answer frame without its carriage return, so no valid line is longer
// than a frame can be (a status line is 135 characters, a real status answer 143).
inline constexpr qsizetype kMaxDemoLineLength = 255;

// The run state and alarm words of the last demo line played for a UPS.
struct DemoSnapshotRecord {
  std::uint8_t RunState = 255;
  std::array<std::int32_t, 4> AlarmWords{};
};

// A status line of Demo.txt: the values in the record's memory order, no negative battery
// values. Nothing checks its checksum.
struct DemoStatusLine {
  int Address = 0;
  TStatusRecord Record;
  QString SwitchCodes;  // as they stand in the line, for the raw code labels
  QString AlarmCodes;
};
DemoStatusLine ParseDemoStatusLine(const QString& line);
// A line of at most 40 characters is a parallel-information answer.
bool IsDemoParallelLine(const QString& line);
// Decodes a parallel-information line into ParallelInfo of the store.
void DecodeDemoParallelLine(UpsStateStore& store, const QString& line);

// The first kDemoLineCount lines of Demo.txt, read no further than that; nothing, with the
// reason in problem, when the file cannot be read, is too short or has a line longer than
// kMaxDemoLineLength.
std::optional<QStringList> ReadDemoFile(const QString& path, bool chinese, QString& problem);

// What the player needs beyond the display: waiting, the timer, the message box, and the
// main window's selector, title and caption redrawn after the demo started, ended or
// changed the unit it shows.
struct DemoHooks {
  std::function<void(std::uint32_t)> Delay;
  std::function<void(bool)> SetTimerRunning;
  std::function<void(const QString&)> ShowMessage;
  std::function<void()> SelectorChanged;
};

class DemoPlayer {
 public:
  DemoPlayer(UpsStateStore& store, const Settings& settings, const Clock& clock,
             MainWindowLayout& ui, LiveDisplay& display, EventDetector& events,
             EventState& eventState, QString programDirectory, DemoHooks hooks);

  // Reads Demo.txt once for the whole run of the demo; a file that cannot be played is
  // told and the demo does not start. The display starts blank, with the selector offering
  // the demo's units; the real main UPS stays chosen underneath and comes back on screen
  // with the end of the demo.
  void StartDemo();
  void DemoTick();
  void PlayDemoLine(const QString& line);
  // Shows the demo unit the selector picked: its last line, or a blank display until it
  // has one.
  void ShowUnit(const QString& selectorText);
  // Ends the demo; the real main UPS is drawn again from what the monitor knows of it.
  void CancelDemo();

  // The selector the window shows while the demo plays: the demo's units and the one shown.
  const MainUpsSelector& Selector() const { return selector_; }

  int DemoLineIndex = 0;
  PerUps<DemoSnapshotRecord> DemoSnapshot{};

 private:
  UpsStateStore& store_;
  const Settings& settings_;
  const Clock& clock_;
  MainWindowLayout& ui_;
  LiveDisplay& display_;
  EventDetector& events_;
  EventState& eventState_;
  // Where the program runs from: Demo.txt is looked for beside it, then in its data folder,
  // at each start of the demo, so that a file put there while the program runs is found.
  QString programDirectory_;
  DemoHooks hooks_;
  QStringList lines_;  // of the running demo
  // The last status line of each demo unit, drawn again when the selector picks it.
  PerUps<std::optional<DemoStatusLine>> lastLines_{};
  // The demo's own selector; the store's stays the real one.
  MainUpsSelector selector_;
};

}  // namespace tesmo
