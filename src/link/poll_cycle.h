#pragma once
// The poll cycle keeps one request on the line at a time and picks the next one. A tick
// first settles the outstanding request (one re-send, then give up), then either advances a
// running scan or takes the first branch of kPollBranches that applies: requests wanted by
// dialogs, the per-phase query, the machine round every fifteen ticks, the status rotation.

#include <array>
#include <cstdint>
#include <optional>

#include "codec/trace_sink.h"
#include "link/link_ports.h"
#include "link/ups_scan.h"
#include "protocol/command_set.h"
#include "protocol/response_dispatch.h"
#include "state/clock.h"
#include "state/core_ports.h"
#include "state/ups_state_store.h"

namespace tesmo {

// Where a branch sends its request.
enum class PollTarget : std::uint8_t {
  MainUps,        // the selector's address; TargetAddress unchanged while it is empty
  ControlTarget,  // the unit the control request names
  ModelAddress,   // the UPS whose machine answer reported three input phases
  Own,            // the machine round and the status rotation choose for themselves
};

enum class PollBranchKind : std::uint8_t {
  Asked,           // a request was asked for (dialogs, the network server, the round's end)
  InputPhase,      // InputPhaseCount is 3
  FirstStatus,     // a unit's first machine answer came: its status at once
  UnitRating,      // a unit answers again: its rated parameters, once
  MachineRound,    // TickCount reached 15
  StatusRotation,  // the first machine query went out
};

struct PollBranch {
  PollBranchKind Branch;
  RequestKind Kind;
  PollTarget Target;
};

// In order; the first row whose condition holds is done. The asked requests go out in this
// order, whatever order they were asked in.
inline constexpr std::array<PollBranch, 14> kPollBranches = {{
    {PollBranchKind::Asked, RequestKind::QueryRating, PollTarget::MainUps},
    {PollBranchKind::Asked, RequestKind::Control, PollTarget::ControlTarget},
    {PollBranchKind::Asked, RequestKind::SetRating, PollTarget::MainUps},
    {PollBranchKind::Asked, RequestKind::SetMachineType, PollTarget::MainUps},
    {PollBranchKind::Asked, RequestKind::ParallelInfo, PollTarget::MainUps},
    {PollBranchKind::Asked, RequestKind::QueryCalibration, PollTarget::MainUps},
    {PollBranchKind::Asked, RequestKind::SetCalibration, PollTarget::MainUps},
    {PollBranchKind::Asked, RequestKind::SetClock, PollTarget::MainUps},
    {PollBranchKind::Asked, RequestKind::QueryClock, PollTarget::MainUps},
    {PollBranchKind::InputPhase, RequestKind::InputPhaseInfo, PollTarget::ModelAddress},
    {PollBranchKind::FirstStatus, RequestKind::Status, PollTarget::Own},
    {PollBranchKind::UnitRating, RequestKind::QueryRating, PollTarget::Own},
    {PollBranchKind::MachineRound, RequestKind::MachineInfo, PollTarget::Own},
    {PollBranchKind::StatusRotation, RequestKind::Status, PollTarget::Own},
}};

// CancelOnePending lowers the first raised flag of this list. The clock requests and the
// machine query are not in it: an unanswered clock request stays raised and goes out again
// in place of a later, lower request. One the unit keeps refusing is dropped by dispatch.
inline constexpr std::array<RequestKind, 9> kCancelOrder = {
    RequestKind::Status,         RequestKind::QueryRating,      RequestKind::ParallelInfo,
    RequestKind::Control,        RequestKind::SetRating,        RequestKind::SetMachineType,
    RequestKind::SetCalibration, RequestKind::QueryCalibration, RequestKind::InputPhaseInfo,
};

inline constexpr std::int32_t kMachineRoundTicks = 15;
inline constexpr int kRoundsBetweenRetries = 5;
// The silence after which the communication indicator goes off and the supervisor drives
// the ticks, and the one after which the port may be reopened.
inline constexpr std::int64_t kSilenceMs = 1500;
inline constexpr std::int64_t kRestartSilenceMs = 20000;

class PollCycle final : public PollTicker, public RequestAsker {
 public:
  PollCycle(UpsStateStore& store, RequestSender& requests, UpsScan& scan, const Clock& clock,
            MonitorView& view, CommunicationEvents& events, TraceSink& trace,
            PortRestarter& restarter);

  // Runs after every received chunk and, while the line is silent, from SuperviseLink.
  void PollTick() override;
  // Lowers the first raised flag of kCancelOrder and names it.
  std::optional<RequestKind> CancelOnePending();
  // Told when a write request is given up unanswered; none by default.
  void SetWriteOutcomeSink(WriteOutcomeSink* sink) { writes_ = sink; }
  // The link supervisor timer (every 1000 ms).
  void SuperviseLink();

  // Asks the rated parameters of the unit at address on a free tick, once (the network
  // server serves them). Such a query is nobody's dialog's, and a unit that leaves it
  // unanswered is not given up on for it.
  void WantRating(int address);
  // The rating query last sent was one of WantRating's.
  bool QuietRatingAsked() const { return quietRating_; }

  // Queues a request for the next free tick (see kPollBranches for the order).
  void Ask(RequestKind kind, const RequestPayload& payload) override;
  // A request of this kind was asked for and has not gone out yet.
  bool Asked(RequestKind kind) const { return asked_[Index(kind)].has_value(); }
  // What a request asked for and not yet sent carries.
  const std::optional<RequestPayload>& Waiting(RequestKind kind) const {
    return asked_[Index(kind)];
  }
  // Asked for and not yet gone out, or on the line and not yet answered.
  bool Outstanding(RequestKind kind) const { return Asked(kind) || store_.IsPending(kind); }

 private:
  void GiveUp();
  void NextRequest();
  bool Holds(const PollBranch& branch) const;
  void Do(const PollBranch& branch);
  // Raises the flag of kind and sends it.
  void Send(RequestKind kind);
  void TargetMainUps();
  // The first unit whose status is wanted at once, 0 when none.
  int FirstStatusAddress() const;
  // The first unit whose rating is wanted and which still answers, 0 when none.
  int RatingAddress() const;
  void MachineRound();
  void StatusRotation();
  void EndOfRound();

  UpsStateStore& store_;
  RequestSender& requests_;
  UpsScan& scan_;
  const Clock& clock_;
  MonitorView& view_;
  CommunicationEvents& events_;
  TraceSink& trace_;
  PortRestarter& restarter_;
  WriteOutcomeSink* writes_ = nullptr;
  PerUps<bool> ratingWanted_{};
  // The requests asked for and not yet sent, with what they carry.
  std::array<std::optional<RequestPayload>, kRequestKindCount> asked_{};
  bool quietRating_ = false;
};

}  // namespace tesmo
