#pragma once
// The bits that changed between two alarm words, in the order they are reported:
// bit 15 first, bit 0 last.

#include <array>
#include <cstdint>

namespace tesmo {

struct AlarmChange {
  std::uint8_t Bit = 0;       // 0..15
  std::uint8_t NewValue = 0;  // 1 = alarm raised, 0 = alarm cleared
  friend bool operator==(const AlarmChange&, const AlarmChange&) = default;
};

struct AlarmChangeList {
  std::array<AlarmChange, 16> Entries{};
  int Count = 0;

  const AlarmChange* begin() const { return Entries.data(); }
  const AlarmChange* end() const { return Entries.data() + Count; }
  bool IsEmpty() const { return Count == 0; }
};

// Changes of the low 16 bits from previous to current.
AlarmChangeList DiffAlarmWord(std::int32_t previous, std::int32_t current);

}  // namespace tesmo
