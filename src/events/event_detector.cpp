#include "events/event_detector.h"

#include <QDir>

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
  const QDateTime time = store_.LastStatusTime;
  const bool notConnected = status.RunState == kRunStateNotConnected;
  const std::array<std::int32_t, 4> current = AlarmWordsOf(status);
  const std::array<std::int32_t, 4>& previous = store_.PreviousAlarmWords[a];
  const std::uint8_t previousRunState = store_.PreviousRunState[a];
  const bool runStateChanged = !notConnected && status.RunState != previousRunState;
  const EventLineEntry runStateEntry{kEntryRunState, status.RunState, 0, 0};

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
  if (state_.BurstCount[a] == 1) state_.BurstSnapshot[a] = {previous, previousRunState};

  if (state_.AlarmBurstHeld[a]) {
    // Only the alarms wait for the burst to settle. A new run state is recorded now, with
    // the alarm words as they stood before the burst, and its line carries the record's
    // time; the record that ends the burst then starts from this run state.
    if (!runStateChanged) return;
    const std::array<std::int32_t, 4> accepted = state_.BurstSnapshot[a].AlarmWords;
    const RecordOutcome outcome = Write(StatusRecordOf(a, previousRunState, accepted, accepted));
    state_.BurstSnapshot[a].RunState = status.RunState;
    AddEntryLine(time, a, runStateEntry);
    TellRecordOutcome(outcome, a, time);
    return;
  }

  // The record compares with the previous answer, also after a burst; it is on the disk
  // before any line of this answer is shown.
  RecordOutcome outcome = RecordOutcome::Unchanged;
  if (previousRunState != status.RunState || previous != current || state_.ForcedRecord) {
    EventRecord record = state_.ForcedRecord
                             ? StatusRecordOf(a, state_.BurstSnapshot[a].RunState,
                                              state_.BurstSnapshot[a].AlarmWords, current)
                             : StatusRecordOf(a, previousRunState, previous, current);
    state_.ForcedRecord = false;
    outcome = Write(record);
  }
  if (runStateChanged) AddEntryLine(time, a, runStateEntry);
  if (!notConnected) ReportAlarmChanges();
  TellRecordOutcome(outcome, a, time);
}

EventRecord EventDetector::StatusRecordOf(int a, std::uint8_t previousRunState,
                                          const std::array<std::int32_t, 4>& previousWords,
                                          const std::array<std::int32_t, 4>& currentWords) const {
  const TStatusRecord& status = store_.StatusRecord;
  EventRecord record;
  record.RecordNumber = records_.EventRecordCount() + 1;
  record.Address = static_cast<std::uint8_t>(a);
  record.EventTime = ToOleDate(store_.LastStatusTime);
  record.PreviousRunState = previousRunState;
  record.PreviousAlarmWords = previousWords;
  record.CurrentRunState = status.RunState;
  record.CurrentAlarmWords = currentWords;
  record.MachineType = static_cast<std::uint8_t>(machineTypes_.MachineType(a));
  for (std::size_t i = 0; i < kMeasurementFields.size(); ++i)
    record.Measurements[i] = status.*kMeasurementFields[i];
  record.ExtendedWords = store_.ExtendedWords[a];
  record.Kind = kRecordKindStatus;
  return record;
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
    if (!demo && !list.IsEmpty()) view_.SetAttentionLed(true, address);
    for (const AlarmChange& change : list) {
      // A bit without text counts as a change but gets no line.
      if (AlarmText(word, change.Bit, settings_.Language).isEmpty()) continue;
      AddEntryLine(time, address,
                   {static_cast<std::uint8_t>(word), change.Bit,
                    static_cast<std::uint8_t>(change.NewValue == 0 ? 1 : 0),
                    static_cast<std::uint8_t>(demo ? 1 : 0)});
    }
  }
}

void EventDetector::AddEventLine(const QString& line) {
  if (state_.EventLines.size() >= kEventLineCapacity) {
    if (const std::uint32_t notice = state_.Registry.Entry(0).Notice; notice != 0)
      state_.RecordNotices.erase(notice);
    state_.EventLines.removeFirst();
    state_.Registry.DropOldest();
    view_.RemoveFirstEventLine();
  }
  state_.EventLines.append(line);
  state_.Registry.PushEmpty();
  view_.AppendEventLine(line);
}

void EventDetector::RegisterEventLine(int kind, int code, bool cleared, bool demo) {
  state_.Registry.SetEntry(
      state_.Registry.Size() - 1,
      {static_cast<std::uint8_t>(kind), static_cast<std::uint8_t>(code),
       static_cast<std::uint8_t>(cleared ? 1 : 0), static_cast<std::uint8_t>(demo ? 1 : 0)});
}

void EventDetector::AddEntryLine(const QDateTime& time, int address, const EventLineEntry& entry) {
  const QString line =
      EventLinePrefix(time, address) + EventEntryText(entry, settings_.Language, NoticeOf(entry));
  AddEventLine(line);
  state_.Registry.SetEntry(state_.Registry.Size() - 1, entry);
  if (LineAdded && entry.Demo == 0) LineAdded({address, time, entry, line});
}

const RecordNotice* EventDetector::NoticeOf(const EventLineEntry& entry) const {
  if (entry.Notice == 0) return nullptr;
  const auto found = state_.RecordNotices.find(entry.Notice);
  return found == state_.RecordNotices.end() ? nullptr : &found->second;
}

void EventDetector::CommunicationEstablished(int address) { CommunicationEvent(address, true); }

void EventDetector::CommunicationLost(int address) { CommunicationEvent(address, false); }

void EventDetector::CommunicationEvent(int address, bool established) {
  if (!IsUpsAddress(address)) return;
  const QDateTime now = clock_.Now();
  EventRecord record;  // a communication record carries zeros besides these
  record.RecordNumber = records_.EventRecordCount() + 1;
  record.Address = static_cast<std::uint8_t>(address);
  record.EventTime = ToOleDate(now);
  record.MachineType = static_cast<std::uint8_t>(machineTypes_.MachineType(address));
  record.Kind = established ? kRecordKindCommEstablished : kRecordKindCommLost;
  const RecordOutcome outcome = Write(record);
  AddEntryLine(now, address,
               {kEntryCommunication, static_cast<std::uint8_t>(established ? 1 : 0), 0, 0});
  TellRecordOutcome(outcome, address, now);
}

EventDetector::RecordOutcome EventDetector::Write(const EventRecord& record) {
  if (records_.AppendEventRecord(record)) {
    if (!state_.RecordFailing) return RecordOutcome::Unchanged;
    state_.RecordFailing = false;
    return RecordOutcome::Resumed;
  }
  // Monitoring goes on without the record. A new failure period, or a new reason within
  // one (the folder became a file, then a link), is told; a repeat of the same is counted.
  ++state_.RecordsLost;
  const QString detail = records_.LastError();
  const bool news = !state_.RecordFailing || detail != state_.RecordFailureDetail;
  state_.RecordFailing = true;
  state_.RecordFailureDetail = detail;
  return news ? RecordOutcome::Failed : RecordOutcome::Unchanged;
}

void EventDetector::TellRecordOutcome(RecordOutcome outcome, int address, const QDateTime& time) {
  if (outcome == RecordOutcome::Unchanged) return;
  RecordNotice notice;
  EventLineEntry entry{kEntryRecordFailure, 0, 0, 0};
  if (outcome == RecordOutcome::Failed) {
    notice.Detail = state_.RecordFailureDetail;
  } else {
    entry.Kind = kEntryRecordResumed;
    notice.Detail = QDir::toNativeSeparators(records_.FilePath());
    notice.Lost = state_.RecordsLost;
    state_.RecordsLost = 0;
    state_.RecordFailureDetail.clear();
  }
  entry.Notice = ++state_.LastRecordNotice;
  state_.RecordNotices[entry.Notice] = notice;
  AddEntryLine(time, address, entry);
  view_.ShowStatusMessage(EventEntryText(entry, settings_.Language, &notice));
}

void EventDetector::RerenderEventLines() {
  QStringList& lines = state_.EventLines;
  for (int i = 0; i < lines.size(); ++i) {
    // A line without an entry (a notice from another part of the program) keeps its text.
    if (state_.Registry.Entry(i).Kind == kEntryNone) continue;
    lines[i] = lines[i].left(EventLinePrefixLength(lines[i])) + EventLineText(i);
  }
  view_.ReplaceEventLines(lines);
}

QString EventDetector::EventLineText(int index) const {
  const EventLineEntry entry = state_.Registry.Entry(index);
  return EventEntryText(entry, settings_.Language, NoticeOf(entry));
}

}  // namespace tesmo
