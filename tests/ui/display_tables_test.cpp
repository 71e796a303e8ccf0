/*
 * Checks the display tables: how one status record's raw integers become measurement texts, live
 * and in demo mode. It also checks which status texts the switch words select, the order of the
 * active alarm texts, and the line voltage computed from two phase voltages. Each check calls the
 * table functions directly, with no window.
 */
#include <gtest/gtest.h>

#include "ui/display_tables.h"

namespace tesmo {
namespace {

// Raw integer fields, each scaled by the row that shows it. Example: InputVoltage 23100 reads
// "231.00" live but "2310.0" in demo mode.
TStatusRecord Record() {
  TStatusRecord r;
  r.InputVoltage = 23100;
  r.LoadPercent = 50;
  r.Temperature = 3456;
  r.ActivePower = 3000;
  r.PositiveBatteryCurrent = 125;
  r.BackupTime = 42;
  return r;
}

// Rows are found by their Row field, not by position. A missing row throws, and the test reports
// the exception as a failure.
const MeasurementRow& RowOf(std::span<const MeasurementRow> rows, int row) {
  for (const auto& r : rows)
    if (r.Row == row) return r;
  throw std::out_of_range("no such row");
}

TEST(DisplayTables, MeasurementTextsLiveAndDemo) {
  const TStatusRecord r = Record();
  struct Case {
    bool battery;
    int row;
    bool demo;
    const char* text;
  };
  for (const Case& c : std::initializer_list<Case>{
           {false, 1, false, "231.00"},  // 0.01 V
           {false, 1, true, "2310.0"},   // demo lines carry tenths
           {false, 8, false, "50"},      // integer
           {false, 14, false, "3.000"},  // 0.001 kW
           {false, 17, false, "34.6"},   // temperature "%.1f"
           {false, 17, true, "3456"},    // integer in demo
           {true, 4, false, "1.25"},
           {true, 4, true, "12.5"},
           {true, 6, false, "42"},
       }) {
    // The flag picks the battery grid's rows or the measurement grid's rows, and row numbers are
    // looked up within that table only.
    const auto rows = c.battery ? BatteryGridRows() : MeasurementGridRows();
    EXPECT_EQ(MeasurementText(RowOf(rows, c.row), r, c.demo), QString::fromLatin1(c.text))
        << (c.battery ? "battery " : "measurement ") << c.row << (c.demo ? " demo" : "");
  }
}

TEST(DisplayTables, StatusRowsFollowTheSwitchWords) {
  // Output status: bits 0x0C both set keep the previous text.
  EXPECT_TRUE(StatusFixedRowValue(7, 0, 0x000C, false).Keep);
  EXPECT_FALSE(StatusFixedRowValue(7, 0, 0x002C, false).Keep);  // bit 0x20 wins
  EXPECT_EQ(StatusFixedRowValue(7, 0, 0x0008, false).Text, QStringLiteral("Invert Output"));
  EXPECT_EQ(StatusFixedRowValue(4, 0, 0x4000, true).Text, QString::fromUtf8("启动完毕未供电"));
  // The last argument picks the language: true gives the Chinese text, as in the row 4 case above.
  EXPECT_EQ(StatusFixedRowValue(1, 0x40, 0, false).Text, QStringLiteral("Work"));
  // A nonzero argument adds a "+ " prefix; Pick(false) selects the English text.
  EXPECT_EQ(BoostChargeTitle(0).Pick(false), QStringLiteral("battery boost charging"));
  EXPECT_EQ(BoostChargeTitle(2).Pick(false), QStringLiteral("+ battery boost charging"));
  EXPECT_EQ(BatteryVoltageTitle(0).Pick(true), QString::fromUtf8("电池电压"));
  EXPECT_EQ(BatteryVoltageTitle(1).Pick(true), QString::fromUtf8("正电池组电压"));
}

TEST(DisplayTables, AlarmListOrderAndTexts) {
  TStatusRecord r;
  r.AlarmWord1 = 0x8011;  // bits 15, 4, 0
  r.AlarmWord2 = 0x000F;  // bits without text
  r.AlarmWord3 = 0x0200;
  r.AlarmWord4 = 0x0080;
  // Word 2's bits add nothing. This leaves five texts: three from word 1, then one each from words
  // 3 and 4, in word order.
  EXPECT_EQ(
      ActiveAlarmListTexts(r, false),
      QStringList({QStringLiteral("Rectifier fault"), QStringLiteral("DC Bus over voltage"),
                   QStringLiteral("Soft start fault"), QStringLiteral("CAN communication fault"),
                   QStringLiteral("DC Bus voltage abnormity")}));
  // The Chinese list has the same order, so indices 3 and 4 are the word 3 and word 4 texts.
  const QStringList zh = ActiveAlarmListTexts(r, true);
  EXPECT_EQ(zh[3], QString::fromUtf8("CAN通信故障"));
  EXPECT_EQ(zh[4], QString::fromUtf8("BUS电压异常"));
}

TEST(DisplayTables, LineVoltageOfEqualPhasesIsRootThreeTimesThePhase) {
  // Equal phases of 230 give about 398.4.
  EXPECT_NEAR(LineVoltage(230.0, 230.0), 230.0 * std::sqrt(3.0), 1e-9);
  // Three adjacent phase pairs, each checked to one decimal.
  EXPECT_EQ(QString::number(LineVoltage(230.0, 231.0), 'f', 1), QStringLiteral("399.2"));
  EXPECT_EQ(QString::number(LineVoltage(231.0, 229.5), 'f', 1), QStringLiteral("398.8"));
  EXPECT_EQ(QString::number(LineVoltage(229.5, 230.0), 'f', 1), QStringLiteral("397.9"));
}

}  // namespace
}  // namespace tesmo
