#include "link/poll_cycle.h"

#include "state/status_texts.h"

namespace tesmo {

PollCycle::PollCycle(UpsStateStore& store, RequestSender& requests, UpsScan& scan,
                     const Clock& clock, MonitorView& view, CommunicationEvents& events,
                     TraceSink& trace, PortRestarter& restarter)
    : store_(store),
      requests_(requests),
      scan_(scan),
      clock_(clock),
      view_(view),
      events_(events),
      trace_(trace),
      restarter_(restarter) {}

void PollCycle::PollTick() {
  // The demo only replaces what the window draws: the units are polled and protected
  // all the same.
  UpsStateStore& s = store_;
  ++s.TickCount;
  if (s.TickCount == kMachineRoundTicks) s.RatedPowerPollAddress = 1;

  // The dispatcher leaves the machine query raised after its answer; every tick ends it,
  // answered or not, so it is never re-sent and never counts against a UPS.
  if (s.IsPending(RequestKind::MachineInfo)) {
    s.Lower(RequestKind::MachineInfo);
    s.AwaitingResponse = false;
  }

  if (!s.DiscoveryActive && s.AwaitingResponse) {
    if (s.RetryCount == 0) {
      s.RetryCount = 1;
      requests_.SendPendingRequest();  // the same request: its flag is still the highest
      return;
    }
    GiveUp();
  }

  if (s.DiscoveryActive) {
    scan_.ScanStep();
    return;
  }
  NextRequest();
}

void PollCycle::GiveUp() {
  UpsStateStore& s = store_;
  s.RetryCount = 0;
  s.AwaitingResponse = false;
  const std::optional<RequestKind> given = CancelOnePending();
  if (given && IsWriteRequest(*given) && writes_)
    writes_->WriteFinished({*given, s.TargetAddress, WriteResult::NoAnswer, 0});
  // A unit that answers its status but not this extra query is not lost.
  if (given == RequestKind::QueryRating && quietRating_) return;
  const int a = s.TargetAddress;
  if (!IsUpsAddress(a)) return;
  s.UpsOnline[a] = 0;
  s.OnlineLedLit[a] = false;
  view_.SetOnlineLed(a, false);
  if (s.Selector.Shows(a)) view_.ShowModeIndicator(kRunStateNotConnected);
  // One event per loss, however many requests to it are given up afterwards.
  if (!s.CommLost[a]) {
    events_.CommunicationLost(a);
    s.CommLost[a] = true;
  }
}

std::optional<RequestKind> PollCycle::CancelOnePending() {
  for (RequestKind kind : kCancelOrder) {
    if (store_.IsPending(kind)) {
      store_.Lower(kind);
      return kind;
    }
  }
  return std::nullopt;
}

void PollCycle::NextRequest() {
  for (const PollBranch& branch : kPollBranches) {
    if (Holds(branch)) {
      Do(branch);
      return;
    }
  }
  // Before the first machine round nothing is asked.
}

bool PollCycle::Holds(const PollBranch& branch) const {
  const UpsStateStore& s = store_;
  switch (branch.Branch) {
    case PollBranchKind::Asked:
      return Asked(branch.Kind);
    case PollBranchKind::InputPhase:
      return s.InputPhaseCount == 3;
    case PollBranchKind::FirstStatus:
      return FirstStatusAddress() != 0;
    case PollBranchKind::UnitRating:
      return RatingAddress() != 0;
    case PollBranchKind::MachineRound:
      return s.TickCount >= kMachineRoundTicks;
    case PollBranchKind::StatusRotation:
      return s.StatusRotationStarted;
  }
  return false;
}

void PollCycle::Do(const PollBranch& branch) {
  UpsStateStore& s = store_;
  switch (branch.Target) {
    case PollTarget::MainUps:
      TargetMainUps();
      break;
    case PollTarget::ControlTarget:
      if (asked_[Index(branch.Kind)])
        s.TargetAddress = static_cast<std::uint8_t>(asked_[Index(branch.Kind)]->Target);
      break;
    case PollTarget::ModelAddress:
      s.TargetAddress = s.ModelAddress;
      break;
    case PollTarget::Own:
      break;
  }
  switch (branch.Branch) {
    case PollBranchKind::Asked: {
      std::optional<RequestPayload>& asked = asked_[Index(branch.Kind)];
      requests_.Carry(branch.Kind, *asked);
      asked.reset();
      Send(branch.Kind);
      break;
    }
    case PollBranchKind::InputPhase:
      Send(branch.Kind);
      s.InputPhaseCount = 0;
      break;
    case PollBranchKind::FirstStatus: {
      const int a = FirstStatusAddress();
      s.FirstStatusWanted[a] = false;
      s.TargetAddress = static_cast<std::uint8_t>(a);
      Send(branch.Kind);
      break;
    }
    case PollBranchKind::UnitRating: {
      const int a = RatingAddress();
      ratingWanted_[a] = false;
      s.TargetAddress = static_cast<std::uint8_t>(a);
      Send(branch.Kind);
      quietRating_ = true;
      break;
    }
    case PollBranchKind::MachineRound:
      MachineRound();
      break;
    case PollBranchKind::StatusRotation:
      StatusRotation();
      break;
  }
}

void PollCycle::Ask(RequestKind kind, const RequestPayload& payload) {
  asked_[Index(kind)] = payload;
}

void PollCycle::Send(RequestKind kind) {
  // A new request gets its own re-send. Left at 1 after an answered re-send, the count would
  // give the next silent request up at once and report a loss for a UPS that answers.
  store_.RetryCount = 0;
  if (kind == RequestKind::QueryRating) quietRating_ = false;
  store_.Raise(kind);
  store_.AwaitingResponse = true;
  requests_.SendPendingRequest();
}

int PollCycle::FirstStatusAddress() const {
  for (int a = 1; a <= kMaxUps; ++a)
    if (store_.FirstStatusWanted[a]) return a;
  return 0;
}

int PollCycle::RatingAddress() const {
  for (int a = 1; a <= kMaxUps; ++a)
    if (ratingWanted_[a] && store_.UpsOnline[a] != 0 && !store_.CommLost[a]) return a;
  return 0;
}

void PollCycle::WantRating(int address) {
  if (IsUpsAddress(address)) ratingWanted_[address] = true;
}

void PollCycle::TargetMainUps() {
  const MainUpsSelector& selector = store_.Selector;
  if (!selector.Text.isEmpty())
    store_.TargetAddress = static_cast<std::uint8_t>(selector.Address());
}

void PollCycle::MachineRound() {
  UpsStateStore& s = store_;
  const std::uint8_t address = s.RatedPowerPollAddress;
  s.TargetAddress = address;
  Send(RequestKind::MachineInfo);
  if (address == kMaxUps) s.TickCount = 0;
  s.RatedPowerPollAddress = static_cast<std::uint8_t>(address + 1);
  s.StatusRotationStarted = true;
}

void PollCycle::StatusRotation() {
  UpsStateStore& s = store_;
  int i = s.StatusPollIndex;
  while (i <= kMaxUps && (i < 1 || s.UpsOnline[i] == 0)) ++i;
  s.StatusPollIndex = static_cast<std::uint8_t>(i);

  if (i > kMaxUps) {
    // Nobody left to ask in this round: the parallel information of the main UPS.
    TargetMainUps();
    Send(RequestKind::ParallelInfo);
    s.StatusPollIndex = 1;
    EndOfRound();
  } else if (i == kMaxUps) {
    s.TargetAddress = kMaxUps;
    Send(RequestKind::Status);
    Ask(RequestKind::ParallelInfo, {});  // the next free tick asks the parallel information
    s.StatusPollIndex = 1;
    EndOfRound();
  } else {
    s.TargetAddress = static_cast<std::uint8_t>(i);
    Send(RequestKind::Status);
    s.StatusPollIndex = static_cast<std::uint8_t>(i + 1);
  }
}

void PollCycle::EndOfRound() {
  UpsStateStore& s = store_;
  ++s.CompletedStatusRounds;
  if (++s.StatusRoundCount >= kRoundsBetweenRetries) {
    // Units given up on are presumed answering again and get another chance.
    for (int a = 1; a <= kMaxUps; ++a) s.UpsOnline[a] = -1;
    s.StatusRoundCount = 0;
  }
}

void PollCycle::SuperviseLink() {
  if (restarter_.WaitingForPort()) return;
  UpsStateStore& s = store_;
  if (s.DiscoveryActive) return;  // the scan supervisor keeps the time-outs then
  const std::int64_t silence = clock_.MonotonicMilliseconds() - s.LastReceiveStartMs;
  if (silence <= kSilenceMs) {
    view_.SetCommunicationLed(true);
    return;
  }
  // A port lost to a read error is reopened even before any unit has answered on it.
  if (silence > kRestartSilenceMs && (s.RestartAllowed || restarter_.PortLost())) {
    // A port that does not reopen ends this tick; the next tick tries again.
    if (!restarter_.RestartPort()) return;
    // The silence is counted anew.
    s.LastReceiveStart = clock_.Now();
    s.LastReceiveStartMs = clock_.MonotonicMilliseconds();
  }
  view_.SetCommunicationLed(false);
  PollTick();
  trace_.ShowTraceStatus(QString::fromUtf8("无数据回应!"));
}

}  // namespace tesmo
