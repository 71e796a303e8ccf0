/*
 * Decodes the fixed-layout INFO of the rating, parallel, calibration, clock, machine and
 * input-phase answers into the state store, and encodes a rating back into its 28 characters. Each
 * layout is kept as a table of offsets and member pointers, so one loop fills many fields. The
 * encoder writes the fields in the same order as the decoder reads them, so a decoded rating
 * encodes back to the same layout. Each numeric field is read from hex characters through the
 * frame codec's helpers.
 */
#include "state/answer_decoders.h"

#include <array>

#include "codec/frame_codec.h"

namespace tesmo {

namespace {

// Rating INFO (28 characters), offsets from the first INFO character:
//
//   0         1         2
//   0123456789012345678901234567
//   AAAAAAAAAAABHHCCCEEFFFFGGPPL
//   A: 11 raw codes  B: cell voltage  H: battery count (HEX2)  C: 3 raw codes
//   E: EOD (HEX2)  F: cell capacity (HEX4)  G: option flags (HEX2)  P: pre-alarm (HEX2)
//   L: LBS
// clang-format off
constexpr std::array<char TUpsRating::*, 11> kLeadingCodes = {
    &TUpsRating::ParallelId,         &TUpsRating::WorkMode,
    &TUpsRating::VoltageLevel,       &TUpsRating::FrequencyLevel,
    &TUpsRating::ParallelTotal,      &TUpsRating::ParallelRedundancy,
    &TUpsRating::BypassSwitchLimit,  &TUpsRating::BypassFreqTrack,
    &TUpsRating::BypassVoltUpper,    &TUpsRating::BypassVoltLower,
    &TUpsRating::InverterVoltTrim,
};
// clang-format on
constexpr std::array<char TUpsRating::*, 3> kMiddleCodes = {
    &TUpsRating::BatteryGroups, &TUpsRating::BoostVoltLimit, &TUpsRating::FloatVoltBase};

// Parallel INFO (22 characters).
struct ParallelWordField {
  // Start of the four hex characters within the parallel INFO.
  std::size_t Offset;
  std::int32_t TParallelInfo::*Field;
};
constexpr std::array<ParallelWordField, 4> kParallelWords = {{
    {0, &TParallelInfo::BypassV},
    {4, &TParallelInfo::BypassFreq},
    {8, &TParallelInfo::OutAllAppPower},
    {12, &TParallelInfo::OutAllActPower},
}};
// Two-character fields after the four words: offsets 16, 18 and 20 end the 22 characters.
struct ParallelByteField {
  std::size_t Offset;
  std::uint8_t TParallelInfo::*Field;
};
constexpr std::array<ParallelByteField, 3> kParallelBytes = {{
    {16, &TParallelInfo::WorkUpsNums},
    {18, &TParallelInfo::InvUpsNums},
    {20, &TParallelInfo::MainUpsID},
}};

// Clock INFO (14 characters): YYYYMMDDhhmmss in hex.
struct ClockByteField {
  // Offset of the two hex characters; the year, four characters at offset 0, is read on its own.
  std::size_t Offset;
  std::uint8_t TModuleClock::*Field;
};
constexpr std::array<ClockByteField, 5> kClockBytes = {{
    {4, &TModuleClock::Month},
    {6, &TModuleClock::Day},
    {8, &TModuleClock::Hour},
    {10, &TModuleClock::Minute},
    {12, &TModuleClock::Second},
}};

// Two hex characters as one byte, e.g. "0C" at offset 4 of a clock INFO gives month 12.
std::uint8_t Byte(std::string_view info, std::size_t offset) {
  return static_cast<std::uint8_t>(InfoHex(info, offset, 2));
}

}  // namespace

// Raw codes are single characters copied as they are; the numbers are read from hex at the offsets
// of the layout table above.
TUpsRating DecodeRatingInfo(std::string_view info) {
  TUpsRating r;
  for (std::size_t i = 0; i < kLeadingCodes.size(); ++i) r.*kLeadingCodes[i] = InfoChar(info, i);
  r.BatteryCellVoltage = InfoChar(info, 11);
  r.BatteryCount = Byte(info, 12);
  for (std::size_t i = 0; i < kMiddleCodes.size(); ++i) r.*kMiddleCodes[i] = InfoChar(info, 14 + i);
  r.EodVoltage = Byte(info, 17);
  r.CellCapacity = InfoHex(info, 19, 4);
  r.OptionFlags = Byte(info, 23);
  r.PreAlarmTime = Byte(info, 25);
  r.LbsSetting = InfoChar(info, 27);
  return r;
}

// Reserving 28 characters matches the layout; the hex formatters write fixed widths of 2 and 4, so
// each field lands at its decoding offset.
std::string EncodeRatingInfo(const TUpsRating& r) {
  std::string info;
  info.reserve(28);
  for (auto field : kLeadingCodes) info += r.*field;
  info += r.BatteryCellVoltage;
  info += FormatHex2(r.BatteryCount);
  for (auto field : kMiddleCodes) info += r.*field;
  info += FormatHex2(r.EodVoltage);
  info += FormatHex4(r.CellCapacity);
  info += FormatHex2(r.OptionFlags);
  info += FormatHex2(r.PreAlarmTime);
  info += r.LbsSetting;
  return info;
}

// Replaces the whole stored rating with the decoded one.
void DecodeRating(UpsStateStore& store, std::string_view frame) {
  store.Rating = DecodeRatingInfo(FrameInfo(frame));
}

void DecodeParallelInfo(UpsStateStore& store, std::string_view frame) {
  const std::string_view info = FrameInfo(frame);
  for (const auto& f : kParallelWords) store.ParallelInfo.*f.Field = InfoHex(info, f.Offset, 4);
  for (const auto& f : kParallelBytes) store.ParallelInfo.*f.Field = Byte(info, f.Offset);
}

// Coefficient i is the four characters at 4 * i, e.g. the third (i = 2) starts at offset 8.
void DecodeCalibration(UpsStateStore& store, std::string_view frame) {
  const std::string_view info = FrameInfo(frame);
  for (int i = 0; i < kCalibrationCount; ++i)
    store.CalibrationCoefficients[i] = InfoHex(info, static_cast<std::size_t>(i) * 4, 4);
}

void DecodeModuleClock(UpsStateStore& store, std::string_view frame) {
  const std::string_view info = FrameInfo(frame);
  store.ModuleClock.Year = InfoHex(info, 0, 4);
  for (const auto& f : kClockBytes) store.ModuleClock.*f.Field = Byte(info, f.Offset);
}

// The model is four raw characters at offset 4; if they do not all lie in the INFO, the model code
// becomes an empty string.
void DecodeMachineInfo(UpsStateStore& store, std::string_view frame) {
  const std::string_view info = FrameInfo(frame);
  store.MachineInfo.RatedPowerCode = InfoHex(info, 0, 4);
  const std::string_view model = InfoField(info, 4, 4).value_or(std::string_view{});
  store.MachineInfo.ModelCode =
      QString::fromLatin1(model.data(), static_cast<qsizetype>(model.size()));
}

// The words are stored per answering UPS; any other address is ignored before the INFO is read.
void DecodeInputPhaseInfo(UpsStateStore& store, std::string_view frame) {
  const int address = store.ResponseAddress;
  if (!IsUpsAddress(address)) return;
  const std::string_view info = FrameInfo(frame);
  auto& words = store.ExtendedWords[address];
  for (int i = 0; i < kExtendedWordCount; ++i)
    words[i] = InfoHex(info, static_cast<std::size_t>(i) * 4, 4);
}

}  // namespace tesmo
