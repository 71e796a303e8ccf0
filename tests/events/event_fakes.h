#pragma once
// Fakes of the event side's ports: the main window's event list, LEDs and status bar, and
// the live display's machine types.

#include <ostream>
#include <utility>
#include <vector>

#include <QStringList>

#include "events/event_ports.h"
#include "events/record_file.h"
#include "state/ups_state_store.h"

// Readable QStrings in test failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace tesmo::test {

// Keeps the event list as the window would show it.
class FakeEventListView final : public EventListView {
 public:
  void AppendEventLine(const QString& line) override { Lines << line; }
  void RemoveFirstEventLine() override {
    if (!Lines.isEmpty()) Lines.removeFirst();
  }
  void ReplaceEventLines(const QStringList& lines) override {
    Lines = lines;
    ++Replacements;
  }
  void SetAttentionLed(bool on, int n) override { Leds.emplace_back(on, n); }
  void ShowStatusMessage(const QString& text) override { StatusMessages << text; }

  bool LedLit(int n) const {
    bool lit = false;
    for (const auto& [on, led] : Leds)
      if (led == n) lit = on;
    return lit;
  }

  QStringList Lines;
  int Replacements = 0;
  std::vector<std::pair<bool, int>> Leds;
  QStringList StatusMessages;
};

// The record file without waiting for the disk after each append, for tests of what is
// recorded rather than of its surviving a power cut.
class UnsyncedRecordFile final : public RecordFile {
 public:
  using RecordFile::RecordFile;

 protected:
  int SyncData(int) override { return 0; }
};

class FakeMachineTypes final : public MachineTypeSource {
 public:
  int MachineType(int address) const override {
    return IsUpsAddress(address) ? Types[static_cast<std::size_t>(address)] : 1;
  }
  PerUps<int> Types{1, 1, 1, 1, 1};
};

}  // namespace tesmo::test
