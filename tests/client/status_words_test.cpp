/*
 * Checks that StatusWords::Parse splits a status string on blanks into one flag per known word,
 * and keeps any word it does not know in Other, in the order given.
 */
#include <gtest/gtest.h>

#include "client/status_words.h"

namespace tesmo {
namespace {

using namespace Qt::StringLiterals;

TEST(StatusWords, EveryWordSetsItsFlagAndNoOther) {
  struct Case {
    const char* Status;
    bool StatusWords::*Flag;
  };
  const Case cases[] = {
      {"OL", &StatusWords::Online},           {"OB", &StatusWords::OnBattery},
      {"LB", &StatusWords::LowBattery},       {"HB", &StatusWords::HighBattery},
      {"RB", &StatusWords::ReplaceBattery},   {"CHRG", &StatusWords::Charging},
      {"DISCHRG", &StatusWords::Discharging}, {"BYPASS", &StatusWords::Bypass},
      {"CAL", &StatusWords::Calibrating},     {"OFF", &StatusWords::Off},
      {"OVER", &StatusWords::Overload},       {"TRIM", &StatusWords::Trim},
      {"BOOST", &StatusWords::Boost},         {"FSD", &StatusWords::ForcedShutdown},
  };
  for (const Case& c : cases) {
    StatusWords expected;
    // Only this flag is set in expected, so equality also proves that no other flag was set and
    // that Other stayed empty.
    expected.*(c.Flag) = true;
    EXPECT_EQ(StatusWords::Parse(QString::fromLatin1(c.Status)), expected) << c.Status;
  }
}

TEST(StatusWords, ReadsAWholeStatusAndKeepsWordsItDoesNotKnow) {
  // The double blank between OB and DISCHRG puts no empty word into Other.
  const StatusWords s = StatusWords::Parse(u"FSD OB  DISCHRG LB ALARM TEST");
  EXPECT_TRUE(s.ForcedShutdown && s.OnBattery && s.Discharging && s.LowBattery);
  EXPECT_FALSE(s.Online || s.Charging || s.Bypass);
  EXPECT_EQ(s.Other, (QStringList{u"ALARM"_s, u"TEST"_s}));
  // Words are whole and case matters, as drivers write them.
  const StatusWords near = StatusWords::Parse(u"ol OLB");
  EXPECT_FALSE(near.Online || near.OnBattery || near.LowBattery);
  EXPECT_EQ(near.Other, (QStringList{u"ol"_s, u"OLB"_s}));
  // An empty string parses to a default StatusWords.
  EXPECT_EQ(StatusWords::Parse(u""), StatusWords{});
}

}  // namespace
}  // namespace tesmo
