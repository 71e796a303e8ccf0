#include "power/windows/countdown_notices.h"

#include <QLabel>

namespace tesmo {

CountdownNotices::CountdownNotices(const Settings& settings, DormancyState& state, QWidget* owner)
    : form1_(new TForm1(settings)),
      form2_(new TForm2(settings)),
      frmDormancy_(new TFrmDormancy(settings, state, *form1_, owner)),
      frmDormancy2_(new TFrmDormancy2(settings, state, *form2_, owner)),
      form3_(new TForm3(settings)),
      frmDormancy3_(new TFrmDormancy3(settings, state, *form3_, owner)) {
  form1_->SetNeighbour(form2_);
  form2_->SetNeighbour(form1_);
}

CountdownNotices::~CountdownNotices() {
  delete frmDormancy_.data();
  delete frmDormancy2_.data();
  delete form1_.data();
  delete form2_.data();
  delete frmDormancy3_.data();
  delete form3_.data();
}

CountdownNotice& CountdownNotices::Window(NoticeWindow window) const {
  switch (window) {
    case NoticeWindow::FrmDormancy:
      return *frmDormancy_;
    case NoticeWindow::FrmDormancy2:
      return *frmDormancy2_;
    case NoticeWindow::Form1:
      return *form1_;
    case NoticeWindow::Form2:
      return *form2_;
    case NoticeWindow::FrmDormancy3:
      return *frmDormancy3_;
    case NoticeWindow::Form3:
      break;
  }
  return *form3_;
}

bool CountdownNotices::IsShowing(NoticeWindow window) const { return Window(window).IsShowing(); }

// Stay-on-top puts a shown notice above the other windows; no raise needed.
void CountdownNotices::ShowNotice(NoticeWindow window) { Window(window).show(); }

void CountdownNotices::CloseNotice(NoticeWindow window) { Window(window).close(); }

void CountdownNotices::SetUpsIdText(NoticeWindow window, const QString& text) {
  Window(window).stUPSID->setText(text);
}

void CountdownNotices::SetLivingTimeText(NoticeWindow window, const QString& text) {
  Window(window).stLivingTime->setText(text);
}

void CountdownNotices::SetUpsAddress(NoticeWindow window, int address) {
  Window(window).SetUpsAddress(address);
}

void CountdownNotices::SetNotHibernatingText(const QString& text) {
  for (CountdownNotice* notice : std::initializer_list<CountdownNotice*>{
           form1_, form2_, frmDormancy_, frmDormancy2_, form3_, frmDormancy3_}) {
    if (notice != nullptr) notice->SetNotHibernatingText(text);
  }
}

}  // namespace tesmo
