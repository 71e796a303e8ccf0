/*
 * Holds the table of network instant commands and checks one request against it the way the
 * control dialog checks its own form. CheckNetCommand builds a DisplayState and a ControlForm from
 * the unit's last status answer, then hands them to CheckOnOffCommand or CheckSelfTestCommand and
 * turns their answer into a NetCommandDecision.
 */
#include "net/net_commands.h"

#include <array>

#include "state/display_state.h"
#include "state/status_texts.h"

namespace tesmo {
namespace {

// The run state that marks the self-test as active in the DisplayState built below.
constexpr int kRunStateSelfTest = 5;
// Put into the inverter switch state when the unit has not yet given a status answer.
constexpr std::uint8_t kInverterStateUnknown = 255;

// clang-format off
constexpr auto kCommands = std::to_array<NetCommand>({
    {"load.off", "Turn the inverter off; the load moves to bypass if the bypass is available, otherwise it loses power",
     kControlTurnOff, false},
    {"load.on", "Turn the inverter on", kControlTurnOn, false},
    {"shutdown.stop", "Stop the countdown to this computer's shutdown for this UPS", 0, false, true},
    {"test.battery.start", "Start a battery self-test (optional duration 0..999 seconds)",
     kControlStartSelfTest, true},
    {"test.battery.stop", "Stop the battery self-test", kControlStopSelfTest, false},
});
// clang-format on

bool AllDigits(const QByteArray& text) {
  // Taken only as 1 to 3 decimal digits, so 0..999. For example "007" passes, while "1000" and
  // "-5" fail.
  if (text.isEmpty() || text.size() > 3) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

std::span<const NetCommand> NetCommands() { return kCommands; }

// A linear, case-insensitive search, so "LOAD.OFF" finds load.off. It returns a pointer into the
// static table, or nullptr.
const NetCommand* FindNetCommand(QByteArrayView name) {
  for (const NetCommand& c : kCommands)
    if (QByteArrayView(c.Name).compare(name, Qt::CaseInsensitive) == 0) return &c;
  return nullptr;
}

NetCommandDecision CheckNetCommand(const NetCommand& command, int address,
                                   const UnitSnapshot& snapshot,
                                   const std::optional<QByteArray>& parameter,
                                   std::int32_t defaultSeconds) {
  NetCommandDecision decision;
  // A parameter is refused outright for commands that take no seconds, and also when it is not 1
  // to 3 digits.
  if (parameter && (!command.TakesSeconds || !AllDigits(*parameter))) {
    decision.Refusal = NetCommandRefusal::BadArgument;
    return decision;
  }
  // The dialog's checks, fed with what the dialog would show for this unit.
  DisplayState display;
  // Only the unit's own slot of the display arrays is filled, and it is indexed by the address
  // itself.
  const auto a = static_cast<std::size_t>(address);
  display.InverterSwitchState[a] =
      snapshot.HasStatus ? static_cast<std::uint8_t>(InverterStateOf(snapshot.Status.SwitchWord2))
                         : kInverterStateUnknown;
  display.SelfTestActive[a] = snapshot.HasStatus && snapshot.Status.RunState == kRunStateSelfTest;
  ControlForm form;
  form.UpsText = QString::number(address);
  form.UpsIndex = 0;
  ControlDecision checked;
  // Any other code is sent down the self-test branch, including shutdown.stop with code 0. InstCmd
  // routes that command to StopCountdown before it gets here.
  if (command.ControlCode == kControlTurnOn || command.ControlCode == kControlTurnOff) {
    form.OnOffItem = command.ControlCode == kControlTurnOn ? 0 : 1;
    checked = CheckOnOffCommand(form, display);
  } else {
    form.SelfTestItem = command.ControlCode == kControlStartSelfTest ? 0 : 1;
    // With no parameter, the duration is the default offered by the dialog.
    form.Duration = parameter ? QString::fromLatin1(*parameter) : QString::number(defaultSeconds);
    checked = CheckSelfTestCommand(form, display);
    if (checked.DurationInvalid) {
      decision.Refusal = NetCommandRefusal::BadArgument;
      return decision;
    }
  }
  // The dialog's message is kept as the reason, so the caller can log it.
  if (!checked.Accepted) {
    decision.Refusal = NetCommandRefusal::UnitState;
    decision.Reason = checked.Refusal;
    return decision;
  }
  decision.Accepted = checked.Accepted;
  return decision;
}

}  // namespace tesmo
