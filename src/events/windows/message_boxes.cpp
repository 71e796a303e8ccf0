/*
 * Shows standard Qt modal boxes for MessageBoxes: an information box with one OK button, and a
 * question box with Yes and No buttons. Each caption and Yes/No text is picked from a two-language
 * pair by settings_.Language when the box is built.
 */
#include "events/windows/message_boxes.h"

#include <QMessageBox>
#include <QPushButton>

#include "state/bi_text.h"

namespace tesmo {

namespace {

constexpr BiText kYes{"是", "Yes"};
constexpr BiText kNo{"否", "No"};
constexpr BiText kMessageCaption{"提示", "Information"};
constexpr BiText kQuestionCaption{"警告", "Warning"};

}  // namespace

void PlainMessageBoxes::ShowMessage(QWidget* parent, const QString& text) {
  const bool chinese = settings_.Language;
  QMessageBox box(QMessageBox::Information, kMessageCaption.Pick(chinese), text,
                  QMessageBox::NoButton, parent);
  // NoButton in the constructor makes this the box's only button, and its text stays "OK" in both
  // languages.
  box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
  box.exec();
}

bool PlainMessageBoxes::AskYesNo(QWidget* parent, const QString& text) {
  const bool chinese = settings_.Language;
  QMessageBox box(QMessageBox::Question, kQuestionCaption.Pick(chinese), text,
                  QMessageBox::NoButton, parent);
  QPushButton* yes = box.addButton(kYes.Pick(chinese), QMessageBox::YesRole);
  QPushButton* no = box.addButton(kNo.Pick(chinese), QMessageBox::NoRole);
  // With No as the default button, pressing Enter answers No.
  box.setDefaultButton(no);
  box.exec();
  // Closing the box any other way answers No.
  return box.clickedButton() == yes;
}

}  // namespace tesmo
