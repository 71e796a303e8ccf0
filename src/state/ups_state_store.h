#pragma once
// The process-wide store of what the monitor knows about the UPS units and the link:
// decoded answers, pending flags, display marks and the poll bookkeeping. Plain data; the decoders
// and the poll cycle work on it. Flags shared between modules are bytes 0 / 255; integers used as
// Booleans are -1 / 0 and tested for non-zero.

#include <array>
#include <cstdint>

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "codec/frame_codec.h"
#include "codec/request_kind.h"

namespace tesmo {

inline constexpr int kMaxUps = 4;
constexpr bool IsUpsAddress(int address) { return address >= 1 && address <= kMaxUps; }

// Indexed by UPS address 1..4; index 0 is unused.
template <typename T>
using PerUps = std::array<T, kMaxUps + 1>;

// Rated (user) parameters. Char fields hold one ASCII character, mostly a hex digit code.
struct TUpsRating {
  char ParallelId = '\0';
  char WorkMode = '\0';
  char VoltageLevel = '\0';
  char FrequencyLevel = '\0';
  char ParallelTotal = '\0';
  char ParallelRedundancy = '\0';
  char BypassSwitchLimit = '\0';
  char BypassFreqTrack = '\0';
  char BypassVoltUpper = '\0';
  char BypassVoltLower = '\0';
  char InverterVoltTrim = '\0';
  std::uint8_t BatteryCount = 0;
  char BatteryCellVoltage = '\0';
  char BatteryGroups = '\0';
  char BoostVoltLimit = '\0';
  char FloatVoltBase = '\0';
  std::uint8_t EodVoltage = 0;  // volts * 100 - 120
  std::int32_t CellCapacity = 0;
  std::uint8_t PreAlarmTime = 0;
  char LbsSetting = '\0';
  std::uint8_t OptionFlags = 0;  // bit 7 output .. bit 3 buzzer mute

  friend bool operator==(const TUpsRating&, const TUpsRating&) = default;
};

struct TMachineRec {
  std::int32_t RatedPowerCode = 0;  // tenths of kVA: 75 = 7.5 kVA
  QString ModelCode;                // four characters: input phases, output phases, ...
};

// The last decoded status answer, of whichever UPS sent it (ResponseAddress).
struct TStatusRecord {
  std::uint8_t RunState = 255;
  std::uint8_t StatusReserved1 = 0;
  std::uint8_t StatusReserved2 = 255;
  std::int32_t SwitchWord1 = 0;
  std::int32_t SwitchWord2 = 0;
  std::int32_t AlarmWord1 = 0;
  std::int32_t AlarmWord2 = 0;
  std::int32_t AlarmWord3 = 0;
  std::int32_t AlarmWord4 = 0;
  // Raw measurements in memory order (the record file stores them in this order).
  std::int32_t InputVoltage = 0;            // 0.01 V
  std::int32_t InputCurrent = 0;            // 0.01 A
  std::int32_t InputPowerFactor = 0;        // 0.01
  std::int32_t InputFrequency = 0;          // 0.01 Hz
  std::int32_t OutputVoltage = 0;           // 0.01 V
  std::int32_t OutputCurrent = 0;           // 0.01 A
  std::int32_t LoadPercent = 0;             // 1 %
  std::int32_t OutputPowerFactor = 0;       // 0.01
  std::int32_t LoadPeakRate = 0;            // 0.01
  std::int32_t OutputFrequency = 0;         // 0.01 Hz
  std::int32_t PositiveBusVoltage = 0;      // 0.01 V
  std::int32_t NegativeBusVoltage = 0;      // 0.01 V
  std::int32_t PositiveBatteryVoltage = 0;  // 0.01 V
  std::int32_t PositiveBatteryCurrent = 0;  // 0.01 A
  std::int32_t InverterVoltage = 0;         // 0.01 V
  std::int32_t InverterFrequency = 0;       // 0.01 Hz
  std::int32_t ActivePower = 0;             // 0.001 kW
  std::int32_t ApparentPower = 0;           // 0.001 kVA
  std::int32_t Temperature = 0;             // 0.01 degC
  std::int32_t BatteryCapacity = 0;         // 1 %
  std::int32_t BackupTime = 0;              // minutes
  std::int32_t BypassSwitchCount = 0;       // transfers to bypass
  std::int32_t NegativeBatteryVoltage = 0;  // 0.01 V
  std::int32_t NegativeBatteryCurrent = 0;  // 0.01 A

  std::int32_t AlarmWord(int word) const;  // word 1..4
  friend bool operator==(const TStatusRecord&, const TStatusRecord&) = default;
};

inline constexpr int kMeasurementCount = 24;
// The 24 measurements in memory order, for loops that copy or store them.
// clang-format off
inline constexpr std::array<std::int32_t TStatusRecord::*, kMeasurementCount> kMeasurementFields = {
    &TStatusRecord::InputVoltage,           &TStatusRecord::InputCurrent,
    &TStatusRecord::InputPowerFactor,       &TStatusRecord::InputFrequency,
    &TStatusRecord::OutputVoltage,          &TStatusRecord::OutputCurrent,
    &TStatusRecord::LoadPercent,            &TStatusRecord::OutputPowerFactor,
    &TStatusRecord::LoadPeakRate,           &TStatusRecord::OutputFrequency,
    &TStatusRecord::PositiveBusVoltage,     &TStatusRecord::NegativeBusVoltage,
    &TStatusRecord::PositiveBatteryVoltage, &TStatusRecord::PositiveBatteryCurrent,
    &TStatusRecord::InverterVoltage,        &TStatusRecord::InverterFrequency,
    &TStatusRecord::ActivePower,            &TStatusRecord::ApparentPower,
    &TStatusRecord::Temperature,            &TStatusRecord::BatteryCapacity,
    &TStatusRecord::BackupTime,             &TStatusRecord::BypassSwitchCount,
    &TStatusRecord::NegativeBatteryVoltage, &TStatusRecord::NegativeBatteryCurrent,
};
// clang-format on

struct TParallelInfo {
  std::int32_t BypassV = 0;         // 0.01 V
  std::int32_t BypassFreq = 0;      // 0.01 Hz
  std::int32_t OutAllAppPower = 0;  // 0.001 kVA
  std::int32_t OutAllActPower = 0;  // 0.001 kW
  std::uint8_t WorkUpsNums = 0;
  std::uint8_t InvUpsNums = 0;
  std::uint8_t MainUpsID = 0;
};

struct TModuleClock {
  std::int32_t Year = 0;
  std::uint8_t Month = 0;
  std::uint8_t Day = 0;
  std::uint8_t Hour = 0;
  std::uint8_t Minute = 0;
  std::uint8_t Second = 0;
};

inline constexpr int kCalibrationCount = 12;
inline constexpr int kExtendedWordCount = 13;

// The main UPS selector as the core sees it: its items (UPS addresses as decimal text)
// and its text (the main UPS; empty = none). The window mirrors this.
struct MainUpsSelector {
  QStringList Items = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                       QStringLiteral("4")};
  QString Text;
  // The selected address, or 0 when nothing is selected.
  int Address() const;
  bool Shows(int address) const;  // text equals the address, or is empty
};

// Colour of the scan result label (ScanResult): blue after a scan found units, red after one
// that found none.
enum class LabelColour : std::uint8_t { Default, Blue, Red };

struct UpsStateStore {
  // Frame buffers: every request is built in TxFrame, every received span lies in RxFrame.
  FrameBuffer TxFrame;
  FrameBuffer RxFrame;

  // Link and poll bookkeeping.
  std::uint8_t TargetAddress = 0;
  std::uint8_t ResponseAddress = 0;
  std::array<std::uint8_t, kRequestKindCount> PendingFlags{};
  bool AwaitingResponse = false;
  std::int32_t RetryCount = 0;
  QDateTime LastReceiveStart;
  // The same moment on the clock's monotonic reading: the silence rule measures on it, so
  // a step of the wall clock does not make a live line look silent.
  std::int64_t LastReceiveStartMs = 0;
  QDateTime LastReceiveEnd;
  std::int32_t TickCount = 13;
  std::uint8_t RatedPowerPollAddress = 0;
  bool StatusRotationStarted = false;
  std::uint8_t StatusPollIndex = 1;
  std::uint8_t StatusRoundCount = 0;
  // Status rounds completed since start; tells how many rounds a unit's values have missed.
  std::uint32_t CompletedStatusRounds = 0;
  PerUps<std::int32_t> UpsOnline{-1, -1, -1, -1, -1};
  // A unit out of contact answered its machine query: its status goes out next, so its
  // values are on screen without waiting for the rest of the machine round.
  PerUps<bool> FirstStatusWanted{};
  bool DiscoveryActive = false;
  std::int32_t DiscoveryIndex = 0;
  std::int32_t ScanRetryCount = 0;
  std::int32_t ScanAllowed = -1;
  bool RestartAllowed = false;
  bool TraceEnabled = false;
  std::int32_t SentCount = 0;
  std::int32_t ReceivedCount = 0;
  std::int32_t ValidCount = 0;
  bool DemoActive = false;

  // What the screen shows of the link, kept here so the core never asks a widget.
  MainUpsSelector Selector;
  PerUps<bool> OnlineLedLit{};
  QString ScanResultText;  // ScanResult
  LabelColour ScanResultColour = LabelColour::Default;

  // Decoded answers.
  TUpsRating Rating;
  TMachineRec MachineInfo;
  std::uint8_t ModelAddress = 0;
  std::uint8_t InputPhaseCount = 0;
  std::uint8_t OutputPhaseCount = 0;
  TStatusRecord StatusRecord;
  PerUps<std::array<std::int32_t, kExtendedWordCount>> ExtendedWords{};
  TParallelInfo ParallelInfo;
  std::array<std::int32_t, kCalibrationCount> CalibrationCoefficients{};
  TModuleClock ModuleClock;
  // Display marks: 1 status, 4 rating, 5 parallel, 6 calibration, 7 clock, 8 machine.
  std::array<std::uint8_t, 9> ResponseMarks{};
  // The switch and alarm words as they arrived: "0048 6028" and "0000 0140 0000 0000".
  QString RawSwitchCodes;
  QString RawAlarmCodes;

  // Per-UPS comparison values of the status decoder.
  PerUps<std::uint8_t> PreviousRunState{255, 255, 255, 255, 255};
  PerUps<std::array<std::int32_t, 4>> PreviousAlarmWords{};
  PerUps<bool> CommLost{true, true, true, true, true};
  std::uint8_t PreviousStatusAddress = 0;
  bool SkipPreviousSave = true;
  QDateTime LastStatusTime;

  bool IsPending(RequestKind kind) const { return PendingFlags[Index(kind)] != 0; }
  void Raise(RequestKind kind) { PendingFlags[Index(kind)] = kRaised; }
  void Lower(RequestKind kind) { PendingFlags[Index(kind)] = 0; }
};

}  // namespace tesmo
