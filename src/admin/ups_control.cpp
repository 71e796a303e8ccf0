/*
 * Turns the control dialog's form into either the inputs of a control request or a refusal
 * message. It checks the chosen UPS address and the command against the displayed UPS state. The
 * check functions only read the form and the display state, so the dialog decides when to confirm.
 * ApplyControlRequest then hands accepted inputs to the request asker as a Control request.
 */
#include "admin/ups_control.h"

#include "admin/admin_ports.h"

namespace tesmo {

namespace {

// A refusal carries no inputs and leaves DurationInvalid false; only the duration check in
// CheckSelfTestCommand sets it.
ControlDecision Refuse(const BiText& message) { return {std::nullopt, message, false}; }

// The UPS address the chosen entry names, or nothing when no UPS is chosen.
std::optional<int> ChosenUps(const ControlForm& form) {
  // Blank text or index -1 both mean no UPS is chosen; the text is parsed only after this.
  if (form.UpsText.trimmed().isEmpty() || form.UpsIndex < 0) return std::nullopt;
  bool ok = false;
  const int address = form.UpsText.trimmed().toInt(&ok);
  // Text that is not a whole number, or not a UPS address by IsUpsAddress, counts as no choice, so
  // the caller refuses with the select-UPS message.
  if (!ok || !IsUpsAddress(address)) return std::nullopt;
  return address;
}

}  // namespace

std::optional<std::int32_t> ValidateSelfTestTime(const QString& text) {
  bool ok = false;
  const int value = text.trimmed().toInt(&ok);
  // The text is trimmed first, so " 120 " gives 120, while "1000", "-5", "" and "12s" give
  // nothing.
  if (!ok || value < 0 || value > kMaxSelfTestTime) return std::nullopt;
  return value;
}

bool UpsNotConnected(const QString& entryText, bool selected, const PerUps<bool>& onlineLedLit) {
  if (!selected) return false;
  bool ok = false;
  const int address = entryText.trimmed().toInt(&ok);
  // The UPS counts as connected only when the text parses, is a UPS address and the online LED at
  // that address is lit; the address itself is the index into onlineLedLit.
  return !(ok && IsUpsAddress(address) && onlineLedLit[static_cast<std::size_t>(address)]);
}

ControlDecision CheckOnOffCommand(const ControlForm& form, const DisplayState& display) {
  const auto ups = ChosenUps(form);
  if (!ups) return Refuse(kSelectUpsMessage);
  // -1 (nothing chosen), or any item other than 0 and 1, is refused before the UPS state is looked
  // at.
  if (form.OnOffItem != 0 && form.OnOffItem != 1) return Refuse(kSelectOnOffMessage);
  const bool turnOff = form.OnOffItem == 1;
  // Only 0 counts as off; every other switch value is taken as on.
  const bool isOff = display.InverterSwitchState[static_cast<std::size_t>(*ups)] == 0;
  if (turnOff && isOff) return Refuse(kAlreadyOffMessage);
  if (!turnOff && !isOff) return Refuse(kAlreadyOnMessage);
  // On/off commands carry parameter 0, and an accepted decision leaves Refusal empty.
  return {ControlInputs{*ups, turnOff ? kControlTurnOff : kControlTurnOn, 0}, {}, false};
}

ControlDecision CheckSelfTestCommand(const ControlForm& form, const DisplayState& display) {
  const auto duration = ValidateSelfTestTime(form.Duration);
  // The duration is checked before the UPS, so a bad duration is reported even with no UPS chosen.
  // This refusal sets DurationInvalid so the dialog clears the field and focuses it.
  if (!duration) return {std::nullopt, kSelfTestTimeInvalidMessage, true};
  const auto ups = ChosenUps(form);
  if (!ups) return Refuse(kSelectUpsMessage);
  if (form.SelfTestItem != 0 && form.SelfTestItem != 1) return Refuse(kSelectSelfTestMessage);
  const bool cancel = form.SelfTestItem == 1;
  // SelfTestActive at the UPS address decides: Cancel needs a running test, Self-Testing needs
  // none.
  const bool testing = display.SelfTestActive[static_cast<std::size_t>(*ups)];
  if (cancel && !testing) return Refuse(kNotSelfTestingMessage);
  if (!cancel && testing) return Refuse(kSelfTestingMessage);
  // The validated duration goes out as the parameter for both start and stop.
  return {ControlInputs{*ups, cancel ? kControlStopSelfTest : kControlStartSelfTest, *duration},
          {},
          false};
}

// Only Target, ControlCommand and ControlParameter are set; the other payload fields keep their
// defaults.
void ApplyControlRequest(const ControlInputs& inputs, RequestAsker& asker) {
  RequestPayload payload;
  payload.Target = inputs.Target;
  payload.ControlCommand = inputs.Command;
  payload.ControlParameter = inputs.Parameter;
  asker.Ask(RequestKind::Control, payload);
}

}  // namespace tesmo
