#pragma once
// A titled group of radio buttons with one selected item index (-1 = none), the way the
// dialogs' option and mode selectors work.

#include <QButtonGroup>
#include <QGroupBox>
#include <QList>
#include <QRadioButton>
#include <QStringList>

namespace tesmo {

class RadioGroup : public QGroupBox {
  Q_OBJECT
 public:
  // Items laid out side by side (horizontal) or one below the other.
  explicit RadioGroup(int itemCount, bool horizontal = true, QWidget* parent = nullptr);

  void SetTexts(const QString& title, const QStringList& items);
  int ItemIndex() const;
  // -1 clears the selection.
  void SetItemIndex(int index);
  QRadioButton* Item(int index) const { return buttons_.value(index); }
  int Count() const { return static_cast<int>(buttons_.size()); }

 signals:
  // The user clicked an item (not emitted by SetItemIndex).
  void ItemClicked(int index);

 private:
  QButtonGroup group_;
  QList<QRadioButton*> buttons_;
};

}  // namespace tesmo
