#pragma once
// Checks a received frame and routes it to the decoder of the request it answers. An answer
// carries no command echo, so the raised pending flags are the only link to the question.

#include <array>
#include <string_view>

#include "codec/request_kind.h"
#include "codec/trace_sink.h"
#include "state/core_ports.h"
#include "state/status_decoder.h"
#include "state/ups_state_store.h"

namespace tesmo {

// The order in which the dispatcher looks at the pending flags (the rating query first).
inline constexpr std::array<RequestKind, kRequestKindCount> kDispatchOrder = {
    RequestKind::QueryRating,    RequestKind::ManufacturerInfo, RequestKind::Status,
    RequestKind::Control,        RequestKind::SetRating,        RequestKind::SetMachineType,
    RequestKind::ParallelInfo,   RequestKind::QueryCalibration, RequestKind::SetCalibration,
    RequestKind::SetClock,       RequestKind::QueryClock,       RequestKind::MachineInfo,
    RequestKind::InputPhaseInfo,
};

// A parallel answer is 40 characters; anything longer to the same command is not decoded.
inline constexpr std::size_t kMaxParallelFrameLength = 41;

// A clock request refused this many times (the request and its one re-send) is dropped. A
// unit without a clock module refuses it for good; kept raised, it would take every later
// machine and per-phase slot.
inline constexpr int kClockRefusalLimit = 2;

class ResponseDispatcher {
 public:
  ResponseDispatcher(UpsStateStore& store, StatusDecoder& statusDecoder, ScanAnswerSink& scan,
                     DisplaySink& display, TraceSink& trace);

  // Validates the span and dispatches it; true when it was accepted.
  bool ValidateAndDispatch(std::string_view frame);
  // Validate and dispatch; on success refresh the display and count the frame in the trace.
  void HandleResponseFrame(std::string_view frame);

  // The clock dialog, told when a clock request is dropped; none by default.
  void SetAdminSink(AdminDisplaySink* admin) { admin_ = admin; }

 private:
  void Dispatch(std::string_view frame);
  void Clear(RequestKind kind);
  void NoteRefusal();

  UpsStateStore& store_;
  StatusDecoder& statusDecoder_;
  ScanAnswerSink& scan_;
  DisplaySink& display_;
  TraceSink& trace_;
  AdminDisplaySink* admin_ = nullptr;
  // Refusals of each clock request since it was last answered or dropped.
  std::array<int, kRequestKindCount> refusals_{};
};

}  // namespace tesmo
