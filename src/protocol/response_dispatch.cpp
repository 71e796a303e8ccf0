#include "protocol/response_dispatch.h"

#include <optional>

#include "codec/frame_codec.h"
#include "protocol/command_set.h"
#include "state/answer_decoders.h"
#include "state/status_texts.h"

namespace tesmo {

namespace {
QString Message(const char* utf8) { return QString::fromUtf8(utf8); }

// The first raised flag of an order: the request on the line (send order) or the one an
// answer goes to (dispatch order).
template <std::size_t N>
std::optional<RequestKind> FirstPending(const UpsStateStore& store,
                                        const std::array<RequestKind, N>& order) {
  for (RequestKind kind : order)
    if (store.IsPending(kind)) return kind;
  return std::nullopt;
}

bool IsClockRequest(RequestKind kind) {
  return kind == RequestKind::SetClock || kind == RequestKind::QueryClock;
}
}  // namespace

ResponseDispatcher::ResponseDispatcher(UpsStateStore& store, StatusDecoder& statusDecoder,
                                       ScanAnswerSink& scan, DisplaySink& display, TraceSink& trace)
    : store_(store), statusDecoder_(statusDecoder), scan_(scan), display_(display), trace_(trace) {}

bool ResponseDispatcher::ValidateAndDispatch(std::string_view frame) {
  const std::size_t n = frame.size();
  // The address is taken before any check, so a rejected frame still leaves it behind.
  if (n >= 5)
    store_.ResponseAddress = static_cast<std::uint8_t>(ParseHexField(frame.substr(3, 2), 2));

  // A span that cannot hold a frame is refused before any field is read from it.
  if (n < kMinFrameLength || n > kMaxFrameLength) {
    trace_.ShowTraceStatus(Message("长度校验不正确!"));
    return false;
  }
  const int cid1 = ParseHexField(frame.substr(5, 2), 2);
  const int rtn = ParseHexField(frame.substr(7, 2), 2);
  const int lenid = ParseHexField(frame.substr(10, 3), 3);

  if (frame[9] != LengthField(lenid)[0]) {
    trace_.ShowTraceStatus(Message("长度校验不正确!"));
    return false;
  }
  if (cid1 != 0x2A) {
    trace_.ShowTraceStatus(Message("CID1不正确!"));
    return false;
  }
  if (frame.substr(n - 5, 4) != FrameChecksum(frame, n - 6)) {
    trace_.ShowTraceStatus(Message("校验不正确!"));
    return false;
  }
  // Only the unit that was asked (or the address a scan probes) may answer: an answer under
  // any other address would be taken for a unit of its own.
  if (store_.ResponseAddress != store_.TargetAddress) {
    trace_.ShowTraceStatus(Message("地址不正确!"));
    return false;
  }
  if (rtn != 0) {
    trace_.ShowTraceStatus(Message("返回码不正确!"));
    if (!EndRefusedWrite(rtn)) NoteRefusal();
    return false;
  }
  // A short status answer would decode as run state 0 with zero measurements.
  if (FirstPending(store_, kDispatchOrder) == RequestKind::Status &&
      FrameInfo(frame).size() < kStatusInfoLength) {
    trace_.ShowTraceStatus(Message("状态数据长度不正确!"));
    return false;
  }

  Dispatch(frame);
  if (store_.StatusRecord.RunState != kRunStateNotConnected)
    trace_.ShowTraceStatus(Message("数据接收正常!"));
  return true;
}

bool ResponseDispatcher::EndRefusedWrite(int returnCode) {
  UpsStateStore& s = store_;
  if (!s.AwaitingResponse || s.ResponseAddress != s.TargetAddress) return false;
  for (RequestKind kind : kDispatchOrder) {
    if (!s.IsPending(kind)) continue;
    if (!IsWriteRequest(kind)) return false;
    Clear(kind);
    s.RetryCount = 0;
    ReportWrite(kind, WriteResult::Refused, returnCode);
    return true;
  }
  return false;
}

void ResponseDispatcher::ReportWrite(RequestKind kind, WriteResult result, int returnCode) {
  if (writes_) writes_->WriteFinished({kind, store_.TargetAddress, result, returnCode});
}

void ResponseDispatcher::Clear(RequestKind kind) {
  store_.Lower(kind);
  store_.AwaitingResponse = false;
  refusals_[Index(kind)] = 0;
}

void ResponseDispatcher::NoteRefusal() {
  UpsStateStore& s = store_;
  if (!s.AwaitingResponse) return;
  const std::optional<RequestKind> onLine = FirstPending(s, kSendPriority);
  if (!onLine || !IsClockRequest(*onLine)) return;
  if (++refusals_[Index(*onLine)] < kClockRefusalLimit) return;
  // Dropped here rather than given up by the poll cycle: the unit answered, so it is not
  // lost, and the request never comes back in place of a machine or per-phase query.
  Clear(*onLine);
  s.RetryCount = 0;
  if (admin_) admin_->ClockRequestRefused(*onLine == RequestKind::SetClock);
}

void ResponseDispatcher::Dispatch(std::string_view frame) {
  UpsStateStore& s = store_;
  for (RequestKind kind : kDispatchOrder) {
    if (!s.IsPending(kind)) continue;
    switch (kind) {
      case RequestKind::QueryRating:
        DecodeRating(s, frame);
        Clear(kind);
        s.ResponseMarks[4] = kRaised;
        break;
      case RequestKind::ManufacturerInfo:
        // The probe flag stays raised for the whole scan.
        s.AwaitingResponse = false;
        scan_.RecordScanAnswer();
        break;
      case RequestKind::Status:
        statusDecoder_.DecodeStatusResponse(frame);
        Clear(kind);
        s.ResponseMarks[1] = kRaised;
        break;
      case RequestKind::ParallelInfo:
        if (frame.size() <= kMaxParallelFrameLength) {
          DecodeParallelInfo(s, frame);
          s.ResponseMarks[5] = kRaised;
        }
        Clear(kind);
        break;
      case RequestKind::QueryCalibration:
        DecodeCalibration(s, frame);
        Clear(kind);
        s.ResponseMarks[6] = kRaised;
        break;
      case RequestKind::QueryClock:
        DecodeModuleClock(s, frame);
        Clear(kind);
        s.ResponseMarks[7] = kRaised;
        break;
      case RequestKind::MachineInfo:
        // Flag and AwaitingResponse stay raised; the next poll tick ends every machine query.
        DecodeMachineInfo(s, frame);
        s.ResponseMarks[8] = kRaised;
        if (IsUpsAddress(s.ResponseAddress) && s.CommLost[s.ResponseAddress])
          s.FirstStatusWanted[s.ResponseAddress] = true;
        break;
      case RequestKind::InputPhaseInfo:
        DecodeInputPhaseInfo(s, frame);
        Clear(kind);
        break;
      case RequestKind::Control:
      case RequestKind::SetRating:
      case RequestKind::SetMachineType:
      case RequestKind::SetCalibration:
      case RequestKind::SetClock:
        Clear(kind);  // these answers carry nothing
        if (IsWriteRequest(kind)) ReportWrite(kind, WriteResult::Accepted, 0);
        break;
    }
    return;
  }
}

void ResponseDispatcher::HandleResponseFrame(std::string_view frame) {
  if (!ValidateAndDispatch(frame)) return;
  display_.DisplayResponse();
  trace_.TraceValidFrame(frame);
}

}  // namespace tesmo
