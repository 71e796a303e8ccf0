#pragma once
// The pre-alarm notice with "Close" and "Cancel dormancy".

#include "power/dormancy_state.h"
#include "power/windows/countdown_notice.h"
#include "power/windows/form1.h"

namespace tesmo {

class TFrmDormancy final : public ButtonedNotice {
 public:
  // "Cancel dormancy" sets state.PreAlarmCancelled and closes plain as well.
  TFrmDormancy(const Settings& settings, DormancyState& state, TForm1& plain, QWidget* owner);
};

}  // namespace tesmo
