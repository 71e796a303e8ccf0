#pragma once
// Round lamp, lime when lit unless told otherwise (the online indicators).

#include "ui/widgets/led_widget.h"

namespace tesmo {

class RoundLed : public LedWidget {
  Q_OBJECT

 public:
  explicit RoundLed(QWidget* parent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace tesmo
