#pragma once
// The OK box and the Yes/No question as windows use them. The main window supplies its own
// boxes; PlainMessageBoxes shows standard ones, and tests answer with a fake.

#include <QString>

#include "config/settings.h"

class QWidget;

namespace tesmo {

class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  // Modal OK box over parent.
  virtual void ShowMessage(QWidget* parent, const QString& text) = 0;
  // Modal Yes/No question over parent; true = Yes.
  virtual bool AskYesNo(QWidget* parent, const QString& text) = 0;
};

class PlainMessageBoxes final : public MessageBoxes {
 public:
  // Captions and button texts follow settings.Language at every showing.
  explicit PlainMessageBoxes(const Settings& settings) : settings_(settings) {}
  void ShowMessage(QWidget* parent, const QString& text) override;
  bool AskYesNo(QWidget* parent, const QString& text) override;

 private:
  const Settings& settings_;
};

}  // namespace tesmo
