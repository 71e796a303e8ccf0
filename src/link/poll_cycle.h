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
  ControlTarget,  // the address the control dialog chose
  ModelAddress,   // the UPS whose machine answer reported three input phases
  Own,            // the machine round and the status rotation choose for themselves
};

enum class PollBranchKind : std::uint8_t {
  Trigger,         // a request trigger of a dialog is non-zero
  InputPhase,      // InputPhaseCount is 3
  FirstStatus,     // a unit's first machine answer came: its status at once
  UnitRating,      // a unit answers again: its rated parameters, once
  MachineRound,    // TickCount reached 15
  StatusRotation,  // the first machine query went out
};

struct PollBranch {
  PollBranchKind Branch;
  std::int32_t UpsStateStore::*Trigger;  // Trigger rows only; reset once the request is out
  RequestKind Kind;
  PollTarget Target;
};

// In order; the first row whose condition holds is done.
inline constexpr std::array<PollBranch, 14> kPollBranches = {{
    {PollBranchKind::Trigger, &UpsStateStore::QueryRatingRequested, RequestKind::QueryRating,
     PollTarget::MainUps},
    {PollBranchKind::Trigger, &UpsStateStore::ControlRequested, RequestKind::Control,
     PollTarget::ControlTarget},
    {PollBranchKind::Trigger, &UpsStateStore::SetRatingRequested, RequestKind::SetRating,
     PollTarget::MainUps},
    {PollBranchKind::Trigger, &UpsStateStore::SetMachineTypeRequested, RequestKind::SetMachineType,
     PollTarget::MainUps},
    {PollBranchKind::Trigger, &UpsStateStore::ParallelInfoRequested, RequestKind::ParallelInfo,
     PollTarget::MainUps},
    {PollBranchKind::Trigger, &UpsStateStore::QueryCalibrationRequested,
     RequestKind::QueryCalibration, PollTarget::MainUps},
    {PollBranchKind::Trigger, &UpsStateStore::SetCalibrationRequested, RequestKind::SetCalibration,
     PollTarget::MainUps},
    {PollBranchKind::Trigger, &UpsStateStore::SetClockRequested, RequestKind::SetClock,
     PollTarget::MainUps},
    {PollBranchKind::Trigger, &UpsStateStore::QueryClockRequested, RequestKind::QueryClock,
     PollTarget::MainUps},
    {PollBranchKind::InputPhase, nullptr, RequestKind::InputPhaseInfo, PollTarget::ModelAddress},
    {PollBranchKind::FirstStatus, nullptr, RequestKind::Status, PollTarget::Own},
    {PollBranchKind::UnitRating, nullptr, RequestKind::QueryRating, PollTarget::Own},
    {PollBranchKind::MachineRound, nullptr, RequestKind::MachineInfo, PollTarget::Own},
    {PollBranchKind::StatusRotation, nullptr, RequestKind::Status, PollTarget::Own},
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

class PollCycle final : public PollTicker {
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

 private:
  void GiveUp();
  void NextRequest();
  bool Holds(const PollBranch& branch) const;
  void Do(const PollBranch& branch);
  void Ask(RequestKind kind);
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
  bool quietRating_ = false;
};

}  // namespace tesmo
