#pragma once
// The twelve calibration coefficients: which of them a machine type lets the user edit,
// their labels and messages, and the check and encoding of a save.

#include <array>
#include <cstdint>
#include <optional>

#include <QString>

#include "protocol/command_set.h"
#include "state/bi_text.h"
#include "state/ups_state_store.h"

namespace tesmo {

using CalibrationTexts = std::array<QString, kCalibrationCount>;
using CalibrationEnabled = std::array<bool, kCalibrationCount>;

// The editable coefficients of a machine type (0, 1 or 2); nothing for any other type. A
// coefficient that is not editable is shown disabled with the text "0".
std::optional<CalibrationEnabled> CalibrationLayout(std::uint8_t machineType);
// Before the first layout: the bypass and the three-phase and charge coefficients are off.
CalibrationEnabled CalibrationDesignLayout();

// The label beside coefficient `index` (the input and battery labels depend on the type).
BiText CalibrationLabel(int index, std::uint8_t machineType);
// The message of an invalid coefficient.
BiText CalibrationMessage(int index, std::uint8_t machineType);

// A coefficient text as it travels: a whole number 0..65535 (four hex digits).
std::optional<std::int32_t> CalibrationValue(const QString& text);

// The first coefficient, in index order, that is empty, negative or no whole number that
// fits its four hex digits; nothing when all twelve pass.
std::optional<int> IsWrite(const CalibrationTexts& texts);

// Save: when every coefficient passes, asks for the calibration request carrying all twelve
// (disabled ones too); otherwise nothing is asked and the failing index is returned.
std::optional<int> SaveCalibration(const CalibrationTexts& texts, RequestAsker& asker);

}  // namespace tesmo
