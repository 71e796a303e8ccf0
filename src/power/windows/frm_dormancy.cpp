/*
 * Builds the pre-alarm notice with buttons from its fixed name, caption, warnings and size, at
 * (256, 264), tied to PreAlarmCancelled and its plain partner.
 */
#include "power/windows/frm_dormancy.h"

#include "power/notice_texts.h"

namespace tesmo {

TFrmDormancy::TFrmDormancy(const Settings& settings, DormancyState& state, TForm1& plain,
                           QWidget* owner)
    : ButtonedNotice(settings,
                     {"FrmDormancy", kButtonedCaption, kPreAlarmWarning, QSize(288, 153), true},
                     QPoint(256, 264), state.PreAlarmCancelled, plain, owner) {}

}  // namespace tesmo
