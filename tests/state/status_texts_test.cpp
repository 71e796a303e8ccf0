/*
 * Checks the text tables for run states, alarm bits and switch flags. A false language flag gives
 * English and a true one gives Chinese.
 */
#include <gtest/gtest.h>

#include "state/status_texts.h"

namespace tesmo {
namespace {

TEST(StatusTexts, RunStatesInBothLanguages) {
  EXPECT_EQ(RunStateText(3, false), QStringLiteral("Mains Status"));
  EXPECT_EQ(RunStateText(3, true), QString::fromUtf8("市电状态"));
  EXPECT_EQ(RunStateText(11, false), QStringLiteral("No connect"));
  EXPECT_EQ(RunStateText(10, true), QString::fromUtf8("故障模式"));
  // Run state codes without an entry, including 0, 12, 255 and negative values, all fall back to
  // the initializing text in either language.
  for (int code : {0, 12, 255, -1}) {
    EXPECT_EQ(RunStateText(code, false), QStringLiteral("Initializing")) << code;
    EXPECT_EQ(RunStateText(code, true), QString::fromUtf8("初始化")) << code;
  }
}

TEST(StatusTexts, AlarmCatalogue) {
  EXPECT_EQ(AlarmText(4, 7, false), QStringLiteral("DC Bus voltage abnormity"));
  EXPECT_EQ(AlarmText(4, 7, true), QString::fromUtf8("BUS电压异常"));
  // The alarm text keeps its trailing space. The alarm list text at the end of this test is
  // expected without it.
  EXPECT_EQ(AlarmText(1, 4, false), QStringLiteral("DC Bus over voltage "));
  EXPECT_EQ(AlarmText(2, 8, false), QStringLiteral("Battery under voltage pre-warning"));
  EXPECT_EQ(AlarmText(3, 9, true), QString::fromUtf8("CAN通讯故障"));
  // Bits without text.
  for (auto [word, bit] :
       {std::pair{1, 1}, {1, 9}, {1, 10}, {2, 0}, {2, 3}, {2, 15}, {4, 0}, {4, 6}})
    EXPECT_TRUE(AlarmText(word, bit, false).isEmpty()) << word << "/" << bit;
  // Word 5 lies beyond the four alarm words, so it yields empty text for any bit.
  EXPECT_TRUE(AlarmText(5, 0, false).isEmpty());
  // The alarm list words two alarms differently.
  EXPECT_EQ(AlarmListText(3, 9, true), QString::fromUtf8("CAN通信故障"));
  EXPECT_EQ(AlarmListText(1, 4, false), QStringLiteral("DC Bus over voltage"));
  EXPECT_EQ(AlarmListText(2, 8, false), AlarmText(2, 8, false));
}

TEST(StatusTexts, SwitchFlagValues) {
  // Input supply source depends on bits 6 and 3 of switch word 1 together. Bit 6 alone gives
  // battery supply and bit 3 alone gives no power supply, while 0x0048 in the decoder test, with
  // both bits set, gives mains supply.
  EXPECT_EQ(SwitchFlagValue(SwitchFlag::InputSupplySource, 0x0040, 0, true),
            QString::fromUtf8("电池供电"));
  EXPECT_EQ(SwitchFlagValue(SwitchFlag::InputSupplySource, 0x0008, 0, false),
            QStringLiteral("No power supply"));
  // Output source reads bits 3 to 2 of switch word 2. A value of 1 (0x0004) gives bypass output,
  // and 3 (0x000C) has no text.
  EXPECT_EQ(SwitchFlagValue(SwitchFlag::OutputSource, 0, 0x0004, false),
            QStringLiteral("Bypass Output"));
  EXPECT_EQ(SwitchFlagValue(SwitchFlag::OutputSource, 0, 0x000C, false), QString());
  EXPECT_EQ(SwitchFlagValue(SwitchFlag::InputSwitch, 0, 0x0010, false), QStringLiteral("Closeed"));
  EXPECT_EQ(SwitchFlagValue(SwitchFlag::EpoActive, 0x0080, 0, true), QString::fromUtf8("是"));
  EXPECT_EQ(SwitchFlagValue(SwitchFlag::BatterySelfTest, 0, 0, false), QStringLiteral("No"));
  EXPECT_EQ(SwitchFlagLabel(SwitchFlag::PositiveBoostCharging, false, true),
            QStringLiteral("+ battery boost charging"));
  EXPECT_EQ(SwitchFlagLabel(SwitchFlag::PositiveBoostCharging, true, false),
            QString::fromUtf8("电池组均充"));
}

}  // namespace
}  // namespace tesmo
