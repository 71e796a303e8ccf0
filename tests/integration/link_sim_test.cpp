// The monitor's link over a real pseudo-terminal against tesmo-sim, in real time. Each test
// waits only as long as the behaviour takes on the line (the silence rules count whole
// seconds); the limits are generous so that a loaded machine does not fail them.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include <QCoreApplication>

#include "codec/frame_codec.h"
#include "integration/sim_line.h"

namespace tesmo {
namespace {

using test::Conversation;
using test::LinkStack;
using test::SimProcess;
using test::SimRequest;
using test::WaitUntil;
using Kind = Conversation::Kind;

class LinkOverPty : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::EnsureCoreApplication(); }

  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

  // The simulator's requests, labelled, keeping only those whose label starts with one of
  // the prefixes.
  static std::vector<std::string> Labels(const std::vector<SimRequest>& requests,
                                         std::initializer_list<const char*> prefixes) {
    std::vector<std::string> kept;
    for (const SimRequest& r : requests)
      for (const char* p : prefixes)
        if (r.Label.rfind(p, 0) == 0) kept.push_back(r.Label);
    return kept;
  }

  static int Count(const LinkStack& link, const char* call) {
    return link.Ports.Count(QString::fromUtf8(call));
  }

  QTemporaryDir dir_;
};

std::string Frame(int address, int cid2) {
  return BuildRequestFrameText(static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(cid2),
                               0, "");
}

bool IsRejection(const std::string& status) {
  for (const char* text : {"长度校验不正确!", "CID1不正确!", "校验不正确!", "返回码不正确!"})
    if (status == text) return true;
  return false;
}

// How the monitor handled each answer to `request`: for every time the frame went out,
// what became of the chunk(s) that followed before the next frame was sent.
struct Outcome {
  int Accepted = 0;
  int ResentAfterRejection = 0;  // a rejected chunk, then the same frame again
  int GivenUpAfterResend = 0;    // the re-send's chunk rejected too, then another frame
  std::vector<std::string> Rejections;
};

Outcome OutcomeOf(const Conversation& line, const std::string& request) {
  Outcome o;
  const auto& e = line.Entries;
  for (std::size_t i = 0; i < e.size(); ++i) {
    if (e[i].What != Kind::Sent || e[i].Text != request) continue;
    const bool resend = i > 0 && [&] {
      for (std::size_t j = i; j-- > 0;)
        if (e[j].What == Kind::Sent) return e[j].Text == request;
      return false;
    }();
    bool accepted = false;
    std::size_t j = i + 1;
    for (; j < e.size() && e[j].What != Kind::Sent; ++j) {
      if (e[j].What == Kind::Valid) accepted = true;
      if (e[j].What == Kind::Status && IsRejection(e[j].Text)) o.Rejections.push_back(e[j].Text);
    }
    if (accepted) ++o.Accepted;
    if (j == e.size() || accepted) continue;
    if (e[j].Text == request)
      ++o.ResentAfterRejection;
    else if (resend)
      ++o.GivenUpAfterResend;
  }
  return o;
}

// One session of the monitor with units 1 and 3: how it starts, how it polls, and how it
// finds the line again after the simulator went away and came back.
TEST_F(LinkOverPty, PollsUnitsOneAndThreeRetriesTheOthersAndReopensAfterTheSimulatorCameBack) {
  SimProcess first(dir_, test::ScenarioPath("two-units.scenario"));
  ASSERT_TRUE(first.Start()) << first.Error();
  LinkStack link(first.Link());
  link.Store.Selector.Text = QStringLiteral("1");  // as the window selects the first lit unit
  ASSERT_TRUE(link.Start()) << link.Core.LastOpenFailureText().toStdString();
  EXPECT_TRUE(link.Windows.Calls.isEmpty()) << link.Windows.Calls.join(u',').toStdString();

  // A unit's first machine answer brings its status at once, during the machine round.
  // Then a round asks the units counted as answering, then the parallel information of the
  // main UPS. Units 2 and 4 do not exist: asked twice (the re-send) and given up in the first
  // round, then left out until every fifth round presumes them answering again.
  const std::vector<std::string> retryRound = {"status 1", "status 2", "status 2",  "status 3",
                                               "status 4", "status 4", "parallel 1"};
  std::vector<std::string> expected = {"status 1", "status 3"};
  expected.insert(expected.end(), retryRound.begin(), retryRound.end());
  for (int round = 2; round <= 5; ++round)
    expected.insert(expected.end(), {"status 1", "status 3", "parallel 1"});
  expected.insert(expected.end(), retryRound.begin(), retryRound.end());

  std::vector<std::string> polled;
  ASSERT_TRUE(WaitUntil(
      [&] {
        polled = Labels(first.Requests(), {"status", "parallel"});
        return polled.size() >= expected.size();
      },
      120000))
      << polled.size() << " of " << expected.size() << " requests";
  polled.resize(expected.size());
  EXPECT_EQ(polled, expected);

  // The first request: the machine query to address 1, as soon as the port has opened,
  // before any supervisor tick.
  const std::vector<Conversation::Entry> sent = link.Trace.Of(Kind::Sent);
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.front().Text, Frame(1, 0x8A));
  EXPECT_LT(sent.front().Ms, 1000);
  EXPECT_EQ(link.Ports.Calls.mid(0, sent.front().CallsBefore).count(QStringLiteral("comm off")), 0);
  const std::vector<SimRequest> requests = first.Requests();
  EXPECT_EQ(requests.front().Label, "machine 1");
  EXPECT_EQ(requests.front().Note, "unit 1 machine: answered, 26 characters");

  // The machine round asks all four addresses in turn, answered or not.
  const std::vector<std::string> machine = Labels(requests, {"machine"});
  ASSERT_GE(machine.size(), 4u);
  for (std::size_t i = 0; i < machine.size(); ++i)
    EXPECT_EQ(machine[i], "machine " + std::to_string(i % 4 + 1)) << i;

  // Units 1 and 3 came online once and stayed; the absent units never were online, so
  // giving them up reports no loss.
  EXPECT_EQ(Count(link, "established 1"), 1);
  EXPECT_EQ(Count(link, "established 3"), 1);
  EXPECT_EQ(link.Ports.Calls.filter(QStringLiteral("lost")).size(), 0);
  EXPECT_EQ(Count(link, "led 1 off") + Count(link, "led 3 off"), 0);
  EXPECT_GE(Count(link, "led 2 off"), 2);
  EXPECT_GE(Count(link, "led 4 off"), 2);
  EXPECT_TRUE(link.Store.OnlineLedLit[1] && link.Store.OnlineLedLit[3]);

  // The simulator goes away: the line notices and closes, requests are dropped from then on.
  ASSERT_TRUE(first.Stop());
  ASSERT_TRUE(WaitUntil([&] { return !link.Line.IsOpen(); }, 10000));
  const QDateTime silenceFrom = link.Store.LastReceiveStart;

  // It comes back at once, but the port stays closed until the silence rule reopens it.
  SimProcess second(dir_, test::ScenarioPath("two-units.scenario"), QStringLiteral("sim2.log"));
  ASSERT_TRUE(second.Start()) << second.Error();
  std::vector<SimRequest> r;
  ASSERT_TRUE(WaitUntil(
      [&] {
        r = second.Requests();
        return std::any_of(r.begin(), r.end(), [](const SimRequest& q) {
          return q.Note.find("status: answered") != std::string::npos;
        });
      },
      60000));
  EXPECT_TRUE(link.Line.IsOpen());
  EXPECT_GT(silenceFrom.msecsTo(r.front().At), 20000);

  // Each unit was reported lost once, however many of its requests were given up, and
  // comes back with the new simulator's answers.
  EXPECT_EQ(Count(link, "lost 1"), 1);
  EXPECT_EQ(Count(link, "lost 3"), 1);
  EXPECT_TRUE(WaitUntil(
      [&] { return Count(link, "established 1") + Count(link, "established 3") >= 3; }, 20000));
  EXPECT_EQ(link.Ports.Calls.filter(QStringLiteral("lost")).size(), 2);
}

TEST_F(LinkOverPty, SplitAnswerIsResentThenGivenUpGarbageAndBadChecksumAreRejectedAndResent) {
  const QString scenario = dir_.filePath(QStringLiteral("faults.scenario"));
  std::ofstream(scenario.toStdString())
      << "# unit 4 splits every status answer with a pause longer than a read's end;\n"
         "# unit 2 sends noise for every second status answer, unit 3 a wrong checksum\n"
         "unit 1 power 75 model 1100\n"
         "unit 2 power 75 model 1100\n"
         "unit 3 power 75 model 1100\n"
         "unit 4 power 75 model 1100\n"
         "fault unit 4 split 400ms on status\n"
         "fault unit 2 garbage on status every 2\n"
         "fault unit 3 checksum on status every 2\n";
  SimProcess sim(dir_, scenario.toStdString());
  ASSERT_TRUE(sim.Start()) << sim.Error();
  LinkStack link(sim.Link());
  link.Store.Selector.Text = QStringLiteral("1");
  ASSERT_TRUE(link.Start()) << link.Core.LastOpenFailureText().toStdString();

  // Until each fault has spoilt an answer and the monitor is done with it.
  ASSERT_TRUE(WaitUntil(
      [&] {
        const Outcome g = OutcomeOf(link.Trace, Frame(2, 0x80));
        const Outcome c = OutcomeOf(link.Trace, Frame(3, 0x80));
        return g.ResentAfterRejection && g.Accepted >= 2 && c.ResentAfterRejection &&
               c.Accepted >= 2 && OutcomeOf(link.Trace, Frame(4, 0x80)).GivenUpAfterResend;
      },
      60000));
  auto after = [](const std::vector<SimRequest>& r, const char* note) {
    for (std::size_t i = 0; i + 1 < r.size(); ++i)
      if (r[i].Note.find(note) != std::string::npos) return i + 1;
    return std::size_t{0};
  };
  const std::vector<SimRequest> r = sim.Requests();

  // What the simulator saw: each spoilt answer is followed by the same request again,
  // which gets a proper answer.
  for (const char* fault :
       {"unit 2 status: garbage", "unit 3 status: answer with a wrong checksum"}) {
    const std::size_t next = after(r, fault);
    ASSERT_GT(next, 0u) << fault;
    EXPECT_EQ(r[next].Frame, r[next - 1].Frame) << fault;
    EXPECT_NE(r[next].Note.find("status: answered"), std::string::npos) << r[next].Note;
  }
  ASSERT_GT(after(r, "unit 4 status: answer split"), 0u);
  const std::size_t firstSplit = after(r, "unit 4 status: answer split") - 1;
  ASSERT_LT(firstSplit + 2, r.size());
  EXPECT_EQ(r[firstSplit + 1].Label, "status 4");
  EXPECT_NE(r[firstSplit + 1].Note.find("answer split after 72 characters, pause 400 ms"),
            std::string::npos);
  EXPECT_NE(r[firstSplit + 2].Label, "status 4");

  // What the monitor made of it.
  const Outcome split = OutcomeOf(link.Trace, Frame(4, 0x80));
  EXPECT_EQ(split.Accepted, 0);
  EXPECT_EQ(split.ResentAfterRejection, 1);
  EXPECT_EQ(split.GivenUpAfterResend, 1);
  EXPECT_EQ(Count(link, "led 4 off"), 1);
  EXPECT_EQ(Count(link, "established 4"), 0);

  const Outcome garbage = OutcomeOf(link.Trace, Frame(2, 0x80));
  const Outcome checksum = OutcomeOf(link.Trace, Frame(3, 0x80));
  for (const Outcome& o : {garbage, checksum}) {
    EXPECT_GE(o.ResentAfterRejection, 1);
    EXPECT_EQ(o.GivenUpAfterResend, 0);
    EXPECT_GE(o.Accepted, 2);
    EXPECT_EQ(o.Rejections.size(), static_cast<std::size_t>(o.ResentAfterRejection));
  }
  EXPECT_EQ(checksum.Rejections.front(), "校验不正确!");
  for (const char* unit : {"2", "3"}) {
    EXPECT_EQ(link.Ports.Count(QStringLiteral("established ") + QLatin1String(unit)), 1) << unit;
    EXPECT_EQ(link.Ports.Count(QStringLiteral("led %1 off").arg(QLatin1String(unit))), 0) << unit;
  }
  EXPECT_EQ(link.Ports.Calls.filter(QStringLiteral("lost")).size(), 0);
}

}  // namespace
}  // namespace tesmo
