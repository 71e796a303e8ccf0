/*
 * Runs a dbus-daemon of its own, configured like a system bus, on a socket inside a temporary
 * directory, and puts a FakeLogind on it under the logind name. Start must succeed before Address,
 * Socket or IsPrivate mean anything. Every slot of FakeLogind goes through Record, which asks the
 * bus daemon for the caller's pid. The Can... slots then answer from Answers for that pid. The
 * destructor drops the named connection before it stops the daemon.
 */
#include "integration/private_system_bus.h"

#include <sys/stat.h>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QStandardPaths>

#include "integration/sim_line.h"

namespace tesmo::test {
namespace {

// Start and the destructor must use the same name, so disconnectFromBus releases the connection
// that connectToBus made.
constexpr QLatin1String kConnectionName("private-system-bus-logind");

}  // namespace

std::vector<FakeLogind::Call> FakeLogind::CallsFrom(qint64 pid) const {
  std::vector<Call> some;
  for (const Call& c : Calls)
    if (c.Pid == pid) some.push_back(c);
  return some;
}

QString FakeLogind::CanHibernate() { return Answer(QStringLiteral("CanHibernate")); }
QString FakeLogind::CanPowerOff() { return Answer(QStringLiteral("CanPowerOff")); }
QString FakeLogind::CanSuspendThenHibernate() {
  return Answer(QStringLiteral("CanSuspendThenHibernate"));
}

QString FakeLogind::Answer(const QString& question) {
  Record();
  // Record runs first so that Calls.back() is this call and holds this caller's pid. For example,
  // Answers[1234]["CanHibernate"] = "na" makes pid 1234 get "na", while every other pid and
  // question gets "yes".
  const auto forPid = Answers.find(Calls.back().Pid);
  if (forPid == Answers.end()) return QStringLiteral("yes");
  const auto it = forPid->second.find(question);
  return it == forPid->second.end() ? QStringLiteral("yes") : it->second;
}

void FakeLogind::Hibernate(bool) { Record(); }
void FakeLogind::Suspend(bool) { Record(); }
void FakeLogind::PowerOff(bool) { Record(); }
void FakeLogind::Reboot(bool) { Record(); }
void FakeLogind::Halt(bool) { Record(); }
void FakeLogind::HybridSleep(bool) { Record(); }
void FakeLogind::SuspendThenHibernate(bool) { Record(); }

void FakeLogind::Record() {
  // message() belongs to the call being served, so Record is only meaningful inside an exported
  // slot.
  const QDBusMessage& m = message();
  Calls.push_back({m.member(), QDateTime::currentDateTime(),
                   static_cast<qint64>(connection().interface()->servicePid(m.service()).value())});
}

PrivateSystemBus::~PrivateSystemBus() {
  // The connection is closed while the daemon still runs; only then is the daemon stopped.
  if (connection_) {
    connection_.reset();
    QDBusConnection::disconnectFromBus(kConnectionName);
  }
  if (daemon_.state() != QProcess::NotRunning) {
    daemon_.terminate();
    daemon_.waitForFinished(5000);
  }
}

bool PrivateSystemBus::Start(const QTemporaryDir& dir, std::string* error) {
  const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
  if (program.isEmpty()) {
    *error = "dbus-daemon is not installed (Debian package dbus, see scripts/setup)";
    return false;
  }
  // The socket lives in the caller's directory, so that QTemporaryDir must outlive this object.
  Socket = dir.filePath(QStringLiteral("system_bus_socket"));
  const QString config = dir.filePath(QStringLiteral("system-bus.conf"));
  QFile file(config);
  if (!file.open(QIODevice::WriteOnly)) {
    *error = "cannot write " + config.toStdString();
    return false;
  }
  file.write(QStringLiteral(
                 R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_requested_reply="true" send_type="method_return"/>
    <allow send_requested_reply="true" send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
    <allow receive_type="signal"/>
  </policy>
</busconfig>
)")
                 .arg(Socket)
                 .toUtf8());
  file.close();
  // With --nofork the daemon stays this QProcess's child so terminate reaches it, and
  // --print-address writes the address line read below.
  daemon_.start(program, {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                          QStringLiteral("--print-address")});
  // This waits up to 5 s for the process and 10 s more for a complete address line.
  if (!daemon_.waitForStarted(5000) || !WaitUntil([&] { return daemon_.canReadLine(); }, 10000)) {
    *error = "dbus-daemon did not start: " + daemon_.readAllStandardError().toStdString();
    return false;
  }
  Address = QString::fromUtf8(daemon_.readLine().trimmed());
  // dbus-daemon adds a guid to the address it prints; the socket must be ours.
  if (!Address.startsWith(QStringLiteral("unix:path=") + Socket)) {
    *error = "the bus listens elsewhere: " + Address.toStdString();
    return false;
  }
  connection_ =
      std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(Address, kConnectionName));
  // The object is exported before the well-known name is claimed, so a client finding the name
  // also finds the path.
  if (!connection_->isConnected() ||
      !connection_->registerObject(QStringLiteral("/org/freedesktop/login1"), &Logind,
                                   QDBusConnection::ExportAllSlots) ||
      !connection_->registerService(QStringLiteral("org.freedesktop.login1"))) {
    *error = "cannot put the stand-in for logind on the private bus: " +
             connection_->lastError().message().toStdString();
    return false;
  }
  return true;
}

bool PrivateSystemBus::IsPrivate(const QString& address) const {
  struct stat st {};
  // A Socket that is empty before Start returns false. The address must equal Address exactly, and
  // the path must still be a socket on disk.
  return !Socket.isEmpty() && address == Address &&
         address.startsWith(QStringLiteral("unix:path=") + Socket) &&
         ::stat(QFile::encodeName(Socket).constData(), &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace tesmo::test
