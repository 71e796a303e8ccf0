/*
 * Builds the words, colours and layout slot for the protection line, and shares the texts and
 * colours with the tray. LookOf maps a colour class to a fill and a text colour. LastedText and
 * UnitProtectionText build the state text, with its duration and any hibernation warning added
 * after it. WorstUnit picks the unit the line stands for. ProtectionLine repaints itself only when
 * its colours or text actually change. ProtectionLineSlot passes the line's layout requests on
 * only when its measured needs differ from the ones last reported.
 */
#include "ui/protection_line.h"

#include <algorithm>
#include <array>

#include <QEvent>
#include <QFont>
#include <QPalette>

#include "core/monitor_source.h"
#include "power/notice_texts.h"
#include "state/bi_text.h"

namespace tesmo {

namespace {

struct LookRow {
  ProtectionColour Colour;
  QRgb Fill;
  QRgb Text;
};

// One row for each colour class, giving the fill and the text drawn on it; LookOf searches these
// rows.
constexpr std::array<LookRow, 4> kLooks = {{
    {ProtectionColour::Green, 0xFF137333, 0xFFFFFFFF},
    {ProtectionColour::Amber, 0xFFF9AB00, 0xFF202124},
    {ProtectionColour::Red, 0xFFC5221F, 0xFFFFFFFF},
    {ProtectionColour::Grey, 0xFF5F6368, 0xFFFFFFFF},
}};

constexpr BiText kLasted{"已持续 %1", "for %1"};
constexpr BiText kSeconds{"%1 秒", "%1 s"};
constexpr BiText kMinutes{"%1 分钟", "%1 min"};
constexpr BiText kHoursMinutes{"%1 小时 %2 分钟", "%1 h %2 min"};
constexpr BiText kDaysHours{"%1 天 %2 小时", "%1 d %2 h"};
constexpr BiText kSinceTip{"自 %1 起", "Since %1"};
constexpr BiText kNoMainUps{"尚未选择UPS", "No UPS chosen yet"};
constexpr BiText kClientMode{"客户端模式：由服务器保护其计算机",
                             "client mode: the server protects its computer"};
constexpr BiText kDemoMark{"DEMO 演示中 — ", "DEMO on screen — "};
constexpr BiText kDemoMarkExplained{
    "窗口正在播放演示数据; 保护状态及托盘显示的是实际UPS, 监控照常进行",
    "The window plays the demo; this line and the tray show the "
    "real UPS units, which are monitored and protected as always"};

}  // namespace

// A colour missing from the table gets the last row, Grey.
ProtectionLook LookOf(ProtectionColour colour) {
  for (const LookRow& row : kLooks)
    if (row.Colour == colour) return {QColor::fromRgba(row.Fill), QColor::fromRgba(row.Text)};
  return {QColor::fromRgba(kLooks.back().Fill), QColor::fromRgba(kLooks.back().Text)};
}

// Negative spans are clamped to 0. Units are cut off, not rounded: 119 s gives "1 min", 7385 s
// gives "2 h 3 min", and 90061 s gives "1 d 1 h".
QString LastedText(qint64 seconds, bool chinese) {
  seconds = std::max<qint64>(seconds, 0);
  QString span;
  if (seconds < 60)
    span = kSeconds.Pick(chinese).arg(seconds);
  else if (seconds < 3600)
    span = kMinutes.Pick(chinese).arg(seconds / 60);
  else if (seconds < 86400)
    span = kHoursMinutes.Pick(chinese).arg(seconds / 3600).arg(seconds % 3600 / 60);
  else
    span = kDaysHours.Pick(chinese).arg(seconds / 86400).arg(seconds % 86400 / 3600);
  return kLasted.Pick(chinese).arg(span);
}

// While a network link is connecting or lost, the link's own text replaces the unit's state
// entirely, with no duration or warning.
QString UnitProtectionText(const MonitorSource& source, int address, const QDateTime& now,
                           bool chinese) {
  // A lost server is said as such, never as the serial line's lost communication.
  if (source.LinkState() == SourceLink::Lost || source.LinkState() == SourceLink::Connecting)
    return source.LinkText(chinese);
  const QString warning = HibernationWarning(source, chinese);
  const QString separator = chinese ? QStringLiteral("；") : QStringLiteral(" — ");
  // Address 0 means no main UPS has been chosen; only the hibernation warning, if there is one, is
  // added.
  if (!IsUpsAddress(address))
    return kNoMainUps.Pick(chinese) + (warning.isEmpty() ? QString() : separator + warning);
  const Protection state = source.UnitProtection(address);
  const QDateTime since = source.ProtectionSince(address);
  QString text = ProtectionText(state, address, source.SnapshotOf(address), chinese);
  // "No data yet" has no beginning worth telling.
  if (state != Protection::NoData && since.isValid()) {
    const QString lasted = LastedText(since.secsTo(now), chinese);
    text += chinese ? QStringLiteral("（") + lasted + QStringLiteral("）")
                    : QStringLiteral(" (") + lasted + QLatin1Char(')');
  }
  if (!warning.isEmpty()) text += separator + warning;
  return text;
}

QString DemoMark(bool chinese) { return kDemoMark.Pick(chinese); }
QString DemoMarkExplained(bool chinese) { return kDemoMarkExplained.Pick(chinese); }
// For any source that is not Local, the answer is always "client mode". A failed attempt is
// reported before an inability to act.
QString HibernationWarning(const MonitorSource& source, bool chinese) {
  if (source.LinkState() != SourceLink::Local) return kClientMode.Pick(chinese);
  const MonitorSource::OwnAction own = source.ThisComputer();
  if (!own.Wanted) return QString();
  const int action = ActionRow(own.Action);
  if (own.Failing) return kActionFailedShort[action].Pick(chinese);
  if (!own.CanAct) return kCannotActShort[action].Pick(chinese);
  return QString();
}

// Units that have never answered are skipped. The comparison is strict, so on a tie the lowest
// address wins: if units 2 and 3 are both Red, 2 is returned.
int WorstUnit(const MonitorSource& source) {
  int worst = 0;
  for (int a = 1; a <= kMaxUps; ++a) {
    const UnitSnapshot* u = source.SnapshotOf(a);
    if (!u || !u->EverAnswered) continue;
    if (worst == 0 || Severity(source.UnitProtection(a)) > Severity(source.UnitProtection(worst)))
      worst = a;
  }
  return worst;
}

// Until the first ShowUnit, the line shows the colours of NoData. Auto-fill is what makes the
// palette's Window colour paint the background at all.
ProtectionLine::ProtectionLine(QWidget* parent) : QLabel(parent) {
  setObjectName(QStringLiteral("ProtectionLine"));
  setAutoFillBackground(true);
  setMargin(5);
  setWordWrap(true);
  QFont f = font();
  f.setBold(true);
  f.setPointSizeF(f.pointSizeF() * 1.15);
  setFont(f);
  const ProtectionLook look = LookOf(ColourOf(state_));
  QPalette p = palette();
  p.setColor(QPalette::Window, look.Fill);
  p.setColor(QPalette::WindowText, look.Text);
  setPalette(p);
}

// A lost network link forces the ContactLost colour, whatever the unit's last known state.
void ProtectionLine::ShowUnit(const MonitorSource& source, int address, const QDateTime& now,
                              bool chinese, bool demo) {
  state_ = source.LinkState() == SourceLink::Lost ? Protection::ContactLost
           : IsUpsAddress(address)                ? source.UnitProtection(address)
                                                  : Protection::NoData;
  const ProtectionLook look = LookOf(ColourOf(state_));
  QPalette p = palette();
  // The palette is set only when a colour differs, so the unchanged per-second updates do not
  // reset it.
  if (p.color(QPalette::Window) != look.Fill || p.color(QPalette::WindowText) != look.Text) {
    p.setColor(QPalette::Window, look.Fill);
    p.setColor(QPalette::WindowText, look.Text);
    setPalette(p);
  }
  // The notice replaces the text only when no unit is chosen and the notice is not empty.
  const QString text = (demo ? DemoMark(chinese) : QString()) +
                       (!IsUpsAddress(address) && !notice_.isEmpty()
                            ? notice_
                            : UnitProtectionText(source, address, now, chinese));
  if (text != this->text()) setText(text);
  const QDateTime since = IsUpsAddress(address) ? source.ProtectionSince(address) : QDateTime();
  // The tooltip gives the state's start time only while the state is known and that time is valid.
  // In the demo, the explanation goes first.
  QString tip =
      state_ != Protection::NoData && since.isValid()
          ? kSinceTip.Pick(chinese).arg(since.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")))
          : QString();
  if (demo)
    tip = DemoMarkExplained(chinese) + (tip.isEmpty() ? QString() : QStringLiteral("\n") + tip);
  setToolTip(tip);
}

// told_ starts from the line's needs at construction, so a first request that asks for the same
// needs changes nothing.
ProtectionLineSlot::ProtectionLineSlot(ProtectionLine* line, QWidget* parent)
    : QWidget(parent), line_(line) {
  setObjectName(QStringLiteral("ProtectionLineSlot"));
  line_->setParent(this);
  setSizePolicy(line_->sizePolicy());
  told_ = Measure();
}

QSize ProtectionLineSlot::sizeHint() const { return line_->sizeHint(); }
QSize ProtectionLineSlot::minimumSizeHint() const { return line_->minimumSizeHint(); }
bool ProtectionLineSlot::hasHeightForWidth() const { return line_->hasHeightForWidth(); }
int ProtectionLineSlot::heightForWidth(int width) const { return line_->heightForWidth(width); }

// The height is measured at the slot's current width when the line wraps, and from its size hint
// otherwise.
ProtectionLineSlot::Needs ProtectionLineSlot::Measure() const {
  const int height =
      line_->hasHeightForWidth() ? line_->heightForWidth(width()) : line_->sizeHint().height();
  return {line_->minimumSizeHint(), height};
}

void ProtectionLineSlot::FollowLine() {
  const Needs now = Measure();
  if (now == told_) return;
  told_ = now;
  setSizePolicy(line_->sizePolicy());
  updateGeometry();
}

// The layout request is consumed here rather than passed to QWidget::event. FollowLine forwards it
// through updateGeometry only when the needs have changed.
bool ProtectionLineSlot::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::LayoutRequest:
      // The line's hints changed (a child without a layout around it asks its parent).
      FollowLine();
      return true;
    case QEvent::Show:
      // While hidden, no request came: whatever changed meanwhile is looked at now.
      FollowLine();
      break;
    default:
      break;
  }
  return QWidget::event(event);
}

// A new width can change the wrapped height, so told_ is measured again after the line is
// stretched to fill the slot.
void ProtectionLineSlot::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  line_->setGeometry(rect());
  told_ = Measure();
}

}  // namespace tesmo
