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

#include <array>

class QTimer;
class QWindow;

namespace tesmo {

enum class DiagramMode {
  None,               // no picture
  Bypass,             // mains -> static bypass -> load
  Online,             // mains -> rectifier -> inverter -> load, battery charging
  Battery,            // battery -> inverter -> load, mains failed
  Eco,                // mains -> static bypass -> load, inverter standing by, battery charging
  SelfTest,           // battery -> inverter -> load while the mains is present
  Standby,            // no output, battery charging
  Fault,              // inverter faulty, load on the static bypass
  MaintenanceBypass,  // mains -> bypass -> load, inverter off, battery charging
  NotConnected,       // the diagram greyed out, nothing known
};

// The picture for a run state 1..11: one picture serves the two no-output states (1, 6), the
// emergency stop (8) has none, and a lost connection (11) greys the diagram. Wherever the load
// hangs on the bypass without the inverter to fall back on (2, 9, 10), that path is drawn in
// amber, or red for a fault, never in the green of a protected load.
DiagramMode DiagramModeForRunState(int runState);

class ModuleDiagramPlate;

// The widget paints the frame of the picture; everything inside it is painted by an opaque
// child, the plate, which keeps the picture at each place of the arrows in a cache and on each
// frame of the animation repaints only the stretches where arrows run, copied from there.
class ModuleDiagram : public QWidget {
  Q_OBJECT

 public:
  // Size of the picture frame the diagram was designed for; it scales to any other size.
  static constexpr int kNativeWidth = 424;
  static constexpr int kNativeHeight = 224;
  // Two and a half frames a second: each frame costs the process a few wakeups (the window
  // system's round trip before a shared image is drawn into again), so the arrows step a third
  // of their spacing at a calm pace rather than gliding.
  static constexpr int kFrameIntervalMs = 400;
  // Frames until the arrows are back where they started.
  static constexpr int kFramesPerCycle = 3;

  explicit ModuleDiagram(QWidget* parent = nullptr);
  ~ModuleDiagram() override;

  // Shows the picture of a mode. Setting the mode already shown does nothing, so a running
  // animation is not restarted; a new mode starts its animation from the beginning.
  void SetMode(DiagramMode mode);
  DiagramMode Mode() const { return CurrentMode; }

  // The battery's charge as the unit reports it: Percent < 0 while not known.
  struct BatteryGauge {
    int Percent = -1;
    bool Low = false;  // the unit reports the battery low (or its pre-alarm)
    friend bool operator==(const BatteryGauge&, const BatteryGauge&) = default;
  };
  // The bars the battery symbol shows: one per started third of the charge, three while the
  // charge is not known.
  static int BarsOf(const BatteryGauge& gauge);
  void SetBattery(BatteryGauge battery);
  BatteryGauge Battery() const { return BatteryState; }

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

  // The whole picture at each place of the arrows' cycle (a still picture has one), at one
  // device pixel ratio, in the plate's pixels; each is drawn when first needed, so that a frame
  // only copies its stretches from there.
  struct PictureCache {
    qreal PixelRatio = 0;  // 0: to be drawn
    QColor Background;     // the colours it was drawn in
    QColor Text;
    std::array<QImage, kFramesPerCycle> Steps;
  };

  void RunTimer();
  void Relayout();
  void Invalidate();
  const QImage& PictureFor(qreal pixelRatio);

  DiagramMode CurrentMode = DiagramMode::None;
  QString CaptionText;
  BatteryGauge BatteryState;
  int Frame = 0;
  QTimer* AnimationTimer = nullptr;
  ModuleDiagramPlate* Plate = nullptr;
  QPointer<QWindow> WatchedWindow;  // the window shown in, for its exposure
  bool WindowHidden = false;        // that window said it is not exposed
  PictureCache Cache;
  QRegion Lanes;  // AnimatedRegion in the plate's coordinates
};

}  // namespace tesmo
