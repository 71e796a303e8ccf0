#pragma once
// A countdown notice: one class for all six, each built from its row of a table by
// NoticeWindow (countdown kind × with or without buttons). The notice with "Close" and
// "Cancel dormancy" is shown while the program is not minimised and is owned by the main
// window, so the system hides it with a minimised program; the one without buttons has no
// parent and stays visible while the program is minimised. The texts are set from the
// current language and action at every showing.

#include <functional>

#include <QWidget>

#include "config/settings.h"
#include "power/dormancy_ports.h"

class QLabel;
class QPushButton;

namespace tesmo {

class CountdownNotice final : public QWidget {
  Q_OBJECT

 public:
  // cancelled: the kind's flag in the countdown records, set by "Cancel dormancy", and
  // plain: the kind's notice without buttons, closed with it then (both for the notices
  // with buttons only). owner: the main window, for those with buttons.
  CountdownNotice(const Settings& settings, NoticeWindow window, bool* cancelled = nullptr,
                  CountdownNotice* plain = nullptr, QWidget* owner = nullptr);
  // A row of the table the notices are built from.
  struct Look;

  // True from the start of a showing until the window is closed, also while the system
  // hides it with its minimised owner.
  bool IsShowing() const { return isShowing_; }
  // The UPS the notice speaks of; a warning sentence that names the UPS shows it, at once
  // when the notice is up.
  void SetUpsAddress(int address);
  int Address() const { return address_; }
  // See CountdownNotices::UseRemoteCancel.
  void SetRemoteCancel(std::function<void(int address)> cancel, const QString& whyNot);
  // Said in place of the warning that the computer will hibernate, while not empty.
  void SetNotHibernatingText(const QString& text);
  // The other alarm kind's notice without buttons: an alarm notice without a place of its
  // own sits beside it when that one is up, else at the top-left corner.
  void SetNeighbour(const CountdownNotice* other) { neighbour_ = other; }

  QLabel* UnitLabel = nullptr;          // "UPS 2", set by the supervisor
  QLabel* WarningLabel = nullptr;       // the warning sentence
  QLabel* TimeLeftLabel = nullptr;      // "Time left :"
  QLabel* MinutesLeft = nullptr;        // remaining minutes, set by the supervisor
  QLabel* MinuteLabel = nullptr;        // "Minute"
  QPushButton* CloseButton = nullptr;   // "Close"; notices with buttons only
  QPushButton* CancelButton = nullptr;  // "Cancel dormancy"; notices with buttons only

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // Top-left corner in screen pixels, decided when the notice is shown.
  QPoint Placement() const;
  void SetTexts();
  QString WarningText() const;
  void CancelAction();

  const Settings& settings_;
  const Look& look_;
  bool* cancelled_ = nullptr;
  CountdownNotice* plain_ = nullptr;
  const CountdownNotice* neighbour_ = nullptr;
  bool isShowing_ = false;
  // The language and the action of the last showing: a showing notice keeps them.
  bool shownChinese_ = false;
  int shownAction_ = 0;
  int address_ = 0;
  QString notHibernating_;
  std::function<void(int address)> remoteCancel_;
  QString cannotCancel_;
};

}  // namespace tesmo
