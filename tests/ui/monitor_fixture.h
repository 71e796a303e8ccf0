#pragma once
// A whole monitor for widget tests: the real MonitorApp with its main window, in a
// temporary program directory, on simulated time, with a power control that only records.
// The window is not shown unless a test shows it, so no port is opened.

#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "codec/frame_codec.h"
#include "link/delay.h"
#include "power/power_control.h"
#include "protocol/response_dispatch.h"
#include "support/fakes.h"
#include "support/frames.h"
#include "ui/desktop_notifier.h"
#include "ui/main_window.h"
#include "ui/monitor_app.h"
#include "widgets_test_support.h"

namespace tesmo::test {

// Records hibernation requests and answers them as told; never touches the machine.
class RecordingPowerControl final : public PowerControl {
 public:
  void Act(PowerAction action, Completion done) override {
    ++Calls;
    Actions.push_back(action);
    done(action == PowerAction::PowerOff ? PowerOffOutcome : Outcome);
  }
  void CanAct(PowerAction, Completion done) override { done(CanAnswer); }
  std::vector<PowerAction> Actions;
  HibernateOutcome PowerOffOutcome{HibernateResult::Refused, QStringLiteral("test")};
  int Calls = 0;
  HibernateOutcome Outcome{HibernateResult::Refused, QStringLiteral("test")};
  HibernateOutcome CanAnswer;  // yes
};

// Keeps every notification the program would have shown on the desktop.
class RecordingNotifier final : public DesktopNotifier {
 public:
  void Notify(const DesktopNotification& notification) override { Sent.push_back(notification); }
  void CloseCountdown(int address) override { Closed.push_back(address); }
  std::vector<DesktopNotification> Sent;
  std::vector<int> Closed;
};

// Delay on simulated time: lets queued events run once, then moves the clock on, so a
// wait inside the program returns at once instead of spinning on a clock that stands still.
class FakeClockPump final : public EventPump {
 public:
  explicit FakeClockPump(FakeClock& clock) : clock_(clock) {}
  void ProcessEventsFor(std::uint32_t milliseconds) override {
    QCoreApplication::processEvents();
    clock_.Advance(milliseconds);
  }

 private:
  FakeClock& clock_;
};

class MonitorFixture {
 public:
  // iniText: the UpsIni.ini to start with; empty = no file (first start).
  explicit MonitorFixture(
      const QString& iniText = QStringLiteral("[COM]\nComName=/nonexistent/tesmo-test-port\n")) {
    widget_test::EnsureApplication();
    if (!iniText.isEmpty()) {
      QFile ini(Dir().filePath(QStringLiteral("UpsIni.ini")));
      ini.open(QIODevice::WriteOnly);
      ini.write(iniText.toUtf8());
    }
    MonitorEnvironment environment;
    environment.ExecutableDirectory = Dir().path();
    environment.UserDirectory = Dir().filePath(QStringLiteral("user"));
    environment.ClockOverride = &Clock;
    environment.PumpOverride = &Pump;
    auto power = std::make_unique<RecordingPowerControl>();
    Power = power.get();
    environment.PowerOverride = std::move(power);
    auto notifier = std::make_unique<RecordingNotifier>();
    Notifier = notifier.get();
    environment.NotifierOverride = std::move(notifier);
    App = std::make_unique<MonitorApp>(std::move(environment));
    App->Window().SetAskOnClose(false);
    // Whatever the test machine's desktop has: closing ends as it did before the tray.
    App->SetTrayAvailable([] { return false; });
  }

  QDir Dir() const { return QDir(tempDir_.path()); }
  MainWindow& Main() { return App->Window(); }
  MainWindowLayout& Ui() { return App->Window().ui; }

  // Hands an answer frame to the dispatcher as if it arrived for the raised request.
  void Answer(RequestKind kind, int address, const std::string& info) {
    App->store.PendingFlags.fill(0);
    App->store.Raise(kind);
    App->store.TargetAddress = static_cast<std::uint8_t>(address);
    App->store.AwaitingResponse = true;
    const std::string frame = AnswerFrame(address, info);
    App->Link().Dispatcher().HandleResponseFrame(frame);
  }

  // A status INFO: run state, switch words, alarm words and the 24 measurements on the
  // wire (each four hex digits, in wire order).
  static std::string StatusInfo(int runState, int switch1 = 0x0048, int switch2 = 0x6028,
                                std::array<int, 4> alarms = {},
                                std::array<int, 24> measurements = {}) {
    std::string info = FormatHex2(runState) + "0000" + FormatHex4(switch1) + FormatHex4(switch2);
    for (int a : alarms) info += FormatHex4(a);
    for (int m : measurements) info += FormatHex4(m);
    return info;
  }

  void Status(int address, int runState, int switch1 = 0x0048, int switch2 = 0x6028,
              std::array<int, 4> alarms = {}, std::array<int, 24> measurements = {}) {
    Answer(RequestKind::Status, address,
           StatusInfo(runState, switch1, switch2, alarms, measurements));
  }

  // The status request to that unit goes unanswered a second time: the poll cycle gives
  // it up and declares contact lost.
  void GiveUp(int address) {
    App->store.PendingFlags.fill(0);
    App->store.Raise(RequestKind::Status);
    App->store.TargetAddress = static_cast<std::uint8_t>(address);
    App->store.AwaitingResponse = true;
    App->store.RetryCount = 1;
    App->Link().Poll().PollTick();
  }

  // Makes address the main UPS as the user's pick would (without the online check).
  void SelectMain(int address) {
    App->store.Selector.Text = QString::number(address);
    App->Window().ShowSelector(App->store.Selector);
  }

  // The program directory outlives the monitor that writes into it.
 private:
  QTemporaryDir tempDir_;

 public:
  FakeClock Clock;
  FakeClockPump Pump{Clock};
  RecordingPowerControl* Power = nullptr;
  RecordingNotifier* Notifier = nullptr;
  std::unique_ptr<MonitorApp> App;
};

}  // namespace tesmo::test
