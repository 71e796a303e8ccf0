#pragma once
// The notice for contact lost while on battery, with "Close" and "Cancel dormancy".

#include "power/dormancy_state.h"
#include "power/windows/countdown_notice.h"
#include "power/windows/form3.h"

namespace tesmo {

class TFrmDormancy3 final : public ButtonedNotice {
 public:
  // "Cancel dormancy" sets state.LostOnBatteryCancelled and closes plain as well.
  TFrmDormancy3(const Settings& settings, DormancyState& state, TForm3& plain, QWidget* owner);
};

}  // namespace tesmo
