/*
 * Holds the label and message texts of the twelve calibration coefficients, swaps two of those
 * texts by machine type, keeps the editable layout of each machine type, and checks and encodes a
 * save. TextOf supplies every label and message lookup. CalibrationValue is the one parser of a
 * coefficient text: IsWrite uses it to find the first failing index, and SaveCalibration uses it
 * again to fill the request payload once all twelve pass.
 */
#include "admin/calibration.h"

#include "admin/admin_ports.h"
#include "state/display_state.h"

namespace tesmo {

namespace {

// The label shown beside a coefficient and the message reported when its text is invalid.
struct CalibrationText {
  BiText Label;
  BiText Message;
};

// Index order of the request. Labels and messages differ in places ("+ Bus" / "Positive Bus").
// clang-format off
constexpr std::array<CalibrationText, kCalibrationCount> kCalibrationTexts = {{
    {{"输入电压校正系数", "Input Volt Correction Factor"},
     {"输入电压校正系数无效", "Input Volt Correction Factor Is A Invalid Value"}},
    {{"旁路电压校正系数", "Bypass Volt Correction Factor"},
     {"旁路电压校正系数无效", "Bypass Volt Correction Factor Is A Invalid Value"}},
    {{"逆变电压校正系数", "Invert Volt Correction  Factor"},
     {"逆变电压校正系数无效", "Invert Volt Correction  Factor Is A Invalid Value"}},
    {{"输出电压校正系数", "Output Volt Correction  Factor"},
     {"输出电压校正系数无效", "Output Volt Correction  Factor Is A Invalid Value"}},
    {{"正母线电压校正系数", "+ Bus Volt Correction Factor"},
     {"正母线电压校正系数无效", "Positive Bus Volt Correction Factor Is A Invalid Value"}},
    {{"负母线电压校正系数", "- Bus Volt Correction Factor"},
     {"负母线电压校正系数无效", "Negative Volt Correction Factor Is A Invalid Value"}},
    {{"正组电池电压校正系数", "+ Battery Volt Correction Factor"},
     {"正组电池电压校正系数无效", "+ Battery Volt Correction Factor Is A Invalid Value"}},
    {{"负组电池电压校正系数", "- Battery Volt Correction Factor"},
     {"负组电池电压校正系数无效", "- Battery Volt Correction Factor Is A Invalid Value"}},
    {{"输入B相电压校正系数", "Input B Phase Volt Correction Factor"},
     {"输入B相电压校正系数无效", "Input B Phase Volt Correction Factor Is A Invalid Value"}},
    {{"输入C相电压校正系数", "Input C Phase Volt Correction Factor"},
     {"输入C相电压校正系数无效", "Input C Phase Volt Correction Factor Is A Invalid Value"}},
    {{"正组电池充电电压校正系数", "+ Battery charge Volt Correction Factor"},
     {"正组电池充电电压校正系数无效", "+ Battery Charge Volt Correction Factor Is A Invalid Value"}},
    {{"负组电池充电电压校正系数", "- Battery charge Volt Correction Factor"},
     {"负组电池充电电压校正系数无效", "- Battery Charge Volt Correction Factor Is A Invalid Value"}},
}};
// clang-format on

// A three-phase input has phases A, B and C; a 7.5 kVA unit has one battery string.
constexpr CalibrationText kInputPhaseA = {
    {"输入A相电压校正系数", "Input A Phase Volt Correction Factor"},
    {"输入A相电压校正系数无效", "Input A Phase Volt Correction Factor Is A Invalid Value"}};
constexpr CalibrationText kSingleBattery = {
    {"电池电压校正系数", "Battery Volt Correction Factor"},
    {"电池电压校正系数无效", "Battery Volt Correction Factor Is A Invalid Value"}};

// The positions in kCalibrationTexts whose text TextOf replaces by machine type: the first input
// voltage coefficient and the first battery coefficient.
constexpr int kInputIndex = 0;
constexpr int kBatteryIndex = 6;

// Editable coefficients by machine type:     0  1  2  3  4  5  6  7  8  9 10 11
constexpr std::array<CalibrationEnabled, 3> kLayouts = {{
    {true, true, true, true, true, true, true, false, false, false, false, false},  // 0
    {true, false, true, true, true, true, true, true, false, false, false, false},  // 1
    {true, false, true, true, true, true, true, true, true, true, true, true},      // 2
}};

const CalibrationText& TextOf(int index, std::uint8_t machineType) {
  if (index == kInputIndex && machineType == kMachineTypeThreePhase) return kInputPhaseA;
  if (index == kBatteryIndex && machineType == kMachineTypeSingle75) return kSingleBattery;
  return kCalibrationTexts[static_cast<std::size_t>(index)];
}

}  // namespace

std::optional<CalibrationEnabled> CalibrationLayout(std::uint8_t machineType) {
  // Types 0, 1 and 2 index kLayouts directly; any larger type gives nothing rather than reading
  // past the table.
  if (machineType >= kLayouts.size()) return std::nullopt;
  return kLayouts[machineType];
}

CalibrationEnabled CalibrationDesignLayout() { return kLayouts[kMachineTypeSingle]; }

BiText CalibrationLabel(int index, std::uint8_t machineType) {
  if (index < 0 || index >= kCalibrationCount) return {};
  return TextOf(index, machineType).Label;
}

BiText CalibrationMessage(int index, std::uint8_t machineType) {
  if (index < 0 || index >= kCalibrationCount) return {};
  return TextOf(index, machineType).Message;
}

std::optional<std::int32_t> CalibrationValue(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  // Only ASCII digits pass, so a sign, a point or an inner blank refuses the text, e.g. "-5" or "1
  // 2". A padded text such as " 0042 " becomes 42.
  for (QChar c : t)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
  bool ok = false;
  const int v = t.toInt(&ok);
  // toInt fails on a digit run too long for int, and the bound keeps the value within four hex
  // digits: "65535" passes, "65536" does not.
  if (!ok || v > 0xFFFF) return std::nullopt;
  return v;
}

std::optional<int> IsWrite(const CalibrationTexts& texts) {
  for (int i = 0; i < kCalibrationCount; ++i)
    if (!CalibrationValue(texts[static_cast<std::size_t>(i)])) return i;
  return std::nullopt;
}

std::optional<int> SaveCalibration(const CalibrationTexts& texts, RequestAsker& asker) {
  if (const auto failed = IsWrite(texts)) return failed;
  RequestPayload payload;
  for (std::size_t i = 0; i < texts.size(); ++i)
    payload.Calibration[i] = *CalibrationValue(texts[i]);
  asker.Ask(RequestKind::SetCalibration, payload);
  return std::nullopt;
}

}  // namespace tesmo
