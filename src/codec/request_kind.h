#pragma once
// The thirteen requests the monitor can send. Each has one pending flag in the state store.

#include <cstddef>

namespace tesmo {

enum class RequestKind {
  ManufacturerInfo,
  Status,
  QueryRating,
  ParallelInfo,
  QueryCalibration,
  QueryClock,
  MachineInfo,
  InputPhaseInfo,
  Control,
  SetRating,
  SetMachineType,
  SetCalibration,
  SetClock,
};

inline constexpr std::size_t kRequestKindCount = 13;

constexpr std::size_t Index(RequestKind kind) { return static_cast<std::size_t>(kind); }

// Flags and marks shared between modules are bytes 0 / 255.
inline constexpr unsigned char kRaised = 255;

}  // namespace tesmo
