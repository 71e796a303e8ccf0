#pragma once
// The program's Yes/No question box. Any way of closing it other than Yes answers No.
// Return answers with the button that has the focus (No when the box opens).

#include <QDialog>

#include "admin/admin_ports.h"
#include "config/settings.h"

class QLabel;
class QPushButton;

namespace tesmo {

// Sizes one of the program's boxes to the text its label holds now, whatever it showed
// before; the label is never narrower than narrowest.
void FitBoxToText(QDialog& box, QLabel& text, int narrowest);

class QuestionDialog : public QDialog, public QuestionBox {
  Q_OBJECT
 public:
  explicit QuestionDialog(const Settings& settings, QWidget* parent = nullptr);

  // Shows the question modally (centred on the screen) and returns the answer.
  bool Ask(const QString& question) override;

  // The answer of the last question; false until one was answered Yes.
  bool MsgAnswerYes = false;

  QLabel* WarningIcon = nullptr;
  QLabel* MessageLabel = nullptr;
  QPushButton* AcceptButton = nullptr;  // Yes
  QPushButton* RejectButton = nullptr;  // No

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  const Settings& settings_;
};

}  // namespace tesmo
