#pragma once
// What the network UPS server reads from the monitor and how it hands over a command.
// The monitor's core implements it; tests use a fake.

#include <cstdint>
#include <functional>
#include <optional>

#include <QDateTime>
#include <QString>

#include <vector>

#include "admin/ups_control.h"
#include "power/dormancy_ports.h"
#include "state/unit_snapshot.h"

namespace tesmo {

// A countdown to this computer's shutdown action that runs for a unit.
struct NetCountdown {
  CountdownReason Reason = CountdownReason::BatteryLow;
  std::int64_t SecondsLeft = 0;
};

// A line of the monitor's event list, numbered from 1 in the order the lines came.
struct NetEventLine {
  std::uint64_t Sequence = 0;
  QDateTime Time;
  int Address = 0;  // 0: no unit
  QString Event;    // the event command's key; empty for a line that runs none
  QString Text;     // the line as the event list shows it
};

// How many event lines a client can get from before it connected.
inline constexpr std::size_t kNetEventLinesKept = 200;

class NetUpsBackend {
 public:
  virtual ~NetUpsBackend() = default;

  // What the monitor last learned from the unit at address 1..4.
  virtual const UnitSnapshot& Snapshot(int address) const = 0;
  // The unit has answered at least once since start (only such units are offered).
  virtual bool UnitAnswered(int address) const = 0;
  // Contact with the unit counts as lost (give-up of the poll cycle, or run state 11).
  virtual bool UnitLost(int address) const = 0;
  // Demo playback runs: its values must not leave the program.
  virtual bool DemoActive() const = 0;
  // The monitor's clock.
  virtual QDateTime Now() const = 0;
  // Its monotonic reading (Clock::MonotonicMilliseconds): every wait is measured on it.
  virtual std::int64_t MonotonicMs() const = 0;
  // Display type of the unit (0, 1, 2 = three input phases).
  virtual std::uint8_t MachineType(int address) const = 0;
  // The self-test duration the control dialog would offer.
  virtual std::int32_t SelfTestTime() const = 0;

  // A control command is waiting to go out or for its answer.
  virtual bool ControlPending() const = 0;
  // Hands inputs to the poll cycle as the control dialog does. Nothing when accepted, else
  // why not (English, for the log).
  virtual std::optional<QString> SubmitControl(const ControlInputs& inputs) = 0;
  // ended(address, carriedOut) is called whenever a control request ends: the unit carried
  // it out, refused it or never answered it. One listener; a later call replaces it, an
  // empty one stops the calls.
  using ControlListener = std::function<void(int address, bool carriedOut)>;
  virtual void WatchControls(ControlListener ended) = 0;

  // The alarm list of the unit is held back (a burst of alarm changes).
  virtual bool AlarmListHeld(int /*address*/) const { return false; }
  // The unit's last status answer has missed more than two status rounds.
  virtual bool StatusOld(int /*address*/) const { return false; }
  // The countdown running for the unit that ends first, if any.
  virtual std::optional<NetCountdown> Countdown(int /*address*/) const { return std::nullopt; }
  // Cancels the countdowns running for the unit as the notices' "Cancel dormancy" does.
  // False when none ran.
  virtual bool CancelCountdown(int /*address*/) { return false; }
  // The last kNetEventLinesKept event lines, oldest first.
  virtual std::vector<NetEventLine> EventLines() const { return {}; }
  // Up to count whole records of the event log (208 bytes each) from record first on, and
  // in total how many it holds; nothing (total 0) without a log.
  virtual QByteArray EventRecords(std::uint64_t /*first*/, int /*count*/,
                                  std::uint64_t* total) const {
    *total = 0;
    return {};
  }
};

// Records of the event log sent in one answer of LIST RECORDS.
inline constexpr int kNetRecordsPerAnswer = 64;

}  // namespace tesmo
