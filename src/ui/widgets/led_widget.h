#pragma once
// Common part of the round and square lamps: on/off state and the two colours. The off colour
// follows the on colour (a dim version of it) until it is set on its own.

#include <QColor>
#include <QWidget>

namespace tesmo {

class LedWidget : public QWidget {
  Q_OBJECT

 public:
  void SetOn(bool on);
  bool IsOn() const { return Lit; }

  void SetOnColour(const QColor& colour);
  QColor OnColour() const { return OnShade; }
  // An invalid colour returns to the dim version of the on colour.
  void SetOffColour(const QColor& colour);
  QColor OffColour() const;
  QColor CurrentColour() const { return Lit ? OnShade : OffColour(); }
  // The rim around the lamp: between the window and its text, so it shows on any palette.
  QColor Bezel() const;

 protected:
  LedWidget(const QColor& onColour, QWidget* parent);

 private:
  bool Lit = false;
  QColor OnShade;
  QColor OffShade;  // invalid: derived from OnShade
};

}  // namespace tesmo
