#pragma once
// Power actions through systemd-logind (org.freedesktop.login1.Manager): CanHibernate,
// CanPowerOff, CanSuspendThenHibernate decide whether we may, Hibernate(false) etc. ask
// without an interactive authorisation, and
// PrepareForSleep(true/false) tells us the machine goes to sleep and has woken up. The bus is
// handed in, so tests run against a private bus with a fake logind.

#include <QDBusConnection>
#include <QObject>

#include "power/power_control.h"

class QDBusPendingCallWatcher;

namespace tesmo {

class LogindPowerControl final : public QObject, public PowerControl {
  Q_OBJECT

 public:
  static constexpr char kService[] = "org.freedesktop.login1";
  static constexpr char kPath[] = "/org/freedesktop/login1";
  static constexpr char kInterface[] = "org.freedesktop.login1.Manager";

  // Production code passes QDBusConnection::systemBus().
  LogindPowerControl(const QDBusConnection& bus, ResumeListener& resume, QObject* parent = nullptr);

  void Act(PowerAction action, Completion done) override;
  void CanAct(PowerAction action, Completion done) override;

  // Subscribed to PrepareForSleep; false when the bus is not there.
  bool WatchesSleep() const { return watchingSleep_; }

 private slots:
  void PrepareForSleep(bool start);

 private:
  // Can<Method>, then (thenAct) <Method> when it says yes or challenge.
  void Ask(PowerAction action, Completion done, bool thenAct);
  void CanAnswered(QDBusPendingCallWatcher* watcher, PowerAction action, const Completion& done,
                   bool thenAct);
  void ActAnswered(QDBusPendingCallWatcher* watcher, PowerAction action, const Completion& done);

  QDBusConnection bus_;
  ResumeListener& resume_;
  bool watchingSleep_ = false;
};

}  // namespace tesmo
