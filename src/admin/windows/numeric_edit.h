#pragma once
// An edit for a number within limits: it accepts only digits (and one decimal point when
// the value has decimals). A value outside the limits stays as typed, drawn in red, so that
// the save can refuse it by name: pulled silently to the nearest limit it would be sent as
// a value the user never chose. It may be left empty; whoever reads it checks for that.

#include <QLineEdit>

namespace tesmo {

class NumericEdit : public QLineEdit {
  Q_OBJECT
 public:
  NumericEdit(double minimum, double maximum, int decimals, QWidget* parent = nullptr);

  double Minimum() const { return minimum_; }
  double Maximum() const { return maximum_; }
  // False while the text is a number outside the limits (empty counts as inside).
  bool InRange() const;

 private:
  void MarkRange();

  double minimum_;
  double maximum_;
  int decimals_;
};

// Drops every typed character except the digits (backspace, navigation and shortcuts such
// as paste still work), for edits whose keyboard input is digits only.
class DigitKeyFilter : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace tesmo
