/*
 * On/off lamp state with on and off colours. The off colour is computed on each call unless it was
 * set explicitly.
 */
#include "ui/widgets/led_widget.h"

#include "ui/widgets/paint_helpers.h"

namespace tesmo {

LedWidget::LedWidget(const QColor& onColour, QWidget* parent) : QWidget(parent), OnShade(onColour) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void LedWidget::SetOn(bool on) {
  if (on == Lit) return;
  Lit = on;
  update();
}

void LedWidget::SetOnColour(const QColor& colour) {
  // An invalid on colour is ignored, so the dimmed off colour always has a base.
  if (!colour.isValid() || colour == OnShade) return;
  OnShade = colour;
  update();
}

void LedWidget::SetOffColour(const QColor& colour) {
  OffShade = colour;
  update();
}

QColor LedWidget::OffColour() const {
  // Computing this on each call lets the off colour follow later on-colour changes.
  return OffShade.isValid() ? OffShade : DimmedColour(OnShade);
}

QColor LedWidget::Bezel() const {
  return MixColours(palette().color(QPalette::Window), palette().color(QPalette::WindowText), 0.65);
}

}  // namespace tesmo
