#pragma once
// What event detection needs from the screen and from the live display. The main window
// implements both; tests use small fakes.

#include <QString>
#include <QStringList>

namespace tesmo {

// The event list (EventList), the attention LEDs and the status bar of the main window.
class EventListView {
 public:
  virtual ~EventListView() = default;
  // Adds a line at the end of the event list.
  virtual void AppendEventLine(const QString& line) = 0;
  // Removes the oldest (first) line; the list keeps at most kEventLineCapacity lines.
  virtual void RemoveFirstEventLine() = 0;
  // Replaces every line at once (language switch); same count, same order.
  virtual void ReplaceEventLines(const QStringList& lines) = 0;
  // Attention LED n (1..10) on or off (AttentionLeds n).
  virtual void SetAttentionLed(bool on, int n) = 0;
  // A notice in the status bar (used once per run, when Record.dat cannot be written).
  virtual void ShowStatusMessage(const QString& text) = 0;
};

// The live display's machine type of a UPS (0, 1 or 2; 1 at start).
class MachineTypeSource {
 public:
  virtual ~MachineTypeSource() = default;
  virtual int MachineType(int address) const = 0;
};

}  // namespace tesmo
