#pragma once
// What the four countdown notices have in common: the five labels, the IsShowing flag,
// the fixed texts set from the current language at every showing, and the placement.

#include <optional>

#include <QWidget>

#include "config/settings.h"
#include "state/bi_text.h"

class QLabel;
class QPushButton;

namespace tesmo {

class CountdownNotice : public QWidget {
  Q_OBJECT

 public:
  // True from the start of a showing until the window is closed, also while the system
  // hides it with its minimised owner.
  bool IsShowing() const { return isShowing_; }
  // The UPS the notice speaks of; a warning sentence that names the UPS shows it, at once
  // when the notice is up.
  void SetUpsAddress(int address);
  // Said in place of the warning that the computer will hibernate, while not empty.
  void SetNotHibernatingText(const QString& text);

  QLabel* stUPSID = nullptr;       // "UPS 2", set by the supervisor
  QLabel* StaticText2 = nullptr;   // the warning sentence
  QLabel* StaticText3 = nullptr;   // "Time left :"
  QLabel* stLivingTime = nullptr;  // remaining minutes, set by the supervisor
  QLabel* StaticText5 = nullptr;   // "Minute"
  QPushButton* BitBtn1 = nullptr;  // "Close"; buttoned notices only
  QPushButton* BitBtn2 = nullptr;  // "Cancel dormancy"; buttoned notices only

 protected:
  struct Look {
    const char* ObjectName;
    BiText Caption;
    BiText Warning;  // "%1" in it stands for the UPS address
    QSize ClientSize;
    bool Buttons;
  };
  CountdownNotice(const Settings& settings, const Look& look, QWidget* owner);

  // Top-left corner in screen pixels, decided when the notice is shown.
  virtual QPoint Placement() const = 0;

  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void SetTexts();
  QString WarningText() const;

  const Settings& settings_;
  Look look_;
  bool isShowing_ = false;
  // The language of the last showing: a showing notice keeps its language.
  bool shownChinese_ = false;
  int address_ = 0;
  QString notHibernating_;
};

// The notice with "Close" and "Cancel dormancy", shown while the program is not
// minimised. Owned by the main window, so the system hides it with a minimised program.
class ButtonedNotice : public CountdownNotice {
  Q_OBJECT

 protected:
  // cancelled: the kind's flag in the countdown records; plain: the kind's plain notice,
  // closed together with this one on "Cancel dormancy".
  ButtonedNotice(const Settings& settings, const Look& look, QPoint place, bool& cancelled,
                 CountdownNotice& plain, QWidget* owner);
  QPoint Placement() const override { return place_; }

 private:
  void CancelDormancy();

  QPoint place_;
  bool& cancelled_;
  CountdownNotice& plain_;
};

// The notice without buttons, shown while the program is minimised. Without a parent, so
// it stays visible when the main window is minimised. The alarm notices sit at the
// top-left corner, or beside the other alarm kind's plain notice when that one is already
// there; the contact-lost notice has a place of its own below them.
class PlainNotice : public CountdownNotice {
  Q_OBJECT

 public:
  void SetNeighbour(const CountdownNotice* other) { neighbour_ = other; }

 protected:
  PlainNotice(const Settings& settings, const Look& look);
  PlainNotice(const Settings& settings, const Look& look, QPoint place);
  QPoint Placement() const override;

 private:
  const CountdownNotice* neighbour_ = nullptr;
  std::optional<QPoint> place_;
};

}  // namespace tesmo
