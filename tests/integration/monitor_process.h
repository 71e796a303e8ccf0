#pragma once
// The built programs as child processes: the desktop monitor (offscreen, from a copy in a
// temporary directory so its UpsIni.ini and Record/ live there) and the service tesmod,
// each with its own home, runtime and temporary directories, so nothing touches a monitor
// the user may be running.

#include <vector>

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include "events/event_record.h"

namespace tesmo::test {

class MonitorProcess {
 public:
  enum class Program { Desktop, Service };

  // dir: the program's own directory (created when missing); the settings file is written
  // there as UpsIni.ini with the port given.
  MonitorProcess(Program program, const QString& dir, const QString& port);
  ~MonitorProcess();
  MonitorProcess(const MonitorProcess&) = delete;
  MonitorProcess& operator=(const MonitorProcess&) = delete;

  // Adds lines to the settings file before the start ("[AboutDormancy]\nbNeedDormancy=1").
  void AddSettings(const QString& text);
  QProcessEnvironment& Environment() { return env_; }
  // Standard output through a pipe that Process() reads (and may close), not a file.
  void PipeOutput() { pipeOutput_ = true; }
  bool Start(const QStringList& extraArguments = {});
  // SIGTERM; true when it ended within limitMs.
  bool Terminate(int limitMs = 10000);
  QProcess& Process() { return process_; }
  bool Running() const { return process_.state() == QProcess::Running; }

  QString Directory() const { return dir_.path(); }
  QString SettingsFile() const { return dir_.filePath(QStringLiteral("UpsIni.ini")); }
  QString RecordFile() const { return dir_.filePath(QStringLiteral("Record/Record.dat")); }
  QString Output() const;  // standard output so far
  QString Errors() const;  // standard error so far
  std::vector<EventRecord> Records() const;

 private:
  Program program_;
  bool pipeOutput_ = false;
  QDir dir_;
  QProcessEnvironment env_;
  QProcess process_;
};

// True when a program other than this one holds the device's lock (the line is in use).
bool DeviceLocked(const QString& device);

}  // namespace tesmo::test
