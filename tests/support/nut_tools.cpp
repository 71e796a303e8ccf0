/*
 * Runs NUT client programs as child processes for tests, keeping the Qt event loop going so that
 * an in-process server can answer meanwhile. RunTool runs a one-off tool and collects its output.
 * UpsmonRun writes upsmon.conf, a no-op wall script and a run folder into its temporary directory,
 * then starts upsmon through unshare with that folder bound over /run/nut. Unavailable tells
 * whether Start can work here. Stop also runs from the destructor, and ShutdownTimes and Log read
 * back the files that the configuration sends upsmon's output to.
 */
#include "support/nut_tools.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

namespace tesmo::test {
namespace {

// The caller's event loop keeps running while a tool runs (kept here rather than shared, so
// this file can be built into any test executable as it stands).
bool RunEventsUntil(const std::function<bool()>& done, int limitMs) {
  // done is checked before every round, so a condition already true returns at once. Otherwise
  // each round processes events for up to 10 ms and sleeps 1 ms, until limitMs have passed.
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > limitMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
  return true;
}

bool WriteFile(const QString& path, const QByteArray& text, QFileDevice::Permissions perms) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  f.write(text);
  f.close();
  // The result is that of setting the permissions after closing. With owner-only modes, the config
  // is readable only by its owner.
  return f.setPermissions(perms);
}

}  // namespace

QString NutProgram(const QString& name) {
  // Debian's /sbin/upsmon is a wrapper that refuses to run unless /etc/nut/nut.conf enables
  // it; the program itself lives in /lib/nut.
  const QString direct = QStringLiteral("/lib/nut/") + name;
  // Only upsmon prefers the /lib/nut path, and only when that file is executable. Every other name
  // is searched on PATH, which gives an empty string when it is not found.
  if (name == QLatin1String("upsmon") && QFileInfo(direct).isExecutable()) return direct;
  return QStandardPaths::findExecutable(name);
}

ToolRun RunTool(const QString& program, const QStringList& args, int limitMs) {
  ToolRun run;
  QProcess p;
  // With standard input on the null device, a tool that reads input gets end of file instead of
  // waiting.
  p.setStandardInputFile(QProcess::nullDevice());
  p.start(program, args);
  // A tool that fails to start within 5 s returns Finished false and ExitCode −1.
  if (!p.waitForStarted(5000)) return run;
  // Waiting through the event loop rather than waitForFinished keeps the caller's objects serving
  // requests while the tool runs.
  run.Finished = RunEventsUntil([&] { return p.state() == QProcess::NotRunning; }, limitMs);
  if (!run.Finished) {
    p.kill();
    p.waitForFinished(2000);
  }
  // A crash, or a kill after the time limit, reports −1 rather than whatever exit code Qt has
  // stored.
  run.ExitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  run.Out = p.readAllStandardOutput();
  run.Err = p.readAllStandardError();
  return run;
}

QString NutTarget(const QString& ups, quint16 port, const QString& host) {
  return QStringLiteral("%1@%2:%3").arg(ups, host).arg(port);
}

UpsmonRun::UpsmonRun() = default;

UpsmonRun::~UpsmonRun() { Stop(); }

QString UpsmonRun::Unavailable() {
  if (NutProgram(QStringLiteral("upsmon")).isEmpty())
    return QStringLiteral("upsmon is not installed (nut-client)");
  if (::geteuid() != 0) return QStringLiteral("upsmon needs root for its private /run/nut");
  if (!QFileInfo(QStringLiteral("/run/nut")).isDir())
    return QStringLiteral("/run/nut does not exist");
  const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
  if (unshare.isEmpty()) return QStringLiteral("unshare is not installed");
  QProcess probe;
  // The probe runs true in a private mount namespace. If it fails or times out, its standard error
  // becomes the reason.
  probe.start(unshare, {QStringLiteral("--mount"), QStringLiteral("--propagation"),
                        QStringLiteral("private"), QStringLiteral("true")});
  if (!probe.waitForFinished(5000) || probe.exitCode() != 0)
    return QStringLiteral("no private mount namespace here: ") +
           QString::fromLocal8Bit(probe.readAllStandardError());
  return {};
}

bool UpsmonRun::Start(const QString& target, const QString& user, const QString& password,
                      const QString& role, int hostSync) {
  const QString d = dir_.path();
  // QString::arg replaces only numbered markers, so date's %s and %N survive. Each shutdown
  // appends one line of seconds.nanoseconds, which ShutdownTimes parses as a double. The
  // five-argument arg fills %1 to %5 (the directory fills %5 twice), and arg(hostSync) then fills
  // %6.
  const QString conf = QStringLiteral(
                           "MONITOR %1 1 %2 %3 %4\n"
                           "MINSUPPLIES 1\n"
                           "SHUTDOWNCMD \"/bin/sh -c 'date +%s.%N >> %5/shutdown.txt'\"\n"
                           "POLLFREQ 1\n"
                           "POLLFREQALERT 1\n"
                           "HOSTSYNC %6\n"
                           "DEADTIME 15\n"
                           "FINALDELAY 0\n"
                           "POWERDOWNFLAG %5/killpower\n"
                           "RUN_AS_USER root\n")
                           .arg(target, user, password, role, d)
                           .arg(hostSync);
  if (!WriteFile(d + QStringLiteral("/upsmon.conf"), conf.toUtf8(),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner))
    return false;
  // The run folder is bound over /run/nut, so the PID file stays in the temporary directory. The
  // bin folder goes first on PATH so that its wall stub is found.
  QDir(d).mkdir(QStringLiteral("run"));
  QDir(d).mkdir(QStringLiteral("bin"));
  if (!WriteFile(d + QStringLiteral("/bin/wall"), "#!/bin/sh\ncat > /dev/null\n",
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
    return false;
  // exec replaces the shell, so the process QProcess watches becomes upsmon itself, and Stop's
  // terminate reaches it.
  const QString script = QStringLiteral(
                             "mount --bind '%1/run' /run/nut && "
                             "exec env NUT_CONFPATH='%1' PATH='%1/bin':\"$PATH\" '%2' -D -F -p")
                             .arg(d, NutProgram(QStringLiteral("upsmon")));
  process_.setStandardInputFile(QProcess::nullDevice());
  // upsmon's standard error goes to upsmon.log, which Log reads back.
  process_.setStandardErrorFile(d + QStringLiteral("/upsmon.log"));
  process_.setStandardOutputFile(d + QStringLiteral("/upsmon.out"));
  process_.start(
      QStandardPaths::findExecutable(QStringLiteral("unshare")),
      {QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"),
       QStringLiteral("/bin/sh"), QStringLiteral("-c"), script});
  return process_.waitForStarted(5000);
}

void UpsmonRun::Stop() {
  if (process_.state() == QProcess::NotRunning) return;
  process_.terminate();
  // SIGTERM is given 5 s, with events still processed, before SIGKILL and a further wait of up to
  // 2 s.
  if (!RunEventsUntil([&] { return process_.state() == QProcess::NotRunning; }, 5000)) {
    process_.kill();
    process_.waitForFinished(2000);
  }
}

QList<double> UpsmonRun::ShutdownTimes() const {
  QList<double> times;
  QFile f(dir_.path() + QStringLiteral("/shutdown.txt"));
  if (!f.open(QIODevice::ReadOnly)) return times;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (!line.trimmed().isEmpty()) times << line.trimmed().toDouble();
  return times;
}

QString UpsmonRun::Log() const {
  QFile f(dir_.path() + QStringLiteral("/upsmon.log"));
  // The result is empty when upsmon has not written a log.
  return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
}

}  // namespace tesmo::test
