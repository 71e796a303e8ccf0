#pragma once
// A scenario: the units the simulator plays, their changes over time and the faults it
// puts on the line. The text format is described in scenario.cpp and tools/sim/README.md.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/sim_unit.h"

namespace tesmo::sim {

// The requests a unit answers, by command code, with the name a scenario uses for them
// and the INFO they carry. The control request carries 6 characters under LENID 2.
struct UnitRequest {
  std::uint8_t Cid2;
  const char* Name;
  std::size_t InfoLength;
  int Lenid;
};
inline constexpr std::array<UnitRequest, 12> kRequests = {{
    {0x82, "parallel", 0, 0},  // also the scan's manufacturer query: the same frame
    {0x80, "status", 0, 0},
    {0x83, "rating", 0, 0},
    {0x85, "calibration", 0, 0},
    {0x4D, "clock", 0, 0},
    {0x8A, "machine", 0, 0},
    {0x8B, "phases", 0, 0},
    {0x90, "control", 6, 2},
    {0xA4, "setrating", 28, 28},
    {0xA2, "setmachine", 4, 4},
    {0xA0, "setcalibration", 48, 48},
    {0x4E, "setclock", 14, 14},
}};
inline constexpr std::uint32_t kAllRequests = (1u << kRequests.size()) - 1;

std::optional<std::size_t> RequestIndex(std::uint8_t cid2);

enum class FaultKind {
  Silent,
  Late,
  Split,
  Garbage,
  BadChecksum,
  ReturnCode,
  OtherAddress,
  ShortInfo
};

struct FaultRule {
  int Address = 0;
  FaultKind Kind = FaultKind::Silent;
  // late: delay ms; split: pause ms; rtn: code; address: the address sent; short: INFO characters
  int Argument = 0;
  std::int64_t FromMs = 0;
  std::int64_t ToMs = -1;                 // -1: to the end
  int Count = -1;                         // at most this many times; -1: no limit
  int Every = 1;                          // on every n-th matching request
  std::uint32_t Requests = kAllRequests;  // bit i = kRequests[i]
  int Line = 0;
};

struct TimedChange {
  std::int64_t AtMs = 0;
  int Address = 0;
  std::vector<std::pair<std::string, std::string>> Settings;
  int Line = 0;
};

struct Scenario {
  PerUnit<std::optional<UnitState>> Units;
  std::vector<TimedChange> Changes;  // in time order; file order among equal times
  std::vector<FaultRule> Faults;     // in file order
  std::vector<int> Addresses() const;
};

// Either a scenario or an error of the form "FILE:LINE: what is wrong".
struct ScenarioResult {
  std::optional<Scenario> Value;
  std::string Error;
};

ScenarioResult ParseScenario(std::string_view text, const std::string& fileName);
ScenarioResult LoadScenarioFile(const std::string& path);

std::string FaultKindName(FaultKind kind);

}  // namespace tesmo::sim
