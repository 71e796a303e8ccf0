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

// What a request carries besides its kind; each kind reads only its own fields.
struct RequestPayload {
  // Control: the unit to command (the others go to the main UPS), the command and its
  // parameter (the self-test duration goes out whole in four digits, 0..999).
  std::int32_t Target = 0;
  std::uint8_t ControlCommand = 0;
  std::int32_t ControlParameter = 0;
  std::int32_t MachineTypeCode = 0;                           // SetMachineType
  TUpsRating Rating;                                          // SetRating
  std::array<std::int32_t, kCalibrationCount> Calibration{};  // SetCalibration
  TModuleClock Clock;                                         // SetClock

  friend bool operator==(const RequestPayload&, const RequestPayload&) = default;
};

// Whoever takes requests for the line: a dialog, the network server or the self-test
// schedule asks, and the request goes out on a free poll tick. Asking again for a kind not
// yet sent replaces what it carries.
class RequestAsker {
 public:
  virtual ~RequestAsker() = default;
  virtual void Ask(RequestKind kind, const RequestPayload& payload) = 0;
};

struct RequestSpec {
  RequestKind Kind;
  std::uint8_t Cid2;
  int Lenid;
  // INFO from what the request carries; nullptr for requests without INFO.
  std::string (*Info)(const RequestPayload&);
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

  // What a request of this kind carries from now on, re-sends included.
  void Carry(RequestKind kind, const RequestPayload& payload) { carried_[Index(kind)] = payload; }
  // Builds the request of this kind to TargetAddress in TxFrame and writes it.
  void BuildRequest(RequestKind kind);
  // Sends the first raised kind in priority order; nothing when no flag is raised.
  void SendPendingRequest();

 private:
  UpsStateStore& store_;
  FrameSender& sender_;
  TraceSink& trace_;
  std::array<RequestPayload, kRequestKindCount> carried_{};
};

}  // namespace tesmo
