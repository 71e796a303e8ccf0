#pragma once
// Glass thermometer: a vertical tube over a bulb, filled up to the value, with a labelled scale
// on its left.

#include <QColor>
#include <QWidget>

#include "ui/widgets/instrument_scale.h"

namespace tesmo {

class Thermometer : public QWidget {
  Q_OBJECT

 public:
  explicit Thermometer(QWidget* parent = nullptr);

  // An empty or reversed range is refused and the old one kept (0 to 100 unless set).
  void SetRange(double minimum, double maximum);
  double Minimum() const { return MinimumValue; }
  double Maximum() const { return MaximumValue; }

  // The column stops at the ends of the tube; a non-finite value is ignored.
  void SetValue(double value);
  double Value() const { return CurrentValue; }
  double LevelValue() const;

  // Colour of the liquid (red unless set).
  void SetLiquidColour(const QColor& colour);
  QColor LiquidColour() const { return Liquid; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double MinimumValue = 0.0;
  double MaximumValue = 100.0;
  double CurrentValue = 0.0;
  QColor Liquid{0xE5, 0x39, 0x35};
};

}  // namespace tesmo
