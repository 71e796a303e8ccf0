#pragma once
// The thirteen requests and the selector that turns the highest raised pending flag into a
// frame on the line.

#include <array>
#include <cstdint>
#include <string>

#include "codec/request_kind.h"
#include "codec/trace_sink.h"
#include "protocol/frame_sender.h"
#include "state/ups_state_store.h"

namespace tesmo {

struct RequestSpec {
  RequestKind Kind;
  std::uint8_t Cid2;
  int Lenid;
  // INFO from the store's values to set; nullptr for requests without INFO.
  std::string (*Info)(const UpsStateStore&);
};

// One row per request kind.
const RequestSpec& SpecOf(RequestKind kind);

// The order in which SendPendingRequest looks at the pending flags.
inline constexpr std::array<RequestKind, kRequestKindCount> kSendPriority = {
    RequestKind::ManufacturerInfo, RequestKind::Status,           RequestKind::QueryRating,
    RequestKind::Control,          RequestKind::SetRating,        RequestKind::SetMachineType,
    RequestKind::ParallelInfo,     RequestKind::QueryCalibration, RequestKind::SetCalibration,
    RequestKind::SetClock,         RequestKind::QueryClock,       RequestKind::MachineInfo,
    RequestKind::InputPhaseInfo,
};

class RequestSender {
 public:
  RequestSender(UpsStateStore& store, FrameSender& sender, TraceSink& trace);

  // Builds the request of this kind to TargetAddress in TxFrame and writes it.
  void BuildRequest(RequestKind kind);
  // Sends the first raised kind in priority order; nothing when no flag is raised.
  void SendPendingRequest();

 private:
  UpsStateStore& store_;
  FrameSender& sender_;
  TraceSink& trace_;
};

}  // namespace tesmo
