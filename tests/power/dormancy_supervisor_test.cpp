#include <gtest/gtest.h>

#include <functional>

#include "power/dormancy_supervisor.h"
#include "power_fakes.h"
#include "support/fakes.h"

namespace tesmo {
namespace {

constexpr int kPre = 1 << kPreAlarmBit;
constexpr int kLow = 1 << kBatteryLowBit;
constexpr int kMains = 3;
constexpr int kBattery = kRunStateBattery;
constexpr qint64 kSecond = 1000;
constexpr qint64 kMinute = 60 * kSecond;

using W = NoticeWindow;

class DormancySupervisorTest : public ::testing::Test {
 protected:
  DormancySupervisorTest() {
    settings.bNeedDormancy = true;
    settings.TimeAfterBattMode = 5;
    settings.TimeAfterBattVLow = 5.0;
  }

  // One decoded status answer of a UPS reaching the supervisor, then taken into the unit's
  // snapshot as the core does after it.
  void Answer(int address, int runState, int alarmWord2) {
    store.ResponseAddress = static_cast<std::uint8_t>(address);
    store.StatusRecord.RunState = static_cast<std::uint8_t>(runState);
    store.StatusRecord.AlarmWord2 = alarmWord2;
    supervisor.SuperviseDormancy();
    if (IsUpsAddress(address)) {
      units[address].HasStatus = true;
      units[address].Status = store.StatusRecord;
    }
  }
  void Answers(int count, int address, int runState, int alarmWord2) {
    for (int i = 0; i < count; ++i) Answer(address, runState, alarmWord2);
  }
  bool AnyArmed() const {
    for (const CountdownRecord& r : state.CountdownState) {
      if (r.PreAlarmArmed || r.BatteryLowArmed || r.LostOnBatteryArmed) return true;
    }
    return false;
  }

  UpsStateStore store;
  UnitSnapshots units;
  Settings settings;
  DormancyState state;
  test::FakeClock clock;
  test::RecordingNotices notices;
  test::FakeProgram program;
  test::FakePowerControl power;
  test::RecordingReport report;
  DormancySupervisor supervisor{store,   units,   settings, state, clock,
                                notices, program, power,    report};
};

TEST_F(DormancySupervisorTest, ProtectionOffArmsNothing) {
  settings.bNeedDormancy = false;
  for (int i = 0; i < 20; ++i) {
    Answer(1, kBattery, kPre | kLow);
    clock.Advance(kMinute);
  }
  EXPECT_FALSE(AnyArmed());
  EXPECT_TRUE(notices.Calls.isEmpty());
  EXPECT_TRUE(notices.LivingTime.empty());
  EXPECT_EQ(state.PreAlarmNoticeTick, -1);
  EXPECT_EQ(state.BatteryLowNoticeTick, -1);
  EXPECT_EQ(power.Requests, 0);
}

// A countdown left standing would fire the moment protection is switched on again, with no
// notice before it; so switching off ends it, at the next tick or answer.
TEST_F(DormancySupervisorTest, SwitchingProtectionOffEndsEveryCountdown) {
  for (bool byTick : {true, false}) {
    SCOPED_TRACE(byTick ? "tick" : "answer");
    settings.bNeedDormancy = true;
    Answer(2, kBattery, 0);
    ASSERT_TRUE(supervisor.ContactLost(2));
    Answer(1, kBattery, kPre | kLow);
    ASSERT_TRUE(notices.IsShowing(W::PreAlarm) && notices.IsShowing(W::BatteryLow) &&
                notices.IsShowing(W::LostOnBattery));
    settings.bNeedDormancy = false;
    clock.Advance(10 * kMinute);
    if (byTick)
      supervisor.Tick();
    else
      Answer(1, kBattery, kPre | kLow);
    EXPECT_FALSE(AnyArmed());
    for (W w : {W::PreAlarm, W::BatteryLow, W::LostOnBattery})
      EXPECT_FALSE(notices.IsShowing(w)) << test::NoticeName(w).toStdString();

    settings.bNeedDormancy = true;
    supervisor.Tick();
    EXPECT_EQ(power.Requests, 0);
    Answer(1, kBattery, kPre);  // a fresh countdown with the full delay
    EXPECT_EQ(notices.Living(W::PreAlarm), QStringLiteral("5"));
    state = DormancyState{};
    notices = test::RecordingNotices{};
  }
}

TEST_F(DormancySupervisorTest, OnlyTheAlarmBitTogetherWithBatteryRunStateArms) {
  struct Case {
    int runState;
    int alarmWord2;
    bool pre;
    bool low;
  };
  const Case cases[] = {
      {kMains, kPre, false, false},  // bit 8 on mains
      {kMains, kLow, false, false},
      {5, kPre | kLow, false, false},  // battery self-test
      {kBattery, 0, false, false},
      {kBattery, 1 << 9, false, false},  // battery over voltage
      {kBattery, kPre, true, false},
      {kBattery, kLow, false, true},
      {kBattery, kPre | kLow | 0x40, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "run state " << c.runState << " word " << c.alarmWord2);
    state = DormancyState{};
    notices = test::RecordingNotices{};
    Answer(2, c.runState, c.alarmWord2);
    EXPECT_EQ(state.CountdownState[2].PreAlarmArmed, c.pre);
    EXPECT_EQ(state.CountdownState[2].BatteryLowArmed, c.low);
    EXPECT_EQ(notices.IsShowing(W::PreAlarm), c.pre);
    EXPECT_EQ(notices.IsShowing(W::BatteryLow), c.low);
    EXPECT_EQ(notices.Ups(W::PreAlarm), c.pre ? QStringLiteral("UPS 2") : QString());
  }
  EXPECT_EQ(power.Requests, 0);
}

TEST_F(DormancySupervisorTest, DelayZeroArmsFirstAndHibernatesAtTheNextAnswer) {
  struct Case {
    int alarm;
    int mode;
    double vlow;
    W window;
  };
  for (const Case& c : {Case{kPre, 0, 5.0, W::PreAlarm}, Case{kLow, 5, 0.0, W::BatteryLow}}) {
    settings.TimeAfterBattMode = c.mode;
    settings.TimeAfterBattVLow = c.vlow;
    power.Requests = 0;
    Answer(1, kBattery, c.alarm);
    EXPECT_EQ(power.Requests, 0);
    EXPECT_EQ(notices.Living(c.window), QStringLiteral("0"));
    Answer(1, kBattery, c.alarm);  // no time has passed: 0 - 0 <= 0
    EXPECT_EQ(power.Requests, 1);
    EXPECT_FALSE(AnyArmed());
    supervisor.Resumed();  // it hibernated and woke up
  }
}

TEST_F(DormancySupervisorTest, FractionalDelayCountsDownInTenthsOfAMinute) {
  settings.TimeAfterBattVLow = 2.5;
  Answer(3, kBattery, kLow);
  QStringList shown{notices.Living(W::BatteryLow)};
  for (int i = 0; i < 24; ++i) {
    clock.Advance(6 * kSecond);
    Answer(3, kBattery, kLow);
    shown << notices.Living(W::BatteryLow);
  }
  EXPECT_EQ(shown, QStringList({QStringLiteral("2.5"), QStringLiteral("2.4"), QStringLiteral("2.3"),
                                QStringLiteral("2.2"), QStringLiteral("2.1"), QStringLiteral("2.0"),
                                QStringLiteral("1.9"), QStringLiteral("1.8"), QStringLiteral("1.7"),
                                QStringLiteral("1.6"), QStringLiteral("1.5"), QStringLiteral("1.4"),
                                QStringLiteral("1.3"), QStringLiteral("1.2"), QStringLiteral("1.1"),
                                QStringLiteral("1.0"), QStringLiteral("0.9"), QStringLiteral("0.8"),
                                QStringLiteral("0.7"), QStringLiteral("0.6"), QStringLiteral("0.5"),
                                QStringLiteral("0.4"), QStringLiteral("0.3"), QStringLiteral("0.2"),
                                QStringLiteral("0.1")}));
  // Both windows of the kind carry the same labels.
  EXPECT_EQ(notices.Living(W::BatteryLowPlain), QStringLiteral("0.1"));
  EXPECT_EQ(notices.Ups(W::BatteryLowPlain), QStringLiteral("UPS 3"));
  EXPECT_EQ(notices.Ups(W::BatteryLow), QStringLiteral("UPS 3"));
  EXPECT_TRUE(notices.Living(W::PreAlarm).isEmpty());  // the other kind is untouched

  clock.Advance(6 * kSecond - 1);  // a millisecond short: "0.0" shown, still counting
  Answer(3, kBattery, kLow);
  EXPECT_EQ(notices.Living(W::BatteryLow), QStringLiteral("0.0"));
  EXPECT_EQ(power.Requests, 0);
  clock.Advance(1);
  Answer(3, kBattery, kLow);
  EXPECT_EQ(power.Requests, 1);
}

TEST_F(DormancySupervisorTest, WholeMinuteDelayShowsTheWholeNumberThenOneDecimal) {
  Answer(1, kBattery, kPre);
  EXPECT_EQ(notices.Living(W::PreAlarm), QStringLiteral("5"));
  EXPECT_EQ(notices.Living(W::PreAlarmPlain), QStringLiteral("5"));
  clock.Advance(6 * kSecond);
  Answer(1, kBattery, kPre);
  EXPECT_EQ(notices.Living(W::PreAlarm), QStringLiteral("4.9"));
  clock.Advance(5 * kMinute - 6 * kSecond);
  Answer(1, kBattery, kPre);
  EXPECT_EQ(power.Requests, 1);
}

TEST_F(DormancySupervisorTest, BothConditionsOnOneUpsFirstToExpireResetsAll) {
  struct Case {
    int mode;
    double vlow;
    qint64 until;
    QString preText;  // MinutesLeft of the pre-alarm notice after the firing answer
    QString lowText;
  };
  const Case cases[] = {
      // The pre-alarm countdown fires; battery low is not evaluated for that answer.
      {1, 5.0, kMinute, QStringLiteral("0.0"), QStringLiteral("5.0")},
      // Battery low fires; the pre-alarm one was evaluated first and shows its time.
      {5, 0.5, 30 * kSecond, QStringLiteral("4.5"), QStringLiteral("0.0")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    state = DormancyState{};
    notices = test::RecordingNotices{};
    power.Requests = 0;
    settings.TimeAfterBattMode = c.mode;
    settings.TimeAfterBattVLow = c.vlow;
    Answer(2, kBattery, kPre);  // UPS 2 counts too and is reset with the rest
    Answer(1, kBattery, kPre | kLow);
    program.Minimised = true;
    Answers(5, 1, kBattery, kPre | kLow);  // the fifth prompt brings the plain notices up too
    program.Minimised = false;
    ASSERT_TRUE(notices.IsShowing(W::PreAlarmPlain) && notices.IsShowing(W::BatteryLowPlain));
    notices.Calls.clear();
    clock.Advance(c.until);
    const int lowTick = state.BatteryLowNoticeTick;
    Answer(1, kBattery, kPre | kLow);

    EXPECT_EQ(power.Requests, 1);
    EXPECT_FALSE(AnyArmed());
    EXPECT_EQ(notices.Calls, QStringList({QStringLiteral("close PreAlarmNotice"),
                                          QStringLiteral("close BatteryLowNotice"),
                                          QStringLiteral("close PreAlarmPlainNotice"),
                                          QStringLiteral("close BatteryLowPlainNotice")}));
    EXPECT_EQ(notices.Living(W::PreAlarm), c.preText);
    EXPECT_EQ(notices.Living(W::BatteryLow), c.lowText);
    if (c.mode == 1) {
      EXPECT_EQ(state.BatteryLowNoticeTick, lowTick);
    }

    // After resume the conditions still hold: fresh countdowns with the full delay.
    supervisor.Resumed();
    Answer(1, kBattery, kPre | kLow);
    EXPECT_TRUE(state.CountdownState[1].PreAlarmArmed && state.CountdownState[1].BatteryLowArmed);
    EXPECT_EQ(notices.Living(W::PreAlarm), QString::number(c.mode));
    EXPECT_EQ(notices.Living(W::BatteryLow), QString::number(c.vlow));
    EXPECT_EQ(power.Requests, 1);
  }
}

TEST_F(DormancySupervisorTest, TwoUpsKeepTheirOwnStartButShareTheCancelFlag) {
  Answer(1, kBattery, kPre);
  state.PreAlarmCancelled = true;  // "Cancel dormancy" on the pre-alarm notice
  clock.Advance(2 * kMinute);
  Answer(1, kBattery, kPre);
  EXPECT_EQ(notices.Ups(W::PreAlarm), QStringLiteral("UPS 1"));
  EXPECT_EQ(notices.Living(W::PreAlarm), QStringLiteral("3.0"));

  Answer(2, kBattery, kPre);  // UPS 2 arms: the shared cancel is undone
  EXPECT_FALSE(state.PreAlarmCancelled);
  EXPECT_EQ(notices.Ups(W::PreAlarm), QStringLiteral("UPS 2"));
  EXPECT_EQ(notices.Living(W::PreAlarm), QStringLiteral("5"));

  clock.Advance(2 * kMinute);
  Answer(2, kBattery, kPre);
  EXPECT_EQ(notices.Living(W::PreAlarm), QStringLiteral("3.0"));
  Answer(1, kBattery, kPre);
  EXPECT_EQ(notices.Ups(W::PreAlarm), QStringLiteral("UPS 1"));
  EXPECT_EQ(notices.Living(W::PreAlarm), QStringLiteral("1.0"));
  EXPECT_EQ(power.Requests, 0);

  clock.Advance(kMinute);  // UPS 1 reaches zero and is no longer cancelled
  Answer(1, kBattery, kPre);
  EXPECT_EQ(power.Requests, 1);
}

TEST_F(DormancySupervisorTest, CancelledCountdownRunsNegativeWithoutPromptOrHibernation) {
  Answer(1, kBattery, kPre);
  ASSERT_TRUE(notices.IsShowing(W::PreAlarm));
  state.PreAlarmCancelled = true;
  notices.CloseNotice(W::PreAlarm);
  notices.Calls.clear();

  clock.Advance(5 * kMinute + 18 * kSecond);
  Answers(10, 1, kBattery, kPre);  // two prompt turns of the tick go by
  EXPECT_EQ(notices.Living(W::PreAlarm), QStringLiteral("-0.3"));
  EXPECT_TRUE(notices.Calls.isEmpty());
  EXPECT_EQ(power.Requests, 0);

  Answer(1, kMains, 0);  // off battery
  EXPECT_FALSE(state.CountdownState[1].PreAlarmArmed);
  Answer(1, kBattery, kPre);  // and back: a fresh countdown, prompting again
  EXPECT_FALSE(state.PreAlarmCancelled);
  EXPECT_EQ(notices.Living(W::PreAlarm), QStringLiteral("5"));
  Answers(4, 1, kBattery, kPre);  // the tick was not reset: the prompt comes within five
  EXPECT_EQ(notices.Calls.count(QStringLiteral("show PreAlarmNotice")), 1);
  EXPECT_EQ(power.Requests, 0);
}

// The alarm bits flicker as the load changes: on battery, a bit that clears ends nothing;
// leaving battery ends that unit's alarm countdowns and closes only their notices.
TEST_F(DormancySupervisorTest, OnlyLeavingBatteryEndsAnAlarmCountdown) {
  Answer(2, kBattery, 0);
  ASSERT_TRUE(supervisor.ContactLost(2));
  Answer(1, kBattery, kPre | kLow);
  for (W w : {W::PreAlarm, W::BatteryLow, W::PreAlarmPlain, W::BatteryLowPlain, W::LostOnBattery})
    notices.Showing[w] = true;
  notices.Calls.clear();

  Answer(3, kMains, 0);  // a UPS without a countdown closes nothing
  Answer(1, kBattery, kLow);
  Answer(1, kBattery, 0);
  EXPECT_TRUE(notices.Calls.isEmpty());
  EXPECT_TRUE(state.CountdownState[1].PreAlarmArmed && state.CountdownState[1].BatteryLowArmed);
  EXPECT_TRUE(report.Ended.isEmpty());

  Answer(1, 5, kPre | kLow);  // battery self-test: not on battery
  EXPECT_EQ(notices.Calls, QStringList({QStringLiteral("close PreAlarmNotice"),
                                        QStringLiteral("close PreAlarmPlainNotice"),
                                        QStringLiteral("close BatteryLowNotice"),
                                        QStringLiteral("close BatteryLowPlainNotice")}));
  EXPECT_FALSE(state.CountdownState[1].PreAlarmArmed || state.CountdownState[1].BatteryLowArmed);
  EXPECT_TRUE(state.CountdownState[2].LostOnBatteryArmed);
  EXPECT_EQ(report.Ended,
            QStringList({QStringLiteral("ended 1 0 0"), QStringLiteral("ended 1 1 0")}));
}

TEST_F(DormancySupervisorTest, NoticeComesBackEveryFifthAnswerAfterTheUserClosedIt) {
  Answer(1, kBattery, kPre);
  EXPECT_EQ(notices.Calls, QStringList({QStringLiteral("show PreAlarmNotice"),
                                        QStringLiteral("close PreAlarmPlainNotice")}));
  notices.CloseNotice(W::PreAlarm);  // "Close"
  notices.Calls.clear();
  Answers(4, 1, kBattery, kPre);
  EXPECT_TRUE(notices.Calls.isEmpty());
  Answer(1, kBattery, kPre);
  EXPECT_EQ(notices.Calls, QStringList({QStringLiteral("show PreAlarmNotice"),
                                        QStringLiteral("close PreAlarmPlainNotice")}));
  notices.Calls.clear();
  Answers(5, 1, kBattery, kPre);  // still showing: nothing to do at the prompt
  EXPECT_TRUE(notices.Calls.isEmpty());
}

TEST_F(DormancySupervisorTest, MinimisedProgramGetsThePlainNoticeWhichStaysAfterRestore) {
  notices.Showing[W::PreAlarm] = true;  // hidden by the system with the minimised program
  program.Minimised = true;
  Answer(1, kBattery, kPre);
  EXPECT_EQ(notices.Calls, QStringList({QStringLiteral("show PreAlarmPlainNotice")}));

  program.Minimised = false;
  notices.Calls.clear();
  Answers(10, 1, kBattery, kPre);
  EXPECT_TRUE(notices.Calls.isEmpty());
  EXPECT_TRUE(notices.IsShowing(W::PreAlarmPlain));

  // Restored with the buttoned notice closed: it comes up and the plain one goes.
  notices.Showing[W::PreAlarm] = false;
  Answers(5, 1, kBattery, kPre);
  EXPECT_EQ(notices.Calls, QStringList({QStringLiteral("show PreAlarmNotice"),
                                        QStringLiteral("close PreAlarmPlainNotice")}));
}

TEST_F(DormancySupervisorTest, HibernationThatDidNotHappenIsReportedAndTheCountdownStartsAgain) {
  struct Case {
    HibernateOutcome outcome;
    bool reported;
  };
  const Case cases[] = {
      {{HibernateResult::Started, QString()}, false},
      {{HibernateResult::Refused, QStringLiteral("CanHibernate: no")}, true},
      {{HibernateResult::Failed,
        QStringLiteral("Hibernate: org.freedesktop.DBus.Error.AccessDenied")},
       true},
  };
  settings.TimeAfterBattMode = 1;
  settings.ShutdownFallback = QStringLiteral("none");  // retried, never powered off
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outcome.Detail.toStdString());
    report.Entries.clear();
    power.Requests = 0;
    power.Next = c.outcome;
    power.Deferred = true;  // the system answers later, as logind does
    Answer(4, kBattery, kPre);
    clock.Advance(kMinute);
    Answer(4, kBattery, kPre);
    ASSERT_EQ(power.Requests, 1);
    EXPECT_TRUE(report.Entries.empty());
    clock.Advance(250);
    power.Complete();
    // Accepted, it holds answers back until the freeze; if none comes, they count again.
    if (!c.reported) clock.Advance(30 * kSecond);
    ASSERT_EQ(report.Entries.size(), c.reported ? 1u : 0u);
    if (c.reported) {
      EXPECT_EQ(report.Entries[0].Address, 4);
      EXPECT_EQ(report.Entries[0].When, clock.Now());
      EXPECT_EQ(report.Entries[0].Outcome.Result, c.outcome.Result);
      const QString line = HibernationNotDoneText(report.Entries[0].Outcome, false);
      EXPECT_TRUE(line.contains(c.outcome.Detail)) << line.toStdString();
      EXPECT_NE(line, HibernationNotDoneText(report.Entries[0].Outcome, true));
    }
    // Next answer with the condition: a fresh countdown of the full delay, firing again.
    Answer(4, kBattery, kPre);
    EXPECT_EQ(notices.Living(W::PreAlarm), QStringLiteral("1"));
    clock.Advance(kMinute);
    Answer(4, kBattery, kPre);
    EXPECT_EQ(power.Requests, 2);
    power.Waiting.clear();
    state = DormancyState{};
  }
}

// The chosen action, then at most one power-off when it is refused or fails and the
// fallback is on; with Fallback=none, or when the action was the power-off itself, the
// next countdown tries again.
TEST_F(DormancySupervisorTest, ChosenActionThenThePowerOffFallbackOnlyWhenItIsNotDone) {
  using A = PowerAction;
  const HibernateOutcome ok{HibernateResult::Started, QString()};
  const HibernateOutcome refused{HibernateResult::Refused, QStringLiteral("CanHibernate: no")};
  const HibernateOutcome failed{HibernateResult::Failed, QStringLiteral("Error.Timeout")};
  struct Case {
    const char* action;
    const char* fallback;
    HibernateOutcome chosen;    // the answer to the chosen action
    HibernateOutcome powerOff;  // the answer to a power-off fallback
    std::vector<A> calls;       // after one countdown
    std::size_t notDone;        // HibernationNotDone lines
    bool failing;               // the next countdown fires again
  };
  const Case cases[] = {
      {"hibernate", "poweroff", ok, ok, {A::Hibernate}, 0, false},
      {"poweroff", "poweroff", ok, ok, {A::PowerOff}, 0, false},
      {"suspend-then-hibernate", "poweroff", ok, ok, {A::SuspendThenHibernate}, 0, false},
      {"hibernate", "poweroff", refused, ok, {A::Hibernate, A::PowerOff}, 1, false},
      {"suspend-then-hibernate",
       "poweroff",
       failed,
       ok,
       {A::SuspendThenHibernate, A::PowerOff},
       1,
       false},
      {"hibernate", "poweroff", refused, failed, {A::Hibernate, A::PowerOff}, 2, true},
      {"hibernate", "none", refused, ok, {A::Hibernate}, 1, true},
      {"suspend-then-hibernate", "none", failed, ok, {A::SuspendThenHibernate}, 1, true},
      {"poweroff", "poweroff", refused, ok, {A::PowerOff}, 1, true},
  };
  settings.TimeAfterBattMode = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.action) + " / " + c.fallback + " / " +
                 c.chosen.Detail.toStdString());
    settings.ShutdownAction = QString::fromLatin1(c.action);
    settings.ShutdownFallback = QString::fromLatin1(c.fallback);
    DormancyState fresh;
    state = fresh;
    test::FakePowerControl p;
    test::RecordingReport r;
    const A chosenAction = *PowerActionFromWord(settings.ShutdownAction);
    p.Answers[chosenAction] = c.chosen;
    if (chosenAction != A::PowerOff) p.Answers[A::PowerOff] = c.powerOff;
    // The user is told of the power-off before it is asked for.
    std::size_t toldBeforePowerOff = 0;
    p.OnAct = [&](A a) {
      if (a == A::PowerOff && chosenAction != A::PowerOff) toldBeforePowerOff = r.Fallbacks.size();
    };
    DormancySupervisor s{store, units, settings, state, clock, notices, program, p, r};
    const auto answer = [&](int runState, int alarm) {
      store.ResponseAddress = 3;
      store.StatusRecord.RunState = static_cast<std::uint8_t>(runState);
      store.StatusRecord.AlarmWord2 = alarm;
      s.SuperviseDormancy();
    };
    answer(kBattery, kPre);
    clock.Advance(kMinute);
    answer(kBattery, kPre);
    EXPECT_EQ(p.Actions, c.calls);
    ASSERT_EQ(r.Requested.size(), 1u);
    EXPECT_EQ(r.Requested[0].Outcome.Action, chosenAction);
    const bool fellBack = c.calls.size() == 2;
    ASSERT_EQ(r.Fallbacks.size(), fellBack ? 1u : 0u);
    if (fellBack) {
      EXPECT_EQ(toldBeforePowerOff, 1u);
      EXPECT_EQ(r.Fallbacks[0].Outcome.Action, chosenAction);
      EXPECT_EQ(r.Fallbacks[0].Outcome.Result, c.chosen.Result);
      EXPECT_EQ(r.Fallbacks[0].Address, 3);
    }
    ASSERT_EQ(r.Entries.size(), c.notDone);
    if (c.notDone > 0) {
      EXPECT_EQ(r.Entries[0].Outcome.Action, chosenAction);
    }
    if (c.notDone > 1) {
      EXPECT_EQ(r.Entries[1].Outcome.Action, A::PowerOff);
    }
    EXPECT_EQ(s.HibernationFailing(), c.failing);
    // A second countdown: only a failed attempt is tried again, from the chosen action.
    answer(kBattery, kPre);
    clock.Advance(kMinute);
    answer(kBattery, kPre);
    if (c.failing) {
      ASSERT_GT(p.Actions.size(), c.calls.size());
      EXPECT_EQ(p.Actions[c.calls.size()], chosenAction);
    } else {
      EXPECT_EQ(p.Actions, c.calls);
    }
  }
}

TEST_F(DormancySupervisorTest, LateAnswerAfterTheSupervisorIsGoneIsDropped) {
  power.Deferred = true;
  power.Next = {HibernateResult::Failed, QStringLiteral("timeout")};
  {
    DormancySupervisor shortLived{store,   units,   settings, state, clock,
                                  notices, program, power,    report};
    settings.TimeAfterBattMode = 0;
    store.ResponseAddress = 1;
    store.StatusRecord.RunState = kBattery;
    store.StatusRecord.AlarmWord2 = kPre;
    shortLived.SuperviseDormancy();
    shortLived.SuperviseDormancy();
    ASSERT_EQ(power.Requests, 1);
  }
  power.Complete();
  EXPECT_TRUE(report.Entries.empty());
}

TEST_F(DormancySupervisorTest, AnswerFromOutsideOneToFourTouchesNothing) {
  for (int address : {0, 5, 255}) {
    Answer(address, kBattery, kPre | kLow);
    Answer(address, kBattery, kPre | kLow);
  }
  EXPECT_FALSE(AnyArmed());
  EXPECT_TRUE(notices.Calls.isEmpty());
  EXPECT_EQ(state.PreAlarmNoticeTick, -1);
  EXPECT_EQ(power.Requests, 0);
}

// ---- Countdowns on the clock: Tick once a second, whether answers come or not. ----

// Seconds of ticks until the next hibernation request, or -1 when none came within
// limitSeconds.
int TicksUntilHibernation(DormancySupervisor& supervisor, test::FakeClock& clock,
                          const test::FakePowerControl& power, int limitSeconds) {
  const int before = power.Requests;
  for (int s = 1; s <= limitSeconds; ++s) {
    clock.Advance(kSecond);
    supervisor.Tick();
    if (power.Requests > before) return s;
  }
  return -1;
}

TEST_F(DormancySupervisorTest, EveryKindReachesItsDeadlineOnTheClockWithoutAnswers) {
  struct Case {
    const char* name;
    int alarm;  // armed by an answer with this alarm word; 0: by the loss of contact
    W window;
    int seconds;
  };
  settings.TimeAfterBattMode = 1;
  settings.TimeAfterBattVLow = 0.25;
  for (const Case& c :
       {Case{"pre-alarm", kPre, W::PreAlarm, 60}, Case{"battery low", kLow, W::BatteryLow, 15},
        Case{"lost on battery", 0, W::LostOnBattery, 15}}) {
    SCOPED_TRACE(c.name);
    supervisor.Resumed();  // after the last case's hibernation
    state = DormancyState{};
    notices = test::RecordingNotices{};
    power.Requests = 0;
    Answer(3, kBattery, c.alarm);
    if (c.alarm == 0) {
      ASSERT_TRUE(supervisor.ContactLost(3));
    }
    // Not a second early, and at the first tick that reaches the deadline.
    clock.Advance(c.seconds * kSecond - 1);
    supervisor.Tick();
    EXPECT_EQ(power.Requests, 0);
    EXPECT_EQ(notices.Living(c.window), QStringLiteral("0.0"));
    EXPECT_EQ(notices.Ups(c.window), QStringLiteral("UPS 3"));
    clock.Advance(1);
    supervisor.Tick();
    EXPECT_EQ(power.Requests, 1);
    EXPECT_FALSE(AnyArmed());
    EXPECT_FALSE(notices.IsShowing(c.window));
  }
}

TEST_F(DormancySupervisorTest, TicksShowTheTimeLeftAndBringAClosedNoticeBack) {
  settings.TimeAfterBattMode = 1;
  Answer(1, kBattery, kPre);
  notices.CloseNotice(W::PreAlarm);  // "Close"
  notices.Calls.clear();
  QStringList shown;
  for (int i = 0; i < 5; ++i) {
    clock.Advance(6 * kSecond);
    supervisor.Tick();
    shown << notices.Living(W::PreAlarm);
  }
  EXPECT_EQ(shown, QStringList({QStringLiteral("0.9"), QStringLiteral("0.8"), QStringLiteral("0.7"),
                                QStringLiteral("0.6"), QStringLiteral("0.5")}));
  // Ticks pace the notice like answers do: back within five.
  EXPECT_EQ(notices.Calls, QStringList({QStringLiteral("show PreAlarmNotice"),
                                        QStringLiteral("close PreAlarmPlainNotice")}));
  EXPECT_EQ(TicksUntilHibernation(supervisor, clock, power, 60), 30);
}

TEST_F(DormancySupervisorTest, CancelledCountdownDoesNotFireOnTheClockEither) {
  settings.TimeAfterBattVLow = 0.5;
  Answer(1, kBattery, kLow);
  state.BatteryLowCancelled = true;
  EXPECT_EQ(TicksUntilHibernation(supervisor, clock, power, 120), -1);
  EXPECT_EQ(notices.Living(W::BatteryLow), QStringLiteral("-1.5"));
  EXPECT_TRUE(state.CountdownState[1].BatteryLowArmed);
}

TEST_F(DormancySupervisorTest, SharedNoticeShowsTheUpsWhoseCountdownEndsFirst) {
  settings.TimeAfterBattVLow = 1.0;
  Answer(2, kBattery, kLow);
  clock.Advance(24 * kSecond);
  Answer(1, kBattery, kLow);
  EXPECT_EQ(notices.Ups(W::BatteryLow), QStringLiteral("UPS 1"));  // the answer's UPS
  supervisor.Tick();
  EXPECT_EQ(notices.Ups(W::BatteryLow), QStringLiteral("UPS 2"));
  EXPECT_EQ(notices.Living(W::BatteryLow), QStringLiteral("0.6"));
  EXPECT_EQ(TicksUntilHibernation(supervisor, clock, power, 60), 36);
}

// ---- Contact lost while on battery. ----

TEST_F(DormancySupervisorTest, LossArmsOnlyAfterABatteryAnswerWithTheRuleOn) {
  struct Case {
    const char* name;
    int lastRunState;  // -1: the unit never answered
    int address;
    bool needDormancy;
    bool lostOnBattery;
    bool arms;
  };
  const Case cases[] = {
      {"on battery", kBattery, 2, true, true, true},
      {"on mains", kMains, 2, true, true, false},
      {"battery self-test", 5, 2, true, true, false},
      {"never answered", -1, 2, true, true, false},
      {"rule off", kBattery, 2, true, false, false},
      {"protection off", kBattery, 2, false, true, false},
      {"address 0", kBattery, 0, true, true, false},
      {"address 5", kBattery, 5, true, true, false},
  };
  settings.TimeAfterBattVLow = 0.5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state = DormancyState{};
    notices = test::RecordingNotices{};
    units = UnitSnapshots{};
    settings.bNeedDormancy = true;
    if (c.lastRunState >= 0) Answer(c.address, c.lastRunState, 0);
    settings.bNeedDormancy = c.needDormancy;
    settings.bLostOnBattery = c.lostOnBattery;
    EXPECT_EQ(supervisor.ContactLost(c.address), c.arms);
    EXPECT_EQ(AnyArmed(), c.arms);
    EXPECT_EQ(notices.IsShowing(W::LostOnBattery), c.arms);
    if (c.arms) {
      EXPECT_EQ(notices.Ups(W::LostOnBattery), QStringLiteral("UPS 2"));
      EXPECT_EQ(notices.Address[W::LostOnBattery], 2);
      EXPECT_EQ(notices.Address[W::LostOnBatteryPlain], 2);
      EXPECT_EQ(notices.Living(W::LostOnBattery), QStringLiteral("0.5"));
      // Lost once, counted once.
      EXPECT_FALSE(supervisor.ContactLost(c.address));
    }
  }
  EXPECT_EQ(power.Requests, 0);
}

TEST_F(DormancySupervisorTest, LossOnBatteryHibernatesForThatUpsWhileOthersAnswer) {
  settings.TimeAfterBattVLow = 0.5;
  settings.ShutdownFallback = QStringLiteral("none");
  power.Next = {HibernateResult::Refused, QStringLiteral("CanHibernate: no")};
  Answer(2, kBattery, 0);
  ASSERT_TRUE(supervisor.ContactLost(2));
  for (int s = 1; s < 30; ++s) {
    clock.Advance(kSecond);
    Answer(1, kMains, 0);  // another unit's answers neither end nor delay it
    supervisor.Tick();
  }
  EXPECT_EQ(power.Requests, 0);
  clock.Advance(kSecond);
  supervisor.Tick();
  EXPECT_EQ(power.Requests, 1);
  ASSERT_EQ(report.Entries.size(), 1u);
  EXPECT_EQ(report.Entries[0].Address, 2);
}

// What the UPS says when it answers again decides; a battery-low countdown armed before the
// loss keeps its own deadline.
TEST_F(DormancySupervisorTest, AnswerAfterTheLossHandsOverToTheAlarmRules) {
  struct Case {
    const char* name;
    int alarmBeforeLoss;  // at 0 s, on battery; the loss at 10 s
    int runStateAfter;    // answered at 20 s; -1: stays silent
    int alarmAfter;
    int firesAt;  // seconds; -1: never
  };
  const Case cases[] = {
      {"back on mains", 0, kMains, 0, -1},
      {"on battery, battery fine", 0, kBattery, 0, -1},
      {"on battery, battery low now", 0, kBattery, kLow, 50},
      {"battery low before and after", kLow, kBattery, kLow, 30},
      {"battery low before, then silent", kLow, -1, 0, 30},
      {"battery low before, back on mains", kLow, kMains, 0, -1},
      {"silent", 0, -1, 0, 40},
  };
  settings.TimeAfterBattVLow = 0.5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    supervisor.Resumed();  // after the last case's hibernation
    state = DormancyState{};
    notices = test::RecordingNotices{};
    power.Requests = 0;
    Answer(1, kBattery, c.alarmBeforeLoss);
    int firedAt = -1;
    for (int s = 1; s <= 90 && firedAt < 0; ++s) {
      clock.Advance(kSecond);
      if (s == 10) {
        ASSERT_TRUE(supervisor.ContactLost(1));
      }
      if (s == 20 && c.runStateAfter >= 0) {
        Answer(1, c.runStateAfter, c.alarmAfter);
        EXPECT_FALSE(state.CountdownState[1].LostOnBatteryArmed);
        EXPECT_FALSE(notices.IsShowing(W::LostOnBattery));
        EXPECT_FALSE(notices.IsShowing(W::LostOnBatteryPlain));
      }
      supervisor.Tick();
      if (power.Requests > 0) firedAt = s;
    }
    EXPECT_EQ(firedAt, c.firesAt);
    EXPECT_EQ(power.Requests, c.firesAt < 0 ? 0 : 1);
  }
}

TEST_F(DormancySupervisorTest, RuleSwitchedOffEndsOnlyTheLossCountdown) {
  settings.TimeAfterBattVLow = 0.5;
  Answer(1, kBattery, kLow);
  clock.Advance(5 * kSecond);
  ASSERT_TRUE(supervisor.ContactLost(1));
  settings.bLostOnBattery = false;
  supervisor.Tick();
  EXPECT_FALSE(state.CountdownState[1].LostOnBatteryArmed);
  EXPECT_FALSE(notices.IsShowing(W::LostOnBattery));
  EXPECT_TRUE(notices.IsShowing(W::BatteryLow));
  // The battery-low countdown still ends at its own deadline, 30 s after its arming.
  EXPECT_EQ(TicksUntilHibernation(supervisor, clock, power, 60), 25);
}

TEST_F(DormancySupervisorTest, ResumeDropsEveryCountdownNoticeAndCancel) {
  settings.TimeAfterBattVLow = 0.5;
  Answer(2, kBattery, 0);
  ASSERT_TRUE(supervisor.ContactLost(2));
  Answer(1, kBattery, kPre | kLow);
  program.Minimised = true;
  for (int i = 0; i < 5; ++i) supervisor.Tick();  // the plain notices come up too
  program.Minimised = false;
  state.PreAlarmCancelled = state.BatteryLowCancelled = state.LostOnBatteryCancelled = true;
  notices.Calls.clear();

  supervisor.DropAllCountdowns();
  EXPECT_FALSE(AnyArmed());
  EXPECT_FALSE(state.PreAlarmCancelled || state.BatteryLowCancelled ||
               state.LostOnBatteryCancelled);
  EXPECT_EQ(notices.Calls, QStringList({QStringLiteral("close PreAlarmNotice"),
                                        QStringLiteral("close BatteryLowNotice"),
                                        QStringLiteral("close LostOnBatteryNotice"),
                                        QStringLiteral("close PreAlarmPlainNotice"),
                                        QStringLiteral("close BatteryLowPlainNotice"),
                                        QStringLiteral("close LostOnBatteryPlainNotice")}));
  EXPECT_EQ(TicksUntilHibernation(supervisor, clock, power, 600), -1);

  // A condition that still holds after waking up starts afresh with the full delay.
  Answer(1, kBattery, kLow);
  EXPECT_EQ(notices.Living(W::BatteryLow), QStringLiteral("0.5"));
  EXPECT_EQ(TicksUntilHibernation(supervisor, clock, power, 60), 30);
}

// ---- The step before hibernating. ----

TEST_F(DormancySupervisorTest, GateDecidesWhenTheComputerHibernates) {
  test::FakeGate gate;
  supervisor.SetHibernationGate(&gate);
  settings.TimeAfterBattVLow = 0.5;
  Answer(3, kBattery, 0);
  ASSERT_TRUE(supervisor.ContactLost(3));
  EXPECT_EQ(TicksUntilHibernation(supervisor, clock, power, 31), -1);
  ASSERT_EQ(gate.Addresses, std::vector<int>{3});  // the UPS whose countdown ran out
  EXPECT_FALSE(AnyArmed());

  // While the gate holds, another expiry adds nothing.
  Answer(1, kBattery, kLow);
  EXPECT_EQ(TicksUntilHibernation(supervisor, clock, power, 31), -1);
  EXPECT_EQ(gate.Addresses.size(), 1u);

  gate.Held[0]();
  EXPECT_EQ(power.Requests, 1);
  gate.Held[0]();  // a second call does nothing
  EXPECT_EQ(power.Requests, 1);

  // After the wake-up, the next expiry goes through the gate again; one that proceeds at
  // once hibernates at once.
  supervisor.Resumed();
  gate.Immediate = true;
  Answer(1, kBattery, kLow);
  EXPECT_EQ(TicksUntilHibernation(supervisor, clock, power, 31), 30);
  EXPECT_EQ(gate.Addresses, (std::vector<int>{3, 1}));
  EXPECT_EQ(power.Requests, 2);
}

// Asleep by other means while the gate waited: its late answer must not send the computer
// back to sleep on waking.
TEST_F(DormancySupervisorTest, GateThatAnswersAfterAWakeUpIsIgnored) {
  test::FakeGate gate;
  supervisor.SetHibernationGate(&gate);
  settings.TimeAfterBattVLow = 0.5;
  Answer(1, kBattery, kLow);
  EXPECT_EQ(TicksUntilHibernation(supervisor, clock, power, 31), -1);
  ASSERT_EQ(gate.Held.size(), 1u);
  supervisor.DropAllCountdowns();
  gate.Held[0]();
  EXPECT_EQ(power.Requests, 0);
  // The next expiry is the gate's again.
  Answer(1, kBattery, kLow);
  EXPECT_EQ(TicksUntilHibernation(supervisor, clock, power, 31), -1);
  ASSERT_EQ(gate.Held.size(), 2u);
  gate.Held[1]();
  EXPECT_EQ(power.Requests, 1);
}

TEST_F(DormancySupervisorTest, GateThatAnswersAfterTheSupervisorIsGoneIsIgnored) {
  test::FakeGate gate;
  {
    DormancySupervisor shortLived{store,   units,   settings, state, clock,
                                  notices, program, power,    report};
    shortLived.SetHibernationGate(&gate);
    settings.TimeAfterBattMode = 0;
    store.ResponseAddress = 1;
    store.StatusRecord.RunState = kBattery;
    store.StatusRecord.AlarmWord2 = kPre;
    shortLived.SuperviseDormancy();
    shortLived.SuperviseDormancy();
    ASSERT_EQ(gate.Held.size(), 1u);
  }
  gate.Held[0]();
  EXPECT_EQ(power.Requests, 0);
}

}  // namespace
}  // namespace tesmo

namespace tesmo {
namespace {

// The system accepted the action and the computer still runs two minutes on: the action did
// not happen, and with the fallback the computer is powered off.
TEST_F(DormancySupervisorTest, AcceptedActionThatLeavesTheComputerRunningIsNotDone) {
  using A = PowerAction;
  struct Case {
    const char* name;
    const char* action;
    const char* fallback;
    std::function<void(DormancySupervisor&, test::FakeClock&)> meanwhile;
    std::vector<A> calls;  // after 120 s
    std::size_t notDone;
  };
  const auto nothing = [](DormancySupervisor&, test::FakeClock&) {};
  const Case cases[] = {
      {"fallback", "hibernate", "poweroff", nothing, {A::Hibernate, A::PowerOff}, 1},
      {"suspend, fallback",
       "suspend-then-hibernate",
       "poweroff",
       nothing,
       {A::SuspendThenHibernate, A::PowerOff},
       1},
      {"no fallback", "hibernate", "none", nothing, {A::Hibernate}, 1},
      {"power-off accepted", "poweroff", "poweroff", nothing, {A::PowerOff}, 1},
      {"went to sleep",
       "hibernate",
       "poweroff",
       [](DormancySupervisor& s, test::FakeClock&) { s.GoingToSleep(); },
       {A::Hibernate},
       0},
      {"woke up",
       "hibernate",
       "poweroff",
       [](DormancySupervisor& s, test::FakeClock&) { s.Resumed(); },
       {A::Hibernate},
       0},
      // Slept an hour, and the wake-up was never told: the wall clock moved, the monotonic not.
      {"slept untold",
       "hibernate",
       "poweroff",
       [](DormancySupervisor&, test::FakeClock& c) { c.Sleep(3600 * kSecond); },
       {A::Hibernate},
       0},
  };
  settings.TimeAfterBattVLow = 0.5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings.ShutdownAction = QString::fromLatin1(c.action);
    settings.ShutdownFallback = QString::fromLatin1(c.fallback);
    DormancyState fresh;
    state = fresh;
    test::FakePowerControl p;
    test::RecordingReport r;
    DormancySupervisor s{store, units, settings, state, clock, notices, program, p, r};
    store.ResponseAddress = 2;
    store.StatusRecord.RunState = kBattery;
    store.StatusRecord.AlarmWord2 = kLow;
    s.SuperviseDormancy();
    for (int t = 0; t < 31 && p.Requests == 0; ++t) {
      clock.Advance(kSecond);
      s.Tick();
    }
    ASSERT_EQ(p.Requests, 1);
    c.meanwhile(s, clock);
    for (int t = 1; t < 120; ++t) {
      clock.Advance(kSecond);
      s.Tick();
    }
    EXPECT_EQ(p.Requests, 1);
    EXPECT_TRUE(r.Entries.empty());
    clock.Advance(kSecond);
    s.Tick();
    EXPECT_EQ(p.Actions, c.calls);
    ASSERT_EQ(r.Entries.size(), c.notDone);
    if (c.notDone > 0) {
      EXPECT_EQ(r.Entries[0].Address, 2);
      EXPECT_EQ(HibernationNotDoneText(r.Entries[0].Outcome, false),
                HibernationNotDoneText({HibernateResult::Failed,
                                        QStringLiteral("the computer still runs two minutes "
                                                       "after the system accepted"),
                                        *PowerActionFromWord(settings.ShutdownAction)},
                                       false));
    }
    EXPECT_EQ(r.Fallbacks.size(), c.calls.size() == 2 ? 1u : 0u);
    // Once: an hour on, nothing more.
    for (int t = 0; t < 60; ++t) {
      clock.Advance(60 * kSecond);
      s.Tick();
    }
    EXPECT_EQ(p.Actions, c.calls);
  }
}

}  // namespace
}  // namespace tesmo
