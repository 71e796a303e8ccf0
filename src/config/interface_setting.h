#pragma once
// The interface setting (0 = through the UPS's display panel, 1 = through a monitoring
// card) decides which administration features are offered.

namespace tesmo {

// What the interface setting changes on the screen. Implemented by the main window, which
// forwards the second call to the rated parameters dialog.
class InterfaceSettingView {
 public:
  virtual ~InterfaceSettingView() = default;
  // The module clock menu entry ModuleClockAction.
  virtual void SetModuleClockMenuVisible(bool visible) = 0;
  // Rated parameters dialog: true shows RadioGroup1 and btnSave and hides btnQuery; false
  // the reverse. Only called while the dialog is open.
  virtual void SetRatedDialogWritable(bool writable) = 0;
};

// 0 hides ModuleClockAction and makes the rated dialog writable, 1 shows ModuleClockAction and
// makes it query-only; any other value changes nothing.
void ApplyInterfaceSetting(int value, bool ratedDialogOpen, InterfaceSettingView& view);

}  // namespace tesmo
