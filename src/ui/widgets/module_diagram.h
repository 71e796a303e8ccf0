#pragma once
// Block diagram of a double-conversion on-line UPS (mains, rectifier, battery, inverter, static
// bypass switch, load) drawn by the program, with the power path of the current operating mode
// animated by arrows running along it, so that one sees where the load's power comes from.

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QString>
#include <QWidget>

class QTimer;
class QWindow;

namespace tesmo {

enum class DiagramMode {
  None,          // no picture
  Bypass,        // mains -> static bypass -> load
  Online,        // mains -> rectifier -> inverter -> load, battery charging
  Battery,       // battery -> inverter -> load, mains failed
  Eco,           // mains -> static bypass -> load, inverter standing by, battery charging
  SelfTest,      // battery -> inverter -> load while the mains is present
  Standby,       // no output, battery charging
  Fault,         // inverter faulty, load on the static bypass
  NotConnected,  // the diagram greyed out, nothing known
};

// The picture for a run state 1..11: one picture serves the three no-output states (1, 6, 9),
// the emergency stop (8) has none, and a lost connection (11) greys the diagram.
DiagramMode DiagramModeForRunState(int runState);

class ModuleDiagramPlate;

// The widget paints the frame of the picture; everything inside it is painted by an opaque
// child, the plate, which keeps the still parts of the picture in a cache and repaints only the
// stretches where arrows run on each frame of the animation.
class ModuleDiagram : public QWidget {
  Q_OBJECT

 public:
  // Size of the picture frame the diagram was designed for; it scales to any other size.
  static constexpr int kNativeWidth = 424;
  static constexpr int kNativeHeight = 224;
  // Eight frames a second: the arrows move as fast as ever in steps a little longer.
  static constexpr int kFrameIntervalMs = 120;

  explicit ModuleDiagram(QWidget* parent = nullptr);
  ~ModuleDiagram() override;

  // Shows the picture of a mode. Setting the mode already shown does nothing, so a running
  // animation is not restarted; a new mode starts its animation from the beginning.
  void SetMode(DiagramMode mode);
  DiagramMode Mode() const { return CurrentMode; }

  // Text shown centred over the diagram on a plate (empty: none).
  void SetCaption(const QString& caption);
  QString Caption() const { return CaptionText; }

  // Whether the mode moves at all, and whether the animation timer is running now: only while
  // the widget is visible and its window is on screen (not minimised, and not covered where the
  // window system says so).
  static bool IsAnimatedMode(DiagramMode mode);
  bool IsAnimating() const;
  // Frames advanced since the current mode was set.
  int AnimationFrame() const { return Frame; }
  // What one frame of the animation repaints, in this widget's coordinates: the stretches of
  // the live paths where arrows run, less the inside of the blocks over them.
  QRegion AnimatedRegion() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 public slots:
  // One step of the animation (the timer's tick).
  void AdvanceFrame();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class ModuleDiagramPlate;

  // The still parts of the picture at one device pixel ratio, in the plate's pixels.
  struct StillCache {
    qreal PixelRatio = 0;  // 0: to be drawn
    QColor Background;     // the colours it was drawn in
    QColor Text;
    QImage Wiring;   // background and idle wires: what the live paths lie on
    QImage Picture;  // the whole picture without arrows
  };

  void RunTimer();
  void Relayout();
  void Invalidate();
  const StillCache& CacheFor(qreal pixelRatio);

  DiagramMode CurrentMode = DiagramMode::None;
  QString CaptionText;
  int Frame = 0;
  QTimer* AnimationTimer = nullptr;
  ModuleDiagramPlate* Plate = nullptr;
  QPointer<QWindow> WatchedWindow;  // the window shown in, for its exposure
  bool WindowHidden = false;        // that window said it is not exposed
  StillCache Cache;
  QRegion Lanes;  // AnimatedRegion in the plate's coordinates
};

}  // namespace tesmo
