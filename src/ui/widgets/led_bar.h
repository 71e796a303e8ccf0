#pragma once
// Segmented LED bar: a row or column of lamps lit from the minimum up to the value, each lamp in
// the colour of the band it lies in; unlit lamps glow dimly in that colour. Optional marks
// beside the bar label chosen values ("100%").

#include <QList>
#include <QString>
#include <QWidget>

#include "ui/widgets/instrument_scale.h"

namespace tesmo {

struct LedBarMark {
  double Value = 0.0;
  QString Text;
};

class LedBar : public QWidget {
  Q_OBJECT

 public:
  explicit LedBar(Qt::Orientation orientation = Qt::Vertical, QWidget* parent = nullptr);

  void SetOrientation(Qt::Orientation orientation);
  Qt::Orientation Orientation() const { return BarOrientation; }

  // An empty or reversed range is refused and the old one kept.
  void SetRange(double minimum, double maximum);
  double Minimum() const { return MinimumValue; }
  double Maximum() const { return MaximumValue; }

  // Values beyond the range light all or none of the lamps; a non-finite value is ignored.
  void SetValue(double value);
  double Value() const { return CurrentValue; }

  // Number of lamps, 2 to 100 (20 unless set).
  void SetSegmentCount(int count);
  int SegmentCount() const { return Segments; }
  // Lamps lit for the current value: every lamp whose span starts below the value.
  int LitSegmentCount() const;

  // Lamps take the colour of the band holding their middle; lamps outside every band are grey.
  void SetBands(const QList<ColourBand>& bands);
  const QList<ColourBand>& Bands() const { return BandList; }
  QRgb SegmentColour(int index) const;

  // Texts beside the bar (to the right of a vertical bar, under a horizontal one).
  void SetMarks(const QList<LedBarMark>& marks);
  const QList<LedBarMark>& Marks() const { return MarkList; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double MarkExtent() const;
  void ApplySizePolicy();

  Qt::Orientation BarOrientation;
  double MinimumValue = 0.0;
  double MaximumValue = 100.0;
  double CurrentValue = 0.0;
  int Segments = 20;
  QList<ColourBand> BandList;
  QList<LedBarMark> MarkList;
};

}  // namespace tesmo
