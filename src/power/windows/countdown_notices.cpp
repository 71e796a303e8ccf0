/*
 * Creates a plain notice and a notice with buttons for each warning kind in kPairs, keeps them in
 * notices_ by NoticeWindow, and passes each DormancyNoticeView call on to the notice it names.
 * Notices with buttons get their kind's cancel flag, their plain partner and the owner; the plain
 * ones have no parent and are deleted last.
 */
#include "power/windows/countdown_notices.h"

#include <QLabel>

namespace tesmo {

namespace {

std::size_t Index(NoticeWindow window) { return static_cast<std::size_t>(window); }

// Each kind's notice with buttons, its notice without, and its cancel flag.
struct Pair {
  NoticeWindow Buttoned;
  NoticeWindow Plain;
  // A pointer to member: state.*Cancelled picks this kind's flag out of the DormancyState passed
  // to the constructor.
  bool DormancyState::*Cancelled;
};
constexpr Pair kPairs[] = {
    {NoticeWindow::PreAlarm, NoticeWindow::PreAlarmPlain, &DormancyState::PreAlarmCancelled},
    {NoticeWindow::BatteryLow, NoticeWindow::BatteryLowPlain, &DormancyState::BatteryLowCancelled},
    {NoticeWindow::LostOnBattery, NoticeWindow::LostOnBatteryPlain,
     &DormancyState::LostOnBatteryCancelled},
};

}  // namespace

CountdownNotices::CountdownNotices(const Settings& settings, DormancyState& state, QWidget* owner) {
  for (const Pair& pair : kPairs) {
    // Made first so that the notice with buttons can be handed its plain partner.
    auto* plain = new CountdownNotice(settings, pair.Plain);
    notices_[Index(pair.Plain)] = plain;
    notices_[Index(pair.Buttoned)] =
        new CountdownNotice(settings, pair.Buttoned, &(state.*pair.Cancelled), plain, owner);
  }
  // Only the pre-alarm and battery-low plain notices are linked, each to the other; the
  // lost-on-battery one gets no neighbour.
  Window(NoticeWindow::PreAlarmPlain).SetNeighbour(&Window(NoticeWindow::BatteryLowPlain));
  Window(NoticeWindow::BatteryLowPlain).SetNeighbour(&Window(NoticeWindow::PreAlarmPlain));
}

// A notice with buttons that the owner has already destroyed reads as null through its QPointer,
// and deleting nullptr does nothing.
CountdownNotices::~CountdownNotices() {
  // Those with buttons first: they refer to the plain ones.
  for (const Pair& pair : kPairs) delete notices_[Index(pair.Buttoned)].data();
  for (const Pair& pair : kPairs) delete notices_[Index(pair.Plain)].data();
}

// There is no null check, so the window must have a live notice.
CountdownNotice& CountdownNotices::Window(NoticeWindow window) const {
  return *notices_[Index(window)];
}

bool CountdownNotices::IsShowing(NoticeWindow window) const { return Window(window).IsShowing(); }

// Stay-on-top puts a shown notice above the other windows; no raise needed.
void CountdownNotices::ShowNotice(NoticeWindow window) { Window(window).show(); }

void CountdownNotices::CloseNotice(NoticeWindow window) { Window(window).close(); }

void CountdownNotices::SetUpsIdText(NoticeWindow window, const QString& text) {
  Window(window).UnitLabel->setText(text);
}

void CountdownNotices::SetLivingTimeText(NoticeWindow window, const QString& text) {
  Window(window).MinutesLeft->setText(text);
}

void CountdownNotices::SetUpsAddress(NoticeWindow window, int address) {
  Window(window).SetUpsAddress(address);
}

// Gives 0 while the notice is hidden, whatever address it was last given.
int CountdownNotices::ShownFor(NoticeWindow window) const {
  return Window(window).IsShowing() ? Window(window).Address() : 0;
}

void CountdownNotices::UseRemoteCancel(std::function<void(int address)> cancel,
                                       const QString& whyNot) {
  for (const Pair& pair : kPairs) Window(pair.Buttoned).SetRemoteCancel(cancel, whyNot);
}

void CountdownNotices::SetNotHibernatingText(const QString& text) {
  // Every slot is visited, and a slot whose notice is gone reads as null and is skipped.
  for (const QPointer<CountdownNotice>& notice : notices_) {
    if (notice != nullptr) notice->SetNotHibernatingText(text);
  }
}

}  // namespace tesmo
