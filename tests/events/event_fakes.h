#pragma once
// Fakes of the event side's ports: the main window's event list, LEDs and status bar, and
// the live display's machine types.

#include <cerrno>
#include <functional>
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
  void AppendEventLine(const QString& line) override {
    Lines << line;
    if (OnAppend) OnAppend(line);
  }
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
  // Called as each line appears, to look at what is on the disk at that moment.
  std::function<void(const QString&)> OnAppend;
  int Replacements = 0;
  std::vector<std::pair<bool, int>> Leds;
  QStringList StatusMessages;
};

// The record file without waiting for the disk after each append, for tests of what is
// recorded rather than of its surviving a power cut. FailWith makes the disk refuse the
// data with that errno (EROFS: a file system remounted read-only) until it is reset.
class UnsyncedRecordFile final : public RecordFile {
 public:
  using RecordFile::RecordFile;
  int FailWith = 0;

 protected:
  int SyncData(int) override {
    if (FailWith == 0) return 0;
    errno = FailWith;
    return -1;
  }
};

class FakeMachineTypes final : public MachineTypeSource {
 public:
  int MachineType(int address) const override {
    return IsUpsAddress(address) ? Types[static_cast<std::size_t>(address)] : 1;
  }
  PerUps<int> Types{1, 1, 1, 1, 1};
};

}  // namespace tesmo::test
