/*
 * Keeps one entry per event-list line in a fixed ring. Logical index i lives in slot (first_ + i)
 * mod capacity, so dropping the oldest entry only advances first_. Reads outside the list return a
 * default entry.
 */
#include "events/event_line_registry.h"

namespace tesmo {

EventLineEntry EventLineRegistry::Entry(int index) const {
  if (index < 0 || index >= size_) return {};
  return entries_[static_cast<std::size_t>(Slot(index))];
}

void EventLineRegistry::SetEntry(int index, const EventLineEntry& entry) {
  if (index < 0 || index >= size_) return;
  entries_[static_cast<std::size_t>(Slot(index))] = entry;
}

bool EventLineRegistry::PushEmpty() {
  const bool dropped = size_ == kEventLineCapacity;
  if (dropped) DropOldest();
  // Resets a reused slot, which may still hold a dropped entry.
  entries_[static_cast<std::size_t>(Slot(size_))] = EventLineEntry{};
  ++size_;
  return dropped;
}

void EventLineRegistry::DropOldest() {
  if (size_ == 0) return;
  first_ = (first_ + 1) % kEventLineCapacity;
  --size_;
}

}  // namespace tesmo
