#pragma once
// The "key value" settings of a scenario: one table of keys, each with its parser, applied
// to a unit. The same function checks a scenario while it is read and applies its timed
// changes later, so a change that was accepted once can never fail at run time.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sim/sim_unit.h"

namespace tesmo::sim {

// Applies one setting to the unit at scenario time ms. Returns the reason when the key is
// unknown or the value does not fit it; the unit is then unchanged.
std::optional<std::string> ApplySetting(UnitState& unit, std::string_view key,
                                        std::string_view value, std::int64_t ms);

// "30s", "1.5s", "500ms", "2m", "1h"; a bare number counts as seconds. Result in ms.
std::optional<std::int64_t> ParseDuration(std::string_view text);

// Decimal, or hexadecimal after "0x".
std::optional<long long> ParseInteger(std::string_view text);

// A measurement value: [raw:]NUMBER, optionally followed by "+-SWING/PERIOD" (a sine
// swing) or "..TARGET/DURATION" (a ramp). Without "raw:" the numbers are in engineering
// units and divided by scale. The result is checked against 0..65535 raw; a signed value
// may be negative down to -32768 raw, and its raw form may also be written as the 16 bits
// that travel (raw:0xFF38 is -200).
std::optional<Wave> ParseWave(std::string_view text, double scale, bool isSigned, std::int64_t ms,
                              std::string& error);

}  // namespace tesmo::sim
