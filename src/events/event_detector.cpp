/*
 * Turns each status answer and each communication change into event-list lines and binary event
 * records. DetectStatusEvents compares the answer from store_.ResponseAddress with that unit's
 * previous run state and alarm words. It holds back bursts of many alarm changes and appends a
 * record when something changed. AddEventLine keeps the list, its registry and the view at the
 * same length. Because the registry keeps each line's entry, RerenderEventLines can rebuild the
 * texts in another language.
 */
#include "events/event_detector.h"

#include "events/event_texts.h"
#include "state/status_texts.h"

namespace tesmo {

namespace {

std::array<std::int32_t, 4> AlarmWordsOf(const TStatusRecord& r) {
  return {r.AlarmWord1, r.AlarmWord2, r.AlarmWord3, r.AlarmWord4};
}

}  // namespace

EventDetector::EventDetector(EventState& state, UpsStateStore& store, const Settings& settings,
                             const Clock& clock, RecordFile& records, EventListView& view,
                             const MachineTypeSource& machineTypes)
    : state_(state),
      store_(store),
      settings_(settings),
      clock_(clock),
      records_(records),
      view_(view),
      machineTypes_(machineTypes) {}

void EventDetector::DetectStatusEvents() {
  const int a = store_.ResponseAddress;
  if (!IsUpsAddress(a)) return;
  const TStatusRecord& status = store_.StatusRecord;
  // A not-connected answer gives no run-state or alarm lines, but its record is still written when
  // the words or state differ.
  const bool notConnected = status.RunState == kRunStateNotConnected;
  const std::array<std::int32_t, 4> current = AlarmWordsOf(status);
  const std::array<std::int32_t, 4>& previous = store_.PreviousAlarmWords[a];
  const std::uint8_t previousRunState = store_.PreviousRunState[a];

  // Run-state line.
  if (!notConnected && status.RunState != previousRunState) {
    AddEntryLine(store_.LastStatusTime, a, {kEntryRunState, status.RunState, 0, 0});
  }

  // Alarm comparison: during a burst against the words from before it began.
  const std::array<std::int32_t, 4>& base =
      state_.BurstCount[a] >= 1 ? state_.BurstSnapshot[a].AlarmWords : previous;
  int changed = 0;
  for (std::size_t k = 0; k < 4; ++k) {
    state_.AlarmChanges[k] = DiffAlarmWord(base[k], current[k]);
    changed += state_.AlarmChanges[k].Count;
  }

  // Burst filter.
  if (changed > kBurstThreshold) {
    ++state_.BurstCount[a];
    if (state_.BurstCount[a] <= kBurstHeldAnswers) {
      state_.AlarmBurstHeld[a] = true;
    } else {
      state_.AlarmBurstHeld[a] = false;
      state_.BurstCount[a] = 0;
      state_.ForcedRecord = true;
    }
  } else {
    state_.AlarmBurstHeld[a] = false;
    state_.BurstCount[a] = 0;
  }
  // The snapshot is taken on the first answer of a burst, from the words and run state before it.
  if (state_.BurstCount[a] == 1) state_.BurstSnapshot[a] = {previous, previousRunState};
  // A held answer writes neither lines nor a record.
  if (state_.AlarmBurstHeld[a]) return;

  if (!notConnected) ReportAlarmChanges();

  // The record compares with the previous answer, also after a burst.
  if (previousRunState == status.RunState && previous == current && !state_.ForcedRecord) return;
  EventRecord record;
  // Records are numbered on from the count in the file, starting at 1 for an empty file.
  record.RecordNumber = records_.EventRecordCount() + 1;
  record.Address = static_cast<std::uint8_t>(a);
  record.EventTime = ToOleDate(store_.LastStatusTime);
  if (state_.ForcedRecord) {
    // A forced record spans the whole burst, from the state before it to this answer.
    record.PreviousRunState = state_.BurstSnapshot[a].RunState;
    record.PreviousAlarmWords = state_.BurstSnapshot[a].AlarmWords;
    state_.ForcedRecord = false;
  } else {
    record.PreviousRunState = previousRunState;
    record.PreviousAlarmWords = previous;
  }
  record.CurrentRunState = status.RunState;
  record.CurrentAlarmWords = current;
  record.MachineType = static_cast<std::uint8_t>(machineTypes_.MachineType(a));
  // Each measurement is copied through its member pointer, in the order of kMeasurementFields.
  for (std::size_t i = 0; i < kMeasurementFields.size(); ++i)
    record.Measurements[i] = status.*kMeasurementFields[i];
  record.ExtendedWords = store_.ExtendedWords[a];
  record.Kind = kRecordKindStatus;
  Append(record, a, store_.LastStatusTime);
}

void EventDetector::ReportAlarmChanges() {
  ReportChanges(store_.ResponseAddress, store_.LastStatusTime, false);
}

void EventDetector::ReportDemoAlarmChanges(int address, const QDateTime& time) {
  ReportChanges(address, time, true);
}

void EventDetector::ReportChanges(int address, const QDateTime& time, bool demo) {
  for (int word = 1; word <= 4; ++word) {
    const AlarmChangeList& list = state_.AlarmChanges[static_cast<std::size_t>(word - 1)];
    // The attention LED goes on for any changed bit, even one that gets no line; demo changes
    // leave it alone.
    if (!demo && !list.IsEmpty()) view_.SetAttentionLed(true, address);
    for (const AlarmChange& change : list) {
      // A bit without text counts as a change but gets no line.
      if (AlarmText(word, change.Bit, settings_.Language).isEmpty()) continue;
      // An entry is marked cleared when the bit's new value is 0.
      AddEntryLine(time, address, {static_cast<std::uint8_t>(word), change.Bit,
                            static_cast<std::uint8_t>(change.NewValue == 0 ? 1 : 0),
                            static_cast<std::uint8_t>(demo ? 1 : 0)});
    }
  }
}

void EventDetector::AddEventLine(const QString& line) {
  // At capacity the oldest line leaves the list, the registry and the view together, so index i
  // means the same line in all three.
  if (state_.EventLines.size() >= kEventLineCapacity) {
    state_.EventLines.removeFirst();
    state_.Registry.DropOldest();
    view_.RemoveFirstEventLine();
  }
  state_.EventLines.append(line);
  state_.Registry.PushEmpty();
  view_.AppendEventLine(line);
}

void EventDetector::RegisterEventLine(int kind, int code, bool cleared, bool demo) {
  // Fills the slot that AddEventLine has just pushed, so it must follow that call.
  state_.Registry.SetEntry(
      state_.Registry.Size() - 1,
      {static_cast<std::uint8_t>(kind), static_cast<std::uint8_t>(code),
       static_cast<std::uint8_t>(cleared ? 1 : 0), static_cast<std::uint8_t>(demo ? 1 : 0)});
}

void EventDetector::AddEntryLine(const QDateTime& time, int address, const EventLineEntry& entry) {
  const QString line = EventLinePrefix(time, address) +
                       EventEntryText(entry, settings_.Language, state_.RecordFailureDetail);
  AddEventLine(line);
  RegisterEventLine(entry.Kind, entry.Code, entry.Cleared != 0, entry.Demo != 0);
  // Demo lines are not passed to LineAdded.
  if (LineAdded && entry.Demo == 0) LineAdded({address, time, entry, line});
}

void EventDetector::CommunicationEstablished(int address) { CommunicationEvent(address, true); }

void EventDetector::CommunicationLost(int address) { CommunicationEvent(address, false); }

void EventDetector::CommunicationEvent(int address, bool established) {
  if (!IsUpsAddress(address)) return;
  const QDateTime now = clock_.Now();
  AddEntryLine(now, address, {kEntryCommunication, static_cast<std::uint8_t>(established ? 1 : 0), 0, 0});
  EventRecord record;  // a communication record carries zeros besides these
  record.RecordNumber = records_.EventRecordCount() + 1;
  record.Address = static_cast<std::uint8_t>(address);
  record.EventTime = ToOleDate(now);
  record.MachineType = static_cast<std::uint8_t>(machineTypes_.MachineType(address));
  record.Kind = established ? kRecordKindCommEstablished : kRecordKindCommLost;
  Append(record, address, now);
}

void EventDetector::Append(const EventRecord& record, int address, const QDateTime& time) {
  // Only the first failure is reported; later failures add nothing, since this flag is not cleared
  // here.
  if (records_.AppendEventRecord(record) || state_.RecordFailureReported) return;
  // Monitoring goes on; the user learns once which file could not be written and why.
  state_.RecordFailureReported = true;
  // The detail is stored before the line is added because the line's text is built from it;
  // re-rendered lines read it again.
  state_.RecordFailureDetail = records_.LastError();
  AddEntryLine(time, address, {kEntryRecordFailure, 0, 0, 0});
  view_.ShowStatusMessage(RecordFailureText(state_.RecordFailureDetail, settings_.Language));
}

void EventDetector::RerenderEventLines() {
  QStringList& lines = state_.EventLines;
  for (int i = 0; i < lines.size(); ++i) {
    // A line without an entry (a notice from another part of the program) keeps its text.
    if (state_.Registry.Entry(i).Kind == kEntryNone) continue;
    // The time-and-address prefix stays; only the text is rebuilt from the entry, for example in a
    // newly chosen language.
    lines[i] = lines[i].left(EventLinePrefixLength(lines[i])) + EventLineText(i);
  }
  view_.ReplaceEventLines(lines);
}

QString EventDetector::EventLineText(int index) const {
  return EventEntryText(state_.Registry.Entry(index), settings_.Language,
                        state_.RecordFailureDetail);
}

}  // namespace tesmo
