/*
 * Builds a titled box of radio buttons laid out in a row or a column. Each button's id equals its
 * position, so ItemIndex and SetItemIndex work in indexes. Clicks are forwarded from the button
 * group to ItemClicked with that id.
 */
#include "admin/windows/radio_group.h"

#include <QBoxLayout>

namespace tesmo {

RadioGroup::RadioGroup(int itemCount, bool horizontal, QWidget* parent) : QGroupBox(parent) {
  auto* layout = horizontal ? static_cast<QBoxLayout*>(new QHBoxLayout(this))
                            : static_cast<QBoxLayout*>(new QVBoxLayout(this));
  layout->setContentsMargins(6, 2, 6, 2);
  for (int i = 0; i < itemCount; ++i) {
    auto* button = new QRadioButton(this);
    group_.addButton(button, i);
    layout->addWidget(button);
    buttons_.append(button);
  }
  layout->addStretch();
  connect(&group_, &QButtonGroup::idClicked, this, &RadioGroup::ItemClicked);
}

void RadioGroup::SetTexts(const QString& title, const QStringList& items) {
  setTitle(title);
  // Extra items or extra buttons are ignored.
  for (int i = 0; i < buttons_.size() && i < items.size(); ++i) buttons_[i]->setText(items[i]);
}

// Gives -1 when no button is checked.
int RadioGroup::ItemIndex() const { return group_.checkedId(); }

void RadioGroup::SetItemIndex(int index) {
  // An index with no button, such as -1, leaves all buttons unchecked.
  if (QAbstractButton* button = group_.button(index)) {
    button->setChecked(true);
    return;
  }
  // An exclusive group never lets its last checked button go by itself.
  group_.setExclusive(false);
  for (QRadioButton* b : buttons_) b->setChecked(false);
  group_.setExclusive(true);
}

}  // namespace tesmo
