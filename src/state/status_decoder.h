#pragma once
// Decodes the status answer into the StatusRecord, keeps each UPS's previous run state and
// alarm words for event detection, and reports changes of reachability.

#include <string_view>

#include "codec/trace_sink.h"
#include "state/clock.h"
#include "state/core_ports.h"
#include "state/ups_state_store.h"

namespace tesmo {

// INFO of the status answer: 63 bytes as 126 hex characters.
//
//   offset  0  2  4  6    10   14   18   22   26   30 .. 122 (24 x 4 characters)
//           RS R1 R2 SW1  SW2  AW1  AW2  AW3  AW4  measurements in wire order
inline constexpr std::size_t kStatusInfoLength = 126;

// Reads the fields of a status INFO into a record (fields outside the INFO read 0).
TStatusRecord DecodeStatusInfo(std::string_view info);

class StatusDecoder {
 public:
  StatusDecoder(UpsStateStore& store, const Clock& clock, TraceSink& trace,
                CommunicationEvents& events, MonitorView& view, DormancyTrigger& dormancy);

  // The whole accepted frame; ResponseAddress is already set. An answer from an address
  // outside 1..4 fills the StatusRecord but touches no per-UPS table and raises no event.
  void DecodeStatusResponse(std::string_view frame);

 private:
  UpsStateStore& store_;
  const Clock& clock_;
  TraceSink& trace_;
  CommunicationEvents& events_;
  MonitorView& view_;
  DormancyTrigger& dormancy_;
};

}  // namespace tesmo
