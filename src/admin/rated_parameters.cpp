/*
 * Converts between the dialog's RatedForm and the TUpsRating record through tables of member
 * pointers. A save first finds the first failing of the nineteen checks in kRatedChecks order,
 * then encodes the values those checks cannot rule out, and asks for the request only when both
 * pass. RatedFormFromRating walks the same tables backwards, so a code or digit that maps to
 * nothing leaves its field unselected or empty, and the next save reports it.
 */
#include "admin/rated_parameters.h"

#include <algorithm>
#include <cmath>

#include "admin/admin_ports.h"
#include "codec/frame_codec.h"

namespace tesmo {

namespace {

// A list field: entry i <-> Codes[i] in its one-character field of the rating.
struct RatedListSpec {
  RatedField Field;
  int RatedForm::*Index;
  char TUpsRating::*Code;
  std::string_view Codes;
};
// Covers all twelve list fields, the hidden cell voltage list included. Encoding therefore refuses
// that list when a rating answer left it without an entry, even though no check covers it.
constexpr std::array<RatedListSpec, 12> kRatedLists = {{
    {RatedField::UpsID, &RatedForm::UpsID, &TUpsRating::ParallelId, kUpsIdCodes},
    {RatedField::SetMode, &RatedForm::SetMode, &TUpsRating::WorkMode, kSetModeCodes},
    {RatedField::VoltLevel, &RatedForm::VoltLevel, &TUpsRating::VoltageLevel, kVoltLevelCodes},
    {RatedField::FreqLevel, &RatedForm::FreqLevel, &TUpsRating::FrequencyLevel, kFreqLevelCodes},
    {RatedField::ByPassFreqTrack, &RatedForm::ByPassFreqTrack, &TUpsRating::BypassFreqTrack,
     kByPassFreqTrackCodes},
    {RatedField::ByPassVoltProtMax, &RatedForm::ByPassVoltProtMax, &TUpsRating::BypassVoltUpper,
     kByPassVoltProtMaxCodes},
    {RatedField::ByPassVoltProtMin, &RatedForm::ByPassVoltProtMin, &TUpsRating::BypassVoltLower,
     kByPassVoltProtMinCodes},
    {RatedField::InvOutVoltAdj, &RatedForm::InvOutVoltAdj, &TUpsRating::InverterVoltTrim,
     kInvOutVoltAdjCodes},
    {RatedField::BattSingleV, &RatedForm::BattSingleV, &TUpsRating::BatteryCellVoltage,
     kBattSingleVCodes},
    {RatedField::BoostMaxV, &RatedForm::BoostMaxV, &TUpsRating::BoostVoltLimit, kBoostMaxVCodes},
    {RatedField::FloatV, &RatedForm::FloatV, &TUpsRating::FloatVoltBase, kFloatVCodes},
    {RatedField::LBSSet, &RatedForm::LBSSet, &TUpsRating::LbsSetting, kLBSSetCodes},
}};

// Counts typed as decimal numbers that travel as one hex digit.
struct RatedDigitSpec {
  RatedField Field;
  QString RatedForm::*Text;
  char TUpsRating::*Code;
};
constexpr std::array<RatedDigitSpec, 3> kRatedDigits = {{
    {RatedField::SetParaNum, &RatedForm::SetParaNum, &TUpsRating::ParallelTotal},
    {RatedField::SetRedun, &RatedForm::SetRedun, &TUpsRating::ParallelRedundancy},
    {RatedField::ByPassChagNum, &RatedForm::ByPassChagNum, &TUpsRating::BypassSwitchLimit},
}};

// The nineteen checks in order: a typed field must not be empty, a list must have an entry.
struct RatedCheck {
  // In each row exactly one of Text and Index is set. Validation and the Chinese message wording
  // branch on which one it is.
  RatedField Field;
  QString RatedForm::*Text;  // typed fields
  int RatedForm::*Index;     // lists
  BiText Name;
};
// clang-format off
constexpr std::array<RatedCheck, kRatedCheckCount> kRatedChecks = {{
    {RatedField::SetParaNum, &RatedForm::SetParaNum, nullptr, {"并机总台数", "Parallel amount"}},
    {RatedField::SetRedun, &RatedForm::SetRedun, nullptr, {"并机冗余台数", "Parallel Redundancy"}},
    {RatedField::ByPassChagNum, &RatedForm::ByPassChagNum, nullptr,
     {"旁路可切换次数", "Switch bypass times"}},
    {RatedField::BattNum, &RatedForm::BattNum, nullptr, {"电池节数", "battery number"}},
    {RatedField::BattGroup, &RatedForm::BattGroup, nullptr, {"电池并联组数", "battery group"}},
    {RatedField::BattCapa, &RatedForm::BattCapa, nullptr,
     {"单节电池容量", "Single battery capability"}},
    {RatedField::EODV, &RatedForm::EODV, nullptr, {"EOD电压", "EOD voltage"}},
    {RatedField::PreAlarm, &RatedForm::PreAlarm, nullptr,
     {"电池电压低预报警时间", "Battery volt low preAlarm time"}},
    {RatedField::SetMode, nullptr, &RatedForm::SetMode, {"工作模式", "Work Mode"}},
    {RatedField::UpsID, nullptr, &RatedForm::UpsID, {"并机ID号", "Parallel ID"}},
    {RatedField::ByPassFreqTrack, nullptr, &RatedForm::ByPassFreqTrack,
     {"旁路频率跟踪范围", "Bypass frequence range"}},
    {RatedField::VoltLevel, nullptr, &RatedForm::VoltLevel, {"系统电压等级", "System voltage level"}},
    {RatedField::ByPassVoltProtMax, nullptr, &RatedForm::ByPassVoltProtMax,
     {"旁路电压保护范围上限", "Bypass volt upper limit"}},
    {RatedField::FreqLevel, nullptr, &RatedForm::FreqLevel,
     {"输出频率等级", "Output frequency level"}},
    {RatedField::ByPassVoltProtMin, nullptr, &RatedForm::ByPassVoltProtMin,
     {"旁路电压保护范围下限", "Bypass volt lower limit"}},
    {RatedField::InvOutVoltAdj, nullptr, &RatedForm::InvOutVoltAdj,
     {"逆变输出电压微调", "Invert output volt fine"}},
    {RatedField::BoostMaxV, nullptr, &RatedForm::BoostMaxV, {"均充电压上限", "Boost upper limit volt"}},
    {RatedField::FloatV, nullptr, &RatedForm::FloatV, {"浮充电压基准", "Float base volt"}},
    {RatedField::LBSSet, nullptr, &RatedForm::LBSSet, {"LBS设置", "LBS setting"}},
}};
// clang-format on

static_assert([] {
  // Compilation fails if any row of kRatedChecks leaves the enum's order, which the check numbers
  // rely on.
  for (int i = 0; i < kRatedCheckCount; ++i)
    if (RatedCheckNumber(kRatedChecks[static_cast<std::size_t>(i)].Field) != i + 1) return false;
  return true;
}());

// The list entry of a code; letters in either case, as the code is a hex digit.
int IndexOfCode(std::string_view codes, char code) {
  if (code >= 'a' && code <= 'z') code = static_cast<char>(code - 'a' + 'A');
  const std::size_t i = codes.find(code);
  // An unset code '\0', or one absent from the list, gives -1, the form's value for no entry.
  // Letters are raised first, so 'a' finds 'A' in kUpsIdCodes at index 9.
  return (code == '\0' || i == std::string_view::npos) ? -1 : static_cast<int>(i);
}

// A whole decimal number within [low, high], blanks around it allowed.
std::optional<int> WholeNumber(const QString& text, int low, int high) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  for (QChar c : t)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
  bool ok = false;
  const int v = t.toInt(&ok);
  if (!ok || v < low || v > high) return std::nullopt;
  return v;
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::optional<RatedRange> RatedFieldRange(RatedField field) {
  for (const RatedRange& range : kRatedRanges)
    if (range.Field == field) return range;
  return std::nullopt;
}

bool WithinRange(const QString& text, const RatedRange& range) {
  const QString t = text.trimmed();
  // Whole part and decimals, counted in units of the last decimal the range takes.
  long long scaled = 0;
  int digits = 0;
  int decimals = -1;  // -1 until the point
  // Counts the number in units of the range's last decimal, without floating point. For EODV (two
  // decimals), "1.7" gives 17 with one decimal, and the scaling below makes it 170, inside the
  // limits 160..190, so it passes. "1.755" fails at its third decimal.
  for (QChar c : t) {
    if (c == QLatin1Char('.')) {
      if (decimals >= 0) return false;
      decimals = 0;
      continue;
    }
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    if (decimals >= 0 && ++decimals > range.Decimals) return false;
    // At most nine digits keep scaled far inside long long, even after the later scaling by the
    // range's decimals.
    if (++digits > 9) return false;
    scaled = scaled * 10 + (c.unicode() - u'0');
  }
  if (digits == 0) return false;
  // Fills in the decimals not typed: with two decimals, "1." becomes 100 and "2" becomes 200.
  for (int d = std::max(decimals, 0); d < range.Decimals; ++d) scaled *= 10;
  double unit = 1;
  for (int d = 0; d < range.Decimals; ++d) unit *= 10;
  // Rounding the limits to whole units keeps 1.60 * 100 from comparing as a value slightly above
  // or below 160.
  const long long low = std::llround(range.Low * unit);
  const long long high = std::llround(range.High * unit);
  return scaled >= low && scaled <= high;
}

QString RatedFieldMessage(RatedField field, bool chinese) {
  // The hidden cell voltage list is not among the checks, but an answer can leave it empty.
  RatedCheck named = {RatedField::BattSingleV,
                      nullptr,
                      &RatedForm::BattSingleV,
                      {"单节电池电压", "Single battery voltage"}};
  // The default name covers BattSingleV, which encoding can report even though no check names it.
  // Any field found in kRatedChecks replaces it.
  for (const RatedCheck& check : kRatedChecks)
    if (check.Field == field) named = check;
  const QString quoted = QLatin1Char('"') + named.Name.Pick(chinese) + QLatin1Char('"');
  if (!chinese) return quoted + QStringLiteral("is not a valid value");
  return quoted + (named.Text ? QString::fromUtf8("数值无效") : QString::fromUtf8("设置无效"));
}

std::optional<RatedField> ValidateRatedParameters(const RatedForm& form) {
  for (const RatedCheck& check : kRatedChecks) {
    if (check.Text) {
      const QString& text = form.*check.Text;
      // Blanks alone count as empty. BattNum has no range, so for it only emptiness is checked
      // here, and its 0..255 bound waits for encoding.
      if (text.trimmed().isEmpty()) return check.Field;
      const auto range = RatedFieldRange(check.Field);
      if (range && !WithinRange(text, *range)) return check.Field;
    }
    // Only a negative index fails here; an index past its list's codes is caught during encoding.
    if (check.Index && form.*check.Index < 0) return check.Field;
  }
  return std::nullopt;
}

std::optional<TUpsRating> EncodeRatedParameters(const RatedForm& form, RatedField* failed) {
  auto fail = [failed](RatedField f) -> std::optional<TUpsRating> {
    if (failed) *failed = f;
    return std::nullopt;
  };
  TUpsRating r;
  for (const RatedListSpec& list : kRatedLists) {
    const int index = form.*list.Index;
    if (index < 0 || index >= static_cast<int>(list.Codes.size())) return fail(list.Field);
    r.*list.Code = list.Codes[static_cast<std::size_t>(index)];
  }
  for (const RatedDigitSpec& digit : kRatedDigits) {
    const auto v = WholeNumber(form.*digit.Text, 0, 15);
    if (!v) return fail(digit.Field);
    r.*digit.Code = FormatHex1(*v);
  }
  const auto batteries = WholeNumber(form.BattNum, 0, 255);
  if (!batteries) return fail(RatedField::BattNum);
  r.BatteryCount = static_cast<std::uint8_t>(*batteries);

  // Only the first character of the trimmed text travels, as itself: after validation "3" sends
  // '3'. A first character beyond ASCII fails.
  const QString groups = form.BattGroup.trimmed();
  if (groups.isEmpty() || groups.at(0).unicode() > 0x7F) return fail(RatedField::BattGroup);
  r.BatteryGroups = groups.at(0).toLatin1();

  // 1.60 V .. 1.90 V travel as 40 .. 70: volts * 100 - 120.
  const auto eod = ParseScaled(form.EODV, 100.0);
  // The scaled value minus 120 must fit the byte. 1.75 V gives 175 and travels as 55; anything
  // below 1.20 V or above 3.75 V fails.
  if (!eod || *eod - 120 < 0 || *eod - 120 > 255) return fail(RatedField::EODV);
  r.EodVoltage = static_cast<std::uint8_t>(*eod - 120);

  // These bounds, 0..65535 here and 0..255 for the pre-alarm time, are wider than the check
  // ranges. EncodeRatedParameters called on its own therefore accepts values the save checks
  // refuse, such as a capacity of 500.
  const auto capacity = WholeNumber(form.BattCapa, 0, 0xFFFF);
  if (!capacity) return fail(RatedField::BattCapa);
  r.CellCapacity = *capacity;

  const auto preAlarm = WholeNumber(form.PreAlarm, 0, 255);
  if (!preAlarm) return fail(RatedField::PreAlarm);
  r.PreAlarmTime = static_cast<std::uint8_t>(*preAlarm);

  // Options are never checked; a group with no item encodes as if its clearing item were chosen.
  r.OptionFlags = EncodeOptionFlags(form.Options);
  return r;
}

std::optional<TUpsRating> CheckRatedParameters(const RatedForm& form, RatedField* failed) {
  // Validation runs first, so the field reported is the first failing check in dialog order.
  // Encoding then catches what the checks pass over, such as the hidden cell voltage list, a list
  // index past its codes, or a battery number that is not a whole number 0..255.
  if (const auto field = ValidateRatedParameters(form)) {
    if (failed) *failed = *field;
    return std::nullopt;
  }
  return EncodeRatedParameters(form, failed);
}

void ApplyRatedParameters(const TUpsRating& rating, RequestAsker& asker) {
  RequestPayload payload;
  payload.Rating = rating;
  asker.Ask(RequestKind::SetRating, payload);
}

std::optional<RatedField> SaveRatedParameters(const RatedForm& form, RequestAsker& asker) {
  RatedField failed = RatedField::SetParaNum;
  const auto rating = CheckRatedParameters(form, &failed);
  if (!rating) return failed;
  ApplyRatedParameters(*rating, asker);
  return std::nullopt;
}

RatedForm RatedFormFromRating(const TUpsRating& r) {
  RatedForm form;
  for (const RatedListSpec& list : kRatedLists)
    form.*list.Index = IndexOfCode(list.Codes, r.*list.Code);
  for (const RatedDigitSpec& digit : kRatedDigits) {
    const int v = HexDigitValue(r.*digit.Code);
    // A digit read as hex shows in decimal, so 'C' shows "12". A character that is not a hex digit
    // leaves the text empty, which the next save reports.
    form.*digit.Text = v < 0 ? QString() : QString::number(v);
  }
  form.BattNum = QString::number(r.BatteryCount);
  form.BattGroup = r.BatteryGroups == '\0' ? QString() : QString(QLatin1Char(r.BatteryGroups));
  // The byte plus 120 gives centivolts, shown with two decimals: 40 gives "1.60", and 85 gives
  // 205, shown as "2.05".
  const int centivolts = r.EodVoltage + 120;
  form.EODV =
      QStringLiteral("%1.%2").arg(centivolts / 100).arg(centivolts % 100, 2, 10, QLatin1Char('0'));
  form.BattCapa = QString::number(r.CellCapacity);
  form.PreAlarm = QString::number(r.PreAlarmTime);
  form.Options = DecodeOptionFlags(r.OptionFlags);
  return form;
}

std::uint8_t EncodeOptionFlags(const std::array<int, kRatedOptionCount>& options) {
  unsigned flags = 0;
  for (const RatedOptionBit& b : kRatedOptionBits)
    if (options[static_cast<std::size_t>(b.Option)] == b.SetItem) flags |= 1u << b.Bit;
  return static_cast<std::uint8_t>(flags);
}

std::array<int, kRatedOptionCount> DecodeOptionFlags(std::uint8_t flags) {
  std::array<int, kRatedOptionCount> options{};
  for (const RatedOptionBit& b : kRatedOptionBits)
    options[static_cast<std::size_t>(b.Option)] =
        IsBitSet(flags, b.Bit) ? b.SetItem : 1 - b.SetItem;
  return options;
}

}  // namespace tesmo
