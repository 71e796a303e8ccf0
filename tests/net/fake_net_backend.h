#pragma once
// A monitor as the network UPS server sees it: per-unit snapshots the test fills, a clock
// it moves, and a record of the control commands handed over.

#include <optional>
#include <vector>

#include <QString>

#include "net/net_backend.h"
#include "state/display_state.h"
#include "support/fakes.h"

namespace tesmo::test {

// A status record of a unit on mains, charging: run state 3, switch words as the
// simulator's default unit (rectifier and mains supply, inverter supplying the output).
TStatusRecord MainsStatus();
// The same unit on battery (run state 4, battery supply, not charging).
TStatusRecord BatteryStatus();

class FakeNetBackend final : public NetUpsBackend {
 public:
  const UnitSnapshot& Snapshot(int address) const override { return Units[Index(address)]; }
  bool UnitAnswered(int address) const override { return Units[Index(address)].EverAnswered; }
  bool UnitLost(int address) const override { return Units[Index(address)].ContactLost; }
  bool DemoActive() const override { return Demo; }
  QDateTime Now() const override { return Clock.Now(); }
  std::int64_t MonotonicMs() const override { return Clock.MonotonicMilliseconds(); }
  std::uint8_t MachineType(int address) const override { return MachineTypes[Index(address)]; }
  std::int32_t SelfTestTime() const override { return SelfTest; }
  bool ControlPending() const override { return Pending; }
  std::optional<QString> SubmitControl(const ControlInputs& inputs) override {
    if (Refusal) return Refusal;
    Submitted.push_back(inputs);
    if (PendAfterSubmit) Pending = true;
    return std::nullopt;
  }

  void WatchControls(ControlListener ended) override { Watcher = std::move(ended); }
  std::vector<NetEventLine> EventLines() const override { return Lines; }

  // The control request handed over has ended.
  void EndControl(int address, bool carriedOut) {
    Pending = false;
    if (Watcher) Watcher(address, carriedOut);
  }

  // The unit answered a status now.
  void Answer(int address, const TStatusRecord& status);
  UnitSnapshot& Unit(int address) { return Units[Index(address)]; }

  FakeClock Clock;
  UnitSnapshots Units{};
  PerUps<std::uint8_t> MachineTypes{1, 1, 1, 1, 1};
  bool Demo = false;
  std::int32_t SelfTest = 5;
  bool Pending = false;
  bool PendAfterSubmit = true;
  std::optional<QString> Refusal;
  std::vector<ControlInputs> Submitted;
  ControlListener Watcher;
  std::vector<NetEventLine> Lines;

 private:
  static std::size_t Index(int address) {
    return IsUpsAddress(address) ? static_cast<std::size_t>(address) : 0;
  }
};

}  // namespace tesmo::test
