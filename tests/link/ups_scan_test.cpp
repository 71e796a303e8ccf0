/*
 * Checks the scan for answering units and the choice of main UPS, both driven through a LinkRig
 * with simulated time. ScanTest lets polling run first, then presses scan and notes the clock and
 * the length of the Sent log, so SentDuringScan and the timing checks see only what the scan sent.
 * The scan tests then read the selector, the title and the screen's recorded calls, and they read
 * the order and spacing of the probe frames. The MainUpsSelection tests each build their own rig
 * and pick a unit the way the user would.
 */
#include <gtest/gtest.h>

#include "link/link_rig.h"
#include "support/frames.h"

namespace tesmo {
namespace {

using test::LinkRig;
using test::SentFrame;

// The scan counts as over once discovery has stopped and ScanAllowed is non-zero; it reads -1
// after a scan that found nothing, so that outcome also ends the wait.
bool ScanOver(const LinkRig& rig) {
  return rig.store.ScanAllowed != 0 && !rig.store.DiscoveryActive;
}

// The monitor has been polling for a while when the scan button is pressed.
class ScanTest : public ::testing::Test {
 protected:
  void StartScanAfterPolling() {
    rig.Start();
    // Polling must run before the press so the scan starts with requests already under way.
    rig.RunFor(20000);
    // Earlier calls are dropped so that Calls.first() is the scan's own first call.
    rig.screen.Calls.clear();
    // Both marks are taken before StartScan, so the elapsed time and the probe list cover the scan
    // alone.
    scanFrom = rig.Now();
    sentBefore = rig.Sent.size();
    rig.core.StartScan();
  }
  // The probes. A request that was outstanding when the scan started is sent once more by
  // the scan supervisor before the first probe; it is not one of them.
  std::vector<SentFrame> SentDuringScan() const {
    std::vector<SentFrame> s;
    // rfind with position 0 is a starts-with test, which keeps only frames labelled "probe ...".
    for (std::size_t i = sentBefore; i < rig.Sent.size(); ++i)
      if (rig.Sent[i].Label.rfind("probe", 0) == 0) s.push_back(rig.Sent[i]);
    return s;
  }

  LinkRig rig;
  // Set by StartScanAfterPolling; NoUnitAnswers sets it by hand for its second pass.
  qint64 scanFrom = 0;
  std::size_t sentBefore = 0;
};

TEST_F(ScanTest, UnitsAtOneAndThreeFillTheSelector) {
  rig.Answering[1] = rig.Answering[3] = true;
  StartScanAfterPolling();
  // The selector is already empty the moment the scan starts.
  EXPECT_EQ(rig.screen.Selector.Items, QStringList());
  EXPECT_EQ(rig.screen.Calls.first(), QStringLiteral("scan show UPS Search"));

  // A second press while it runs changes nothing.
  ASSERT_TRUE(rig.RunUntil([&] { return rig.screen.Selector.Items.size() == 1; }, 10000));
  rig.core.StartScan();
  EXPECT_EQ(rig.screen.Count(QStringLiteral("scan show")), 1);
  EXPECT_EQ(rig.screen.Selector.Items, QStringList{QStringLiteral("1")});

  ASSERT_TRUE(rig.RunUntil([&] { return ScanOver(rig); }, 30000));
  EXPECT_EQ(rig.screen.Selector.Items, (QStringList{QStringLiteral("1"), QStringLiteral("3")}));
  EXPECT_EQ(rig.screen.Selector.Text, QStringLiteral("1"));
  EXPECT_EQ(rig.screen.Title, QStringLiteral("Num 1 UPS"));
  EXPECT_EQ(rig.screen.Calls.last(), QStringLiteral("result 1  3 blue"));
  EXPECT_EQ(rig.screen.Count(QStringLiteral("scan close")), 1);
  // A scan that fills the selector does not lay the screen out again, while a pick made with
  // MainUpsBoxChanged ends with "layout".
  EXPECT_EQ(rig.screen.Count(QStringLiteral("layout")), 0);  // not a pick by the user
  // There is one progress call per address 1 to 4, and the middle count is the number of units
  // found at lower addresses: 0, 1, 1, 2.
  EXPECT_EQ(rig.screen.Calls.filter(QStringLiteral("progress")),
            (QStringList{QStringLiteral("progress 1 0 / 1"), QStringLiteral("progress 2 1 / 2"),
                         QStringLiteral("progress 3 1 / 3"), QStringLiteral("progress 4 2 / 4")}));

  // Every probe is the same request; the silent addresses are probed once more, then skipped.
  std::vector<std::string> probes;
  for (const SentFrame& s : SentDuringScan()) probes.push_back(s.Label);
  // Silent addresses 2 and 4 get a second probe; answering addresses 1 and 3 get one each.
  EXPECT_EQ(probes, (std::vector<std::string>{"probe 1", "probe 2", "probe 2", "probe 3", "probe 4",
                                              "probe 4"}));
  const std::vector<SentFrame> during = SentDuringScan();
  // during[1] is the first probe to 2 and during[3] is the probe to 3, so this gap spans both
  // waits on the silent address.
  EXPECT_GE(during[3].At - during[1].At, 2000);  // silent address 2
  EXPECT_LE(during[3].At - during[1].At, 4000);
  EXPECT_FALSE(rig.store.IsPending(RequestKind::ManufacturerInfo));

  // Polling resumes at once.
  EXPECT_FALSE(rig.Sent.back().Scanning);
}

TEST_F(ScanTest, NoUnitAnswers) {
  // The second pass reuses the rig from the first pass and its finished scan. It presses scan
  // again directly instead of starting the rig a second time.
  for (const bool chinese : {false, true}) {
    LinkRig& r = rig;
    r.settings.Language = chinese;
    if (chinese) {
      r.screen.Calls.clear();
      scanFrom = r.Now();
      sentBefore = r.Sent.size();
      r.core.StartScan();
    } else {
      StartScanAfterPolling();
    }
    ASSERT_TRUE(r.RunUntil([&] { return ScanOver(r); }, 30000)) << chinese;
    const qint64 took = r.Now() - scanFrom;
    // Four silent addresses probed twice each take between 8000 and 16000 of rig time.
    EXPECT_GE(took, 8000);
    EXPECT_LE(took, 16000);
    EXPECT_EQ(SentDuringScan().size(), 8u);  // each address probed twice
    EXPECT_EQ(r.store.ScanResultText, chinese ? QString::fromUtf8("没有UPS被联机!")
                                              : QStringLiteral("Not UPS is online !"));
    EXPECT_EQ(r.store.ScanResultColour, LabelColour::Red);
    EXPECT_TRUE(r.store.Selector.Items.isEmpty());
    EXPECT_TRUE(r.store.Selector.Text.isEmpty());
    EXPECT_EQ(r.screen.Title, QStringLiteral("UPS"));
    EXPECT_EQ(r.screen.Calls.first(), chinese ? QString::fromUtf8("scan show 设备查询")
                                              : QStringLiteral("scan show UPS Search"));
    EXPECT_EQ(r.screen.Count(QStringLiteral("scan close")), 1);
    // -1 is the value that ends an empty scan.
    EXPECT_EQ(r.store.ScanAllowed, -1);
  }
}

TEST_F(ScanTest, AnswerOnlyToTheReSentProbeSkipsTheNextSilentAddressWithoutReSend) {
  rig.Answering[1] = true;
  int probesTo1 = 0;
  // Only the first probe frame gets no reply; every other frame the hook sees is answered, so unit
  // 1 answers only its re-sent probe.
  rig.Answer = [&](const SentFrame& s) -> std::optional<QByteArray> {
    if (s.Label.rfind("probe", 0) == 0 && ++probesTo1 == 1) return std::nullopt;
    return QByteArray::fromStdString(test::AnswerFrame(s.Address, ""));
  };
  StartScanAfterPolling();
  ASSERT_TRUE(rig.RunUntil([&] { return ScanOver(rig); }, 30000));
  std::vector<std::string> probes;
  for (const SentFrame& s : SentDuringScan()) probes.push_back(s.Label);
  // Address 1 is probed twice and address 2 only once; addresses 3 and 4 then each get their
  // second probe again.
  EXPECT_EQ(probes, (std::vector<std::string>{"probe 1", "probe 1", "probe 2", "probe 3", "probe 3",
                                              "probe 4", "probe 4"}));
  EXPECT_EQ(rig.screen.Selector.Items, QStringList{QStringLiteral("1")});
}

TEST(MainUpsSelection, PickingAUpsChecksItsIndicatorAndRetitlesTheTab) {
  struct Case {
    QString picked;
    bool lit;
    bool chinese;
    QString message;  // empty = none
    QString text;     // the selector afterwards
    QString title;
  };
  const std::vector<Case> cases = {
      {QStringLiteral("2"), true, false, {}, QStringLiteral("2"), QStringLiteral("Num 2 UPS")},
      {QStringLiteral("2"), true, true, {}, QStringLiteral("2"), QString::fromUtf8("2号UPS")},
      {QStringLiteral("3"),
       false,
       false,
       QStringLiteral("This UPS is not connect!"),
       {},
       QStringLiteral("UPS")},
      {QStringLiteral("3"),
       false,
       true,
       QString::fromUtf8("该UPS尚未联机!"),
       {},
       QStringLiteral("UPS")},
  };
  // Each case gets a fresh rig, so no case inherits another case's main UPS or lit indicators.
  for (const Case& c : cases) {
    LinkRig rig;
    rig.settings.Language = c.chinese;
    // Unit 1 answers and became the main UPS by itself; a lit indicator is a unit that
    // has answered too.
    rig.Answering[1] = true;
    // The picked unit answers only in the cases where its indicator should light.
    rig.Answering[c.picked.toInt()] = c.lit;
    rig.Start();
    ASSERT_TRUE(rig.RunUntil([&] { return rig.LedLit(1); }, 30000));
    // For an unlit pick, the wait runs its full 30000 and returns false, which is exactly what
    // c.lit asks for.
    ASSERT_EQ(rig.RunUntil([&] { return rig.LedLit(c.picked.toInt()); }, 30000), c.lit);
    ASSERT_EQ(rig.screen.Selector.Text, QStringLiteral("1"));
    rig.screen.Calls.clear();
    // This is the user's pick. If the picked unit's indicator is unlit, the selector is cleared
    // and the title falls back to "UPS".
    rig.core.MainUpsBoxChanged(c.picked);
    EXPECT_EQ(rig.store.Selector.Text, c.text);
    EXPECT_EQ(rig.screen.Title, c.title);
    EXPECT_EQ(rig.screen.Count(QStringLiteral("ok ")), c.message.isEmpty() ? 0 : 1);
    if (!c.message.isEmpty()) {
      EXPECT_TRUE(rig.screen.Calls.contains(QStringLiteral("ok ") + c.message));
    }
    // Every pick ends by laying the screen out again, including a pick that was refused.
    EXPECT_EQ(rig.screen.Calls.last(), QStringLiteral("layout"));
  }
}

TEST(MainUpsSelection, DialogRequestsGoToThePickedUps) {
  LinkRig rig;
  rig.Start();
  // The indicator is set directly, so unit 2 counts as online without having answered.
  rig.store.OnlineLedLit[2] = true;
  rig.core.MainUpsBoxChanged(QStringLiteral("2"));
  RequestPayload control;
  control.Target = 3;
  // A request with no target goes to the picked unit 2, while the control payload keeps its own
  // target 3.
  rig.monitor.Ask(RequestKind::QueryRating, {});
  rig.monitor.Ask(RequestKind::Control, control);
  rig.core.Poll().PollTick();
  // The rating request is marked as answered and lowered, so the next tick is free to send the
  // control request.
  rig.store.AwaitingResponse = false;  // as if answered
  rig.store.Lower(RequestKind::QueryRating);
  rig.core.Poll().PollTick();
  // After the machine query that opening the port sends.
  EXPECT_EQ(rig.Labels(), (std::vector<std::string>{"machine 1", "rating 2", "control 3"}));
}

TEST(MainUpsSelection, TitleAtCreationFollowsTheSelector) {
  LinkRig rig;
  // With an empty selector the title is the plain "UPS"; a selector holding "4" makes it "Num 4
  // UPS".
  rig.core.UpdateMainUpsTitle();
  EXPECT_EQ(rig.screen.Title, QStringLiteral("UPS"));
  rig.store.Selector.Text = QStringLiteral("4");
  rig.core.UpdateMainUpsTitle();
  EXPECT_EQ(rig.screen.Title, QStringLiteral("Num 4 UPS"));
}

}  // namespace
}  // namespace tesmo
