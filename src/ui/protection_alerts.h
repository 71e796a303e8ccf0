#pragma once
// Tells the user, outside the window, when a unit's protection changes for the worse or
// comes back, and when a countdown to hibernation begins: once per change, in the language
// of the settings at that moment, through whatever notifier it is given.

#include <QObject>

#include "core/monitor_core.h"
#include "ui/desktop_notifier.h"

namespace tesmo {

class ProtectionAlerts final : public QObject {
  Q_OBJECT
 public:
  // Follows the core's changes from now on; `notifier` must outlive this object.
  // The units' states come from source (the core itself, or a network source); what this
  // computer does about them from the core.
  ProtectionAlerts(MonitorCore& core, MonitorSource& source, DesktopNotifier& notifier,
                   QObject* parent = nullptr);

  void ProtectionChanged(int address, Protection state);
  void CountdownStarted(int address, CountdownReason reason);
  void CountdownEnded(int address);
  void HibernationFailed(int address, const QString& text);
  void PoweringOffInstead(int address, const QString& text);
  // Told once per reason the system gives, while protection is on.
  void AvailabilityChanged();

 private:
  void Send(int address, AlertKind kind, const QString& summary, const QString& body,
            bool critical);

  MonitorCore& core_;
  const MonitorSource& source_;
  DesktopNotifier& notifier_;
  // The state each unit had at its last change, to tell a return from a first answer.
  PerUps<Protection> last_{};
  QString toldCannot_;
};

}  // namespace tesmo
