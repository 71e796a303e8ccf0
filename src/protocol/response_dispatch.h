#pragma once
// Checks a received frame and routes it to the decoder of the request it answers. An answer
// carries no command echo, so the raised pending flags are the only link to the question.

#include <array>
#include <cstdint>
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

// The requests that change a unit (and can drop its load): whoever asked for one wants to
// know how it ended. The clock is not among them; a refused clock request stays raised.
constexpr bool IsWriteRequest(RequestKind kind) {
  return kind == RequestKind::Control || kind == RequestKind::SetRating ||
         kind == RequestKind::SetMachineType || kind == RequestKind::SetCalibration;
}

// How a write request ended: the unit answered with return code 0, answered with another
// code (it did not carry the request out), or did not answer the request and its re-send.
enum class WriteResult : std::uint8_t { Accepted, Refused, NoAnswer };

struct WriteOutcome {
  RequestKind Kind = RequestKind::Control;
  int Address = 0;
  WriteResult Result = WriteResult::NoAnswer;
  int ReturnCode = 0;  // the answer's RTN (Refused only)

  friend bool operator==(const WriteOutcome&, const WriteOutcome&) = default;
};

// Told once per write request when it has ended, by the dispatcher (answered) or the poll
// cycle (given up).
class WriteOutcomeSink {
 public:
  virtual ~WriteOutcomeSink() = default;
  virtual void WriteFinished(const WriteOutcome& outcome) = 0;
};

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

  // Told how each write request ended; none by default.
  void SetWriteOutcomeSink(WriteOutcomeSink* sink) { writes_ = sink; }
  // The clock dialog, told when a clock request is dropped; none by default.
  void SetAdminSink(AdminDisplaySink* admin) { admin_ = admin; }

 private:
  void Dispatch(std::string_view frame);
  void Clear(RequestKind kind);
  // A write refused by the unit that was asked ends at once: the unit answered, so neither a
  // re-send nor a loss of contact follows. False when the refusal ends nothing.
  bool EndRefusedWrite(int returnCode);
  void ReportWrite(RequestKind kind, WriteResult result, int returnCode);
  void NoteRefusal();

  UpsStateStore& store_;
  StatusDecoder& statusDecoder_;
  ScanAnswerSink& scan_;
  DisplaySink& display_;
  TraceSink& trace_;
  WriteOutcomeSink* writes_ = nullptr;
  AdminDisplaySink* admin_ = nullptr;
  // Refusals of each clock request since it was last answered or dropped.
  std::array<int, kRequestKindCount> refusals_{};
};

}  // namespace tesmo
