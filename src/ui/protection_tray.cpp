/*
 * Runs the tray icon and its menu from the same source and words as the protection line. The
 * constructor draws every coloured lamp icon once, both plain and with the demo mark. It also
 * builds a hidden menu entry for each unit address and wires the open and quit actions. Refresh,
 * called with the current time, swaps the icon only when the line's state or the demo flag
 * changes. It updates each answered unit's menu entry and builds the tooltip with the worst unit
 * first. ShowMessage shows notifications as tray balloons.
 */
#include "ui/protection_tray.h"

#include <algorithm>

#include <QAction>
#include <QFont>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

#include "config/settings.h"
#include "core/monitor_source.h"
#include "state/bi_text.h"
#include "ui/desktop_notifier.h"
#include "ui/protection_line.h"

namespace tesmo {

namespace {

constexpr BiText kProgram{"ZOV Izideve", "ZOV Izideve"};
constexpr BiText kOpenWindow{"打开主窗口", "Open the window"};
constexpr BiText kQuit{"退出", "Quit"};
constexpr BiText kNoUnitYet{"尚无UPS应答", "No UPS has answered yet"};

}  // namespace

// Draws a filled, ringed circle at each listed size. The ring is side/12 pixels wide but at least
// 1, giving 1.33 at 16 and 4 at 48. The circle is inset by half the ring plus 0.5 so the stroke
// stays inside the pixmap. The demo "D" is side*5/8 pixels high but at least 8, so it is 10 at 16
// px.
QIcon ProtectionIcon(ProtectionColour colour, bool demo) {
  const ProtectionLook look = LookOf(colour);
  QIcon icon;
  for (int side : {16, 22, 24, 32, 48, 64}) {
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const double ring = std::max(1.0, side / 12.0);
    const QRectF lamp =
        QRectF(0, 0, side, side)
            .adjusted(ring / 2 + 0.5, ring / 2 + 0.5, -ring / 2 - 0.5, -ring / 2 - 0.5);
    // A dark ring sets the lamp apart from light and dark panels alike.
    p.setPen(QPen(QColor(0x20, 0x21, 0x24), ring));
    p.setBrush(look.Fill);
    p.drawEllipse(lamp);
    if (demo) {
      QFont font = p.font();
      font.setBold(true);
      font.setPixelSize(std::max(8, side * 5 / 8));
      p.setFont(font);
      p.setPen(look.Text);
      p.drawText(lamp, Qt::AlignCenter, QStringLiteral("D"));
    }
    p.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

// menu_ is held by a unique_ptr because it has no Qt parent. Every menu entry is created here with
// an empty text, and Refresh fills in the words in the current language.
ProtectionTray::ProtectionTray(const MonitorSource& source, const Settings& settings,
                               const UpsStateStore& store, std::function<void()> openWindow,
                               std::function<void()> quit, QObject* parent)
    : QObject(parent),
      source_(source),
      settings_(settings),
      store_(store),
      menu_(std::make_unique<QMenu>()) {
  menu_->setObjectName(QStringLiteral("TrayMenu"));
  // icons_ and demoIcons_ are indexed by a colour's numeric value, so Refresh can pick an icon
  // without drawing one.
  for (std::size_t c = 0; c < icons_.size(); ++c) {
    icons_[c] = ProtectionIcon(static_cast<ProtectionColour>(c));
    demoIcons_[c] = ProtectionIcon(static_cast<ProtectionColour>(c), true);
  }
  icon_ = new QSystemTrayIcon(this);
  icon_->setObjectName(QStringLiteral("TrayIcon"));
  demoAction_ = menu_->addAction(QString());
  demoAction_->setObjectName(QStringLiteral("TrayDemo"));
  demoAction_->setEnabled(false);
  demoAction_->setVisible(false);
  for (int a = 1; a <= kMaxUps; ++a) {
    unitActions_[a] = menu_->addAction(QString());
    unitActions_[a]->setObjectName(QStringLiteral("TrayUnit%1").arg(a));
    unitActions_[a]->setVisible(false);
    connect(unitActions_[a], &QAction::triggered, this, openWindow);
  }
  noDataAction_ = menu_->addAction(QString());
  noDataAction_->setEnabled(false);
  menu_->addSeparator();
  openAction_ = menu_->addAction(QString());
  openAction_->setObjectName(QStringLiteral("TrayOpen"));
  connect(openAction_, &QAction::triggered, this, openWindow);
  quitAction_ = menu_->addAction(QString());
  quitAction_->setObjectName(QStringLiteral("TrayQuit"));
  // Without a quit function, the Quit entry stays hidden and is never connected.
  quitAction_->setVisible(static_cast<bool>(quit));
  if (quit) connect(quitAction_, &QAction::triggered, this, std::move(quit));
  icon_->setContextMenu(menu_.get());
  // A single or double click opens the window; the context click shows the menu instead.
  connect(icon_, &QSystemTrayIcon::activated, this,
          [openWindow](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
              openWindow();
          });
}

ProtectionTray::~ProtectionTray() = default;

// The icon is replaced only when the line's state or the demo flag differs from the one last
// shown. iconSet_ forces the very first call to set it.
void ProtectionTray::Refresh(const QDateTime& now) {
  const bool zh = settings_.Language;
  const Protection line = source_.LineProtection();
  const bool demo = store_.DemoActive;
  if (!iconSet_ || line != shown_ || demo != shownDemo_) {
    icon_->setIcon((demo ? demoIcons_ : icons_)[static_cast<std::size_t>(ColourOf(line))]);
    iconSet_ = true;
  }
  shown_ = line;
  shownDemo_ = demo;
  demoAction_->setVisible(demo);
  demoAction_->setText(DemoMarkExplained(zh));

  QStringList tip{demo ? DemoMark(zh) + kProgram.Pick(zh) : kProgram.Pick(zh)};
  const int worst = WorstUnit(source_);
  bool anyUnit = false;
  for (int a = 1; a <= kMaxUps; ++a) {
    QAction* action = unitActions_[a];
    const UnitSnapshot* unit = source_.SnapshotOf(a);
    const bool answered = unit && unit->EverAnswered;
    action->setVisible(answered);
    if (!answered) continue;
    anyUnit = true;
    const QString text = UnitProtectionText(source_, a, now, zh);
    action->setText(text);
    // Unit lamps in the menu always use the plain icons, even while the demo plays.
    const QIcon& lamp = icons_[static_cast<std::size_t>(ColourOf(source_.UnitProtection(a)))];
    // Comparing cache keys avoids setting an identical icon again on every refresh.
    if (action->icon().cacheKey() != lamp.cacheKey()) action->setIcon(lamp);
    // The worst unit first: a tooltip may be cut short.
    if (a == worst)
      tip.insert(1, text);
    else
      tip << text;
  }
  noDataAction_->setVisible(!anyUnit);
  noDataAction_->setText(kNoUnitYet.Pick(zh));
  // When no unit has answered, the tooltip says so and still adds the computer's hibernation
  // warning.
  if (!anyUnit) {
    tip << kNoUnitYet.Pick(zh);
    // Said even before any unit answered: it is true of the computer, not of a unit.
    const QString warning = HibernationWarning(source_, zh);
    if (!warning.isEmpty()) tip << warning;
  }
  openAction_->setText(kOpenWindow.Pick(zh));
  quitAction_->setText(kQuit.Pick(zh));
  const QString toolTip = tip.join(QLatin1Char('\n'));
  if (icon_->toolTip() != toolTip) icon_->setToolTip(toolTip);
}

void ProtectionTray::Show() { icon_->show(); }

// Critical notifications show as a warning for 30 seconds; all others show as information for 10
// seconds.
void ProtectionTray::ShowMessage(const DesktopNotification& n) {
  icon_->showMessage(n.Summary, n.Body,
                     n.Critical ? QSystemTrayIcon::Warning : QSystemTrayIcon::Information,
                     n.Critical ? 30000 : 10000);
}

}  // namespace tesmo
