// Protection against the clock, a sleep, a flickering alarm bit and a system that will not
// hibernate: one table of scripts played second by second on simulated time through the
// whole core (dispatcher, poll cycle, supervisor, countdown timer) and the network server's
// shutdown wait. Each script says when the computer must hibernate, measured from its
// start, or that it must not, and what must have been told.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "core/core_rig.h"
#include "net/monitor_net_backend.h"
#include "net/net_protocol.h"
#include "power/notice_texts.h"

namespace tesmo {
namespace {

constexpr int kPre = 1 << kPreAlarmBit;
constexpr int kLow = 1 << kBatteryLowBit;
constexpr qint64 kHour = 3600 * 1000;
constexpr qint64 kTenMinutes = 600 * 1000;
constexpr int kNever = -1;

// Delays of the rig: pre-alarm 1 min, battery low (and contact lost on battery) 0.5 min,
// other machines 20 s.
constexpr int kPreDelay = 60;
constexpr int kLowDelay = 30;
constexpr int kHostSync = 20;

enum class Act {
  Mains,         // the unit answers on mains from now on
  Battery,       // ... on battery, with the alarm word in Value
  Silent,        // it stops answering: the poll cycle gives it up
  StepWall,      // the wall clock jumps by Value ms; nothing else moves
  StaleAnswer,   // one answer on battery with the alarm word in Value (the line's leftovers)
  GoToSleep,     // PrepareForSleep(true); the unit goes on answering only after the wake-up
  WakeUp,        // the wall clock has moved on by Value ms; PrepareForSleep(false)
  ClientLogsIn,  // another machine logs in to the unit and never logs out
  UserCancels,   // "Cancel dormancy" on the battery-low notice
};

struct Step {
  int At;  // seconds from the start
  Act Do;
  qint64 Value = 0;
};

struct Case {
  std::string Name;
  std::vector<Step> Steps;
  int HibernateAt = kNever;  // the first Hibernate, in seconds from the start
  int Requests = 1;          // Hibernate calls in the whole run (0 with kNever)
  // Seconds played; 0: 25 s past the hibernation (before a retry could come), or 150.
  int RunFor = 0;
  // An event line that must have been written (English), or nothing.
  const char* MustSay = nullptr;
  // What the system answers to CanHibernate (asked at start) and to Hibernate.
  HibernateOutcome CanAnswer{};
  HibernateOutcome HibernateAnswer{};
  // Said before the unit first leaves the mains, or nothing.
  const char* SaidBeforeTrouble = nullptr;
  // The notices' text in place of their promise at the end (empty: the promise).
  QString NoticeAtEnd{};
  int Failures = 0;  // hibernations told as failed
};

// The wall-clock steps at several points of each countdown and of the clients' wait.
std::vector<Case> WallStepCases() {
  struct Countdown {
    const char* Name;
    std::vector<Step> Arm;  // at 5 s
    int Deadline;
    bool Clients;
  };
  const Countdown countdowns[] = {
      {"pre-alarm", {{5, Act::Battery, kPre}}, 5 + kPreDelay, false},
      {"battery low", {{5, Act::Battery, kLow}}, 5 + kLowDelay, false},
      {"lost on battery", {{3, Act::Battery, 0}, {5, Act::Silent}}, 5 + kLowDelay, false},
      {"clients' wait",
       {{0, Act::ClientLogsIn}, {5, Act::Battery, kLow}},
       5 + kLowDelay + kHostSync,
       true},
  };
  const std::pair<const char*, qint64> steps[] = {
      {"+1 h", kHour}, {"-1 h", -kHour}, {"+10 min", kTenMinutes}};
  std::vector<Case> cases;
  for (const Countdown& c : countdowns) {
    // Early, half-way and a second before its deadline (for the wait: of the wait itself).
    const int begin = c.Clients ? 5 + kLowDelay : 5;
    const int points[] = {begin + 1, (begin + c.Deadline) / 2, c.Deadline - 1};
    for (const auto& [stepName, ms] : steps) {
      for (int at : points) {
        Case k{std::string(c.Name) + ", wall " + stepName + " at " + std::to_string(at) + " s",
               c.Arm, c.Deadline};
        k.Steps.push_back({at, Act::StepWall, ms});
        cases.push_back(k);
      }
    }
  }
  return cases;
}

std::vector<Case> AllCases() {
  std::vector<Case> cases = WallStepCases();
  const std::vector<Case> more = {
      {"battery low, no step",
       {{5, Act::Battery, kLow}},
       5 + kLowDelay,
       1,
       0,
       "Countdown over: asking the system to hibernate the computer"},
      // Low 10 s, clear 5 s, on battery all along: the first deadline holds.
      {"flickering low bit on battery",
       {{5, Act::Battery, kLow},
        {15, Act::Battery, 0},
        {20, Act::Battery, kLow},
        {30, Act::Battery, 0},
        {33, Act::Battery, kLow}},
       5 + kLowDelay},
      {"flickering pre-alarm bit on battery",
       {{5, Act::Battery, kPre},
        {25, Act::Battery, 0},
        {35, Act::Battery, kPre},
        {50, Act::Battery, 0}},
       5 + kPreDelay},
      {"mains back before the deadline",
       {{5, Act::Battery, kLow}, {20, Act::Mains}},
       kNever,
       0,
       0,
       "The UPS is no longer on battery: battery low countdown to hibernation called off"},
      {"the user cancels",
       {{5, Act::Battery, kLow}, {10, Act::UserCancels}},
       kNever,
       0,
       0,
       "The user cancelled the battery low countdown to hibernation"},
      // A user's suspend mid-countdown; the mains come back while it sleeps. An answer
      // taken in on the way to sleep, and the last answer before it (the unit is silent
      // after the wake-up), decide nothing.
      {"suspend mid-countdown, mains back in the sleep",
       {{5, Act::Battery, kLow},
        {15, Act::GoToSleep},
        {15, Act::StaleAnswer, kLow},
        {16, Act::WakeUp, kHour},
        {16, Act::Silent},
        {80, Act::Mains}},
       kNever,
       0,
       0,
       "The computer is going to sleep: battery low countdown to hibernation called off"},
      // Still low after the wake-up: a fresh answer arms a full countdown again.
      {"suspend mid-countdown, still low at the wake-up",
       {{5, Act::Battery, kLow}, {15, Act::GoToSleep}, {16, Act::WakeUp, kHour}},
       16 + kLowDelay},
      // Its own hibernation: answers between the call and the freeze arm nothing, and after
      // the wake-up on mains nothing fires.
      {"after its own hibernation, mains at the wake-up",
       {{5, Act::Battery, kLow},
        {5 + kLowDelay + 10, Act::GoToSleep},
        {5 + kLowDelay + 11, Act::WakeUp, 2 * kHour},
        {5 + kLowDelay + 11, Act::Mains}},
       5 + kLowDelay,
       1},
      // Still on battery after that wake-up: a fresh countdown, from the wake-up.
      {"after its own hibernation, still low at the wake-up",
       {{5, Act::Battery, kLow},
        {5 + kLowDelay + 10, Act::GoToSleep},
        {5 + kLowDelay + 11, Act::WakeUp, 2 * kHour}},
       5 + kLowDelay,
       2,
       5 + kLowDelay + 11 + kLowDelay + 5},
      // A sleep while the other machines are being waited for ends the wait.
      {"sleep during the clients' wait",
       {{0, Act::ClientLogsIn},
        {5, Act::Battery, kLow},
        {5 + kLowDelay + 5, Act::GoToSleep},
        {5 + kLowDelay + 6, Act::WakeUp, kHour},
        {5 + kLowDelay + 6, Act::Mains}},
       kNever,
       0},
      // The system says no at start: told before any trouble; the notices never promise.
      {"CanHibernate no at start",
       {{20, Act::Battery, kLow}},
       20 + kLowDelay,
       1,
       0,
       nullptr,
       {HibernateResult::Refused, QStringLiteral("CanHibernate: no")},
       {HibernateResult::Refused, QStringLiteral("CanHibernate: no")},
       "This computer cannot hibernate (CanHibernate: no): protection cannot save your work "
       "when the battery runs out",
       kHibernationFailedNotice[0].Pick(false),
       1},
      // Hibernate fails: told as a failure, the retry's notice says so, and mains back
      // brings the promise back.
      {"failed Hibernate",
       {{5, Act::Battery, kLow}, {5 + kLowDelay + 10, Act::Mains}},
       5 + kLowDelay,
       1,
       0,
       "Dormancy failed, the computer was not entered dormancy (Hibernate: "
       "org.freedesktop.login1.SleepVerbNotSupported)",
       {},
       {HibernateResult::Failed,
        QStringLiteral("Hibernate: org.freedesktop.login1.SleepVerbNotSupported")},
       nullptr,
       {},
       1},
      {"failed Hibernate, still on battery",
       {{5, Act::Battery, kLow}},
       5 + kLowDelay,
       2,
       5 + 2 * kLowDelay + 5,
       nullptr,
       {},
       {HibernateResult::Failed,
        QStringLiteral("Hibernate: org.freedesktop.login1.SleepVerbNotSupported")},
       nullptr,
       kHibernationFailedNotice[0].Pick(false),
       2},
  };
  cases.insert(cases.end(), more.begin(), more.end());
  return cases;
}

// The network server's wait, without sockets, on the core's clock.
class ProtocolGate final : public HibernationGate {
 public:
  explicit ProtocolGate(NetProtocol& protocol) : protocol_(protocol) {}
  void BeforeHibernate(int address, std::function<void()> proceed) override {
    protocol_.BeginShutdownSync(address, std::move(proceed));
    Housekeep();
  }
  void Housekeep() {
    protocol_.Housekeep();
    for (auto& done : protocol_.TakeDueCallbacks()) done();
  }

 private:
  NetProtocol& protocol_;
};

struct Outcome {
  std::vector<int> Requests;  // seconds of each Hibernate call
  QStringList Lines;
  QStringList LinesBeforeTrouble;
  QString NoticeAtEnd;
  int Failures = 0;
};

Outcome Play(const Case& c) {
  test::CoreRig rig;
  rig.core->settings.TimeAfterBattMode = kPreDelay / 60;
  // The cases follow a failed hibernation through its retries, which only happen without
  // the power-off fallback.
  rig.core->settings.ShutdownFallback = QStringLiteral("none");
  MonitorNetBackend backend(*rig.core);
  NetProtocol protocol(backend);
  NetworkSettings network;
  network.HostSync = kHostSync;
  protocol.Configure(network);
  protocol.SetUsers(NetUsers::Parse("[mon]\n  password = monpw\n  upsmon secondary\n"));
  ProtocolGate gate(protocol);
  rig.core->Dormancy().SetHibernationGate(&gate);
  QObject::connect(rig.core.get(), &MonitorCore::GoingToSleepNow,
                   [&protocol] { protocol.CancelShutdownSync(); });
  rig.Power->CanAnswer = c.CanAnswer;
  rig.Power->Next = c.HibernateAnswer;
  Outcome out;
  QObject::connect(rig.core.get(), &MonitorCore::HibernationFailed, [&out] { ++out.Failures; });
  rig.core->StartPolling();

  int runState = 3;
  int alarm = 0;
  bool answering = true;
  bool asleep = false;
  int requestsSeen = 0;
  const int runFor = c.RunFor != 0 ? c.RunFor : c.HibernateAt == kNever ? 150 : c.HibernateAt + 25;
  for (int t = 0; t <= runFor; ++t) {
    for (const Step& s : c.Steps) {
      if (s.At != t) continue;
      switch (s.Do) {
        case Act::Mains:
          runState = 3, alarm = 0, answering = true;
          break;
        case Act::Battery:
          if (runState != kRunStateBattery) out.LinesBeforeTrouble = rig.views.Lines;
          runState = kRunStateBattery, alarm = static_cast<int>(s.Value), answering = true;
          break;
        case Act::Silent:
          answering = false;
          rig.GiveUp(1);
          break;
        case Act::StepWall:
          rig.clock.StepWall(s.Value);
          break;
        case Act::StaleAnswer:
          rig.Status(1, kRunStateBattery, static_cast<int>(s.Value));
          break;
        case Act::GoToSleep:
          rig.core->GoingToSleep();
          asleep = true;
          break;
        case Act::WakeUp:
          rig.clock.Sleep(s.Value);
          rig.core->ResumedFromSleep();
          asleep = false;
          break;
        case Act::ClientLogsIn: {
          const int client = protocol.OpenClient(QStringLiteral("192.0.2.8"));
          // The unit must have answered before it can be logged in to.
          rig.Status(1, runState, alarm);
          protocol.HandleLine(client, "USERNAME mon");
          protocol.HandleLine(client, "PASSWORD monpw");
          EXPECT_EQ(protocol.HandleLine(client, "LOGIN ups").Text, "OK\n");
          break;
        }
        case Act::UserCancels:
          rig.core->dormancy.BatteryLowCancelled = true;
          break;
      }
    }
    if (answering && !asleep) rig.Status(1, runState, alarm);
    if (!asleep) {
      rig.core->CountdownTick();
      gate.Housekeep();
    }
    for (; requestsSeen < rig.Power->Requests; ++requestsSeen) out.Requests.push_back(t);
    rig.clock.Advance(1000);
  }
  rig.core->Dormancy().SetHibernationGate(nullptr);
  out.Lines = rig.views.Lines;
  out.NoticeAtEnd = rig.notices.NotHibernating;
  return out;
}

TEST(ProtectionInTime, NoStepSleepOrFlickerMovesAHibernation) {
  for (const Case& c : AllCases()) {
    SCOPED_TRACE(c.Name);
    const Outcome out = Play(c);
    const QString lines = out.Lines.join(QLatin1Char('\n'));
    if (c.HibernateAt == kNever) {
      EXPECT_TRUE(out.Requests.empty()) << "hibernated at " << out.Requests.front() << " s\n"
                                        << lines.toStdString();
    } else {
      ASSERT_FALSE(out.Requests.empty()) << lines.toStdString();
      // Ticks are a second apart: on the deadline's tick, never before, never a tick late.
      EXPECT_EQ(out.Requests.front(), c.HibernateAt) << lines.toStdString();
      EXPECT_EQ(static_cast<int>(out.Requests.size()), c.Requests) << lines.toStdString();
    }
    if (c.MustSay) {
      EXPECT_TRUE(lines.contains(QString::fromUtf8(c.MustSay))) << lines.toStdString();
    }
    if (c.SaidBeforeTrouble) {
      EXPECT_TRUE(out.LinesBeforeTrouble.join(QLatin1Char('\n'))
                      .contains(QString::fromUtf8(c.SaidBeforeTrouble)))
          << lines.toStdString();
    }
    EXPECT_EQ(out.NoticeAtEnd, c.NoticeAtEnd);
    EXPECT_EQ(out.Failures, c.Failures);
  }
}

// Asked at start and again whenever protection is switched on; each new answer is told.
TEST(ProtectionInTime, CanHibernateIsAskedAtStartAndWhenProtectionComesOn) {
  test::CoreRig rig;
  rig.Power->CanAnswer = {HibernateResult::Refused, QStringLiteral("CanHibernate: no")};
  int told = 0;
  QObject::connect(rig.core.get(), &MonitorCore::HibernationAvailabilityChanged, [&] { ++told; });
  rig.core->StartPolling();
  EXPECT_EQ(rig.Power->Questions, 1);
  EXPECT_EQ(told, 1);
  EXPECT_EQ(rig.core->CannotHibernateReason(), QStringLiteral("CanHibernate: no"));
  EXPECT_TRUE(rig.views.Lines.join(QLatin1Char('\n'))
                  .contains(QStringLiteral("This computer cannot hibernate (CanHibernate: no): "
                                           "protection cannot save your work when "
                                           "the battery runs out")))
      << rig.views.Lines.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(rig.notices.NotHibernating, kCannotHibernateNotice[0].Pick(false));

  // Switched off and on again: asked again, and a yes is told too.
  rig.core->settings.bNeedDormancy = false;
  rig.core->CountdownTick();
  rig.Power->CanAnswer = {};
  rig.core->settings.bNeedDormancy = true;
  rig.core->CountdownTick();
  EXPECT_EQ(rig.Power->Questions, 2);
  EXPECT_EQ(told, 2);
  EXPECT_TRUE(rig.core->CannotHibernateReason().isEmpty());
  EXPECT_TRUE(rig.notices.NotHibernating.isEmpty());
  EXPECT_TRUE(rig.views.Lines.last().endsWith(QStringLiteral("This computer can hibernate again")));
}

}  // namespace
}  // namespace tesmo
