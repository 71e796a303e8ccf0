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
  OnBattery,         // the mains failed, the battery carries the load
  BatteryLow,        // on battery with the pre-alarm or the battery-low alarm
  NotProtected,      // bypass, fault, emergency stop, no output: the inverter does not protect
  ContactLost,       // the unit does not answer
  ProtectedAgain,    // protected again after one of the above
  CountdownStarted,  // the computer will hibernate unless the countdown is cancelled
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
  // Calls still waiting for the service's answer.
  int Pending() const { return pending_; }

 private:
  Fallback fallback_;
  QDBusConnection bus_;
  // The service's id of each unit's last notification: [address][0 = state, 1 = countdown].
  PerUps<std::array<uint, 2>> shown_{};
  int pending_ = 0;
};

}  // namespace tesmo
