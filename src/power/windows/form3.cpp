#include "power/windows/form3.h"

#include "power/notice_texts.h"

namespace tesmo {

// Below the two alarm notices at the top-left corner, so it never covers them.
TForm3::TForm3(const Settings& settings)
    : PlainNotice(settings, {"Form3", kPlainCaption, kLostOnBatteryWarning, QSize(310, 114), false},
                  QPoint(0, 150)) {}

}  // namespace tesmo
