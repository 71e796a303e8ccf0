#pragma once
// The plain battery-low notice, shown while the program is minimised.

#include "power/windows/countdown_notice.h"

namespace tesmo {

class TForm2 final : public PlainNotice {
 public:
  explicit TForm2(const Settings& settings);
};

}  // namespace tesmo
