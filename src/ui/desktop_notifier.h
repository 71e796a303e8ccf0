#pragma once
// Messages to the user outside the window: desktop notifications over the session bus
// (org.freedesktop.Notifications), or the tray icon's balloon where no notification
// service runs. Behind an interface, so that tests record what would have been shown.

#include <array>
#include <functional>

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include "state/ups_state_store.h"

namespace tesmo {

// Why the user is told.
enum class AlertKind {
  OnBattery,          // the mains failed, the battery carries the load
  BatteryLow,         // on battery with the pre-alarm or the battery-low alarm
  NotProtected,       // bypass, fault, emergency stop, no output: the inverter does not protect
  ContactLost,        // the unit does not answer
  ProtectedAgain,     // protected again after one of the above
  CountdownStarted,   // the computer will hibernate unless the countdown is cancelled
  HibernationFailed,  // a countdown ran out and the system did not hibernate
  CannotHibernate,    // protection is on but the system says this computer cannot hibernate
  PoweringOff,        // the action failed and the computer is being powered off instead
  HiddenToTray,       // the window was closed to the tray: monitoring goes on, how to quit
};

struct DesktopNotification {
  int Address = 0;
  AlertKind Kind = AlertKind::OnBattery;
  QString Summary;
  QString Body;
  bool Critical = false;  // stays until the user dismisses it, where the desktop allows
};

class DesktopNotifier {
 public:
  virtual ~DesktopNotifier() = default;
  virtual void Notify(const DesktopNotification& notification) = 0;
  // Takes a unit's countdown notification (CountdownStarted or HibernationFailed) off the
  // screen: its countdown is over.
  virtual void CloseCountdown(int address) = 0;
};

// The desktop's notification service on the session bus. The call never waits: when the
// bus or the service is missing, or the call fails, the notification goes to `fallback`
// (the tray's balloon). A unit's state notification replaces that unit's previous one, so
// "protected again" takes the place of "on battery" instead of piling up.
class FreedesktopNotifier final : public QObject, public DesktopNotifier {
  Q_OBJECT
 public:
  using Fallback = std::function<void(const DesktopNotification&)>;
  explicit FreedesktopNotifier(Fallback fallback,
                               QDBusConnection bus = QDBusConnection::sessionBus(),
                               QObject* parent = nullptr);

  void Notify(const DesktopNotification& notification) override;
  void CloseCountdown(int address) override;
  // Calls still waiting for the service's answer.
  int Pending() const { return pending_; }

 private:
  void CloseId(uint id);

  Fallback fallback_;
  QDBusConnection bus_;
  // The service's id of each unit's last notification: [address][0 = state, 1 = countdown].
  PerUps<std::array<uint, 2>> shown_{};
  // Counts the countdown notifications sent and closed per unit: an id that arrives after
  // its notification was to be closed is closed at once.
  PerUps<std::uint64_t> countdownSent_{};
  PerUps<std::uint64_t> countdownClosed_{};
  int pending_ = 0;
};

}  // namespace tesmo
