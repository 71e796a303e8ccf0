/*
 * Answers a network server's questions from a MonitorCore it borrows. Unit state, countdowns,
 * event lines and the event records file are read out, and control requests and countdown cancels
 * go in. Two direct connections to the core keep state here: one appends each new event line to a
 * bounded, numbered queue, and the other passes control write outcomes to the single listener set
 * by WatchControls. ShareNetworkNames gives the core two lambdas that read names from the settings
 * and NUT status from the server.
 */
#include "net/monitor_net_backend.h"

#include <algorithm>
#include <cmath>

#include <QFile>

#include "events/event_record.h"
#include "net/net_ups_server.h"
#include "net/net_variables.h"

namespace tesmo {
namespace {

// Index 0 of the per-unit tables is never used by a unit; it stands in for a bad address.
std::size_t Index(int address) {
  return IsUpsAddress(address) ? static_cast<std::size_t>(address) : 0;
}

}  // namespace

const UnitSnapshot& MonitorNetBackend::Snapshot(int address) const {
  return core_.units[Index(address)];
}

bool MonitorNetBackend::UnitAnswered(int address) const {
  // A bad address counts as never answered here and as lost below.
  return IsUpsAddress(address) && core_.units[Index(address)].EverAnswered;
}

bool MonitorNetBackend::UnitLost(int address) const {
  return !IsUpsAddress(address) || core_.units[Index(address)].ContactLost;
}

std::uint8_t MonitorNetBackend::MachineType(int address) const {
  return static_cast<std::uint8_t>(core_.MachineType(address));
}

bool MonitorNetBackend::ControlPending() const {
  return core_.RequestOutstanding(RequestKind::Control);
}

MonitorNetBackend::MonitorNetBackend(MonitorCore& core) : core_(core) {
  lines_ = QObject::connect(
      &core_, &MonitorCore::EventLineAdded, &core_,
      [this](const CoreEventLine& line) {
        // Each line is numbered one above the last. Once more than kNetEventLinesKept are held the
        // oldest is dropped, so numbers keep rising while the front of the queue moves on.
        eventLines_.push_back({++lastSequence_, line.Time, line.Address, line.Event, line.Line});
        if (eventLines_.size() > kNetEventLinesKept) eventLines_.pop_front();
      },
      Qt::DirectConnection);
}

// Both connections use the core as their context and would outlive this object; the event-line
// lambda captures this, so both are cut here.
MonitorNetBackend::~MonitorNetBackend() {
  QObject::disconnect(watch_);
  QObject::disconnect(lines_);
}

bool MonitorNetBackend::AlarmListHeld(int address) const {
  return IsUpsAddress(address) && core_.events.AlarmBurstHeld[Index(address)];
}

bool MonitorNetBackend::StatusOld(int address) const { return core_.StatusIsOld(address); }

std::optional<NetCountdown> MonitorNetBackend::Countdown(int address) const {
  const auto running = core_.Dormancy().FirstRunning(address);
  if (!running) return std::nullopt;
  // Whole seconds, rounded up: 0 only once it is due.
  const auto seconds = static_cast<std::int64_t>(std::ceil(running->MinutesLeft * 60.0));
  return NetCountdown{running->Reason, std::max<std::int64_t>(0, seconds)};
}

bool MonitorNetBackend::CancelCountdown(int address) {
  if (!core_.Dormancy().CancelRunning(address)) return false;
  // The cancel is told now rather than at the next second's tick, so a client that asks
  // right after sees it done.
  core_.CountdownTick();
  return true;
}

std::vector<NetEventLine> MonitorNetBackend::EventLines() const {
  return {eventLines_.begin(), eventLines_.end()};
}

QByteArray MonitorNetBackend::EventRecords(std::uint64_t first, int count,
                                           std::uint64_t* total) const {
  *total = 0;
  QFile file(core_.Records().FilePath());
  if (!file.open(QIODevice::ReadOnly)) return {};
  const auto whole = static_cast<std::uint64_t>(file.size()) / kEventRecordSize;
  *total = whole;
  if (first >= whole || count <= 0) return {};
  // Example: 10 whole records, first 8, count 5 give n = 2, records 8 and 9.
  const std::uint64_t n = std::min<std::uint64_t>(static_cast<std::uint64_t>(count), whole - first);
  if (!file.seek(static_cast<qint64>(first * kEventRecordSize))) return {};
  QByteArray bytes = file.read(static_cast<qint64>(n * kEventRecordSize));
  // A record being written as we read is left for the next answer.
  bytes.truncate(bytes.size() - bytes.size() % static_cast<qsizetype>(kEventRecordSize));
  return bytes;
}

void MonitorNetBackend::WatchControls(ControlListener ended) {
  // A new listener replaces the previous one, and an empty listener only removes it.
  QObject::disconnect(watch_);
  if (!ended) return;
  // Direct: told inside the poll cycle's step, before anyone can ask for the outcome.
  watch_ = QObject::connect(
      &core_, &MonitorCore::WriteEnded, &core_,
      [ended = std::move(ended)](const WriteOutcome& outcome) {
        if (outcome.Kind == RequestKind::Control)
          ended(outcome.Address, outcome.Result == WriteResult::Accepted);
      },
      Qt::DirectConnection);
}

std::optional<QString> MonitorNetBackend::SubmitControl(const ControlInputs& inputs) {
  ApplyControlRequest(inputs, core_);
  // No error text is returned in any case.
  return std::nullopt;
}

void ShareNetworkNames(MonitorCore& core, NetUpsServer& server, const NetworkSettings& settings) {
  // The lambdas hold references to settings, core and server, so all three must stay valid for as
  // long as the core may call them. A unit with no snapshot or no status gives an empty string.
  core.NetworkUpsName = [&settings](int address) { return settings.UpsNames[address]; };
  core.NetworkUpsStatus = [&core, &server, &settings](int address) {
    const UnitSnapshot* unit = core.Unit(address);
    if (unit == nullptr || !unit->HasStatus) return QString();
    return NetUpsStatus(unit->Status, server.Protocol().FsdLatched(address),
                        settings.LowBatteryOnPreAlarm);
  };
}

}  // namespace tesmo
