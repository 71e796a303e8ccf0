/*
 * Checks the mapping between the rated-parameter form (list indices and typed text) and the
 * TUpsRating codes in both directions. It also checks the order and texts of the validation
 * failures, and that saving asks for a request only when the form passes. Encoding goes through
 * EncodeRatedParameters, and the way back through DecodeRatingInfo and RatedFormFromRating.
 * EncodeRatingInfo gives the INFO string. Nearly every case starts from ValidForm and changes one
 * field through a pointer to member, so any failure belongs to that field alone.
 */
#include <gtest/gtest.h>

#include <functional>

#include "admin/rated_parameters.h"
#include "state/answer_decoders.h"
#include "support/fakes.h"

namespace tesmo {
namespace {

// A rating answer's INFO: ID 1, single mode, 220 V, 50 Hz, 1 unit, no redundancy, 5 transfers,
// track 4 %, +10 %, -30 %, trim 0 %, 12 V cells, 16 batteries, 1 string, boost 2.32 V, float
// 2.25, EOD 1.75 V (55 = 0x37), 100 Ah, flags 0x20, pre-alarm 5 min, LBS forbid.
constexpr const char* kAnswerInfo = "1011105322041013537006420051";

// Decodes the fixed answer and turns it into a form, so every field starts at a value that passes
// validation and encodes cleanly.
RatedForm ValidForm() { return RatedFormFromRating(DecodeRatingInfo(kAnswerInfo)); }

TEST(RatedCodes, ListEntriesAndCodesMapBothWays) {
  // index names the list member on the form and code the matching character in the rating; entry
  // is the list position and sent the character expected for it, e.g. parallel ID position 9 goes
  // out as 'A'.
  struct Case {
    const char* name;
    int RatedForm::*index;
    char TUpsRating::*code;
    int entry;
    char sent;
  };
  const Case cases[] = {
      {"parallel ID 1", &RatedForm::UpsID, &TUpsRating::ParallelId, 0, '1'},
      {"parallel ID 10", &RatedForm::UpsID, &TUpsRating::ParallelId, 9, 'A'},
      {"work mode single", &RatedForm::SetMode, &TUpsRating::WorkMode, 0, '0'},
      {"work mode parallel", &RatedForm::SetMode, &TUpsRating::WorkMode, 3, '3'},
      {"208 V", &RatedForm::VoltLevel, &TUpsRating::VoltageLevel, 3, '4'},
      {"60 Hz", &RatedForm::FreqLevel, &TUpsRating::FrequencyLevel, 1, '2'},
      {"track 10 %", &RatedForm::ByPassFreqTrack, &TUpsRating::BypassFreqTrack, 4, '5'},
      {"upper 15 %", &RatedForm::ByPassVoltProtMax, &TUpsRating::BypassVoltUpper, 2, '3'},
      {"lower -45 %", &RatedForm::ByPassVoltProtMin, &TUpsRating::BypassVoltLower, 0, '1'},
      {"trim 0 %", &RatedForm::InvOutVoltAdj, &TUpsRating::InverterVoltTrim, 0, '0'},
      {"trim 5.0 %", &RatedForm::InvOutVoltAdj, &TUpsRating::InverterVoltTrim, 10, 'A'},
      {"cell 2 V", &RatedForm::BattSingleV, &TUpsRating::BatteryCellVoltage, 0, '1'},
      {"boost 2.35 V", &RatedForm::BoostMaxV, &TUpsRating::BoostVoltLimit, 5, '6'},
      {"float 2.29", &RatedForm::FloatV, &TUpsRating::FloatVoltBase, 9, '9'},
      {"float 2.20", &RatedForm::FloatV, &TUpsRating::FloatVoltBase, 0, '0'},
      {"LBS slave", &RatedForm::LBSSet, &TUpsRating::LbsSetting, 2, '3'},
  };
  // Each case is checked both ways: the form entry must encode to the code, and the code must
  // decode back to the same entry.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RatedForm form = ValidForm();
    form.*c.index = c.entry;
    const auto rating = EncodeRatedParameters(form);
    ASSERT_TRUE(rating.has_value());
    EXPECT_EQ((*rating).*c.code, c.sent);

    // The reverse direction starts again from the fixed answer, not from the encoded rating, so it
    // holds even if encoding had changed other fields.
    TUpsRating answer = DecodeRatingInfo(kAnswerInfo);
    answer.*c.code = c.sent;
    EXPECT_EQ(RatedFormFromRating(answer).*c.index, c.entry);
  }
}

// A received code that matches no list entry must give index -1, the same "no selection" value
// that ClearField uses for list fields.
TEST(RatedCodes, UnknownCodesLeaveTheListWithoutEntry) {
  struct Case {
    int RatedForm::*index;
    char TUpsRating::*code;
    char received;
  };
  // '4' is one past the upper-limit codes '1' to '3' above, and '0' and 'B' lie on either side of
  // the parallel ID codes '1' to 'A'.
  const Case cases[] = {
      {&RatedForm::ByPassVoltProtMax, &TUpsRating::BypassVoltUpper, '4'},
      {&RatedForm::UpsID, &TUpsRating::ParallelId, 'B'},
      {&RatedForm::UpsID, &TUpsRating::ParallelId, '0'},
      {&RatedForm::VoltLevel, &TUpsRating::VoltageLevel, '0'},
      {&RatedForm::SetMode, &TUpsRating::WorkMode, '4'},
      {&RatedForm::LBSSet, &TUpsRating::LbsSetting, '\0'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.received);
    TUpsRating answer = DecodeRatingInfo(kAnswerInfo);
    answer.*c.code = c.received;
    EXPECT_EQ(RatedFormFromRating(answer).*c.index, -1);
  }
  // The parallel ID is read as a hex digit, so a lower-case a is still entry "10".
  TUpsRating lower = DecodeRatingInfo(kAnswerInfo);
  lower.ParallelId = 'a';
  EXPECT_EQ(RatedFormFromRating(lower).UpsID, 9);
}

// The typed fields are text on the form; sent reads the matching rating member as an int, so char
// codes and plain numbers compare alike.
TEST(RatedCodes, TypedValuesMapBothWays) {
  struct Case {
    const char* name;
    QString RatedForm::*text;
    const char* shown;
    // A std::function is used because CellCapacity is returned as is while the other members are
    // widened to int.
    std::function<int(const TUpsRating&)> sent;
    int code;
  };
  // Counts that fit one hex digit go out as that digit (15 as 'F', 10 as 'A'). Battery count,
  // capacity and pre-alarm go out as the plain number. The EOD cases fit (volts - 1.20) x 100,
  // e.g. 1.60 gives 40 and 1.90 gives 70.
  const Case cases[] = {
      {"parallel amount 15", &RatedForm::SetParaNum, "15",
       [](const TUpsRating& r) { return int{r.ParallelTotal}; }, 'F'},
      {"redundancy 0", &RatedForm::SetRedun, "0",
       [](const TUpsRating& r) { return int{r.ParallelRedundancy}; }, '0'},
      {"bypass transfers 10", &RatedForm::ByPassChagNum, "10",
       [](const TUpsRating& r) { return int{r.BypassSwitchLimit}; }, 'A'},
      {"20 batteries", &RatedForm::BattNum, "20",
       [](const TUpsRating& r) { return int{r.BatteryCount}; }, 20},
      {"3 strings", &RatedForm::BattGroup, "3",
       [](const TUpsRating& r) { return int{r.BatteryGroups}; }, '3'},
      {"EOD 1.75", &RatedForm::EODV, "1.75", [](const TUpsRating& r) { return int{r.EodVoltage}; },
       55},
      {"EOD 1.60", &RatedForm::EODV, "1.60", [](const TUpsRating& r) { return int{r.EodVoltage}; },
       40},
      {"EOD 1.90", &RatedForm::EODV, "1.90", [](const TUpsRating& r) { return int{r.EodVoltage}; },
       70},
      {"200 Ah", &RatedForm::BattCapa, "200", [](const TUpsRating& r) { return r.CellCapacity; },
       200},
      {"pre-alarm 32", &RatedForm::PreAlarm, "32",
       [](const TUpsRating& r) { return int{r.PreAlarmTime}; }, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RatedForm form = ValidForm();
    form.*c.text = QString::fromUtf8(c.shown);
    const auto rating = EncodeRatedParameters(form);
    ASSERT_TRUE(rating.has_value());
    EXPECT_EQ(c.sent(*rating), c.code);
    // Decoding the encoded rating must give back the exact typed text, so EOD voltages come back
    // with two decimals.
    EXPECT_EQ(RatedFormFromRating(*rating).*c.text, QString::fromUtf8(c.shown));
  }
  // 55 travels as the two hex digits 37.
  RatedForm form = ValidForm();
  form.EODV = QStringLiteral("1.75");
  // The EOD code sits at offsets 17 and 18 of the INFO string.
  EXPECT_EQ(EncodeRatingInfo(*EncodeRatedParameters(form)).substr(17, 2), "37");
}

TEST(RatedCodes, OptionFlags) {
  // The five items are option groups, each 0 or 1 as chosen in the dialog.
  EXPECT_EQ(EncodeOptionFlags({1, 1, 1, 1, 1}), 0xD8);  // "Forbid" everywhere
  EXPECT_EQ(EncodeOptionFlags({0, 0, 0, 0, 0}), 0x20);  // "Allow" / "Enable" everywhere
  EXPECT_EQ(DecodeOptionFlags(0xD8), (std::array<int, 5>{1, 1, 1, 1, 1}));
  EXPECT_EQ(DecodeOptionFlags(0x20), (std::array<int, 5>{0, 0, 0, 0, 0}));
  // One group at a time away from "Allow": each touches its own bit only.
  const std::array<std::uint8_t, 5> single = {0xA0, 0x60, 0x00, 0x30, 0x28};
  for (std::size_t g = 0; g < 5; ++g) {
    std::array<int, 5> items{0, 0, 0, 0, 0};
    items[g] = 1;
    EXPECT_EQ(EncodeOptionFlags(items), single[g]) << "group " << g;
    EXPECT_EQ(DecodeOptionFlags(single[g]), items) << "group " << g;
  }
  // A group without selection leaves its bit clear.
  EXPECT_EQ(EncodeOptionFlags({-1, -1, -1, -1, -1}), 0x00);
}

// Re-encoding an unchanged answer must reproduce its INFO string character for character, for the
// fixed answer and two other strings.
TEST(RatedCodes, AnAnswerSavedUnchangedGivesTheSameInfo) {
  const char* infos[] = {kAnswerInfo, "A3423E9531A4148694600C8D8203",
                         "212110311104FF11000FFFF08001"};
  for (const char* info : infos) {
    SCOPED_TRACE(info);
    // Preset so that the failure message still prints a check number if the encoder never writes
    // one.
    RatedField failed = RatedField::BattSingleV;
    const auto rating = EncodeRatedParameters(RatedFormFromRating(DecodeRatingInfo(info)), &failed);
    ASSERT_TRUE(rating.has_value()) << RatedCheckNumber(failed);
    EXPECT_EQ(EncodeRatingInfo(*rating), info);
  }
}

// Clears one field of a form the way the dialog would leave it empty.
void ClearField(RatedForm& f, RatedField field) {
  // clang-format off
  switch (field) {
    case RatedField::SetParaNum: f.SetParaNum.clear(); break;
    case RatedField::SetRedun: f.SetRedun.clear(); break;
    case RatedField::ByPassChagNum: f.ByPassChagNum.clear(); break;
    // Whitespace only, not empty, so validation must treat blank text as empty.
    case RatedField::BattNum: f.BattNum = QStringLiteral("  "); break;
    case RatedField::BattGroup: f.BattGroup.clear(); break;
    case RatedField::BattCapa: f.BattCapa.clear(); break;
    case RatedField::EODV: f.EODV.clear(); break;
    case RatedField::PreAlarm: f.PreAlarm.clear(); break;
    // List fields are cleared to -1, the index of no selection.
    case RatedField::SetMode: f.SetMode = -1; break;
    case RatedField::UpsID: f.UpsID = -1; break;
    case RatedField::ByPassFreqTrack: f.ByPassFreqTrack = -1; break;
    case RatedField::VoltLevel: f.VoltLevel = -1; break;
    case RatedField::ByPassVoltProtMax: f.ByPassVoltProtMax = -1; break;
    case RatedField::FreqLevel: f.FreqLevel = -1; break;
    case RatedField::ByPassVoltProtMin: f.ByPassVoltProtMin = -1; break;
    case RatedField::InvOutVoltAdj: f.InvOutVoltAdj = -1; break;
    case RatedField::BoostMaxV: f.BoostMaxV = -1; break;
    case RatedField::FloatV: f.FloatV = -1; break;
    case RatedField::LBSSet: f.LBSSet = -1; break;
    case RatedField::BattSingleV: f.BattSingleV = -1; break;
  }
  // clang-format on
}

// Validation reports only the first failing field in check order; a fully valid form reports
// nothing.
TEST(RatedValidation, TheFirstFailingCheckIsReported) {
  EXPECT_FALSE(ValidateRatedParameters(ValidForm()).has_value());
  // Every check alone, and every check together with all the checks after it.
  for (int check = 1; check <= kRatedCheckCount; ++check) {
    // Check numbers are 1-based and the RatedField values follow them 0-based, so check n is
    // RatedField(n - 1).
    const auto field = static_cast<RatedField>(check - 1);
    RatedForm alone = ValidForm();
    ClearField(alone, field);
    EXPECT_EQ(ValidateRatedParameters(alone), field) << "check " << check << " alone";
    RatedForm several = ValidForm();
    // Clearing this check and every later one must still report this check, so earlier checks win.
    for (int later = check; later <= kRatedCheckCount; ++later)
      ClearField(several, static_cast<RatedField>(later - 1));
    EXPECT_EQ(ValidateRatedParameters(several), field) << "check " << check << " and later";
  }
  // Empty parallel amount and empty EOD voltage: only the parallel amount.
  RatedForm both = ValidForm();
  both.SetParaNum.clear();
  both.EODV.clear();
  EXPECT_EQ(ValidateRatedParameters(both), RatedField::SetParaNum);
  // The hidden cell voltage list is not among the checks.
  RatedForm hidden = ValidForm();
  // Clearing BattSingleV alone still passes, so it cannot be among the fields the loop above walks
  // through.
  hidden.BattSingleV = -1;
  EXPECT_FALSE(ValidateRatedParameters(hidden).has_value());
}

// Each typed value is checked three ways: by validation, by the save result, and by whether a
// SetRating request was asked for. A passing value must fail none of them.
TEST(RatedValidation, TypedValuesOutsideTheirLimitsFailTheirCheck) {
  struct Case {
    QString RatedForm::*text;
    const char* typed;
    bool passes;
  };
  // clang-format off
  const Case cases[] = {
      {&RatedForm::SetParaNum, "15", true},  {&RatedForm::SetParaNum, "16", false},
      {&RatedForm::SetParaNum, "99", false}, {&RatedForm::SetParaNum, "0", false},
      {&RatedForm::SetRedun, "0", true},     {&RatedForm::SetRedun, "15", false},
      {&RatedForm::ByPassChagNum, "3", true}, {&RatedForm::ByPassChagNum, "11", false},
      {&RatedForm::BattGroup, "8", true},    {&RatedForm::BattGroup, "9", false},
      {&RatedForm::BattCapa, " 200 ", true}, {&RatedForm::BattCapa, "201", false},
      {&RatedForm::PreAlarm, "1", true},     {&RatedForm::PreAlarm, "33", false},
      {&RatedForm::EODV, "1.60", true},      {&RatedForm::EODV, "1.9", true},
      {&RatedForm::EODV, "1.90", true},      {&RatedForm::EODV, "1.95", false},
      {&RatedForm::EODV, "1.59", false},     {&RatedForm::EODV, "1.755", false},
      {&RatedForm::EODV, "1,75", false},     {&RatedForm::EODV, "2", false},
      {&RatedForm::SetParaNum, "1.0", false},  // a count takes no decimals
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    RatedForm form = ValidForm();
    form.*c.text = QString::fromUtf8(c.typed);
    const auto failed = ValidateRatedParameters(form);
    EXPECT_EQ(failed.has_value(), !c.passes);
    test::RecordingAsker asker;
    EXPECT_EQ(SaveRatedParameters(form, asker).has_value(), !c.passes);
    EXPECT_EQ(asker.Last(RequestKind::SetRating).has_value(), c.passes);
  }
}

// The bool picks the Chinese text. The English texts have no space between the closing quote and
// "is".
TEST(RatedValidation, Messages) {
  struct Case {
    RatedField field;
    bool chinese;
    const char* text;
  };
  const Case cases[] = {
      {RatedField::SetParaNum, false, "\"Parallel amount\"is not a valid value"},
      {RatedField::SetParaNum, true, "\"并机总台数\"数值无效"},
      {RatedField::BattNum, false, "\"battery number\"is not a valid value"},
      {RatedField::BattNum, true, "\"电池节数\"数值无效"},
      {RatedField::PreAlarm, false, "\"Battery volt low preAlarm time\"is not a valid value"},
      {RatedField::SetMode, true, "\"工作模式\"设置无效"},
      {RatedField::UpsID, true, "\"并机ID号\"设置无效"},
      {RatedField::ByPassFreqTrack, false, "\"Bypass frequence range\"is not a valid value"},
      {RatedField::ByPassVoltProtMax, false, "\"Bypass volt upper limit\"is not a valid value"},
      {RatedField::ByPassVoltProtMax, true, "\"旁路电压保护范围上限\"设置无效"},
      {RatedField::LBSSet, false, "\"LBS setting\"is not a valid value"},
      {RatedField::BattSingleV, false, "\"Single battery voltage\"is not a valid value"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RatedFieldMessage(c.field, c.chinese), QString::fromUtf8(c.text));
}

// An accepted save returns no field and asks for exactly one SetRating request. List position 9
// goes out as 'A' and all options at 1 as 0xD8.
TEST(RatedSave, AcceptedSaveAsksForTheRatingRequest) {
  test::RecordingAsker asker;
  RatedForm form = ValidForm();
  form.UpsID = 9;
  form.Options = {1, 1, 1, 1, 1};
  EXPECT_FALSE(SaveRatedParameters(form, asker).has_value());
  ASSERT_EQ(asker.Asked.size(), 1u);
  EXPECT_EQ(asker.Asked[0].Kind, RequestKind::SetRating);
  EXPECT_EQ(asker.Asked[0].Payload.Rating.ParallelId, 'A');
  EXPECT_EQ(asker.Asked[0].Payload.Rating.OptionFlags, 0xD8);
}

// An unknown upper-limit code decodes to index -1, so saving that form stops at check 13 and asks
// for nothing.
TEST(RatedSave, UpperLimitCode4FailsAtCheck13) {
  TUpsRating answer = DecodeRatingInfo(kAnswerInfo);
  answer.BypassVoltUpper = '4';
  test::RecordingAsker asker;
  const auto failed = SaveRatedParameters(RatedFormFromRating(answer), asker);
  ASSERT_TRUE(failed.has_value());
  EXPECT_EQ(RatedCheckNumber(*failed), 13);
  EXPECT_TRUE(asker.Asked.empty());
}

// Values that are invalid or would not fit their code must be reported as their own field, and no
// request may be asked for.
TEST(RatedSave, ValuesThatCannotTravelRaiseNothing) {
  struct Case {
    QString RatedForm::*text;
    const char* typed;
    RatedField reported;
  };
  const Case cases[] = {
      {&RatedForm::BattNum, "16.5", RatedField::BattNum},
      {&RatedForm::BattNum, "abc", RatedField::BattNum},
      {&RatedForm::BattNum, "-2", RatedField::BattNum},
      // One byte: 300 would arrive as 44.
      {&RatedForm::BattNum, "300", RatedField::BattNum},
      // One hex digit: 16 would arrive as 0.
      {&RatedForm::SetParaNum, "16", RatedField::SetParaNum},
      {&RatedForm::EODV, "1.2.3", RatedField::EODV},
      {&RatedForm::EODV, "1.00", RatedField::EODV},
      {&RatedForm::BattCapa, "70000", RatedField::BattCapa},
      {&RatedForm::PreAlarm, "256", RatedField::PreAlarm},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    RatedForm form = ValidForm();
    form.*c.text = QString::fromUtf8(c.typed);
    test::RecordingAsker asker;
    EXPECT_EQ(SaveRatedParameters(form, asker), c.reported);
    EXPECT_TRUE(asker.Asked.empty());
  }
}

}  // namespace
}  // namespace tesmo
