#pragma once
// A whole MonitorCore for protection tests: simulated time, a power control that only
// records, recording notices, an event list that keeps its lines and a fake serial line.
// Status answers and give-ups enter through the dispatcher and the poll cycle.

#include <memory>
#include <string>

#include <QTemporaryDir>

#include "codec/frame_codec.h"
#include "core/monitor_core.h"
#include "core/null_views.h"
#include "power/power_fakes.h"
#include "power/qt_app.h"
#include "support/fake_line.h"
#include "support/fakes.h"
#include "support/frames.h"

namespace tesmo::test {

// Every view but the notices shows nothing; the event list is kept.
class QuietViews final : public NullViews {
 public:
  void AppendEventLine(const QString& line) override { Lines << line; }
  QStringList Lines;
};

// Waits inside the core (reopening the port) move the simulated clock on.
class FakeClockPump final : public EventPump {
 public:
  explicit FakeClockPump(FakeClock& clock) : clock_(clock) {}
  void ProcessEventsFor(std::uint32_t milliseconds) override { clock_.Advance(milliseconds); }

 private:
  FakeClock& clock_;
};

class CoreRig {
 public:
  CoreRig() {
    EnsureApplication();
    CoreEnvironment environment;
    environment.IniFile = dir.filePath(QStringLiteral("UpsIni.ini"));
    environment.LogDirectory = dir.filePath(QStringLiteral("Record/"));
    environment.ClockOverride = &clock;
    environment.PumpOverride = &pump;
    auto power = std::make_unique<FakePowerControl>();
    Power = power.get();
    environment.PowerOverride = std::move(power);
    auto line = std::make_unique<FakeLine>();
    Line = line.get();
    environment.LineOverride = std::move(line);
    core = std::make_unique<MonitorCore>(std::move(environment));
    core->Attach(CoreViews{views, views, views, views, views, notices, views, views});
    core->settings.LogDirectory = dir.filePath(QStringLiteral("Record/"));
    core->settings.bNeedDormancy = true;
    core->settings.TimeAfterBattVLow = 0.5;
  }

  // A status answer of that unit, as the dispatcher gets it for the raised request.
  void Status(int address, int runState, int alarmWord2 = 0) {
    UpsStateStore& s = core->store;
    s.PendingFlags.fill(0);
    s.Raise(RequestKind::Status);
    s.TargetAddress = static_cast<std::uint8_t>(address);
    s.AwaitingResponse = true;
    const std::string info = FormatHex2(runState) + "0000" + "0048" + "6028" + "0000" +
                             FormatHex4(alarmWord2) + "0000" + "0000" + std::string(96, '0');
    core->Link().Dispatcher().HandleResponseFrame(AnswerFrame(address, info));
  }

  // The status request to that unit goes unanswered twice: the poll cycle gives it up.
  void GiveUp(int address) {
    UpsStateStore& s = core->store;
    s.PendingFlags.fill(0);
    s.Raise(RequestKind::Status);
    s.TargetAddress = static_cast<std::uint8_t>(address);
    s.AwaitingResponse = true;
    s.RetryCount = 1;
    core->Link().Poll().PollTick();
  }

  bool LostArmed(int address) const {
    return core->dormancy.CountdownState[address].LostOnBatteryArmed;
  }

  QTemporaryDir dir;
  FakeClock clock;
  FakeClockPump pump{clock};
  QuietViews views;
  RecordingNotices notices;
  FakePowerControl* Power = nullptr;
  FakeLine* Line = nullptr;  // closed unless a test opens it
  std::unique_ptr<MonitorCore> core;
};

}  // namespace tesmo::test
