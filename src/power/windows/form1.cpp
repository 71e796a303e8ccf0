/*
 * Gives the plain pre-alarm notice its name, caption, warnings and size.
 */
#include "power/windows/form1.h"

#include "power/notice_texts.h"

namespace tesmo {

TForm1::TForm1(const Settings& settings)
    : PlainNotice(settings, {"Form1", kPlainCaption, kPreAlarmWarning, QSize(283, 114), false}) {}

}  // namespace tesmo
