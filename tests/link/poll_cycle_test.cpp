#include <gtest/gtest.h>

#include <algorithm>

#include "admin/admin_ports.h"
#include "link/link_rig.h"
#include "support/frames.h"

namespace tesmo {
namespace {

using test::LinkRig;
using test::SentFrame;

std::vector<std::string> Without(const std::vector<std::string>& labels,
                                 const std::string& prefix) {
  std::vector<std::string> kept;
  for (const std::string& l : labels)
    if (l.rfind(prefix, 0) != 0) kept.push_back(l);
  return kept;
}

TEST(PollCycle, OpeningThePortAsksTheMachineOfAddressOneAtOnceAndItsStatusOnItsAnswer) {
  LinkRig rig;
  rig.Answering[1] = true;
  rig.Start();
  // Sent inside the start itself, after the port's 100 ms settling wait only: no supervisor
  // tick has run and the simulated clock has not moved on since.
  ASSERT_EQ(rig.Labels(), std::vector<std::string>{"machine 1"});
  EXPECT_EQ(rig.Sent.front().At, rig.Now());
  EXPECT_LE(rig.Now(), 100);
  // Its answer brings the status request at once; the values need no supervisor tick either.
  ASSERT_TRUE(rig.RunUntil([&] { return rig.Labels("status").size() == 1; }, 5000));
  EXPECT_EQ(rig.Labels(), (std::vector<std::string>{"machine 1", "status 1"}));
  EXPECT_EQ(rig.Sent.back().At, rig.Sent.front().At + rig.AnswerDelayMs);
}

TEST(PollCycle, AClosedPortAtStartSendsNothingUntilItOpens) {
  LinkRig rig;
  rig.line.OpenSucceeds = false;
  rig.Start();
  EXPECT_TRUE(rig.Sent.empty());
  EXPECT_EQ(rig.line.Dropped, 0);
}

TEST(PollCycle, SingleUpsIsPolledAloneAndTheOthersEveryFifthRound) {
  LinkRig rig;
  rig.Answering[1] = true;
  rig.store.Selector.Text = QStringLiteral("1");
  rig.Start();
  rig.RunFor(90000);

  // Each round asks the units counted as answering, then the parallel information of the
  // main UPS. Silent units are asked twice (the re-send) and given up; every fifth round
  // all are presumed answering again.
  // Unit 1's first machine answer brings its status at once, before the machine round goes on;
  // its first status answer brings its rating once.
  std::vector<std::string> expected = {"status 1", "rating 1"};
  for (int round = 0; round < 11; ++round) {
    expected.push_back("status 1");
    if (round % 5 == 0) {
      for (int a = 2; a <= 4; ++a)
        expected.insert(expected.end(), 2, "status " + std::to_string(a));
    }
    expected.push_back("parallel 1");
  }
  std::vector<std::string> polled = Without(rig.Labels(), "machine");
  ASSERT_GE(polled.size(), expected.size());
  polled.resize(expected.size());
  EXPECT_EQ(polled, expected);

  // Unit 1 is never given up; the silent ones were never connected, so no loss is reported.
  EXPECT_EQ(rig.ports.Count(QStringLiteral("led 1 off")), 0);
  for (int a = 2; a <= 4; ++a) EXPECT_GE(rig.ports.Count(QStringLiteral("led %1 off").arg(a)), 3);
  EXPECT_EQ(rig.ports.Calls.filter(QStringLiteral("lost")).size(), 0);
  EXPECT_EQ(rig.ports.Count(QStringLiteral("mode 11")), 0);  // the main UPS is 1

  // The machine round asks 1, 2, 3, 4 in turn, unanswered queries costing no give-up.
  const std::vector<std::string> machine = rig.Labels("machine");
  ASSERT_GE(machine.size(), 8u);
  for (std::size_t i = 0; i < machine.size(); ++i)
    EXPECT_EQ(machine[i], "machine " + std::to_string(i % 4 + 1)) << i;
  // A re-send under way when the run stops can only be a status request's.
  EXPECT_TRUE(rig.store.RetryCount == 0 || rig.Labels().back().rfind("status", 0) == 0)
      << rig.Labels().back();
}

TEST(PollCycle, AUnitsFirstMachineAnswerBringsItsStatusAtOnce) {
  LinkRig rig;
  rig.Answering[3] = true;  // 1, 2 and 4 are silent: the machine round waits for each
  rig.Start();
  ASSERT_TRUE(rig.RunUntil([&] { return rig.Labels("status").size() >= 1; }, 30000));
  const std::vector<std::string> labels = rig.Labels();
  // Unit 3's status follows its machine answer, before the silent unit 4 is asked.
  const auto machine3 = std::find(labels.begin(), labels.end(), "machine 3");
  ASSERT_NE(machine3, labels.end());
  ASSERT_NE(machine3 + 1, labels.end());
  EXPECT_EQ(*(machine3 + 1), "status 3");
  EXPECT_EQ(std::count(labels.begin(), labels.end(), "machine 4"), 0);

  // Once it has answered, its next machine answer brings no extra status request.
  rig.RunFor(60000);
  const std::vector<std::string> later = rig.Labels();
  for (std::size_t i = 1; i + 1 < later.size(); ++i) {
    if (later[i] == "machine 3" && i > static_cast<std::size_t>(machine3 - labels.begin())) {
      EXPECT_NE(later[i + 1], "status 3") << "request " << i;
    }
  }
}

TEST(PollCycle, DialogRequestGoesBeforeTheDueMachineRound) {
  struct Case {
    QString selector;
    int expectedAddress;
  };
  // None chosen: the first unit to answer becomes the main UPS.
  for (const Case& c : {Case{QStringLiteral("2"), 2}, Case{QString(), 1}}) {
    LinkRig rig;
    for (int a = 1; a <= 4; ++a) rig.Answering[a] = true;
    rig.store.Selector.Text = c.selector;
    rig.Start();
    // Wait until the status rotation runs and the next tick makes the machine round due.
    ASSERT_TRUE(rig.RunUntil(
        [&] { return rig.store.StatusRotationStarted && rig.store.TickCount == 14; }, 60000));
    const std::size_t before = rig.Sent.size();
    rig.monitor.Ask(RequestKind::QueryRating, {});
    ASSERT_TRUE(rig.RunUntil([&] { return rig.Sent.size() >= before + 3; }, 5000));

    EXPECT_EQ(rig.Sent[before].Label, "rating " + std::to_string(c.expectedAddress));
    // The machine round comes next, unless the rotation's own parallel request is waiting.
    const std::size_t next = rig.Sent[before + 1].Cid2 == 0x82 ? before + 2 : before + 1;
    EXPECT_EQ(rig.Sent[next].Label, "machine 1");
    EXPECT_FALSE(rig.core.Poll().Asked(RequestKind::QueryRating));
    // The answer reached the unit's snapshot.
    EXPECT_TRUE(rig.monitor.Unit(c.expectedAddress)->HasRating);
    EXPECT_EQ(rig.monitor.Unit(c.expectedAddress)->Rating.WorkMode, '1');
  }
}

// The core wants a unit's rating when contact with it is established: asked once on a free
// tick, and a unit that leaves it unanswered is not lost for it.
TEST(PollCycle, AWantedRatingGoesOutOnceAndItsSilenceCostsTheUnitNothing) {
  for (const bool answered : {true, false}) {
    SCOPED_TRACE(answered ? "answered" : "silent");
    LinkRig rig;
    rig.Answering[1] = true;
    rig.store.Selector.Text = QStringLiteral("1");
    rig.Answer = [answered](const SentFrame& s) -> std::optional<QByteArray> {
      std::string info;
      if (s.Cid2 == 0x80) info = "03" + std::string(124, '0');
      if (s.Cid2 == 0x8A) info = "004B1100";
      if (s.Cid2 == 0x82) info = "55F013880BB809C4030201";
      if (s.Cid2 == 0x83) {
        if (!answered) return std::nullopt;
        info = std::string(28, '1');
      }
      return QByteArray::fromStdString(test::AnswerFrame(s.Address, info));
    };
    rig.Start();
    ASSERT_TRUE(rig.RunUntil([&] { return !rig.store.CommLost[1]; }, 30000));
    rig.core.Poll().WantRating(1);
    rig.core.Poll().WantRating(3);  // has never answered: not asked
    rig.RunFor(30000);

    // Once when contact came and once for the wish, each with the re-send of an unanswered
    // request.
    const std::vector<std::string> expected(answered ? 2 : 4, "rating 1");
    EXPECT_EQ(rig.Labels("rating"), expected);
    EXPECT_TRUE(rig.core.Poll().QuietRatingAsked());
    EXPECT_EQ(rig.ports.Count(QStringLiteral("lost 1")), 0);
    EXPECT_FALSE(rig.store.CommLost[1]);
    if (!answered) continue;
    EXPECT_EQ(rig.store.Rating.WorkMode, '1');
    // The dialog's own query is no quiet one.
    rig.monitor.Ask(RequestKind::QueryRating, {});
    ASSERT_TRUE(rig.RunUntil([&] { return rig.Labels("rating").size() == 3; }, 5000));
    EXPECT_FALSE(rig.core.Poll().QuietRatingAsked());
  }
}

TEST(PollCycle, AskedRequestsAreServedInTheirOrderAndToTheirTargets) {
  LinkRig rig;
  for (int a = 1; a <= 4; ++a) rig.Answering[a] = true;
  rig.store.Selector.Text = QStringLiteral("2");
  rig.Start();
  ASSERT_TRUE(rig.RunUntil(
      [&] { return rig.store.StatusRotationStarted && rig.store.TickCount == 3; }, 60000));
  const std::size_t before = rig.Sent.size();
  UpsStateStore& s = rig.store;
  // Asked in the reverse of the order in which they go out.
  RequestPayload control;
  control.Target = 3;
  for (RequestKind kind :
       {RequestKind::QueryClock, RequestKind::SetClock, RequestKind::SetCalibration,
        RequestKind::QueryCalibration, RequestKind::ParallelInfo, RequestKind::SetMachineType,
        RequestKind::SetRating, RequestKind::Control, RequestKind::QueryRating})
    rig.monitor.Ask(kind, control);
  s.InputPhaseCount = 3;
  s.ModelAddress = 4;
  ASSERT_TRUE(rig.RunUntil([&] { return rig.Sent.size() >= before + 11; }, 30000));

  std::vector<std::string> got;
  for (std::size_t i = before; i < before + 10; ++i) got.push_back(rig.Sent[i].Label);
  const std::vector<std::string> expected = {
      "rating 2",      "control 3",         "set-rating 2", "set-type 2", "parallel 2",
      "calibration 2", "set-calibration 2", "set-clock 2",  "clock 2",    "phases 4"};
  EXPECT_EQ(got, expected);
  EXPECT_EQ(rig.Sent[before + 10].Label.rfind("status", 0), 0u);  // then the rotation again
  EXPECT_EQ(s.InputPhaseCount, 0);
  for (RequestKind kind : {RequestKind::QueryRating, RequestKind::Control, RequestKind::SetRating,
                           RequestKind::QueryClock})
    EXPECT_FALSE(rig.core.Poll().Asked(kind));
}

TEST(PollCycle, UpsThatStopsAnsweringIsLostOnceAndShownOnlyWhenItIsTheMainUps) {
  struct Case {
    QString selector;
    bool modeShown;
  };
  // None chosen: the first unit to answer (1) becomes the main UPS.
  for (const Case& c : {Case{QStringLiteral("2"), true}, Case{QStringLiteral("1"), false},
                        Case{QString(), false}}) {
    LinkRig rig;
    rig.Answering[1] = rig.Answering[2] = true;
    rig.store.Selector.Text = c.selector;
    rig.Start();
    ASSERT_TRUE(rig.RunUntil([&] { return rig.InContact(1) && rig.InContact(2); }, 30000));
    ASSERT_EQ(rig.ports.Count(QStringLiteral("established 2")), 1);

    rig.Answering[2] = false;
    const qint64 silentFrom = rig.Now();
    rig.RunFor(120000);

    EXPECT_EQ(rig.ports.Count(QStringLiteral("lost 2")), 1) << c.selector.toStdString();
    EXPECT_EQ(rig.ports.Count(QStringLiteral("lost 1")), 0);
    EXPECT_GE(rig.ports.Count(QStringLiteral("led 2 off")), 2);  // given up again every fifth round
    EXPECT_FALSE(rig.LedLit(2));
    EXPECT_FALSE(rig.InContact(2));
    EXPECT_EQ(rig.ports.Count(QStringLiteral("mode 11")) > 0, c.modeShown)
        << c.selector.toStdString();

    // A request to 2 that followed an answer is given up 2.5 to 3.5 s later.
    const auto request = std::find_if(rig.Sent.begin(), rig.Sent.end(), [&](const SentFrame& f) {
      // The quiet rating query is left out: its silence does not count against the unit.
      return f.At >= silentFrom && f.AfterAnswer && f.Address == 2 && f.Cid2 != 0x8A &&
             f.Cid2 != 0x83;
    });
    ASSERT_NE(request, rig.Sent.end());
    const qint64 givenUp = rig.TimeOf(QStringLiteral("led 2 off"), request->At);
    EXPECT_GE(givenUp - request->At, 2500);
    EXPECT_LE(givenUp - request->At, 3500);
  }
}

TEST(PollCycle, SilenceReopensThePortOnlyOnceCommunicationWasEstablished) {
  LinkRig rig;
  rig.store.RestartAllowed = false;
  rig.Start();
  rig.RunFor(70000);
  EXPECT_EQ(rig.line.OpenCalls, 1);
  EXPECT_GT(rig.line.Frames.size(), 10u);  // the silent ticks keep polling
  EXPECT_EQ(rig.trace.LastStatus(), QString::fromUtf8("无数据回应!"));
  EXPECT_GE(rig.ports.Count(QStringLiteral("comm off")), 60);
}

// The silence is measured on the monotonic clock: a step of the wall clock (NTP, the user)
// does not reopen a live line or lose its unit.
TEST(PollCycle, WallClockStepsDoNotMakeALiveLineSilent) {
  for (const qint64 step : {qint64{3600000}, qint64{-3600000}, qint64{600000}}) {
    SCOPED_TRACE(step);
    LinkRig rig;
    rig.Answering[1] = true;
    rig.Start();
    ASSERT_TRUE(rig.RunUntil(
        [&] {
          return rig.ports.Count(QStringLiteral("established 1")) == 1 && rig.store.RestartAllowed;
        },
        30000));
    rig.RunFor(3000);
    const int opens = rig.line.OpenCalls;
    rig.clock.StepWall(step);
    rig.RunFor(30000);
    EXPECT_EQ(rig.line.OpenCalls, opens);
    EXPECT_EQ(rig.ports.Count(QStringLiteral("lost 1")), 0);
  }
}

TEST(PollCycle, SilenceReopensThePortAboutEveryTwentyOneSecondsAndEachSecondWhileItFails) {
  LinkRig rig;
  rig.Start();
  rig.store.RestartAllowed = true;
  std::vector<qint64> opens;
  std::vector<qint64> failures;
  rig.line.OnOpen = [&](bool ok) { (ok ? opens : failures).push_back(rig.Now()); };

  rig.RunFor(65000);
  ASSERT_EQ(opens.size(), 3u);
  for (std::size_t i = 1; i < opens.size(); ++i) {
    EXPECT_GE(opens[i] - opens[i - 1], 20000);
    EXPECT_LE(opens[i] - opens[i - 1], 22000);
  }

  // The device goes away: the reopening fails and is tried at every tick until it returns.
  rig.line.OpenSucceeds = false;
  rig.RunUntil([&] { return failures.size() == 5; }, 30000);
  ASSERT_EQ(failures.size(), 5u);
  for (std::size_t i = 1; i < failures.size(); ++i) EXPECT_EQ(failures[i] - failures[i - 1], 1000);
  EXPECT_FALSE(rig.line.IsOpen());

  rig.line.OpenSucceeds = true;
  const std::size_t reopened = opens.size();
  rig.RunFor(1500);
  ASSERT_EQ(opens.size(), reopened + 1);
  EXPECT_LE(opens.back() - failures.back(), 1100);
  rig.RunFor(25000);
  ASSERT_EQ(opens.size(), reopened + 2);
  EXPECT_GE(opens.back() - opens[reopened], 20000);
  EXPECT_LE(opens.back() - opens[reopened], 22000);
}

TEST(PollCycle, UnansweredClockRequestIsNeverCancelledAndGoesOutInPlaceOfAMachineQuery) {
  LinkRig rig;
  rig.Answering[1] = true;
  rig.store.Selector.Text = QStringLiteral("1");
  int clockRequests = 0;
  rig.Answer = [&](const SentFrame& s) -> std::optional<QByteArray> {
    if (s.Cid2 == 0x4D && ++clockRequests <= 2) return std::nullopt;  // the first and its re-send
    std::string info = s.Cid2 == 0x4D ? "07E803050C0000" : s.Cid2 == 0x8A ? "004B1100" : "";
    if (s.Cid2 == 0x80) info = "03" + std::string(124, '0');
    if (s.Cid2 == 0x82) info = "55F013880BB809C4030201";
    return QByteArray::fromStdString(test::AnswerFrame(s.Address, info));
  };
  rig.Start();
  ASSERT_TRUE(rig.RunUntil(
      [&] { return rig.store.StatusRotationStarted && rig.store.TickCount == 5; }, 30000));
  rig.monitor.Ask(RequestKind::QueryClock, {});

  // Sent, re-sent, given up: the give-up takes unit 1 off the rotation but leaves the flag.
  ASSERT_TRUE(
      rig.RunUntil([&] { return rig.ports.Count(QStringLiteral("led 1 off")) == 1; }, 30000));
  EXPECT_EQ(clockRequests, 2);
  EXPECT_TRUE(rig.store.IsPending(RequestKind::QueryClock));

  ASSERT_TRUE(rig.RunUntil([&] { return !rig.store.IsPending(RequestKind::QueryClock); }, 120000));
  EXPECT_EQ(rig.store.ModuleClock.Year, 2024);
  EXPECT_EQ(rig.store.ModuleClock.Month, 3);
  // Every later clock frame went out while a machine query was the request of its tick.
  int later = 0;
  for (const SentFrame& s : rig.Sent) {
    if (s.Cid2 != 0x4D || later++ < 2) continue;
    EXPECT_NE(s.Pending[Index(RequestKind::MachineInfo)], 0) << s.At;
  }
  EXPECT_GE(later, 3);
}

TEST(PollCycle, ClockRequestTheUnitKeepsRefusingIsDroppedAndCostsTheUnitNothing) {
  struct RecordingAdmin final : AdminDisplaySink {
    void ShowRatedParameters() override {}
    void ShowCalibrationCoefficients() override {}
    void ShowModuleClock() override {}
    void MachineTypeChanged() override {}
    void ClockRequestRefused(bool settingClock) override { Refused.push_back(settingClock); }
    std::vector<bool> Refused;
  };
  struct Case {
    RequestKind kind;
    int cid2;
    bool setting;
  };
  for (const Case& c :
       {Case{RequestKind::QueryClock, 0x4D, false}, Case{RequestKind::SetClock, 0x4E, true}}) {
    SCOPED_TRACE(c.cid2);
    // A unit without a clock module: it answers everything but refuses the clock.
    LinkRig rig;
    RecordingAdmin admin;
    rig.core.Dispatcher().SetAdminSink(&admin);
    rig.Answering[1] = true;
    rig.store.Selector.Text = QStringLiteral("1");
    rig.Answer = [&](const SentFrame& s) -> std::optional<QByteArray> {
      std::string info;
      int rtn = 0;
      switch (s.Cid2) {
        case 0x4D:
        case 0x4E:
          rtn = 4;
          break;
        case 0x80:
          info = "03" + std::string(124, '0');
          break;
        case 0x82:
          info = "55F013880BB809C4030201";
          break;
        case 0x8A:
          info = "004B3100";  // three input phases: the per-phase query is asked too
          break;
        case 0x8B:
          info = std::string(52, '1');
          break;
      }
      return QByteArray::fromStdString(test::AnswerFrame(s.Address, info, rtn));
    };
    rig.Start();
    ASSERT_TRUE(rig.RunUntil([&] { return rig.InContact(1); }, 30000));
    rig.monitor.Ask(c.kind, {});
    const std::size_t asked = rig.Sent.size();

    // Sent and re-sent, then dropped; the dialog is told.
    ASSERT_TRUE(rig.RunUntil([&] { return admin.Refused.size() == 1; }, 30000));
    EXPECT_EQ(admin.Refused.front(), c.setting);
    const std::size_t dropped = rig.Sent.size();
    rig.RunFor(90000);

    int clockFrames = 0;
    for (std::size_t i = asked; i < rig.Sent.size(); ++i)
      clockFrames += rig.Sent[i].Cid2 == c.cid2 ? 1 : 0;
    EXPECT_EQ(clockFrames, 2);
    EXPECT_EQ(admin.Refused.size(), 1u);
    // The unit answers: never lost, and its machine and per-phase data are still asked.
    EXPECT_EQ(rig.ports.Count(QStringLiteral("led 1 off")), 0);
    EXPECT_EQ(rig.ports.Count(QStringLiteral("lost 1")), 0);
    int machine = 0;
    int phases = 0;
    for (std::size_t i = dropped; i < rig.Sent.size(); ++i) {
      machine += rig.Sent[i].Label == "machine 1" ? 1 : 0;
      phases += rig.Sent[i].Label == "phases 1" ? 1 : 0;
    }
    EXPECT_GE(machine, 3);
    EXPECT_GE(phases, 3);
  }
}

TEST(PollCycle, AnswerUnderAnotherAddressMakesNoPhantomUnit) {
  // Unit 3 is asked as 3 and answers as 2.
  LinkRig rig;
  rig.Answering[3] = true;
  rig.store.Selector.Text = QStringLiteral("3");
  rig.Answer = [](const SentFrame& s) -> std::optional<QByteArray> {
    const std::string info = s.Cid2 == 0x80 ? "03" + std::string(124, '0') : std::string();
    return QByteArray::fromStdString(test::AnswerFrame(2, info));
  };
  rig.Start();
  rig.RunFor(40000);

  for (const QString& line : rig.ports.Calls) {
    EXPECT_FALSE(line.startsWith(QStringLiteral("established"))) << line.toStdString();
    EXPECT_FALSE(line == QStringLiteral("lost 2")) << line.toStdString();
  }
  EXPECT_FALSE(rig.InContact(2));
  EXPECT_FALSE(rig.InContact(3));
  EXPECT_TRUE(rig.trace.Statuses.contains(QString::fromUtf8("地址不正确!")));
  // Refused like a bad frame: the request to 3 goes out again at once, then is given up.
  const auto first = std::find_if(rig.Sent.begin(), rig.Sent.end(),
                                  [](const SentFrame& f) { return f.Label == "status 3"; });
  ASSERT_NE(first, rig.Sent.end());
  ASSERT_NE(first + 1, rig.Sent.end());
  EXPECT_EQ((first + 1)->Label, "status 3");
  EXPECT_TRUE((first + 1)->AfterAnswer);
  EXPECT_GE(rig.ports.Count(QStringLiteral("led 3 off")), 1);
}

TEST(PollCycle, PortLostToAReadErrorIsReopenedBeforeAnyUnitAnswered) {
  struct Case {
    const char* name;
    bool openAtStart;
    bool lose;
    int expectedOpens;  // in 70 s
  };
  for (const Case& c : {Case{"lost port", true, true, 2}, Case{"open port", true, false, 1},
                        Case{"never opened", false, false, 1}}) {
    SCOPED_TRACE(c.name);
    LinkRig rig;  // nobody answers, so reopening is not allowed by an answer
    rig.line.OpenSucceeds = c.openAtStart;
    rig.Start();
    rig.line.OpenSucceeds = true;
    rig.RunFor(5000);
    if (c.lose) rig.line.LoseDevice();
    rig.RunFor(65000);
    EXPECT_FALSE(rig.store.RestartAllowed);
    EXPECT_EQ(rig.line.OpenCalls, c.expectedOpens);
    EXPECT_EQ(rig.line.IsOpen(), c.openAtStart);
  }
}

TEST(PollCycle, CancelOnePendingLowersOnlyTheFirstOfItsList) {
  struct Case {
    std::vector<RequestKind> raised;
    std::optional<RequestKind> lowered;
  };
  using K = RequestKind;
  const std::vector<Case> cases = {
      {{K::InputPhaseInfo, K::QueryCalibration, K::Status, K::QueryRating}, K::Status},
      {{K::ParallelInfo, K::QueryRating}, K::QueryRating},
      {{K::Control, K::ParallelInfo}, K::ParallelInfo},
      {{K::SetRating, K::Control}, K::Control},
      {{K::SetMachineType, K::SetRating}, K::SetRating},
      {{K::SetCalibration, K::SetMachineType}, K::SetMachineType},
      {{K::QueryCalibration, K::SetCalibration}, K::SetCalibration},
      {{K::InputPhaseInfo, K::QueryCalibration}, K::QueryCalibration},
      {{K::InputPhaseInfo, K::QueryClock}, K::InputPhaseInfo},
      {{K::QueryClock, K::SetClock, K::MachineInfo, K::ManufacturerInfo}, std::nullopt},
  };
  for (const Case& c : cases) {
    LinkRig rig;
    for (K k : c.raised) rig.store.Raise(k);
    rig.core.Poll().CancelOnePending();
    for (K k : c.raised) EXPECT_EQ(rig.store.IsPending(k), c.lowered != k) << Index(k);
  }
}

// The demo only replaces what the window draws: the units are still asked.
TEST(PollCycle, DemoModeKeepsTheTickGoing) {
  LinkRig rig;
  rig.Start();
  rig.store.DemoActive = true;
  rig.store.TickCount = 20;
  rig.core.Poll().PollTick();
  EXPECT_EQ(rig.store.TickCount, 21);
  for (int i = 0; i < 3 && rig.line.Frames.empty(); ++i) rig.core.Poll().PollTick();
  EXPECT_FALSE(rig.line.Frames.empty());
}

}  // namespace
}  // namespace tesmo
