/*
 * Decodes the status answer and keeps the per-UPS state that event detection compares against.
 * DecodeStatusInfo reads the fixed INFO layout through offset tables; DecodeStatusResponse first
 * saves the previous answer's run state and alarm words under the address that sent it, then
 * replaces the record, keeps the raw switch and alarm characters, and updates the reachability of
 * the answering UPS. Only an answer from a known address that is connected asks protection to
 * evaluate its countdowns.
 */
#include "state/status_decoder.h"

#include <array>

#include "codec/frame_codec.h"
#include "state/status_texts.h"

namespace tesmo {

namespace {

// A four-character hex word at an INFO offset and the record member it fills.
struct WordField {
  std::size_t Offset;
  std::int32_t TStatusRecord::*Field;
};

// Switch and alarm words, and the measurements in the order they arrive.
constexpr std::array<WordField, 6> kWords = {{
    {6, &TStatusRecord::SwitchWord1},
    {10, &TStatusRecord::SwitchWord2},
    {14, &TStatusRecord::AlarmWord1},
    {18, &TStatusRecord::AlarmWord2},
    {22, &TStatusRecord::AlarmWord3},
    {26, &TStatusRecord::AlarmWord4},
}};

// Twenty-four words at 30 + 4 * k; the last, at 122, ends at 126, the full INFO length.
constexpr std::array<WordField, kMeasurementCount> kMeasurementsOnWire = {{
    {30, &TStatusRecord::InputVoltage},
    {34, &TStatusRecord::InputCurrent},
    {38, &TStatusRecord::InputPowerFactor},
    {42, &TStatusRecord::InputFrequency},
    {46, &TStatusRecord::OutputVoltage},
    {50, &TStatusRecord::OutputCurrent},
    {54, &TStatusRecord::LoadPercent},
    {58, &TStatusRecord::OutputPowerFactor},
    {62, &TStatusRecord::LoadPeakRate},
    {66, &TStatusRecord::OutputFrequency},
    {70, &TStatusRecord::PositiveBusVoltage},
    {74, &TStatusRecord::NegativeBusVoltage},
    {78, &TStatusRecord::InverterVoltage},
    {82, &TStatusRecord::InverterFrequency},
    {86, &TStatusRecord::ActivePower},
    {90, &TStatusRecord::ApparentPower},
    {94, &TStatusRecord::Temperature},
    {98, &TStatusRecord::BatteryCapacity},
    {102, &TStatusRecord::BackupTime},
    {106, &TStatusRecord::BypassSwitchCount},
    {110, &TStatusRecord::PositiveBatteryVoltage},
    {114, &TStatusRecord::NegativeBatteryVoltage},
    {118, &TStatusRecord::PositiveBatteryCurrent},
    {122, &TStatusRecord::NegativeBatteryCurrent},
}};

// The characters of [offset, offset + 4) that the INFO holds, exactly as they arrived.
QString RawGroup(std::string_view info, std::size_t offset) {
  // substr clamps the length, so a short INFO gives fewer than four characters and a group past
  // the end gives none.
  if (offset >= info.size()) return {};
  const std::string_view part = info.substr(offset, 4);
  return QString::fromLatin1(part.data(), static_cast<qsizetype>(part.size()));
}

std::uint8_t Byte(std::string_view info, std::size_t offset) {
  return static_cast<std::uint8_t>(InfoHex(info, offset, 2));
}

}  // namespace

// The run state and the two reserved bytes take the first six characters; every word after them is
// read as unsigned.
TStatusRecord DecodeStatusInfo(std::string_view info) {
  TStatusRecord r;
  r.RunState = Byte(info, 0);
  r.StatusReserved1 = Byte(info, 2);
  r.StatusReserved2 = Byte(info, 4);
  for (const auto& w : kWords) r.*w.Field = InfoHex(info, w.Offset, 4);
  for (const auto& m : kMeasurementsOnWire) r.*m.Field = InfoHex(info, m.Offset, 4);
  // The one signed word of the answer: FE0C is -5.00 degC, and every reader, the record
  // included, takes it from here.
  r.Temperature = static_cast<std::int16_t>(static_cast<std::uint16_t>(r.Temperature & 0xFFFF));
  return r;
}

StatusDecoder::StatusDecoder(UpsStateStore& store, const Clock& clock, TraceSink& trace,
                             CommunicationEvents& events, MonitorView& view,
                             DormancyTrigger& dormancy)
    : store_(store),
      clock_(clock),
      trace_(trace),
      events_(events),
      view_(view),
      dormancy_(dormancy) {}

void StatusDecoder::DecodeStatusResponse(std::string_view frame) {
  UpsStateStore& s = store_;
  const int a = s.ResponseAddress;
  const bool known = IsUpsAddress(a);

  // The previous answer's values go to the UPS that sent it, whoever answers now.
  if (s.SkipPreviousSave) {
    s.SkipPreviousSave = false;
  } else if (IsUpsAddress(s.PreviousStatusAddress)) {
    const int p = s.PreviousStatusAddress;
    // The record still holds the previous answer, so its alarm words are copied before it is
    // overwritten.
    for (int w = 1; w <= 4; ++w) s.PreviousAlarmWords[p][w - 1] = s.StatusRecord.AlarmWord(w);
    s.PreviousRunState[p] = s.StatusRecord.RunState;
  }

  const std::string_view info = FrameInfo(frame);
  s.StatusRecord = DecodeStatusInfo(info);
  const bool notConnected = s.StatusRecord.RunState == kRunStateNotConnected;
  if (notConnected)
    trace_.ShowTraceStatus(QString::number(a) + QString::fromUtf8("号UPS运行状态为不联机!"));

  // Switch words joined by one space, alarm words likewise, e.g. "0001 0000".
  s.RawSwitchCodes = RawGroup(info, 6) + QLatin1Char(' ') + RawGroup(info, 10);
  s.RawAlarmCodes = RawGroup(info, 14) + QLatin1Char(' ') + RawGroup(info, 18) + QLatin1Char(' ') +
                    RawGroup(info, 22) + QLatin1Char(' ') + RawGroup(info, 26);

  // Set on every answer, from any address.
  s.LastStatusTime = clock_.Now();

  if (known) {
    // Only a change of reachability raises an event: a lost UPS that answers connected is
    // established again and enables restarts; a reachable one that reports not connected is marked
    // lost, and the mode indicator changes only if that UPS is the one shown.
    if (s.CommLost[a] && !notConnected) {
      events_.CommunicationEstablished(a);
      s.CommLost[a] = false;
      s.RestartAllowed = true;
    } else if (!s.CommLost[a] && notConnected) {
      if (s.Selector.Shows(a)) view_.ShowModeIndicator(kRunStateNotConnected);
      events_.CommunicationLost(a);
      s.CommLost[a] = true;
    }
    // The countdowns are kept per UPS; an unknown address has none.
    if (!notConnected) dormancy_.SuperviseDormancy();
  }
  // Stored for every address; an unknown one makes the next answer skip the save, since it fails
  // IsUpsAddress.
  s.PreviousStatusAddress = static_cast<std::uint8_t>(a);
}

}  // namespace tesmo
