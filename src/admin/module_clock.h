#pragma once
// The module clock (read and set) and the machine type (set only).

#include <array>
#include <cstdint>

#include <QDate>
#include <QString>
#include <QTime>

#include "protocol/command_set.h"
#include "state/bi_text.h"
#include "state/ups_state_store.h"

namespace tesmo {

// The picked date and time as the set-clock request carries them.
TModuleClock ClockFromPickers(const QDate& date, const QTime& time);
// Save: asks for the clock request with the pickers' time.
void SaveModuleClock(const QDate& date, const QTime& time, RequestAsker& asker);

// "2009-3-7   14:05:30": the date without leading zeros, three blanks, the time with them.
QString ModuleClockText(const TModuleClock& clock);

struct MachineTypeEntry {
  const char* Text;
  std::int32_t Code;
};
// The machine types that can be set, as the list offers them.
inline constexpr std::array<MachineTypeEntry, 1> kMachineTypeEntries = {{{"7.5K", 75}}};

inline constexpr BiText kNoMachineTypeMessage = {"您还没有选择UPS机型,请选择!",
                                                 "Please select UPS type !"};

// Save: asks for the machine type request with the code of the chosen entry. False (and nothing
// changed) when no entry is chosen.
bool SaveMachineType(int entryIndex, RequestAsker& asker);

}  // namespace tesmo
