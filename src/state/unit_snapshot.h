#pragma once
// What the monitor last learned from one UPS unit, kept per address so that every reader
// (the live display, the service, the network server, the protection state) sees that
// unit's own values whichever unit answered last.

#include <array>
#include <cstdint>

#include <QDateTime>
#include <QString>

#include "state/ups_state_store.h"

namespace tesmo {

struct UnitSnapshot {
  // The last status answer, as decoded, and its switch and alarm codes as they arrived.
  bool HasStatus = false;
  TStatusRecord Status;
  QString RawSwitchCodes;
  QString RawAlarmCodes;
  QDateTime StatusTime;
  // The status round of the poll cycle in which it arrived (see CompletedStatusRounds).
  std::uint32_t StatusRound = 0;
  // The last status answer that carried measurements (run state 11 carries none).
  bool HasMeasured = false;
  TStatusRecord Measured;

  // The machine answer (rated power code and model code) and the phase counts it gives.
  bool HasMachine = false;
  TMachineRec Machine;
  std::uint8_t InputPhaseCount = 0;
  std::uint8_t OutputPhaseCount = 0;

  // Per-phase words of a three-phase-input unit.
  bool HasExtended = false;
  std::array<std::int32_t, kExtendedWordCount> ExtendedWords{};

  // Parallel-system information, asked of the main UPS.
  bool HasParallel = false;
  TParallelInfo Parallel;

  // Rated (user) parameters, once read.
  bool HasRating = false;
  TUpsRating Rating;

  // Any accepted answer of this unit (invalid until the first).
  QDateTime LastAnswerTime;
  // Run state 11 or the poll cycle's give-up declared it lost; false again on its next
  // answer that is not run state 11.
  bool ContactLost = true;
  // It has answered at least once since start.
  bool EverAnswered = false;
  // How its last battery test ended ("Done and passed", "In progress", "Aborted"); empty
  // before any.
  QString TestResult;
};

using UnitSnapshots = PerUps<UnitSnapshot>;

}  // namespace tesmo
