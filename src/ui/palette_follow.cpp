/*
 * Recolours the main window's parts that carry their own colours, using the palette it is given.
 * The four grids' title rows take the button colours. Both charts use Base as their face and Text
 * as their ink. The main-UPS selector and the rated-power label get the deep red, passed through
 * SignalInk against the background each one sits on. Nothing is kept between calls, so a later
 * call with a new palette overwrites every colour an earlier call set.
 */
#include "ui/palette_follow.h"

#include <QAbstractAxis>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QLabel>
#include <QLegend>
#include <QTableWidget>

#include "ui/main_window.h"
#include "ui/widgets/paint_helpers.h"

namespace tesmo {

namespace {

// The deep red of the selector and the rated power.
const QColor kRedInk(0xC0, 0x00, 0x00);

// Every colour here comes from Base and Text alone, mixed with different weights, so a dark
// palette yields a dark chart with no fixed colour of its own.
void FollowChart(QChart* chart, const QPalette& palette) {
  const QColor face = palette.color(QPalette::Base);
  const QColor text = palette.color(QPalette::Text);
  chart->setBackgroundBrush(face);
  chart->setBackgroundPen(QPen(MixColours(face, text, 0.25)));
  chart->setTitleBrush(text);
  chart->legend()->setLabelColor(text);
  for (QAbstractAxis* axis : chart->axes()) {
    axis->setLabelsColor(text);
    axis->setTitleBrush(text);
    axis->setLinePenColor(MixColours(face, text, 0.55));
    axis->setGridLineColor(MixColours(face, text, 0.18));
    axis->setMinorGridLineColor(MixColours(face, text, 0.10));
  }
}

}  // namespace

void FollowPalette(MainWindowLayout& ui, const QPalette& palette) {
  // Row 0 is treated as the title row; a column with no item there is skipped.
  for (QTableWidget* grid : {ui.AnalogGrid, ui.BatteryGrid, ui.StatusGrid, ui.AlarmGrid})
    for (int c = 0; c < grid->columnCount(); ++c)
      if (QTableWidgetItem* title = grid->item(0, c)) {
        title->setBackground(palette.button());
        title->setForeground(palette.buttonText());
      }
  for (QChart* chart : {ui.InputChart, ui.OutputChart}) FollowChart(chart, palette);

  const QColor field = palette.color(QPalette::Base);
  QPalette combo = ui.MainUpsBox->palette();
  combo.setColor(QPalette::ButtonText, SignalInk(kRedInk, palette.color(QPalette::Button)));
  combo.setColor(QPalette::Text, SignalInk(kRedInk, field));
  ui.MainUpsBox->setPalette(combo);
  QPalette rating = ui.RatingPower->palette();
  rating.setColor(QPalette::WindowText, SignalInk(kRedInk, palette.color(QPalette::Window)));
  ui.RatingPower->setPalette(rating);
}

}  // namespace tesmo
