#pragma once
// The countdown notices, two per kind, created hidden once and shown and closed by the dormancy
// supervisor through DormancyNoticeView for the whole run.

#include <QPointer>

#include "config/settings.h"
#include "power/dormancy_ports.h"
#include "power/dormancy_state.h"
#include "power/windows/form1.h"
#include "power/windows/form2.h"
#include "power/windows/form3.h"
#include "power/windows/frm_dormancy.h"
#include "power/windows/frm_dormancy2.h"
#include "power/windows/frm_dormancy3.h"

class QWidget;

namespace tesmo {

class CountdownNotices final : public DormancyNoticeView {
 public:
  // owner: the main window, owner of the buttoned notices; the plain ones have no parent.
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

  TFrmDormancy& FrmDormancy() { return *frmDormancy_; }
  TFrmDormancy2& FrmDormancy2() { return *frmDormancy2_; }
  TForm1& Form1() { return *form1_; }
  TForm2& Form2() { return *form2_; }
  TFrmDormancy3& FrmDormancy3() { return *frmDormancy3_; }
  TForm3& Form3() { return *form3_; }
  CountdownNotice& Window(NoticeWindow window) const;

 private:
  // Guarded pointers: the owner may delete the buttoned notices before we do.
  QPointer<TForm1> form1_;
  QPointer<TForm2> form2_;
  QPointer<TFrmDormancy> frmDormancy_;
  QPointer<TFrmDormancy2> frmDormancy2_;
  QPointer<TForm3> form3_;
  QPointer<TFrmDormancy3> frmDormancy3_;
};

}  // namespace tesmo
