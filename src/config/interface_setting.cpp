/*
 * Applies the interface setting to the view: the clock menu's visibility, and the rated dialog's
 * mode while open.
 */
#include "config/interface_setting.h"

namespace tesmo {

void ApplyInterfaceSetting(int value, bool ratedDialogOpen, InterfaceSettingView& view) {
  if (value != 0 && value != 1) return;
  const bool monitoringCard = value == 1;
  view.SetModuleClockMenuVisible(monitoringCard);
  if (ratedDialogOpen) view.SetRatedDialogWritable(!monitoringCard);
}

}  // namespace tesmo
