#pragma once
// The instant commands the network UPS server offers: the four commands of the control
// dialog, refused by the same rules, and shutdown.stop, the "Cancel dormancy" of the
// countdown notices.

#include <cstdint>
#include <optional>
#include <span>

#include <QByteArray>
#include <QString>

#include "admin/ups_control.h"
#include "state/unit_snapshot.h"

namespace tesmo {

struct NetCommand {
  const char* Name;
  const char* Description;
  std::uint8_t ControlCode;     // kControlTurnOn ...
  bool TakesSeconds;            // an optional duration 0..999
  bool StopsCountdown = false;  // cancels the unit's countdown; nothing goes to the unit
};

// In the order LIST CMD gives them.
std::span<const NetCommand> NetCommands();
const NetCommand* FindNetCommand(QByteArrayView name);

enum class NetCommandRefusal : std::uint8_t {
  None,
  BadArgument,  // a parameter where none is taken, or a duration outside 0..999
  UnitState,    // the dialog would refuse it (already on, already off, ...)
};

struct NetCommandDecision {
  std::optional<ControlInputs> Accepted;
  NetCommandRefusal Refusal = NetCommandRefusal::None;
  BiText Reason;  // the dialog's message for UnitState
};

// Checks command for the unit at address as the control dialog does: the inverter state
// and the self-test flag come from the unit's last status answer (none yet: the inverter
// counts as on). parameter is what followed the command name, if anything;
// defaultSeconds stands in for a missing duration.
NetCommandDecision CheckNetCommand(const NetCommand& command, int address,
                                   const UnitSnapshot& snapshot,
                                   const std::optional<QByteArray>& parameter,
                                   std::int32_t defaultSeconds);

}  // namespace tesmo
