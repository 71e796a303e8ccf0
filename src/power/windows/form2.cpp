/*
 * Gives the plain battery-low notice its name, caption, warnings and size.
 */
#include "power/windows/form2.h"

#include "power/notice_texts.h"

namespace tesmo {

TForm2::TForm2(const Settings& settings)
    : PlainNotice(settings, {"Form2", kPlainCaption, kBatteryLowWarning, QSize(290, 114), false}) {}

}  // namespace tesmo
