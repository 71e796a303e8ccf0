#pragma once
// The line under a dialog's fields that says how its last write went: waiting for the UPS,
// accepted (green), refused or unanswered (red). Empty until something was written.

#include <optional>

#include <QLabel>

#include "protocol/response_dispatch.h"

namespace tesmo {

class WriteResultLabel : public QLabel {
  Q_OBJECT
 public:
  explicit WriteResultLabel(QWidget* parent = nullptr);

  void ShowWaiting(const QString& text);
  void ShowOutcome(const QString& text, WriteResult result);
  void Clear();

  // The result shown, or nothing while waiting or empty (for tests).
  std::optional<WriteResult> Shown() const { return shown_; }

 private:
  void SetInk(const QColor& colour);

  std::optional<WriteResult> shown_;
};

}  // namespace tesmo
