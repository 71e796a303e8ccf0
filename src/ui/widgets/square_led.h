#pragma once
// Square lamp, red when lit unless told otherwise (the attention indicators). A click with the
// left button reports Clicked; what the click means is up to the window.

#include "ui/widgets/led_widget.h"

namespace tesmo {

class SquareLed : public LedWidget {
  Q_OBJECT

 public:
  explicit SquareLed(QWidget* parent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  void Clicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool PressedInside = false;
};

}  // namespace tesmo
