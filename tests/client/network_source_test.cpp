// The network source rebuilds a unit from the variables a server sends: tesmod's through
// the network server's own table, another server's from its standard variables alone.

#include <gtest/gtest.h>

#include <QMap>

#include "client/network_source.h"
#include "codec/frame_codec.h"
#include "net/net_variables.h"
#include "state/answer_decoders.h"
#include "state/status_texts.h"

namespace tesmo {
namespace {

using namespace Qt::StringLiterals;

// What tesmod sends for a unit: every variable of its table that has a value.
QMap<QString, QString> Served(const NetUnitView& view) {
  // Variables for which NetVariableValue gives no value are left out, so the rebuild sees exactly
  // the names and texts that are served.
  QMap<QString, QString> values;
  for (const NetVariable& v : NetVariables())
    if (const auto value = NetVariableValue(v, view))
      values.insert(QString::fromLatin1(v.Name), *value);
  return values;
}

// Fills a status record with distinct values so that a swapped or dropped field shows up in the
// round trip. Each field in kMeasurementFields gets 1234 + 17·n with n counting from 1, so the
// first field is 1251, the second 1268, and so on.
TStatusRecord Measured(std::uint8_t runState) {
  TStatusRecord r;
  r.RunState = runState;
  r.SwitchWord1 = 0x0054;
  r.SwitchWord2 = 0x2004;
  r.AlarmWord1 = 0x0001;
  r.AlarmWord2 = 0x0400;
  r.AlarmWord3 = 0;
  r.AlarmWord4 = 0x1800;
  std::int32_t n = 1;
  for (auto field : kMeasurementFields) r.*field = 1234 + 17 * n++;
  r.Temperature = -250;  // below zero, as decoded from its 16 bits
  r.BackupTime = 37;
  return r;
}

// One round-trip scenario: the snapshot the server holds, the machine type it reports, and an
// optional countdown passed in through the view.
struct Case {
  const char* Name;
  UnitSnapshot Snapshot;
  std::uint8_t MachineType;
  std::optional<NetCountdown> Countdown;
};

// Covers a single-phase unit with rating data; a three-phase unit with extended words, parallel
// data and a countdown; and a unit without contact.
std::vector<Case> Cases() {
  std::vector<Case> cases;
  {
    UnitSnapshot u;
    u.HasStatus = true;
    u.Status = Measured(3);
    u.RawSwitchCodes = u"0054 2004"_s;
    u.RawAlarmCodes = u"0001 0400 0000 1800"_s;
    u.HasMachine = true;
    u.Machine = {100, u"1111"_s};
    u.InputPhaseCount = 1;
    u.OutputPhaseCount = 1;
    u.HasRating = true;
    // The expected Rating is whatever DecodeRatingInfo makes of this text, not a value built by
    // hand.
    u.Rating = DecodeRatingInfo("1011105322041013537006420051");
    u.TestResult = u"Done and passed"_s;
    cases.push_back({"single phase on mains, rated", u, 1, std::nullopt});
  }
  {
    UnitSnapshot u;
    u.HasStatus = true;
    u.Status = Measured(4);
    u.HasMachine = true;
    u.Machine = {200, u"3111"_s};
    u.InputPhaseCount = 3;
    u.OutputPhaseCount = 1;
    u.HasExtended = true;
    // Extended words get distinct values, except indexes 6 to 8, which stay 0; for example, index
    // 5 gets 22000 + 5·13 = 22065.
    for (std::size_t i = 0; i < u.ExtendedWords.size(); ++i)
      u.ExtendedWords[i] = (i >= 6 && i <= 8) ? 0 : 22000 + static_cast<std::int32_t>(i) * 13;
    u.HasParallel = true;
    u.Parallel = {23012, 4998, 12000, 9800, 2, 2, 1};
    cases.push_back({"three-phase on battery, parallel, countdown", u, 2,
                     NetCountdown{CountdownReason::BatteryLow, 95}});
  }
  {
    UnitSnapshot u;
    u.HasStatus = true;
    // Only the run state is set; the other status fields keep their defaults.
    u.Status.RunState = kRunStateNotConnected;
    cases.push_back({"no contact", u, 1, NetCountdown{CountdownReason::LostOnBattery, 3}});
  }
  return cases;
}

TEST(NetworkSourceRebuild, TesmodVariablesGiveBackTheServersSnapshot) {
  const NetworkSettings settings;
  const QDateTime now = QDateTime::currentDateTime();
  for (Case& c : Cases()) {
    SCOPED_TRACE(c.Name);
    // The status is dated 7 seconds back, and the check below compares it in whole seconds, so
    // sub-second precision need not survive the round trip.
    c.Snapshot.StatusTime = now.addSecs(-7);
    const NetUnitView view{c.Snapshot, c.MachineType, false, settings,
                           true,       true,          now,   c.Countdown};
    // The rebuild gets only the name/value texts, so each equality below shows that a field
    // survives being written out and read back.
    const RebuiltUnit r = RebuildUnit(Served(view), now);
    const UnitSnapshot& in = c.Snapshot;
    const UnitSnapshot& out = r.Snapshot;
    EXPECT_TRUE(r.FromTesmo);
    EXPECT_TRUE(out.HasStatus);
    // Everything but the two reserved bytes, which are not served.
    TStatusRecord expected = in.Status;
    // The reserved bytes are copied from the output so they can never cause a mismatch; every
    // other status field must match exactly.
    expected.StatusReserved1 = out.Status.StatusReserved1;
    expected.StatusReserved2 = out.Status.StatusReserved2;
    // A unit without contact keeps only its run state: no measured data is expected, contact is
    // marked lost, and the full record comparison is skipped.
    if (in.Status.RunState == kRunStateNotConnected) {
      EXPECT_EQ(out.Status.RunState, kRunStateNotConnected);
      EXPECT_FALSE(out.HasMeasured);
      EXPECT_TRUE(out.ContactLost);
    } else {
      EXPECT_EQ(out.Status, expected);
      EXPECT_TRUE(out.HasMeasured);
      // For a connected unit, the rebuilt measured record must also equal the expected status
      // record.
      EXPECT_EQ(out.Measured, expected);
      EXPECT_FALSE(out.ContactLost);
    }
    EXPECT_EQ(out.RawSwitchCodes, in.RawSwitchCodes);
    EXPECT_EQ(out.RawAlarmCodes, in.RawAlarmCodes);
    EXPECT_EQ(out.StatusTime.toSecsSinceEpoch(), in.StatusTime.toSecsSinceEpoch());
    EXPECT_EQ(out.HasMachine, in.HasMachine);
    EXPECT_EQ(out.Machine.RatedPowerCode, in.Machine.RatedPowerCode);
    EXPECT_EQ(out.Machine.ModelCode, in.Machine.ModelCode);
    EXPECT_EQ(out.InputPhaseCount, in.InputPhaseCount);
    EXPECT_EQ(out.OutputPhaseCount, in.OutputPhaseCount);
    EXPECT_EQ(out.HasExtended, in.HasExtended);
    EXPECT_EQ(out.ExtendedWords, in.ExtendedWords);
    EXPECT_EQ(out.HasParallel, in.HasParallel);
    EXPECT_EQ(out.Parallel.BypassV, in.Parallel.BypassV);
    EXPECT_EQ(out.Parallel.BypassFreq, in.Parallel.BypassFreq);
    EXPECT_EQ(out.Parallel.OutAllAppPower, in.Parallel.OutAllAppPower);
    EXPECT_EQ(out.Parallel.OutAllActPower, in.Parallel.OutAllActPower);
    EXPECT_EQ(out.Parallel.WorkUpsNums, in.Parallel.WorkUpsNums);
    EXPECT_EQ(out.Parallel.InvUpsNums, in.Parallel.InvUpsNums);
    EXPECT_EQ(out.Parallel.MainUpsID, in.Parallel.MainUpsID);
    EXPECT_EQ(out.HasRating, in.HasRating);
    EXPECT_EQ(out.Rating, in.Rating);
    EXPECT_EQ(out.TestResult, in.TestResult);
    EXPECT_EQ(r.MachineType, c.MachineType);
    // StatusOld and AlarmListHeld are expected true in every case.
    EXPECT_TRUE(r.StatusOld);
    EXPECT_TRUE(r.AlarmListHeld);
    // The ASSERT stops this case when only one side has a countdown, so the dereferences below run
    // only when both have one.
    ASSERT_EQ(r.Countdown.has_value(), c.Countdown.has_value());
    if (c.Countdown) {
      EXPECT_EQ(r.Countdown->Reason, c.Countdown->Reason);
      EXPECT_EQ(r.Countdown->SecondsLeft, c.Countdown->SecondsLeft);
    }
    // tesmod's ups.alarm repeats the alarm words: not shown a second time.
    EXPECT_TRUE(r.ExtraAlarms.isEmpty());
  }
}

// A server other than tesmod sends only ups.status words. Each row gives the run state and the
// bits that the rebuild must set from those words, plus the protection level that ProtectionOf
// draws from the result.
TEST(NetworkSourceRebuild, AnotherServersStatusWordsGiveTheRunStateAndItsBits) {
  struct Row {
    const char* Status;
    int RunState;
    bool Charging;
    bool BatteryLow;
    bool Overload;
    Protection Expected;
  };
  // clang-format off
  const Row rows[] = {
      {"OL CHRG",        3, true,  false, false, Protection::Protected},
      {"OB DISCHRG",     4, false, false, false, Protection::OnBattery},
      {"OB DISCHRG LB",  4, false, true,  false, Protection::BatteryLow},
      {"OL BYPASS",      2, false, false, false, Protection::NotProtected},
      {"OFF",            1, false, false, false, Protection::NotProtected},
      {"OL OVER",        3, false, false, true,  Protection::Protected},
      {"FSD OB LB",      4, false, true,  false, Protection::BatteryLow},
  };
  // clang-format on
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Status);
    // Only ups.status is sent, so FromTesmo must be false and everything checked comes from the
    // status words alone.
    const RebuiltUnit r = RebuildUnit({{u"ups.status"_s, QString::fromLatin1(row.Status)}},
                                      QDateTime::currentDateTime());
    EXPECT_FALSE(r.FromTesmo);
    ASSERT_TRUE(r.Snapshot.HasStatus);
    EXPECT_EQ(r.Snapshot.Status.RunState, row.RunState);
    // The rows tie bit 2 of SwitchWord1 to CHRG, bit 10 of AlarmWord2 to LB, and bit 11 of
    // AlarmWord4 to OVER.
    EXPECT_EQ(IsBitSet(r.Snapshot.Status.SwitchWord1, 2), row.Charging);
    EXPECT_EQ(IsBitSet(r.Snapshot.Status.AlarmWord2, 10), row.BatteryLow);
    EXPECT_EQ(IsBitSet(r.Snapshot.Status.AlarmWord4, 11), row.Overload);
    EXPECT_EQ(ProtectionOf(r.Snapshot), row.Expected);
  }
}

TEST(NetworkSourceRebuild, AnotherServersMissingValuesAreAbsentNotZero) {
  const RebuiltUnit r = RebuildUnit({{u"ups.status"_s, u"OL"_s},
                                     {u"battery.charge"_s, u"87"_s},
                                     {u"input.voltage"_s, u"229.5"_s},
                                     {u"ups.alarm"_s, u"Fan failure; Temperature high"_s}},
                                    QDateTime::currentDateTime());
  // Values are stored scaled as the rebuild keeps them: a charge of 87 stays 87, while 229.5 volts
  // becomes 22950, that is, times 100.
  EXPECT_EQ(r.Snapshot.Status.BatteryCapacity, 87);
  EXPECT_EQ(r.Snapshot.Status.InputVoltage, 22950);
  // Present tells a value that came from one that did not, so an absent output voltage is not read
  // as a zero.
  EXPECT_TRUE(r.Present.contains(u"input.voltage"_s));
  EXPECT_FALSE(r.Present.contains(u"output.voltage"_s));
  // No machine, rating, parallel or extended data is made up from standard variables.
  EXPECT_FALSE(r.Snapshot.HasMachine || r.Snapshot.HasRating || r.Snapshot.HasParallel ||
               r.Snapshot.HasExtended);
  // ups.alarm is split at each semicolon into separate texts, and the blank after the semicolon is
  // dropped.
  EXPECT_EQ(r.ExtraAlarms, (QStringList{u"Fan failure"_s, u"Temperature high"_s}));
  // Without a status there is nothing to draw, whatever else came.
  EXPECT_FALSE(RebuildUnit({{u"battery.charge"_s, u"87"_s}}, {}).Snapshot.HasStatus);
}

// tesmod lists only the units that answered, each described by its line address; any other
// server's units are numbered in the order listed.
TEST(NetworkSourceUnits, TesmodsAddressesAreKeptOtherServersAreNumberedInOrder) {
  struct Case {
    const char* what;
    std::vector<const char*> names;
    std::vector<const char*> descriptions;
    std::array<const char*, kMaxUps + 1> expected;  // "" = no unit at that address
  };
  // A description of the form "UPS n" places its unit at address n. If two descriptions name the
  // same address, or any description is not an address, the whole list falls back to numbering in
  // listed order.
  const std::vector<Case> cases = {
      {"tesmod, units 2 and 4 answered",
       {"ups2", "ups4"},
       {"UPS 2", "UPS 4"},
       {"", "", "ups2", "", "ups4"}},
      {"tesmod, renamed units keep their addresses",
       {"hall", "rack"},
       {"UPS 3", "UPS 1"},
       {"", "rack", "", "hall", ""}},
      {"upsd with free descriptions",
       {"eaton", "apc"},
       {"Server room", "Office"},
       {"", "eaton", "apc", "", ""}},
      {"two descriptions name the same address: listed order",
       {"a", "b"},
       {"UPS 1", "UPS 1"},
       {"", "a", "b", "", ""}},
      {"one description is not an address: listed order",
       {"a", "b"},
       {"UPS 3", "spare"},
       {"", "a", "b", "", ""}},
      {"more than four units: the first four",
       {"a", "b", "c", "d", "e"},
       {"", "", "", "", ""},
       {"", "a", "b", "c", "d"}},
      {"no units", {}, {}, {"", "", "", "", ""}},
  };
  // Turns the char-pointer lists into QStringLists for the call.
  const auto list = [](const std::vector<const char*>& texts) {
    QStringList out;
    for (const char* t : texts) out << QString::fromLatin1(t);
    return out;
  };
  for (const Case& c : cases) {
    const std::array<QString, kMaxUps + 1> got = UnitAddresses(list(c.names), list(c.descriptions));
    // Each address is checked on its own so that a failure names both the case and the address;
    // index 0 is expected empty in every case.
    for (int a = 0; a <= kMaxUps; ++a)
      EXPECT_EQ(got[static_cast<std::size_t>(a)].toStdString(),
                c.expected[static_cast<std::size_t>(a)])
          << c.what << ", address " << a;
  }
}

}  // namespace
}  // namespace tesmo
