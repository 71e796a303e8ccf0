#pragma once
// The plain notice for contact lost while on battery, shown while the program is minimised.

#include "power/windows/countdown_notice.h"

namespace tesmo {

class TForm3 final : public PlainNotice {
 public:
  explicit TForm3(const Settings& settings);
};

}  // namespace tesmo
