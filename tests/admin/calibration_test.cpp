/*
 * Checks the calibration helpers: which coefficients each machine type lets the user edit, the
 * English and Chinese label and error text for each index and type, and how IsWrite and
 * SaveCalibration judge the coefficient texts. The save cases start from Valid()'s texts 4000 to
 * 4011 and change only the entries each case lists, so every case tests one rule. A case with a
 * failing index must leave the recording asker without any request, and a case without one must
 * leave exactly one SetCalibration request.
 */
#include <gtest/gtest.h>

#include "admin/calibration.h"
#include "state/display_state.h"
#include "support/fakes.h"

namespace tesmo {
namespace {

// "1" marks an editable coefficient, index 0 first.
QString Mask(const CalibrationEnabled& enabled) {
  QString mask;
  // Characters are appended in index order, so a mask reads from coefficient 0 on the left:
  // "111111100000" leaves 0 to 6 editable and 7 to 11 cleared.
  for (bool e : enabled) mask += e ? QLatin1Char('1') : QLatin1Char('0');
  return mask;
}

TEST(CalibrationLayoutTest, EditableCoefficientsPerMachineType) {
  struct Case {
    std::uint8_t type;
    const char* mask;
  };
  // clang-format off
  const Case cases[] = {
      {kMachineTypeSingle75, "111111100000"},     // no negative battery, no phases B and C
      {kMachineTypeSingle, "101111110000"},       // no bypass, no phases B and C
      {kMachineTypeThreePhase, "101111111111"},   // only the bypass cleared
  };
  // clang-format on
  for (const Case& c : cases) {
    // The layout is optional because a type without a layout yields no value; the ASSERT guards
    // the dereference inside Mask.
    const auto layout = CalibrationLayout(c.type);
    ASSERT_TRUE(layout.has_value()) << int{c.type};
    EXPECT_EQ(Mask(*layout), QLatin1String(c.mask)) << int{c.type};
  }
  // Type 3 gets no layout at all.
  EXPECT_FALSE(CalibrationLayout(3).has_value());
  // The design layout carries the same mask as kMachineTypeSingle.
  EXPECT_EQ(Mask(CalibrationDesignLayout()), QStringLiteral("101111110000"));
}

TEST(CalibrationLayoutTest, LabelsAndMessagesFollowTheMachineType) {
  struct Case {
    int index;
    std::uint8_t type;
    bool chinese;
    const char* label;
    const char* message;
  };
  // clang-format off
  const Case cases[] = {
      {0, kMachineTypeSingle, false, "Input Volt Correction Factor",
       "Input Volt Correction Factor Is A Invalid Value"},
      {0, kMachineTypeThreePhase, false, "Input A Phase Volt Correction Factor",
       "Input A Phase Volt Correction Factor Is A Invalid Value"},
      {0, kMachineTypeThreePhase, true, "输入A相电压校正系数", "输入A相电压校正系数无效"},
      {0, kMachineTypeSingle75, true, "输入电压校正系数", "输入电压校正系数无效"},
      {6, kMachineTypeSingle75, false, "Battery Volt Correction Factor",
       "Battery Volt Correction Factor Is A Invalid Value"},
      {6, kMachineTypeSingle75, true, "电池电压校正系数", "电池电压校正系数无效"},
      {6, kMachineTypeThreePhase, false, "+ Battery Volt Correction Factor",
       "+ Battery Volt Correction Factor Is A Invalid Value"},
      {2, kMachineTypeSingle, false, "Invert Volt Correction  Factor",
       "Invert Volt Correction  Factor Is A Invalid Value"},
      {4, kMachineTypeSingle, false, "+ Bus Volt Correction Factor",
       "Positive Bus Volt Correction Factor Is A Invalid Value"},
      {5, kMachineTypeSingle, false, "- Bus Volt Correction Factor",
       "Negative Volt Correction Factor Is A Invalid Value"},
      {10, kMachineTypeThreePhase, false, "+ Battery charge Volt Correction Factor",
       "+ Battery Charge Volt Correction Factor Is A Invalid Value"},
      {11, kMachineTypeThreePhase, true, "负组电池充电电压校正系数", "负组电池充电电压校正系数无效"},
  };
  // clang-format on
  for (const Case& c : cases) {
    // The label is the trace, so a failing row is named by its expected text.
    SCOPED_TRACE(c.label);
    // Pick(c.chinese) selects the language. The comparison is exact, so the double space at index
    // 2 and the wording at indices 4 and 5, where the message differs from the label, must match
    // character for character.
    EXPECT_EQ(CalibrationLabel(c.index, c.type).Pick(c.chinese), QString::fromUtf8(c.label));
    EXPECT_EQ(CalibrationMessage(c.index, c.type).Pick(c.chinese), QString::fromUtf8(c.message));
  }
}

CalibrationTexts Valid() {
  CalibrationTexts t;
  // Index i gets 4000 + i, so index 11 is "4011". Every entry is a plain decimal that fits in four
  // hex digits.
  for (std::size_t i = 0; i < t.size(); ++i) t[i] = QString::number(4000 + static_cast<int>(i));
  return t;
}

TEST(CalibrationSave, IsWriteStopsAtTheFirstInvalidCoefficient) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, const char*>> edits;
    std::optional<int> failing;
  };
  // failing is the first invalid index, or none. In "empty 4 and empty 9" only 4 is expected,
  // because checking stops there.
  const Case cases[] = {
      {"all valid", {}, std::nullopt},
      {"5000 is only advised against", {{3, "5000"}}, std::nullopt},
      {"zero and the largest four-digit value", {{1, "0"}, {8, "65535"}}, std::nullopt},
      {"empty 4 and empty 9", {{4, ""}, {9, ""}}, 4},
      {"negative", {{3, "-5"}}, 3},
      {"pasted decimal", {{2, "12.5"}}, 2},
      {"pasted text", {{0, "abc"}}, 0},
      {"too large for four hex digits", {{11, "65536"}}, 11},
      {"blank", {{7, "  "}}, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CalibrationTexts texts = Valid();
    for (const auto& [index, text] : c.edits)
      texts[static_cast<std::size_t>(index)] = QString::fromUtf8(text);
    // IsWrite and SaveCalibration must agree on the failing index for every case.
    EXPECT_EQ(IsWrite(texts), c.failing);

    test::RecordingAsker asker;
    const auto failed = SaveCalibration(texts, asker);
    EXPECT_EQ(failed, c.failing);
    // A failing coefficient asks for nothing at all.
    EXPECT_EQ(asker.Asked.size(), c.failing ? 0u : 1u);
    // Last returns a value only when a SetCalibration request was recorded.
    EXPECT_EQ(asker.Last(RequestKind::SetCalibration).has_value(), !c.failing.has_value());
  }
}

TEST(CalibrationSave, ClearedCoefficientsTravelAsZero) {
  CalibrationTexts texts = Valid();
  // For this type the mask is "111111100000", so indices 7 to 11 are the cleared ones set to "0"
  // below.
  const auto layout = *CalibrationLayout(kMachineTypeSingle75);
  for (std::size_t i = 0; i < texts.size(); ++i)
    if (!layout[i]) texts[i] = QStringLiteral("0");
  test::RecordingAsker asker;
  ASSERT_FALSE(SaveCalibration(texts, asker).has_value());
  ASSERT_TRUE(asker.Last(RequestKind::SetCalibration));
  // Indices 0 to 6 keep their Valid() numbers 4000 to 4006, and the five cleared ones go out as 0.
  EXPECT_EQ(asker.Last(RequestKind::SetCalibration)->Calibration,
            (std::array<std::int32_t, kCalibrationCount>{4000, 4001, 4002, 4003, 4004, 4005, 4006,
                                                         0, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace tesmo
