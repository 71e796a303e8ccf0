#pragma once
// The plain pre-alarm notice, shown while the program is minimised.

#include "power/windows/countdown_notice.h"

namespace tesmo {

class TForm1 final : public PlainNotice {
 public:
  explicit TForm1(const Settings& settings);
};

}  // namespace tesmo
