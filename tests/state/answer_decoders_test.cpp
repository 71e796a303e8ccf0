/*
 * Feeds answer frames built by test::AnswerFrame to the decoders, each of which fills one part of
 * an UpsStateStore, and then checks the fields it reads back. The expected values show how INFO is
 * split: four hex digits make a 16-bit word, two make a byte, and some fields stay text or single
 * characters. Per-phase words are stored under the store's ResponseAddress, so that address has to
 * be set before decoding.
 */
#include <gtest/gtest.h>

#include "state/answer_decoders.h"
#include "support/frames.h"

namespace tesmo {
namespace {

using test::AnswerFrame;

TEST(AnswerDecoders, ClockMachineAndParallel) {
  UpsStateStore store;
  // 07D9 is 2009, then month, day, hour, minute and second take two digits each: 03, 07, 0E = 14,
  // 05, 1E = 30.
  DecodeModuleClock(store, AnswerFrame(1, "07D903070E051E"));
  EXPECT_EQ(store.ModuleClock.Year, 2009);
  EXPECT_EQ(store.ModuleClock.Month, 3);
  EXPECT_EQ(store.ModuleClock.Day, 7);
  EXPECT_EQ(store.ModuleClock.Hour, 14);
  EXPECT_EQ(store.ModuleClock.Minute, 5);
  EXPECT_EQ(store.ModuleClock.Second, 30);

  // 004B gives 75, while the model code 1100 is kept as text.
  DecodeMachineInfo(store, AnswerFrame(1, "004B1100"));
  EXPECT_EQ(store.MachineInfo.RatedPowerCode, 75);
  EXPECT_EQ(store.MachineInfo.ModelCode, QStringLiteral("1100"));

  // The words 55F0, 1388, 09C4 and 0BB8 give 22000, 5000, 2500 and 3000, and the last three bytes
  // give 3, 2 and 1.
  DecodeParallelInfo(store, AnswerFrame(1, "55F0138809C40BB8030201"));
  EXPECT_EQ(store.ParallelInfo.BypassV, 22000);
  EXPECT_EQ(store.ParallelInfo.BypassFreq, 5000);
  EXPECT_EQ(store.ParallelInfo.OutAllAppPower, 2500);
  EXPECT_EQ(store.ParallelInfo.OutAllActPower, 3000);
  EXPECT_EQ(store.ParallelInfo.WorkUpsNums, 3);
  EXPECT_EQ(store.ParallelInfo.InvUpsNums, 2);
  EXPECT_EQ(store.ParallelInfo.MainUpsID, 1);
}

TEST(AnswerDecoders, CalibrationAndPerPhaseValues) {
  UpsStateStore store;
  std::string info;
  for (int i = 0; i < 12; ++i) info += FormatHex4(3891 + i);
  DecodeCalibration(store, AnswerFrame(1, info));
  for (int i = 0; i < 12; ++i) EXPECT_EQ(store.CalibrationCoefficients[i], 3891 + i);

  std::string phases;
  for (int i = 0; i < 13; ++i) phases += FormatHex4(22000 + i);
  store.ResponseAddress = 3;
  DecodeInputPhaseInfo(store, AnswerFrame(3, phases));
  for (int i = 0; i < 13; ++i) EXPECT_EQ(store.ExtendedWords[3][i], 22000 + i);
  // The tables of the other addresses stay zero.
  for (int a : {1, 2, 4}) EXPECT_EQ(store.ExtendedWords[a][0], 0) << a;

  store.ResponseAddress = 9;  // no table for it; nothing changes
  const auto before = store.ExtendedWords;
  DecodeInputPhaseInfo(store, AnswerFrame(9, phases));
  EXPECT_EQ(store.ExtendedWords, before);
}

TEST(AnswerDecoders, RatingFieldsAndRoundTrip) {
  //                          11 codes     cell count codes EOD capacity flags pre LBS
  const std::string info =
      std::string("A1212315111") + "1" + "20" + "143" + "37" + "0007" + "D8" + "05" + "2";
  // The rating mixes single characters with two- and four-digit hex fields, and EncodeRatingInfo
  // must rebuild the same 28 characters.
  UpsStateStore store;
  DecodeRating(store, AnswerFrame(1, info));
  const TUpsRating& r = store.Rating;
  EXPECT_EQ(r.ParallelId, 'A');
  EXPECT_EQ(r.InverterVoltTrim, '1');
  EXPECT_EQ(r.BatteryCellVoltage, '1');
  EXPECT_EQ(r.BatteryCount, 0x20);
  EXPECT_EQ(r.BatteryGroups, '1');
  EXPECT_EQ(r.FloatVoltBase, '3');
  EXPECT_EQ(r.EodVoltage, 0x37);  // 55: 1.75 V
  EXPECT_EQ(r.CellCapacity, 7);
  EXPECT_EQ(r.OptionFlags, 0xD8);
  EXPECT_EQ(r.PreAlarmTime, 5);
  EXPECT_EQ(r.LbsSetting, '2');
  EXPECT_EQ(EncodeRatingInfo(r), info);
}

TEST(AnswerDecoders, ShortInfoReadsZeroNotTheChecksum) {
  UpsStateStore store;
  // With only the year present, the later fields decode to zero and are not taken from the
  // checksum digits after the INFO.
  DecodeModuleClock(store, AnswerFrame(1, "07D9"));
  EXPECT_EQ(store.ModuleClock.Year, 2009);
  EXPECT_EQ(store.ModuleClock.Month, 0);
  EXPECT_EQ(store.ModuleClock.Second, 0);
  // A six-character INFO leaves the four-character model code empty rather than partly filled.
  DecodeMachineInfo(store, AnswerFrame(1, "004B11"));
  EXPECT_EQ(store.MachineInfo.ModelCode, QString());
}

}  // namespace
}  // namespace tesmo
