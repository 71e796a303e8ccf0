/*
 * Runs the desktop monitor or the tesmod service as a child process inside a directory of its own.
 * HOME, the XDG config and runtime directories and TMPDIR all point into that directory, and the
 * system bus points at a socket path that does not exist. The constructor prepares the directory
 * and writes a settings file holding the COM port. AddSettings appends to that file and must be
 * called before Start, which launches the program with standard output and error sent to
 * program.out and program.err. Output, Errors and Records read those files back, and the
 * destructor kills a process that is still running.
 */
#include "integration/monitor_process.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QFile>

namespace tesmo::test {

MonitorProcess::MonitorProcess(Program program, const QString& dir, const QString& port)
    : program_(program), dir_(dir), env_(QProcessEnvironment::systemEnvironment()) {
  // QDir().mkpath creates the whole path, parents included. The subdirectories below are then made
  // relative to dir_.
  QDir().mkpath(dir);
  for (const char* sub : {"home/.config", "runtime", "tmp"}) dir_.mkpath(QLatin1String(sub));
  // Owner-only access, the mode an XDG runtime directory is expected to have.
  QFile::setPermissions(dir_.filePath(QStringLiteral("runtime")),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  env_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env_.insert(QStringLiteral("HOME"), dir_.filePath(QStringLiteral("home")));
  env_.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.filePath(QStringLiteral("home/.config")));
  env_.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_.filePath(QStringLiteral("runtime")));
  env_.insert(QStringLiteral("TMPDIR"), dir_.filePath(QStringLiteral("tmp")));
  // No test may reach the machine's logind: a bus that does not exist refuses every call.
  env_.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"),
              QStringLiteral("unix:path=") + dir_.filePath(QStringLiteral("no-system-bus")));
  // Removed so that the child does not report readiness to a service manager that may have started
  // the test run.
  env_.remove(QStringLiteral("NOTIFY_SOCKET"));
  // WriteOnly truncates, so an earlier settings file in the same directory is replaced. If the
  // file cannot be opened, nothing is written.
  QFile ini(SettingsFile());
  if (ini.open(QIODevice::WriteOnly))
    ini.write(QStringLiteral("[COM]\nComName=%1\nBaudRate=115200\n").arg(port).toUtf8());
}

MonitorProcess::~MonitorProcess() {
  if (process_.state() != QProcess::NotRunning) {
    process_.kill();
    // Waits at most five seconds for the killed process to be reaped.
    process_.waitForFinished(5000);
  }
}

void MonitorProcess::AddSettings(const QString& text) {
  QFile ini(SettingsFile());
  // The leading newline keeps the added text off the last line already in the file. The program
  // reads the file at start, so this only takes effect before Start.
  if (ini.open(QIODevice::Append))
    ini.write((QLatin1Char('\n') + text + QLatin1Char('\n')).toUtf8());
}

bool MonitorProcess::Start(const QStringList& extraArguments) {
  process_.setProcessEnvironment(env_);
  process_.setWorkingDirectory(dir_.path());
  // With PipeOutput set, standard output stays a pipe that is read through Process(). Output()
  // then finds no program.out, or an old one from an earlier run.
  if (!pipeOutput_) process_.setStandardOutputFile(dir_.filePath(QStringLiteral("program.out")));
  process_.setStandardErrorFile(dir_.filePath(QStringLiteral("program.err")));
  if (program_ == Program::Desktop) {
    // The desktop program keeps UpsIni.ini and Record/ beside its executable.
    const QString copy = dir_.filePath(QStringLiteral("tesmo"));
    // The copy is made only once; a later Start in the same directory reuses the existing
    // executable. If the copy fails, Start returns false without launching anything.
    if (!QFile::exists(copy) && !QFile::copy(QStringLiteral(TESMO_BINARY_DIR "/tesmo"), copy))
      return false;
    process_.start(copy, extraArguments);
  } else {
    // The service is told where the settings file is, and any extra arguments follow --config.
    process_.start(QStringLiteral(TESMO_BINARY_DIR "/tesmod"),
                   QStringList{QStringLiteral("--config"), SettingsFile()} + extraArguments);
  }
  // True only when the child actually started within ten seconds.
  return process_.waitForStarted(10000);
}

bool MonitorProcess::Terminate(int limitMs) {
  // A process that already ended counts as terminated.
  if (process_.state() == QProcess::NotRunning) return true;
  process_.terminate();
  return process_.waitForFinished(limitMs);
}

QString MonitorProcess::Output() const {
  QFile f(dir_.filePath(QStringLiteral("program.out")));
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QString MonitorProcess::Errors() const {
  QFile f(dir_.filePath(QStringLiteral("program.err")));
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

std::vector<EventRecord> MonitorProcess::Records() const {
  std::vector<EventRecord> records;
  QFile file(RecordFile());
  if (!file.open(QIODevice::ReadOnly)) return records;
  const QByteArray bytes = file.readAll();
  // Only whole records are decoded, so trailing bytes of a partly written record are ignored. For
  // example, 2.5 records' worth of bytes yields 2.
  for (qsizetype at = 0; at + static_cast<qsizetype>(kEventRecordSize) <= bytes.size();
       at += static_cast<qsizetype>(kEventRecordSize))
    records.push_back(DecodeEventRecord(bytes.constData() + at));
  return records;
}

bool DeviceLocked(const QString& device) {
  // O_NONBLOCK keeps the open from waiting on the line, and O_NOCTTY stops the device from
  // becoming this process's controlling terminal. A device that cannot be opened is reported as
  // not locked.
  const int fd = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  // A non-blocking exclusive flock fails at once when another open file description holds the
  // lock.
  const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
  // The probe's own lock is released before closing, so the check leaves the device as it found
  // it.
  if (!locked) ::flock(fd, LOCK_UN);
  ::close(fd);
  return locked;
}

}  // namespace tesmo::test
