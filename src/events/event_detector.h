#pragma once
// Event detection: turns what changed between two status answers of a UPS, and every
// change of its reachability, into lines of the main window's event list and records of
// Record.dat. A burst filter holds back, for up to two answers in a row, an answer in
// which more than five alarm bits changed at once.

#include <array>
#include <cstdint>
#include <functional>

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "config/settings.h"
#include "events/alarm_changes.h"
#include "events/event_line_registry.h"
#include "events/event_ports.h"
#include "events/record_file.h"
#include "state/clock.h"
#include "state/core_ports.h"
#include "state/ups_state_store.h"

namespace tesmo {

// More changed alarm bits than this in one answer make it a burst.
inline constexpr int kBurstThreshold = 5;
// Answers of a burst held back before the third one is accepted.
inline constexpr int kBurstHeldAnswers = 2;

struct BurstSnapshotRecord {
  std::array<std::int32_t, 4> AlarmWords{};
  std::uint8_t RunState = 255;
};

// The process-wide state of event detection; start values are those of a new run.
struct EventState {
  EventLineRegistry Registry;
  // The lines of the event list as shown, oldest first; always as many as registry entries.
  QStringList EventLines;
  // The changes of alarm words 1..4 (index word - 1), shared by the real and the demo path.
  std::array<AlarmChangeList, 4> AlarmChanges{};
  PerUps<std::uint8_t> BurstCount{};
  // The current status answer of that UPS is held back; the alarm list is refilled only
  // while this is false.
  PerUps<bool> AlarmBurstHeld{};
  PerUps<BurstSnapshotRecord> BurstSnapshot{};
  bool ForcedRecord = false;
  // Record.dat failures are told to the user once per run.
  bool RecordFailureReported = false;
  QString RecordFailureDetail;
};

// A line just added to the event list, with what it says as an entry.
struct AddedEventLine {
  int Address = 0;
  QDateTime Time;
  EventLineEntry Entry;
  QString Line;
};

class EventDetector final : public CommunicationEvents {
 public:
  EventDetector(EventState& state, UpsStateStore& store, const Settings& settings,
                const Clock& clock, RecordFile& records, EventListView& view,
                const MachineTypeSource& machineTypes);

  // After every decoded status answer: works on StatusRecord, ResponseAddress,
  // LastStatusTime, PreviousRunState and PreviousAlarmWords as the decoder left them.
  // An answer from an address outside 1..4 is ignored.
  void DetectStatusEvents();

  // Reports the four AlarmChanges lists for ResponseAddress at LastStatusTime: lights the
  // attention LED for every non-empty list and adds a line per change of a bit with text.
  void ReportAlarmChanges();
  // The demo variant: no LED, lines end in "(Demo)" and are registered as demo events.
  // The caller fills AlarmChanges with DiffAlarmWord first.
  void ReportDemoAlarmChanges(int address, const QDateTime& time);

  // Adds a line to the event list (dropping the oldest line and its entry when the list
  // is full) with an empty registry entry; RegisterEventLine fills that entry.
  void AddEventLine(const QString& line);
  // Fills the entry of the line added last.
  void RegisterEventLine(int kind, int code, bool cleared, bool demo);

  // Called after every line with an entry, except the demo's.
  std::function<void(const AddedEventLine&)> LineAdded;

  // A line, its entry and a communication record; addresses outside 1..4 are ignored.
  void CommunicationEstablished(int address) override;
  void CommunicationLost(int address) override;

  // After a language switch: every line keeps its prefix and gets its text anew.
  void RerenderEventLines();
  // The text of line i in the current language, from its registry entry.
  QString EventLineText(int index) const;

 private:
  void ReportChanges(int address, const QDateTime& time, bool demo);
  void CommunicationEvent(int address, bool established);
  void Append(const EventRecord& record, int address, const QDateTime& time);
  void AddEntryLine(const QDateTime& time, int address, const EventLineEntry& entry);

  EventState& state_;
  UpsStateStore& store_;
  const Settings& settings_;
  const Clock& clock_;
  RecordFile& records_;
  EventListView& view_;
  const MachineTypeSource& machineTypes_;
};

}  // namespace tesmo
