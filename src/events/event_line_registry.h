#pragma once
// The registry of the event list: one entry per line of the main window's event list,
// from which every line can be rewritten in the other language. The list keeps its last
// kEventLineCapacity lines; the oldest line leaves together with its entry, so entry i
// always describes line i.

#include <array>
#include <cstdint>

namespace tesmo {

inline constexpr int kEventLineCapacity = 1000;

// Kinds of an entry.
inline constexpr std::uint8_t kEntryRunState = 0;       // code = run state
                                                        // 1..4: alarm word, code = bit
inline constexpr std::uint8_t kEntryCommunication = 5;  // code 1 established, 0 lost
inline constexpr std::uint8_t kEntryRecordFailure = 6;  // the record file could not be written
inline constexpr std::uint8_t kEntryRecordResumed = 7;  // writing records works again
inline constexpr std::uint8_t kEntryNone = 255;

struct EventLineEntry {
  std::uint8_t Kind = kEntryNone;
  std::uint8_t Code = 255;
  std::uint8_t Cleared = 0;  // non-zero: the alarm was cleared
  std::uint8_t Demo = 0;     // non-zero: a demo event
  // A record notice (failure or resumption): its number in EventState::RecordNotices,
  // which keeps what the text needs (file, reason, events lost); 0 for any other line.
  std::uint32_t Notice = 0;

  friend bool operator==(const EventLineEntry&, const EventLineEntry&) = default;
};

// A ring of at most kEventLineCapacity entries, index 0 = oldest line.
class EventLineRegistry {
 public:
  int Size() const { return size_; }
  // Entry of line i; an index outside the list reads as "no entry".
  EventLineEntry Entry(int index) const;
  // Fills the entry of line i; an index outside the list is ignored.
  void SetEntry(int index, const EventLineEntry& entry);
  // Adds an empty entry for a new last line; a full registry drops its oldest entry first.
  // Returns true when an entry was dropped.
  bool PushEmpty();
  void DropOldest();

 private:
  int Slot(int index) const { return (first_ + index) % kEventLineCapacity; }

  std::array<EventLineEntry, kEventLineCapacity> entries_{};
  int first_ = 0;
  int size_ = 0;
};

}  // namespace tesmo
