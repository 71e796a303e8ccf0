#pragma once
// Pointer gauge: a 160-degree scale with colour bands, labelled major ticks, minor ticks, a
// black needle and a digital readout of the value.

#include <QList>
#include <QString>
#include <QWidget>

#include "ui/widgets/instrument_scale.h"

namespace tesmo {

class DialGauge : public QWidget {
  Q_OBJECT

 public:
  static constexpr double kArcDegrees = 160.0;

  explicit DialGauge(QWidget* parent = nullptr);

  // An empty or reversed range (maximum <= minimum) is refused and the old one kept.
  void SetRange(double minimum, double maximum);
  double Minimum() const { return MinimumValue; }
  double Maximum() const { return MaximumValue; }

  // The readout shows the value as given; the needle stops at the ends of the scale.
  // A non-finite value is ignored.
  void SetValue(double value);
  double Value() const { return CurrentValue; }
  double NeedleValue() const;

  void SetBands(const QList<ColourBand>& bands);
  const QList<ColourBand>& Bands() const { return BandList; }

  // Unit written on the face ("V", "Hz").
  void SetUnit(const QString& unit);
  QString Unit() const { return UnitText; }
  // Optional caption written under the readout (empty: none, and the dial takes the room).
  void SetTitle(const QString& title);
  QString Title() const { return TitleText; }

  // Decimals of the readout (0 to 3; 1 unless set).
  void SetDecimals(int decimals);
  int Decimals() const { return ReadoutDecimals; }
  QString ReadoutText() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double MinimumValue = 0.0;
  double MaximumValue = 100.0;
  double CurrentValue = 0.0;
  QList<ColourBand> BandList;
  QString UnitText;
  QString TitleText;
  int ReadoutDecimals = 1;
};

}  // namespace tesmo
