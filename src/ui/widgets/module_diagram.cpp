#include "ui/widgets/module_diagram.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <span>

namespace tesmo {

namespace {

// ---- Layout on the 424 x 224 design canvas -------------------------------------------------
//
//              +--------[ static bypass ]---------+
//              |                                   |
//   [mains]----o----[rectifier]----o----[inverter]-o----[load]
//                                  |
//                              [battery]

constexpr double kBusY = 128.0;
constexpr double kBypassY = 36.0;
constexpr double kSplitX = 96.0;    // where the bypass leaves the mains line
constexpr double kDcNodeX = 212.0;  // where the battery meets the DC link
constexpr double kJoinX = 334.0;    // where the bypass rejoins the output

enum class Block { Mains, Rectifier, Inverter, Battery, Switch, Load };
constexpr int kBlockCount = 6;

constexpr std::array<QRectF, kBlockCount> kBlockRects = {{
    {14, 104, 56, 48},   // mains
    {118, 104, 56, 48},  // rectifier
    {250, 104, 56, 48},  // inverter
    {186, 168, 52, 42},  // battery
    {184, 18, 56, 36},   // static bypass switch
    {354, 104, 56, 48},  // load
}};

constexpr QRectF RectOf(Block b) { return kBlockRects[static_cast<size_t>(b)]; }
constexpr QPointF CentreOf(Block b) {
  return {RectOf(b).x() + RectOf(b).width() / 2, RectOf(b).y() + RectOf(b).height() / 2};
}

// Power paths, each from its source to its sink.
enum Flow : unsigned {
  kDoubleConversion = 1u << 0,  // mains -> rectifier -> inverter -> load
  kChargeFromLink = 1u << 1,    // DC link -> battery, while the double conversion runs
  kChargeFromMains = 1u << 2,   // mains -> rectifier -> battery, inverter not supplying
  kDischarge = 1u << 3,         // battery -> inverter -> load
  kStaticBypass = 1u << 4,      // mains -> static bypass -> load
};

enum class Source { Mains, Battery };

struct FlowPath {
  Flow Id;
  Source From;
  bool Thin;  // charging current, drawn lighter than the load's supply
  int PointCount;
  std::array<QPointF, 6> Points;
};

// clang-format off
constexpr std::array<FlowPath, 5> kFlowPaths = {{
  {kDoubleConversion, Source::Mains, false, 2, {{CentreOf(Block::Mains), CentreOf(Block::Load)}}},
  {kChargeFromLink, Source::Mains, true, 2, {{{kDcNodeX, kBusY}, CentreOf(Block::Battery)}}},
  {kChargeFromMains, Source::Mains, true, 3,
   {{CentreOf(Block::Mains), {kDcNodeX, kBusY}, CentreOf(Block::Battery)}}},
  {kDischarge, Source::Battery, false, 3,
   {{CentreOf(Block::Battery), {kDcNodeX, kBusY}, CentreOf(Block::Load)}}},
  {kStaticBypass, Source::Mains, false, 6,
   {{CentreOf(Block::Mains), {kSplitX, kBusY}, {kSplitX, kBypassY}, {kJoinX, kBypassY},
     {kJoinX, kBusY}, CentreOf(Block::Load)}}},
}};
// clang-format on

// Every wire of the installation, drawn idle under the live paths.
constexpr std::array<std::array<QPointF, 2>, 6> kWires = {{
    {{CentreOf(Block::Mains), CentreOf(Block::Load)}},
    {{{kDcNodeX, kBusY}, CentreOf(Block::Battery)}},
    {{{kSplitX, kBusY}, {kSplitX, kBypassY}}},
    {{{kSplitX, kBypassY}, CentreOf(Block::Switch)}},
    {{CentreOf(Block::Switch), {kJoinX, kBypassY}}},
    {{{kJoinX, kBypassY}, {kJoinX, kBusY}}},
}};

// Arrows 18 units apart, moving a third of that a frame (15 units a second): a step short
// enough that the eye follows them forward, back where they started every three frames.
constexpr double kArrowSpacing = 18.0;
constexpr double kArrowStep = kArrowSpacing / ModuleDiagram::kFramesPerCycle;

constexpr std::array<QPointF, 3> kJunctions = {
    {{kSplitX, kBusY}, {kDcNodeX, kBusY}, {kJoinX, kBusY}}};

// Small round signs in a block's top right corner.
enum class Badge { None, Cross, Warning, Standby, Test, Off };

struct ModeScene {
  unsigned Flows;
  bool BypassClosed;
  bool MainsPresent;  // the mains block looks supplied even where no path leaves it
  Block Marked;       // the block that carries the badge
  Badge Sign;
};

// clang-format off
// One row per DiagramMode, in its order.
constexpr std::array<ModeScene, 10> kScenes = {{
  // flows                              bypass mains  badge
  {0,                                   false, false, Block::Load,     Badge::None},  // none
  {kStaticBypass,                       true,  true,  Block::Load,     Badge::None},  // bypass
  {kDoubleConversion | kChargeFromLink, false, true,  Block::Load,     Badge::None},  // online
  {kDischarge,                          false, false, Block::Mains,    Badge::Cross},  // battery
  {kStaticBypass | kChargeFromMains,    true,  true,  Block::Inverter, Badge::Standby},  // ECO
  {kDischarge,                          false, true,  Block::Battery,  Badge::Test},  // self-test
  {kChargeFromMains,                    false, true,  Block::Load,     Badge::Off},  // standby
  {kStaticBypass,                       true,  true,  Block::Inverter, Badge::Warning},  // fault
  {kStaticBypass | kChargeFromMains,    true,  true,  Block::Inverter, Badge::Off},  // maintenance
  {0,                                   false, false, Block::Load,     Badge::None},  // no link
}};
static_assert(static_cast<size_t>(DiagramMode::NotConnected) + 1 == kScenes.size());
// clang-format on

const ModeScene& SceneOf(DiagramMode mode) { return kScenes[static_cast<size_t>(mode)]; }

// Pictures of run states 0..11 (0 and anything above 11 show none).
constexpr std::array<DiagramMode, 12> kRunStatePictures = {{
    DiagramMode::None,               // 0
    DiagramMode::Standby,            // 1 no output
    DiagramMode::Bypass,             // 2
    DiagramMode::Online,             // 3
    DiagramMode::Battery,            // 4
    DiagramMode::SelfTest,           // 5
    DiagramMode::Standby,            // 6 inverter starting
    DiagramMode::Eco,                // 7
    DiagramMode::None,               // 8 emergency stop
    DiagramMode::MaintenanceBypass,  // 9
    DiagramMode::Fault,              // 10
    DiagramMode::NotConnected,       // 11
}};

// ---- Colours --------------------------------------------------------------------------------
// Saturated mid tones that keep their contrast on light and dark window backgrounds.
constexpr QRgb kMainsColour = 0xFF2E9D4F;
constexpr QRgb kBatteryColour = 0xFFE8890C;
// A load on the bypass without protection: yellower than the battery's orange, so that the two
// are not taken for each other.
constexpr QRgb kUnprotectedColour = 0xFFE0A800;
constexpr QRgb kFaultColour = 0xFFD93025;
constexpr QRgb kInfoColour = 0xFF1A73E8;

}  // namespace

int ModuleDiagram::BarsOf(const BatteryGauge& gauge) {
  if (gauge.Percent < 0) return 3;
  return std::clamp((gauge.Percent + 32) / 33, 0, 3);
}

namespace {

QColor Mix(const QColor& a, const QColor& b, double t) {
  return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * t),
                          static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * t),
                          static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * t));
}

struct Inks {
  QColor Background;
  QColor Text;
  QColor Idle;        // wires and outlines without power
  QColor IdleSymbol;  // symbols of blocks without power
};

// faded: nothing is known about the unit, so the whole picture steps back.
Inks InksOf(const QPalette& palette, bool faded) {
  Inks inks;
  inks.Background = palette.color(QPalette::Base);
  inks.Text = palette.color(QPalette::Text);
  inks.Idle = Mix(inks.Background, inks.Text, faded ? 0.22 : 0.32);
  inks.IdleSymbol = Mix(inks.Background, inks.Text, faded ? 0.30 : 0.50);
  return inks;
}

// The colour of the power a path carries in a scene. A load on the bypass is protected only
// while the inverter stands by to take it over (ECO); otherwise the bypass path says that it is
// not, in red when a fault put it there.
QColor ColourOf(const FlowPath& flow, const ModeScene& scene) {
  if (flow.Id == kStaticBypass && scene.Sign != Badge::Standby)
    return QColor::fromRgba(scene.Sign == Badge::Warning ? kFaultColour : kUnprotectedColour);
  return QColor::fromRgba(flow.From == Source::Mains ? kMainsColour : kBatteryColour);
}

// ---- Geometry helpers ------------------------------------------------------------------------

double Length(QPointF a, QPointF b) { return std::hypot(b.x() - a.x(), b.y() - a.y()); }

// Arrow heads every `spacing` along a polyline, shifted by `phase`.
void DrawArrows(QPainter& p, std::span<const QPointF> points, double spacing, double phase,
                double size, const QColor& colour) {
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  double carried = std::fmod(phase, spacing);
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    const QPointF a = points[i];
    const QPointF b = points[i + 1];
    const double len = Length(a, b);
    if (len <= 0.0) continue;
    const QPointF dir((b.x() - a.x()) / len, (b.y() - a.y()) / len);
    const QPointF normal(-dir.y(), dir.x());
    double s = carried;
    for (; s < len; s += spacing) {
      const QPointF tip = a + dir * (s + size * 0.5);
      const QPointF back = a + dir * (s - size * 0.5);
      QPolygonF head;
      head << tip << back + normal * (size * 0.55) << a + dir * (s - size * 0.15)
           << back - normal * (size * 0.55);
      p.drawPolygon(head);
    }
    carried = s - len;
  }
}

QPainterPath SinePath(QPointF centre, double width, double amplitude, double periods) {
  QPainterPath path;
  constexpr int kSteps = 40;
  for (int i = 0; i <= kSteps; ++i) {
    const double t = static_cast<double>(i) / kSteps;
    const QPointF pt(centre.x() - width / 2 + width * t,
                     centre.y() - amplitude * std::sin(t * periods * 2.0 * std::numbers::pi));
    if (i == 0)
      path.moveTo(pt);
    else
      path.lineTo(pt);
  }
  return path;
}

// "=" of direct current: a solid line over a dashed one.
void DrawDcSign(QPainter& p, QPointF centre, double width, const QColor& ink, double pen) {
  p.setPen(QPen(ink, pen, Qt::SolidLine, Qt::FlatCap));
  p.drawLine(QPointF(centre.x() - width / 2, centre.y() - 2.5),
             QPointF(centre.x() + width / 2, centre.y() - 2.5));
  const double dash = width / 5.0;
  for (int i = 0; i < 3; ++i) {
    const double x = centre.x() - width / 2 + i * 2 * dash;
    p.drawLine(QPointF(x, centre.y() + 2.5), QPointF(x + dash, centre.y() + 2.5));
  }
}

void DrawConverter(QPainter& p, const QRectF& r, bool acFirst, const QColor& ink) {
  const QRectF inner = r.adjusted(7, 6, -7, -6);
  p.setPen(QPen(ink, 1.4));
  p.drawLine(inner.bottomLeft(), inner.topRight());
  const QPointF topLeft(inner.left() + inner.width() * 0.28, inner.top() + inner.height() * 0.28);
  const QPointF bottomRight(inner.left() + inner.width() * 0.72,
                            inner.top() + inner.height() * 0.72);
  p.setBrush(Qt::NoBrush);
  if (acFirst) {
    p.setPen(QPen(ink, 1.8));
    p.drawPath(SinePath(topLeft, 14, 3.5, 1.0));
    DrawDcSign(p, bottomRight, 14, ink, 1.8);
  } else {
    DrawDcSign(p, topLeft, 14, ink, 1.8);
    p.setPen(QPen(ink, 1.8));
    p.drawPath(SinePath(bottomRight, 14, 3.5, 1.0));
  }
}

// The battery symbol with one bar per started third of its charge, red while the unit
// reports the battery low; three bars while the charge is not known.
void DrawBattery(QPainter& p, const QRectF& r, const QColor& ink, const QColor& fill,
                 const ModuleDiagram::BatteryGauge& gauge) {
  const QRectF body(r.center().x() - 15, r.center().y() - 8, 27, 16);
  p.setPen(QPen(ink, 1.8));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(body, 2, 2);
  p.setPen(Qt::NoPen);
  p.setBrush(ink);
  p.drawRect(QRectF(body.right() + 0.5, body.center().y() - 3.5, 3.5, 7));
  p.setBrush(gauge.Low ? QColor::fromRgba(kFaultColour) : fill);
  for (int i = 0; i < ModuleDiagram::BarsOf(gauge); ++i)
    p.drawRect(QRectF(body.left() + 3 + i * 7.5, body.top() + 3, 5.5, body.height() - 6));
}

void DrawLoad(QPainter& p, const QRectF& r, const QColor& ink) {
  const QRectF screen(r.center().x() - 14, r.center().y() - 13, 28, 19);
  p.setPen(QPen(ink, 1.8));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(screen, 2, 2);
  p.drawLine(QPointF(screen.center().x(), screen.bottom()),
             QPointF(screen.center().x(), screen.bottom() + 5));
  p.drawLine(QPointF(screen.center().x() - 8, screen.bottom() + 6),
             QPointF(screen.center().x() + 8, screen.bottom() + 6));
}

void DrawSwitch(QPainter& p, const QRectF& r, bool closed, const QColor& ink) {
  const double y = r.center().y();
  const QPointF left(r.left() + 12, y);
  const QPointF right(r.right() - 12, y);
  p.setPen(QPen(ink, closed ? 3.0 : 1.8, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(r.left(), y), left);
  p.drawLine(right, QPointF(r.right(), y));
  const QPointF leverEnd = closed ? right : QPointF(right.x() - 3, y - 15);
  p.drawLine(left, leverEnd);
  p.setBrush(ink);
  p.setPen(Qt::NoPen);
  p.drawEllipse(left, 2.6, 2.6);
  p.drawEllipse(right, 2.6, 2.6);
}

void DrawBadge(QPainter& p, const QRectF& block, Badge badge, const Inks& inks) {
  if (badge == Badge::None) return;
  const QPointF c(block.right() - 1, block.top() + 1);
  constexpr double r = 8.5;
  QColor fill;
  switch (badge) {
    case Badge::Cross:
    case Badge::Warning:
      fill = QColor::fromRgba(kFaultColour);
      break;
    case Badge::Standby:
      fill = QColor::fromRgba(kBatteryColour);
      break;
    case Badge::Test:
      fill = QColor::fromRgba(kInfoColour);
      break;
    case Badge::Off:
      fill = inks.IdleSymbol;
      break;
    case Badge::None:
      return;
  }
  p.setPen(QPen(inks.Background, 1.5));
  p.setBrush(fill);
  if (badge == Badge::Warning) {
    QPolygonF triangle;
    triangle << QPointF(c.x(), c.y() - r - 1) << QPointF(c.x() + r + 1.5, c.y() + r - 1)
             << QPointF(c.x() - r - 1.5, c.y() + r - 1);
    p.drawPolygon(triangle);
  } else {
    p.drawEllipse(c, r, r);
  }
  const QColor mark = Qt::white;
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(mark, 1.8, Qt::SolidLine, Qt::RoundCap));
  switch (badge) {
    case Badge::Cross:
      p.drawLine(c + QPointF(-3.5, -3.5), c + QPointF(3.5, 3.5));
      p.drawLine(c + QPointF(-3.5, 3.5), c + QPointF(3.5, -3.5));
      break;
    case Badge::Warning:
      p.drawLine(c + QPointF(0, -3.5), c + QPointF(0, 1.8));
      p.drawPoint(c + QPointF(0, 4.6));
      break;
    case Badge::Standby:
    case Badge::Off:
      // The power symbol: an open ring with a bar through its gap.
      p.drawArc(QRectF(c.x() - 4.2, c.y() - 3.6, 8.4, 8.4), 120 * 16, 300 * 16);
      p.drawLine(c + QPointF(0, -5.2), c + QPointF(0, -0.6));
      break;
    case Badge::Test:
      // A check mark: the battery is being tested.
      p.drawPolyline(
          QPolygonF{c + QPointF(-4, 0.2), c + QPointF(-1.2, 3.2), c + QPointF(4.2, -3.2)});
      break;
    case Badge::None:
      break;
  }
}

std::span<const QPointF> PointsOf(const FlowPath& flow) {
  return std::span(flow.Points).first(static_cast<size_t>(flow.PointCount));
}

bool PathTouches(std::span<const QPointF> points, const QRectF& area) {
  for (size_t i = 0; i + 1 < points.size(); ++i)
    if (QRectF(points[i], points[i + 1])
            .normalized()
            .adjusted(-0.5, -0.5, 0.5, 0.5)
            .intersects(area))
      return true;
  return false;
}

// Colour of the power a block carries in a scene; invalid when it carries none.
QColor BlockAccent(const ModeScene& scene, Block block) {
  if (block == Block::Mains) return scene.MainsPresent ? QColor::fromRgba(kMainsColour) : QColor();
  if (block == Block::Switch && !scene.BypassClosed) return {};
  for (const FlowPath& flow : kFlowPaths)
    if ((scene.Flows & flow.Id) && PathTouches(PointsOf(flow), RectOf(block)))
      return ColourOf(flow, scene);
  return {};
}

// ---- What a frame changes ---------------------------------------------------------------------

// How far an arrow head reaches from the centre line of its path, and past a path's corners.
constexpr double kArrowReach = 8.0 * 0.55;

// A block's inside that its opaque fill covers whatever lies under it: the outline (at most 2.2
// wide) and the rounded corners (radius 6) stay outside. The bypass switch has none: its leads
// run out to its edges.
constexpr double kCoreInset = 3.5;
bool HasCore(Block block) { return block != Block::Switch; }

// The canvas' rounded frame lies within this margin; everything else is inside it.
constexpr double kPlateInset = 6.0;

// Where the canvas sits in a widget of a given size: scaled to fit, centred.
struct Placement {
  double Scale = 0.0;
  QPointF Offset;

  static Placement For(QSize size) {
    Placement p;
    p.Scale = std::min(size.width() / double(ModuleDiagram::kNativeWidth),
                       size.height() / double(ModuleDiagram::kNativeHeight));
    p.Offset = {(size.width() - ModuleDiagram::kNativeWidth * p.Scale) / 2.0,
                (size.height() - ModuleDiagram::kNativeHeight * p.Scale) / 2.0};
    return p;
  }
  bool Drawable() const { return Scale > 0.05; }
  QRectF Map(const QRectF& r) const {
    return {Offset.x() + r.x() * Scale, Offset.y() + r.y() * Scale, r.width() * Scale,
            r.height() * Scale};
  }
  // Whole pixels that lie inside r, and whole pixels that cover r.
  QRect Inside(const QRectF& r) const {
    const QRectF m = Map(r);
    const int left = static_cast<int>(std::ceil(m.left()));
    const int top = static_cast<int>(std::ceil(m.top()));
    return QRect(QPoint(left, top), QPoint(static_cast<int>(std::floor(m.right())) - 1,
                                           static_cast<int>(std::floor(m.bottom())) - 1));
  }
  QRect Covering(const QRectF& r) const { return Map(r).toAlignedRect(); }
  // Canvas units of one pixel.
  double Pixel() const { return 1.0 / Scale; }
};

// ---- Painting -----------------------------------------------------------------------------------

// Everything below is drawn in canvas units.

void DrawIdleWires(QPainter& p, const Inks& inks) {
  p.setPen(QPen(inks.Idle, 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  for (const auto& wire : kWires) p.drawLine(wire[0], wire[1]);
}

// The live paths as coloured conductors with their arrows shifted by `phase`, then the
// junction dots.
void DrawLivePaths(QPainter& p, const ModeScene& scene, const Inks& inks, double phase) {
  for (const FlowPath& flow : kFlowPaths) {
    if (!(scene.Flows & flow.Id)) continue;
    const auto points = PointsOf(flow);
    const double width = flow.Thin ? 5.0 : 7.0;
    p.setPen(QPen(ColourOf(flow, scene), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(points.data(), static_cast<int>(points.size()));
    DrawArrows(p, points, kArrowSpacing, phase, flow.Thin ? 6.0 : 8.0, inks.Background);
  }

  for (const QPointF& junction : kJunctions) {
    QColor colour = inks.Idle;
    const QRectF spot(junction, QSizeF(0.1, 0.1));
    for (const FlowPath& flow : kFlowPaths)
      if ((scene.Flows & flow.Id) && PathTouches(PointsOf(flow), spot))
        colour = ColourOf(flow, scene);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(junction, 4.5, 4.5);
  }
}

// The blocks over the wires: outlined and tinted in the colour of the power they carry, grey
// when idle, red when faulty, each with its symbol and badge.
void DrawBlocks(QPainter& p, const ModeScene& scene, const Inks& inks,
                const ModuleDiagram::BatteryGauge& battery) {
  for (int b = 0; b < kBlockCount; ++b) {
    const Block block = static_cast<Block>(b);
    const QRectF r = RectOf(block);
    const Badge badge = scene.Marked == block ? scene.Sign : Badge::None;
    const QColor live = BlockAccent(scene, block);
    const bool faulty = badge == Badge::Warning;
    const bool marked = live.isValid() || faulty;
    const QColor outline = faulty           ? QColor::fromRgba(kFaultColour)
                           : live.isValid() ? live
                                            : inks.Idle;
    const QColor fill =
        marked ? Mix(inks.Background, outline, faulty ? 0.10 : 0.12) : inks.Background;
    const QColor ink = marked ? inks.Text : inks.IdleSymbol;
    p.setPen(QPen(outline, marked ? 2.2 : 1.6));
    p.setBrush(fill);
    p.drawRoundedRect(r, 6, 6);
    switch (block) {
      case Block::Mains:
        p.setPen(QPen(ink, 2.2));
        p.setBrush(Qt::NoBrush);
        p.drawPath(SinePath(r.center(), 30, 8, 1.0));
        break;
      case Block::Rectifier:
        DrawConverter(p, r, true, ink);
        break;
      case Block::Inverter:
        DrawConverter(p, r, false, ink);
        break;
      case Block::Battery:
        DrawBattery(p, r, ink, live.isValid() ? live : inks.IdleSymbol, battery);
        break;
      case Block::Switch:
        DrawSwitch(p, r, scene.BypassClosed, live.isValid() ? live : ink);
        break;
      case Block::Load:
        DrawLoad(p, r, ink);
        break;
    }
    DrawBadge(p, r, badge, inks);
  }
}

QRectF CaptionPlate(const QRectF& canvas, const QString& text, const QFont& base) {
  QFont captionFont = base;
  captionFont.setPixelSize(16);
  captionFont.setBold(true);
  const QFontMetricsF fm(captionFont);
  const double w = std::min(fm.horizontalAdvance(text) + 28.0, canvas.width() - 16.0);
  return {canvas.center().x() - w / 2.0, canvas.center().y() - fm.height() / 2.0 - 6.0, w,
          fm.height() + 12.0};
}

void DrawCaption(QPainter& p, const QRectF& canvas, const QString& text, const QFont& base,
                 const Inks& inks) {
  QFont captionFont = base;
  captionFont.setPixelSize(16);
  captionFont.setBold(true);
  const QFontMetricsF fm(captionFont);
  const QRectF plate = CaptionPlate(canvas, text, base);
  QColor back = inks.Background;
  back.setAlpha(235);
  p.setPen(QPen(inks.Idle, 1.2));
  p.setBrush(back);
  p.drawRoundedRect(plate, 6, 6);
  p.setFont(captionFont);
  p.setPen(inks.Text);
  p.drawText(plate, Qt::AlignCenter, fm.elidedText(text, Qt::ElideRight, plate.width() - 12.0));
}

constexpr QRectF kCanvas(0, 0, ModuleDiagram::kNativeWidth, ModuleDiagram::kNativeHeight);

// The canvas' background with its frame.
void DrawCanvas(QPainter& p, const Inks& inks, double scale) {
  p.setPen(QPen(inks.Idle, 1.0 / scale));
  p.setBrush(inks.Background);
  p.drawRoundedRect(kCanvas.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
}

// The picture over the background, in the order it stacks up.
void DrawScene(QPainter& p, DiagramMode mode, const ModuleDiagram::BatteryGauge& battery,
               const QString& caption, const QFont& font, const Inks& inks, double phase) {
  if (mode != DiagramMode::None) {
    DrawIdleWires(p, inks);
    const ModeScene& scene = SceneOf(mode);
    DrawLivePaths(p, scene, inks, phase);
    DrawBlocks(p, scene, inks, battery);
  }
  if (!caption.isEmpty()) DrawCaption(p, kCanvas, caption, font, inks);
}

// The place in the arrows' cycle of a frame.
int StepOf(int frame) { return frame % ModuleDiagram::kFramesPerCycle; }
double PhaseOf(int frame) { return StepOf(frame) * kArrowStep; }

// Fills in one call reach the raster engine's thread pool from about a hundred spans on; a
// frame's few small strips are copied in slices below that, so that they stay on this thread.
constexpr int kSliceRows = 48;

}  // namespace

// The inside of the canvas: opaque, so that repainting a part of it touches nothing beneath.
class ModuleDiagramPlate final : public QWidget {
 public:
  explicit ModuleDiagramPlate(ModuleDiagram* owner) : QWidget(owner), Owner(owner) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ModuleDiagram* Owner;
};

void ModuleDiagramPlate::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  // The device painted on: when rendered into an image it is not this widget.
  const qreal ratio = p.paintEngine()->paintDevice()->devicePixelRatio();
  const QImage& picture = Owner->PictureFor(ratio);
  // The painter may arrive transformed (a shared painter when rendered into an image): the
  // target rectangles are given in this widget's coordinates and it maps them.
  const int sliceRows = std::max(1, static_cast<int>(kSliceRows / ratio));
  for (const QRect& stretch : event->region()) {
    for (int top = stretch.top(); top <= stretch.bottom(); top += sliceRows) {
      const QRect slice(stretch.left(), top, stretch.width(),
                        std::min(sliceRows, stretch.bottom() + 1 - top));
      p.drawImage(slice, picture,
                  QRectF(QPointF(slice.topLeft()) * ratio, QSizeF(slice.size()) * ratio));
    }
  }
}

DiagramMode DiagramModeForRunState(int runState) {
  if (runState < 0 || runState >= static_cast<int>(kRunStatePictures.size()))
    return DiagramMode::None;
  return kRunStatePictures[static_cast<size_t>(runState)];
}

ModuleDiagram::ModuleDiagram(QWidget* parent)
    : QWidget(parent), AnimationTimer(new QTimer(this)), Plate(new ModuleDiagramPlate(this)) {
  AnimationTimer->setInterval(kFrameIntervalMs);
  AnimationTimer->setTimerType(Qt::CoarseTimer);
  connect(AnimationTimer, &QTimer::timeout, this, &ModuleDiagram::AdvanceFrame);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  Relayout();
}

ModuleDiagram::~ModuleDiagram() = default;

void ModuleDiagram::SetMode(DiagramMode mode) {
  if (mode == CurrentMode) return;
  CurrentMode = mode;
  Frame = 0;
  AnimationTimer->stop();
  Relayout();
  Invalidate();
  RunTimer();
}

void ModuleDiagram::SetBattery(BatteryGauge battery) {
  if (battery == BatteryState) return;
  // Only a change the picture shows costs a redraw of the cached frames.
  const bool redraw = BarsOf(battery) != BarsOf(BatteryState) || battery.Low != BatteryState.Low;
  BatteryState = battery;
  if (redraw) Invalidate();
}

void ModuleDiagram::SetCaption(const QString& caption) {
  if (caption == CaptionText) return;
  CaptionText = caption;
  Invalidate();
}

bool ModuleDiagram::IsAnimatedMode(DiagramMode mode) { return SceneOf(mode).Flows != 0; }

bool ModuleDiagram::IsAnimating() const { return AnimationTimer->isActive(); }

QRegion ModuleDiagram::AnimatedRegion() const { return Lanes.translated(Plate->pos()); }

int ModuleDiagram::heightForWidth(int width) const { return width * kNativeHeight / kNativeWidth; }

QSize ModuleDiagram::sizeHint() const { return {kNativeWidth, kNativeHeight}; }

QSize ModuleDiagram::minimumSizeHint() const { return {kNativeWidth / 2, kNativeHeight / 2}; }

void ModuleDiagram::AdvanceFrame() {
  // Wraps long before overflow, at the end of a cycle of the arrows.
  Frame = (Frame + 1) % (kFramesPerCycle * 100000);
  if (!Lanes.isEmpty()) Plate->update(Lanes);
}

void ModuleDiagram::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Minimising or uncovering the window tells the window, not this widget.
  QWindow* shownIn = window()->windowHandle();
  if (shownIn != WatchedWindow) {
    if (WatchedWindow) WatchedWindow->removeEventFilter(this);
    WatchedWindow = shownIn;
    WindowHidden = false;
    if (WatchedWindow) WatchedWindow->installEventFilter(this);
  }
  RunTimer();
}

void ModuleDiagram::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  RunTimer();
}

void ModuleDiagram::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Relayout();
  Invalidate();
}

void ModuleDiagram::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) Invalidate();
}

bool ModuleDiagram::eventFilter(QObject* watched, QEvent* event) {
  if (watched == WatchedWindow && event->type() == QEvent::Expose) {
    // A window that is not exposed is minimised, unmapped or, where the window system says
    // so, covered.
    WindowHidden = !WatchedWindow->isExposed();
    RunTimer();
  }
  return QWidget::eventFilter(watched, event);
}

void ModuleDiagram::RunTimer() {
  const bool wanted = isVisible() && !WindowHidden && IsAnimatedMode(CurrentMode);
  if (wanted && !AnimationTimer->isActive())
    AnimationTimer->start();
  else if (!wanted)
    AnimationTimer->stop();
}

void ModuleDiagram::Relayout() {
  const Placement place = Placement::For(size());
  const QRect plate =
      place.Drawable()
          ? place.Inside(kCanvas.adjusted(kPlateInset, kPlateInset, -kPlateInset, -kPlateInset))
          : QRect();
  Lanes = QRegion();
  if (plate.isEmpty()) {
    Plate->hide();
    return;
  }
  Plate->setGeometry(plate);
  Plate->show();
  if (!IsAnimatedMode(CurrentMode)) return;
  const ModeScene& scene = SceneOf(CurrentMode);
  const double reach = kArrowReach + 2 * place.Pixel();
  for (const FlowPath& flow : kFlowPaths) {
    if (!(scene.Flows & flow.Id)) continue;
    const auto points = PointsOf(flow);
    for (size_t i = 0; i + 1 < points.size(); ++i)
      Lanes += place.Covering(
          QRectF(points[i], points[i + 1]).normalized().adjusted(-reach, -reach, reach, reach));
  }
  // Inside a block its fill hides the arrows: that part stays as it is.
  const double inset = kCoreInset + place.Pixel();
  for (int b = 0; b < kBlockCount; ++b)
    if (HasCore(static_cast<Block>(b)))
      Lanes -=
          place.Inside(kBlockRects[static_cast<size_t>(b)].adjusted(inset, inset, -inset, -inset));
  Lanes = Lanes.translated(-plate.topLeft()) & QRect(QPoint(0, 0), plate.size());
}

void ModuleDiagram::Invalidate() {
  Cache.PixelRatio = 0;
  Cache.Steps = {};
  update();
}

const QImage& ModuleDiagram::PictureFor(qreal pixelRatio) {
  const Inks inks = InksOf(palette(), CurrentMode == DiagramMode::NotConnected);
  // The colours are checked too: an inactive or disabled window may paint with other ones.
  if (Cache.PixelRatio != pixelRatio || Cache.Background != inks.Background ||
      Cache.Text != inks.Text) {
    Cache.Steps = {};
    Cache.PixelRatio = pixelRatio;
    Cache.Background = inks.Background;
    Cache.Text = inks.Text;
  }
  const int step = IsAnimatedMode(CurrentMode) ? StepOf(Frame) : 0;
  QImage& picture = Cache.Steps[static_cast<size_t>(step)];
  if (!picture.isNull()) return picture;

  const Placement place = Placement::For(size());
  picture = QImage(static_cast<int>(std::ceil(Plate->width() * pixelRatio)),
                   static_cast<int>(std::ceil(Plate->height() * pixelRatio)), QImage::Format_RGB32);
  picture.setDevicePixelRatio(pixelRatio);
  picture.fill(inks.Background);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(place.Offset - QPointF(Plate->pos()));
  p.scale(place.Scale, place.Scale);
  DrawScene(p, CurrentMode, BatteryState, CaptionText, font(), inks, PhaseOf(step));
  return picture;
}

void ModuleDiagram::paintEvent(QPaintEvent*) {
  // The canvas keeps its proportions and sits centred in whatever room it gets.
  const Placement place = Placement::For(size());
  if (!place.Drawable()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const Inks inks = InksOf(palette(), CurrentMode == DiagramMode::NotConnected);
  p.translate(place.Offset);
  p.scale(place.Scale, place.Scale);
  DrawCanvas(p, inks, place.Scale);
  if (!Plate->isHidden()) return;  // the plate paints the rest
  DrawScene(p, CurrentMode, BatteryState, CaptionText, font(), inks, PhaseOf(Frame));
}

}  // namespace tesmo
