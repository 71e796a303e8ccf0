#pragma once
// The network UPS server's view of the monitor core: the core's snapshots, clock, demo
// flag and machine types, its countdowns and event lines, and its control request, filled
// as the control dialog fills it.

#include <deque>

#include "core/monitor_core.h"
#include "net/net_backend.h"
#include "net/net_settings.h"

namespace tesmo {

class MonitorNetBackend final : public NetUpsBackend {
 public:
  // Keeps the event lines the core adds from now on.
  explicit MonitorNetBackend(MonitorCore& core);
  ~MonitorNetBackend() override;
  MonitorNetBackend(const MonitorNetBackend&) = delete;
  MonitorNetBackend& operator=(const MonitorNetBackend&) = delete;

  const UnitSnapshot& Snapshot(int address) const override;
  bool UnitAnswered(int address) const override;
  bool UnitLost(int address) const override;
  // The demo only replaces what the window draws; the units are polled all the same, so
  // the clients keep getting their real values.
  bool DemoActive() const override { return false; }
  QDateTime Now() const override { return core_.TimeSource().Now(); }
  std::int64_t MonotonicMs() const override { return core_.TimeSource().MonotonicMilliseconds(); }
  std::uint8_t MachineType(int address) const override;
  std::int32_t SelfTestTime() const override { return core_.settings.SelfTestTime; }
  // Raised and not yet sent, or sent and not yet answered.
  bool ControlPending() const override;
  std::optional<QString> SubmitControl(const ControlInputs& inputs) override;
  void WatchControls(ControlListener ended) override;
  bool AlarmListHeld(int address) const override;
  bool StatusOld(int address) const override;
  std::optional<NetCountdown> Countdown(int address) const override;
  bool CancelCountdown(int address) override;
  std::vector<NetEventLine> EventLines() const override;
  QByteArray EventRecords(std::uint64_t first, int count, std::uint64_t* total) const override;

 private:
  MonitorCore& core_;
  QMetaObject::Connection watch_;
  QMetaObject::Connection lines_;
  std::deque<NetEventLine> eventLines_;
  std::uint64_t lastSequence_ = 0;
};

class NetUpsServer;

// Lets the user's event command learn each unit's network name and status words as the
// server gives them; both are read at each event, so later settings count.
void ShareNetworkNames(MonitorCore& core, NetUpsServer& server, const NetworkSettings& settings);

}  // namespace tesmo
