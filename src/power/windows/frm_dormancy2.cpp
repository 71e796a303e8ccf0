/*
 * Builds the battery-low notice with buttons from its fixed name, caption, warnings and size, at
 * (546, 264), tied to BatteryLowCancelled and its plain partner.
 */
#include "power/windows/frm_dormancy2.h"

#include "power/notice_texts.h"

namespace tesmo {

TFrmDormancy2::TFrmDormancy2(const Settings& settings, DormancyState& state, TForm2& plain,
                             QWidget* owner)
    : ButtonedNotice(settings,
                     {"FrmDormancy2", kButtonedCaption, kBatteryLowWarning, QSize(295, 153), true},
                     QPoint(546, 264), state.BatteryLowCancelled, plain, owner) {}

}  // namespace tesmo
