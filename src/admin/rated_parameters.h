#pragma once
// The rated (user) parameters as the dialog holds them, and the way between the dialog's
// values and the codes of the rating record: checks, encoding for the set request and
// decoding of a rating answer. No widgets here; the dialog copies its controls into a
// RatedForm and back.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include <QString>

#include "protocol/command_set.h"
#include "state/bi_text.h"
#include "state/ups_state_store.h"

namespace tesmo {

// Every field of the dialog. The first nineteen are in the order of the save checks, so a
// field's check number is its position + 1.
enum class RatedField {
  SetParaNum,         // 1  parallel amount
  SetRedun,           // 2  parallel redundancy
  ByPassChagNum,      // 3  permitted transfers to bypass
  BattNum,            // 4  battery number
  BattGroup,          // 5  battery strings
  BattCapa,           // 6  capacity of one battery
  EODV,               // 7  end-of-discharge voltage
  PreAlarm,           // 8  battery-low pre-alarm time
  SetMode,            // 9  work mode
  UpsID,              // 10 parallel ID
  ByPassFreqTrack,    // 11 bypass frequency range
  VoltLevel,          // 12 system voltage level
  ByPassVoltProtMax,  // 13 bypass voltage upper limit
  FreqLevel,          // 14 output frequency level
  ByPassVoltProtMin,  // 15 bypass voltage lower limit
  InvOutVoltAdj,      // 16 inverter output voltage trim
  BoostMaxV,          // 17 boost charge voltage limit
  FloatV,             // 18 float charge voltage
  LBSSet,             // 19 load bus synchronisation
  BattSingleV,        // hidden, not checked
};
inline constexpr int kRatedCheckCount = 19;

constexpr int RatedCheckNumber(RatedField field) { return static_cast<int>(field) + 1; }

// The codes of the list fields: entry i of the list sends and shows Codes[i].
inline constexpr std::string_view kUpsIdCodes = "123456789A";           // "1" .. "10"
inline constexpr std::string_view kSetModeCodes = "0123";               // single .. parallel
inline constexpr std::string_view kVoltLevelCodes = "1234";             // 220 V .. 208 V
inline constexpr std::string_view kFreqLevelCodes = "12";               // 50 Hz, 60 Hz
inline constexpr std::string_view kByPassFreqTrackCodes = "12345";      // 1 % .. 10 %
inline constexpr std::string_view kByPassVoltProtMaxCodes = "123";      // 5 % .. 15 %
inline constexpr std::string_view kByPassVoltProtMinCodes = "123";      // -45 % .. -20 %
inline constexpr std::string_view kInvOutVoltAdjCodes = "0123456789A";  // 0 % .. 5.0 %
inline constexpr std::string_view kBattSingleVCodes = "1234";           // 2 V .. 12 V
inline constexpr std::string_view kBoostMaxVCodes = "123456";           // 2.30 V .. 2.35 V
inline constexpr std::string_view kFloatVCodes = "0123456789";          // 2.20 .. 2.29
inline constexpr std::string_view kLBSSetCodes = "123";                 // forbid, main, slave

// The five option groups, in the order of RatedForm::Options.
enum class RatedOption { Output, AutoStart, PowerWalkIn, Boost, Buzzer };
inline constexpr int kRatedOptionCount = 5;

struct RatedOptionBit {
  RatedOption Option;
  int Bit;
  int SetItem;  // the group's item that sets the bit; the other item clears it
};
// Power walk-in has the opposite sense to the others: its bit set means allowed.
inline constexpr std::array<RatedOptionBit, kRatedOptionCount> kRatedOptionBits = {{
    {RatedOption::Output, 7, 1},
    {RatedOption::AutoStart, 6, 1},
    {RatedOption::PowerWalkIn, 5, 0},
    {RatedOption::Boost, 4, 1},
    {RatedOption::Buzzer, 3, 1},
}};

// The dialog's values. List and group indices are -1 when nothing is selected.
struct RatedForm {
  int UpsID = -1;
  int SetMode = -1;
  int VoltLevel = -1;
  int FreqLevel = -1;
  int ByPassFreqTrack = -1;
  int ByPassVoltProtMax = -1;
  int ByPassVoltProtMin = -1;
  int InvOutVoltAdj = -1;
  int BattSingleV = 3;  // "12V", preselected in the hidden list
  int BoostMaxV = -1;
  int FloatV = -1;
  int LBSSet = -1;

  QString SetParaNum;
  QString SetRedun;
  QString ByPassChagNum;
  QString BattNum;
  QString BattGroup;
  QString BattCapa;
  QString EODV;
  QString PreAlarm;

  std::array<int, kRatedOptionCount> Options{-1, -1, -1, -1, -1};

  friend bool operator==(const RatedForm&, const RatedForm&) = default;
};

// The limits of a typed field, in the field's own unit, and how many decimals it takes.
struct RatedRange {
  RatedField Field;
  double Low;
  double High;
  int Decimals;
};
// The typed fields with limits; the battery number has none beyond travelling in a byte.
inline constexpr std::array<RatedRange, 7> kRatedRanges = {{
    {RatedField::SetParaNum, 1, 15, 0},
    {RatedField::SetRedun, 0, 14, 0},
    {RatedField::ByPassChagNum, 3, 10, 0},
    {RatedField::BattGroup, 1, 8, 0},
    {RatedField::EODV, 1.60, 1.90, 2},
    {RatedField::BattCapa, 1, 200, 0},
    {RatedField::PreAlarm, 1, 32, 0},
}};
std::optional<RatedRange> RatedFieldRange(RatedField field);
// True when text is a plain decimal number (digits, at most one point, no more decimals
// than the range takes) within the range's limits.
bool WithinRange(const QString& text, const RatedRange& range);

// The message that reports a field: its name in double quotes followed by "数值无效" (typed
// fields) or "设置无效" (lists) in Chinese, "is not a valid value" in English.
QString RatedFieldMessage(RatedField field, bool chinese);

// The first failing of the nineteen checks: a typed field empty or outside its limits (a
// value out of range is refused, never pulled to the nearest limit), or a list without entry.
std::optional<RatedField> ValidateRatedParameters(const RatedForm& form);

// The rating record for the set request. A value that cannot travel in its field (a
// battery number that is not a whole number 0..255, a count beyond one hex digit, an EOD
// voltage that is no number ...) gives nothing and names the field in `failed`.
std::optional<TUpsRating> EncodeRatedParameters(const RatedForm& form,
                                                RatedField* failed = nullptr);

// Validate and encode: the rating to send, or nothing with the field to report in `failed`.
std::optional<TUpsRating> CheckRatedParameters(const RatedForm& form, RatedField* failed);
// Asks for the rating request carrying this rating.
void ApplyRatedParameters(const TUpsRating& rating, RequestAsker& asker);

// Save: validate, encode, then ask for the rating request. On failure nothing is asked and
// the field to report is returned.
std::optional<RatedField> SaveRatedParameters(const RatedForm& form, RequestAsker& asker);

// What a rating answer shows: unknown codes leave their list without entry.
RatedForm RatedFormFromRating(const TUpsRating& rating);

// The option flags byte of the five groups, and the groups of a flags byte.
std::uint8_t EncodeOptionFlags(const std::array<int, kRatedOptionCount>& options);
std::array<int, kRatedOptionCount> DecodeOptionFlags(std::uint8_t flags);

}  // namespace tesmo
