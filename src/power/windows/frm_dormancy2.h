#pragma once
// The battery-low notice with "Close" and "Cancel dormancy".

#include "power/dormancy_state.h"
#include "power/windows/countdown_notice.h"
#include "power/windows/form2.h"

namespace tesmo {

class TFrmDormancy2 final : public ButtonedNotice {
 public:
  // "Cancel dormancy" sets state.BatteryLowCancelled and closes plain as well.
  TFrmDormancy2(const Settings& settings, DormancyState& state, TForm2& plain, QWidget* owner);
};

}  // namespace tesmo
