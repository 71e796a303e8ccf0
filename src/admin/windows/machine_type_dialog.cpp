/*
 * Offers the UPS machine types as a red bold list and, on OK, writes the chosen one for the main
 * UPS. The texts are set when the program shows the dialog. Confirm checks that a type is chosen,
 * then asks a yes/no question naming the write address and the type. Only after a Yes does it pass
 * the entry index to SaveMachineType with the asker and close with accept. On No, or with no
 * choice, nothing is sent and the dialog stays open.
 */
#include "admin/windows/machine_type_dialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>

#include "admin/module_clock.h"
#include "state/bi_text.h"

namespace tesmo {

namespace {
constexpr BiText kCaption = {"机型设定", "Machine Type Setting"};
constexpr BiText kLabel = {"UPS机型", "UPS Type"};
constexpr BiText kOk = {"确定", "OK"};
}  // namespace

MachineTypeDialog::MachineTypeDialog(UpsStateStore& store, RequestAsker& asker,
                                     const Settings& settings, OkMessageBox& messages,
                                     QuestionBox& question, QWidget* parent)
    : QDialog(parent),
      store_(store),
      asker_(asker),
      settings_(settings),
      messages_(messages),
      question_(question) {
  setObjectName(QStringLiteral("MachineTypeDialog"));
  machineTypeLabel = new QLabel(this);
  machineTypeLabel->setObjectName(QStringLiteral("machineTypeLabel"));
  machineTypeBox = new QComboBox(this);
  machineTypeBox->setObjectName(QStringLiteral("machineTypeBox"));
  machineTypeBox->setMinimumWidth(120);
  // The types stand out in red bold, in the list and once chosen.
  QFont bold = machineTypeBox->font();
  bold.setBold(true);
  machineTypeBox->setFont(bold);
  QPalette red = machineTypeBox->palette();
  red.setColor(QPalette::ButtonText, Qt::red);
  red.setColor(QPalette::Text, Qt::red);
  machineTypeBox->setPalette(red);
  // Item i of the box is entry i of kMachineTypeEntries, so Confirm can pass the combo index
  // straight on as the entry. Colour and font are set per item for the drop-down list; the palette
  // above covers the closed box.
  for (const MachineTypeEntry& entry : kMachineTypeEntries) {
    machineTypeBox->addItem(QString::fromUtf8(entry.Text));
    const int i = machineTypeBox->count() - 1;
    machineTypeBox->setItemData(i, QColor(Qt::red), Qt::ForegroundRole);
    machineTypeBox->setItemData(i, bold, Qt::FontRole);
  }
  // No type is preselected, so pressing OK without choosing shows the no-machine-type message
  // instead of writing the first entry.
  machineTypeBox->setCurrentIndex(-1);
  confirmButton = new QPushButton(this);
  confirmButton->setObjectName(QStringLiteral("confirmButton"));
  confirmButton->setAutoDefault(false);

  auto* grid = new QGridLayout(this);
  grid->addWidget(machineTypeLabel, 0, 0);
  grid->addWidget(machineTypeBox, 0, 1);
  grid->addWidget(confirmButton, 1, 0, 1, 2, Qt::AlignHCenter);

  connect(confirmButton, &QPushButton::clicked, this, &MachineTypeDialog::Confirm);
}

void MachineTypeDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (event->spontaneous()) return;
  const bool zh = settings_.Language;
  setWindowTitle(kCaption.Pick(zh));
  machineTypeLabel->setText(kLabel.Pick(zh));
  confirmButton->setText(kOk.Pick(zh));
}

void MachineTypeDialog::Confirm() {
  const bool zh = settings_.Language;
  const int entry = machineTypeBox->currentIndex();
  // The bounds check covers -1 (nothing chosen) as well as any index past the end of the table.
  if (entry < 0 || entry >= static_cast<int>(kMachineTypeEntries.size())) {
    messages_.ShowMessage(kNoMachineTypeMessage.Pick(zh));
    return;
  }
  // A wrong type can stop the UPS supplying its load: nothing goes out without a Yes.
  const int address = WriteAddress(store_, RequestKind::SetMachineType);
  if (!question_.Ask(MachineTypeQuestion(address, machineTypeBox->currentText(), zh))) return;
  SaveMachineType(entry, asker_);
  accept();
}

}  // namespace tesmo
