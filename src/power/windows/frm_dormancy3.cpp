#include "power/windows/frm_dormancy3.h"

#include "power/notice_texts.h"

namespace tesmo {

// Centred below the two alarm notices, which may be up at the same time.
TFrmDormancy3::TFrmDormancy3(const Settings& settings, DormancyState& state, TForm3& plain,
                             QWidget* owner)
    : ButtonedNotice(settings,
                     {"FrmDormancy3", kButtonedCaption, kLostOnBatteryWarning, QSize(310, 153),
                      true},
                     QPoint(393, 460), state.LostOnBatteryCancelled, plain, owner) {}

}  // namespace tesmo
