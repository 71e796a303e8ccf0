/*
 * Lets the user pick a machine type from kMachineTypeEntries and write it to the main UPS. The
 * list starts with nothing chosen. Confirm refuses an empty or out-of-range choice with a message;
 * otherwise it asks a question naming the write address and the chosen text, and on Yes passes the
 * entry index to SaveMachineType and closes the dialog. Captions follow the language setting on
 * each program-issued show.
 */
#include "admin/windows/frm_ups_machine_set.h"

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

TFrmUpsMachineSet::TFrmUpsMachineSet(UpsStateStore& store, const Settings& settings,
                                     OkMessageBox& messages, QuestionBox& question,
                                     QWidget* parent)
    : QDialog(parent), store_(store), settings_(settings), messages_(messages), question_(question) {
  setObjectName(QStringLiteral("FrmUpsMachineSet"));
  bsSkinLabel1 = new QLabel(this);
  bsSkinLabel1->setObjectName(QStringLiteral("bsSkinLabel1"));
  bsCbxMachineSelect = new QComboBox(this);
  bsCbxMachineSelect->setObjectName(QStringLiteral("bsCbxMachineSelect"));
  bsCbxMachineSelect->setMinimumWidth(120);
  // The types stand out in red bold, in the list and once chosen.
  QFont bold = bsCbxMachineSelect->font();
  bold.setBold(true);
  bsCbxMachineSelect->setFont(bold);
  QPalette red = bsCbxMachineSelect->palette();
  red.setColor(QPalette::ButtonText, Qt::red);
  red.setColor(QPalette::Text, Qt::red);
  bsCbxMachineSelect->setPalette(red);
  // The palette colours the closed box; the per-item data colours and bolds each entry in the
  // popup list.
  for (const MachineTypeEntry& entry : kMachineTypeEntries) {
    bsCbxMachineSelect->addItem(QString::fromUtf8(entry.Text));
    const int i = bsCbxMachineSelect->count() - 1;
    bsCbxMachineSelect->setItemData(i, QColor(Qt::red), Qt::ForegroundRole);
    bsCbxMachineSelect->setItemData(i, bold, Qt::FontRole);
  }
  // No preselection, so Confirm refuses until the user actually picks a type.
  bsCbxMachineSelect->setCurrentIndex(-1);
  bsSkinButton1 = new QPushButton(this);
  bsSkinButton1->setObjectName(QStringLiteral("bsSkinButton1"));
  bsSkinButton1->setAutoDefault(false);

  auto* grid = new QGridLayout(this);
  grid->addWidget(bsSkinLabel1, 0, 0);
  grid->addWidget(bsCbxMachineSelect, 0, 1);
  grid->addWidget(bsSkinButton1, 1, 0, 1, 2, Qt::AlignHCenter);

  connect(bsSkinButton1, &QPushButton::clicked, this, &TFrmUpsMachineSet::Confirm);
}

void TFrmUpsMachineSet::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (event->spontaneous()) return;
  const bool zh = settings_.Language;
  setWindowTitle(kCaption.Pick(zh));
  bsSkinLabel1->setText(kLabel.Pick(zh));
  bsSkinButton1->setText(kOk.Pick(zh));
}

void TFrmUpsMachineSet::Confirm() {
  const bool zh = settings_.Language;
  const int entry = bsCbxMachineSelect->currentIndex();
  // Index -1 (nothing chosen) and any index beyond the entry table both give the message.
  if (entry < 0 || entry >= static_cast<int>(kMachineTypeEntries.size())) {
    messages_.ShowMessage(kNoMachineTypeMessage.Pick(zh));
    return;
  }
  // A wrong type can stop the UPS supplying its load: nothing goes out without a Yes.
  const int address = WriteAddress(store_, RequestKind::SetMachineType);
  if (!question_.Ask(MachineTypeQuestion(address, bsCbxMachineSelect->currentText(), zh))) return;
  // The combo index is the index into kMachineTypeEntries, because the list was filled in that
  // order.
  SaveMachineType(entry, store_);
  accept();
}

}  // namespace tesmo
