/*
 * Describes each request kind by its CID2, its LENID and an optional INFO builder, and sends one
 * request at a time. Callers store a payload per kind with Carry. BuildRequest builds INFO from
 * that payload, writes the frame for TargetAddress into TxFrame, then sends and traces it.
 * SendPendingRequest chooses the kind that goes out.
 */
#include "protocol/command_set.h"

#include "codec/frame_codec.h"
#include "state/answer_decoders.h"

namespace tesmo {

namespace {

std::string ControlInfo(const RequestPayload& s) {
  return FormatHex2(s.ControlCommand) + FormatHex4(s.ControlParameter);
}

std::string SetRatingInfo(const RequestPayload& s) { return EncodeRatingInfo(s.Rating); }

// The double modulo keeps the code in 0..99 even when it is negative: -25 gives 75, and 175 gives
// 75, so each digit is 0..9.
std::string SetMachineTypeInfo(const RequestPayload& s) {
  // "00" and the two decimal digits of the code: 75 gives 0075.
  const int code = ((s.MachineTypeCode % 100) + 100) % 100;
  std::string info = "00";
  info += static_cast<char>('0' + code / 10);
  info += static_cast<char>('0' + code % 10);
  return info;
}

std::string SetCalibrationInfo(const RequestPayload& s) {
  std::string info;
  for (std::int32_t v : s.Calibration) info += FormatHex4(v);
  return info;
}

// The year takes four characters and each of the other five fields takes two, for 14 in all, the
// same as the clock row's LENID.
std::string SetClockInfo(const RequestPayload& s) {
  const TModuleClock& c = s.Clock;
  return FormatHex4(c.Year) + FormatHex2(c.Month) + FormatHex2(c.Day) + FormatHex2(c.Hour) +
         FormatHex2(c.Minute) + FormatHex2(c.Second);
}

// Indexed by RequestKind. The control request carries six INFO characters under LENID 2.
constexpr std::array<RequestSpec, kRequestKindCount> kRequests = {{
    {RequestKind::ManufacturerInfo, 0x82, 0, nullptr},
    {RequestKind::Status, 0x80, 0, nullptr},
    {RequestKind::QueryRating, 0x83, 0, nullptr},
    {RequestKind::ParallelInfo, 0x82, 0, nullptr},
    {RequestKind::QueryCalibration, 0x85, 0, nullptr},
    {RequestKind::QueryClock, 0x4D, 0, nullptr},
    {RequestKind::MachineInfo, 0x8A, 0, nullptr},
    {RequestKind::InputPhaseInfo, 0x8B, 0, nullptr},
    {RequestKind::Control, 0x90, 2, &ControlInfo},
    {RequestKind::SetRating, 0xA4, 28, &SetRatingInfo},
    {RequestKind::SetMachineType, 0xA2, 4, &SetMachineTypeInfo},
    {RequestKind::SetCalibration, 0xA0, 48, &SetCalibrationInfo},
    {RequestKind::SetClock, 0x4E, 14, &SetClockInfo},
}};

// Checked at compile time: each row must sit at its own kind's index, because SpecOf indexes the
// table directly.
static_assert([] {
  for (std::size_t i = 0; i < kRequests.size(); ++i)
    if (Index(kRequests[i].Kind) != i) return false;
  return true;
}());

}  // namespace

const RequestSpec& SpecOf(RequestKind kind) { return kRequests[Index(kind)]; }

RequestSender::RequestSender(UpsStateStore& store, FrameSender& sender, TraceSink& trace)
    : store_(store), sender_(sender), trace_(trace) {}

void RequestSender::BuildRequest(RequestKind kind) {
  const RequestSpec& request = SpecOf(kind);
  // A kind never given to Carry uses a default-constructed payload.
  const std::string info = request.Info ? request.Info(carried_[Index(kind)]) : std::string();
  BuildRequestFrame(store_.TxFrame, store_.TargetAddress, request.Cid2, request.Lenid, info);
  const std::string_view frame = store_.TxFrame.Text();
  sender_.SendRequestFrame(frame);
  trace_.TraceSentFrame(frame);
}

// Only the first raised flag in kSendPriority goes out, so with Status and QueryClock both raised,
// Status is sent. The flag is not lowered here, so the same kind is picked again until something
// lowers it.
void RequestSender::SendPendingRequest() {
  for (RequestKind kind : kSendPriority) {
    if (store_.IsPending(kind)) {
      BuildRequest(kind);
      return;
    }
  }
}

}  // namespace tesmo
