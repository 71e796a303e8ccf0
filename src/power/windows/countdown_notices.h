#pragma once
// The countdown notices, two per kind, created hidden once and shown and closed by the dormancy
// supervisor through DormancyNoticeView for the whole run.

#include <array>
#include <functional>

#include <QPointer>

#include "config/settings.h"
#include "power/dormancy_ports.h"
#include "power/dormancy_state.h"
#include "power/windows/countdown_notice.h"

class QWidget;

namespace tesmo {

class CountdownNotices final : public DormancyNoticeView {
 public:
  // owner: the main window, owner of the notices with buttons; the others have no parent.
  CountdownNotices(const Settings& settings, DormancyState& state, QWidget* owner);
  ~CountdownNotices() override;
  CountdownNotices(const CountdownNotices&) = delete;
  CountdownNotices& operator=(const CountdownNotices&) = delete;

  bool IsShowing(NoticeWindow window) const override;
  void ShowNotice(NoticeWindow window) override;
  void CloseNotice(NoticeWindow window) override;
  void SetUpsIdText(NoticeWindow window, const QString& text) override;
  void SetLivingTimeText(NoticeWindow window, const QString& text) override;
  void SetUpsAddress(NoticeWindow window, int address) override;
  void SetNotHibernatingText(const QString& text) override;

  CountdownNotice& Window(NoticeWindow window) const;
  // The unit the notice last spoke of (0: none).
  int ShownFor(NoticeWindow window) const;
  // Client mode: "Cancel dormancy" asks cancel(address) of the server instead of setting
  // this computer's flag; with whyNot given, the button is disabled and says why.
  void UseRemoteCancel(std::function<void(int address)> cancel, const QString& whyNot);

 private:
  // By NoticeWindow. Guarded pointers: the owner may delete the notices with buttons before
  // we do.
  std::array<QPointer<CountdownNotice>, kNoticeWindowCount> notices_;
};

}  // namespace tesmo
