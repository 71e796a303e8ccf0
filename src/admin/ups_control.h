#pragma once
// The checks of the UPS control dialog and the inputs of the control request they produce.
// A command the UPS's current state makes pointless is refused before it goes out.

#include <cstdint>
#include <optional>

#include <QString>

#include "protocol/command_set.h"
#include "state/bi_text.h"
#include "state/display_state.h"
#include "state/ups_state_store.h"

namespace tesmo {

inline constexpr std::uint8_t kControlTurnOn = 1;
inline constexpr std::uint8_t kControlTurnOff = 2;
inline constexpr std::uint8_t kControlStartSelfTest = 3;
inline constexpr std::uint8_t kControlStopSelfTest = 4;

// The self-test duration goes out whole in the four hex digits of the request.
inline constexpr std::int32_t kMaxSelfTestTime = 999;

inline constexpr BiText kUpsNotConnectedMessage = {"该UPS尚未联机!", "This UPS is not connect!"};
inline constexpr BiText kSelectUpsMessage = {"您还没有选择UPS ID,请选择!",
                                             "Please select UPS ID !"};
inline constexpr BiText kSelectOnOffMessage = {"您还没有选择控制命令,请选择!",
                                               "Please select UPS control order !"};
inline constexpr BiText kSelectSelfTestMessage = {"您还没选择控制命令,请选择!",
                                                  "Please select UPS control order !"};
inline constexpr BiText kAlreadyOffMessage = {"你要操作的UPS已关机!",
                                              "The UPS that you want to operate had turn off!"};
inline constexpr BiText kAlreadyOnMessage = {"你要操作的UPS已开机!",
                                             "The UPS that you want to operate had turn on!"};
inline constexpr BiText kNotSelfTestingMessage = {
    "你要操作的UPS当前不是自检状态!", "The UPS that you want to operate is not self-test status!"};
inline constexpr BiText kSelfTestingMessage = {
    "你要操作的UPS正在自检!", "The UPS that you want to operate is self-testting!"};
inline constexpr BiText kSelfTestTimeInvalidMessage = {"自检时间输入值无效!",
                                                       "Self-Test Time is invalid!"};
inline constexpr BiText kSelfTestTimeNotSavedMessage = {
    "自检时间未能保存到设置文件!", "The self-test time could not be saved to the settings file!"};

// What the dialog holds when a command button is pressed.
struct ControlForm {
  QString UpsText;       // text of the UPS list
  int UpsIndex = -1;     // its selected entry, -1 = none
  int OnOffItem = 0;     // 0 "ON", 1 "OFF", -1 = none
  int SelfTestItem = 0;  // 0 "Self-Testing", 1 "Cancel", -1 = none
  QString Duration;      // self-test duration as typed
};

// The inputs of the control request.
struct ControlInputs {
  int Target = 0;
  std::uint8_t Command = 0;
  std::int32_t Parameter = 0;
  friend bool operator==(const ControlInputs&, const ControlInputs&) = default;
};

// Either the inputs to send or the message that refuses the command.
struct ControlDecision {
  std::optional<ControlInputs> Accepted;
  BiText Refusal;
  bool DurationInvalid = false;  // the dialog clears the duration and gives it the focus
};

// A whole number 0..999; anything else (empty, negative, over 999, not a number) is invalid.
std::optional<std::int32_t> ValidateSelfTestTime(const QString& text);

// True when the chosen entry names a UPS whose online indicator is dark; false when nothing
// is chosen or the indicator is lit.
bool UpsNotConnected(const QString& entryText, bool selected, const PerUps<bool>& onlineLedLit);

// The on/off button, checks in order: UPS chosen, command chosen, not already off (OFF), not
// already on (ON; a UPS without status yet counts as on).
ControlDecision CheckOnOffCommand(const ControlForm& form, const DisplayState& display);

// The self-test button, checks in order: duration, UPS chosen, command chosen, self-test
// running (Cancel), self-test not running (Self-Testing).
ControlDecision CheckSelfTestCommand(const ControlForm& form, const DisplayState& display);

// Asks for the control request with these inputs.
void ApplyControlRequest(const ControlInputs& inputs, RequestAsker& asker);

}  // namespace tesmo
