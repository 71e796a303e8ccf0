#pragma once
// The tray icon: its colour and tooltip follow the worst protection state of all units;
// its menu lists each unit's state and opens the main window. It also carries the balloon
// messages where the desktop has no notification service.

#include <array>
#include <functional>
#include <memory>

#include <QDateTime>
#include <QIcon>
#include <QObject>

#include "core/protection_state.h"
#include "state/ups_state_store.h"

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace tesmo {

class MonitorSource;
struct Settings;
struct DesktopNotification;

// A round lamp in the colour of a state, for the tray and the menu; with a "D" on it
// while the demo plays the window.
QIcon ProtectionIcon(ProtectionColour colour, bool demo = false);

class ProtectionTray final : public QObject {
  Q_OBJECT
 public:
  // openWindow shows, restores and raises the main window; quit ends the program (after
  // the exit question), the only way out while closing the window hides it here.
  ProtectionTray(const MonitorSource& source, const Settings& settings, const UpsStateStore& store,
                 std::function<void()> openWindow, std::function<void()> quit = {},
                 QObject* parent = nullptr);
  ~ProtectionTray() override;

  // Icon, tooltip and menu texts as the core has them now.
  void Refresh(const QDateTime& now);
  void Show();
  // A balloon message from the icon (where the desktop has no notification service).
  void ShowMessage(const DesktopNotification& notification);

  QSystemTrayIcon& Icon() { return *icon_; }
  QMenu& Menu() { return *menu_; }
  // The state the icon shows (the worst unit's).
  Protection Shown() const { return shown_; }
  // One entry per unit 1..4; hidden for a unit that has not answered.
  QAction* UnitAction(int address) const { return unitActions_[address]; }
  QAction* OpenAction() const { return openAction_; }
  QAction* QuitAction() const { return quitAction_; }
  // The menu's first entry while the demo plays: the window shows demo data, the tray not.
  QAction* DemoAction() const { return demoAction_; }

 private:
  const MonitorSource& source_;
  const Settings& settings_;
  const UpsStateStore& store_;
  std::unique_ptr<QMenu> menu_;
  QSystemTrayIcon* icon_ = nullptr;
  PerUps<QAction*> unitActions_{};
  QAction* noDataAction_ = nullptr;
  QAction* demoAction_ = nullptr;
  QAction* openAction_ = nullptr;
  QAction* quitAction_ = nullptr;
  // The lamp of each colour, drawn once, without and with the demo mark.
  std::array<QIcon, 4> icons_;
  std::array<QIcon, 4> demoIcons_;
  Protection shown_ = Protection::NoData;
  bool shownDemo_ = false;
  bool iconSet_ = false;
};

}  // namespace tesmo
