#pragma once
// A private D-Bus system bus for the tests that let the real programs ask logind to
// hibernate: a dbus-daemon of our own on a socket in a temporary directory, with a stand-in
// for systemd-logind that records every call and carries out none. A program reaches it
// only through DBUS_SYSTEM_BUS_ADDRESS set to Address in its environment.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QDBusConnection>
#include <QDBusContext>
#include <QDateTime>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace tesmo::test {

// Stands in for systemd-logind: every call is recorded with the caller's process id and the
// moment it arrived; nothing is ever carried out.
class FakeLogind final : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

 public:
  struct Call {
    QString Member;
    QDateTime At;
    qint64 Pid = 0;
  };
  std::vector<Call> Calls;

  std::vector<Call> CallsFrom(qint64 pid) const;

  // What the Can... questions of one process answer: "yes" unless listed here by method
  // ("CanHibernate" -> "na"), so the cases sharing one stand-in can be told apart.
  std::map<qint64, std::map<QString, QString>> Answers;

 public slots:
  QString CanHibernate();
  QString CanPowerOff();
  QString CanSuspendThenHibernate();
  void Hibernate(bool);
  // Recorded, never carried out; only the chosen shutdown action or its fallback may come.
  void Suspend(bool);
  void PowerOff(bool);
  void Reboot(bool);
  void Halt(bool);
  void HybridSleep(bool);
  void SuspendThenHibernate(bool);

 private:
  void Record();
  QString Answer(const QString& question);
};

// A dbus-daemon configured like a system bus, listening on a socket in a temporary
// directory, with the stand-in owning org.freedesktop.login1 on it.
class PrivateSystemBus {
 public:
  ~PrivateSystemBus();

  bool Start(const QTemporaryDir& dir, std::string* error);
  // True when the address leads to our socket and nowhere else.
  bool IsPrivate(const QString& address) const;

  QString Address;
  QString Socket;
  FakeLogind Logind;

 private:
  QProcess daemon_;
  std::unique_ptr<QDBusConnection> connection_;
};

}  // namespace tesmo::test
