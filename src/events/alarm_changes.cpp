/*
 * Lists each of the low 16 bits that differs between two alarm words, with its new value. Position
 * i is stored as bit 16 − i, so bit 15 comes first.
 */
#include "events/alarm_changes.h"

#include "codec/frame_codec.h"

namespace tesmo {

AlarmChangeList DiffAlarmWord(std::int32_t previous, std::int32_t current) {
  AlarmChangeList list;
  if (previous == current) return list;
  for (int i = 1; i <= 16; ++i) {
    const int p = WordBit(previous, i, 16);
    const int c = WordBit(current, i, 16);
    if (p == c) continue;
    list.Entries[static_cast<std::size_t>(list.Count++)] = {static_cast<std::uint8_t>(16 - i),
                                                            static_cast<std::uint8_t>(c)};
  }
  return list;
}

}  // namespace tesmo
