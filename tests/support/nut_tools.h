#pragma once
// Debian's NUT client programs (package nut-client) as peers of a network UPS server on
// this machine: upsc, upscmd and upsrw run once; upsmon runs as a background monitor whose
// shutdown command only writes a line into a file. Each runs while the caller's event loop
// keeps going, so an in-process server (or a separate tesmod) answers meanwhile. Needs a
// QCoreApplication; depends on nothing else of the tests.

#include <functional>

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace tesmo::test {

// The program's path, or empty when nut-client is not installed.
QString NutProgram(const QString& name);

struct ToolRun {
  bool Finished = false;
  int ExitCode = -1;
  QByteArray Out;
  QByteArray Err;
};

// Runs program with args (standard input closed) until it ends or limitMs pass.
ToolRun RunTool(const QString& program, const QStringList& args, int limitMs = 15000);

// "ups@127.0.0.1:3493"
QString NutTarget(const QString& ups, quint16 port,
                  const QString& host = QStringLiteral("127.0.0.1"));

// One upsmon in its own temporary folder. It runs as one root process in a private mount
// namespace with that folder over /run/nut, so it never meets a upsmon of the machine
// (nor another one of the test) through the PID file. Its shutdown command appends the
// time to shutdown.txt; wall is a no-op, so no terminal is written to.
class UpsmonRun {
 public:
  UpsmonRun();
  ~UpsmonRun();
  UpsmonRun(const UpsmonRun&) = delete;
  UpsmonRun& operator=(const UpsmonRun&) = delete;

  // Empty when upsmon can run here, else why not (not root, no unshare, no nut-client).
  static QString Unavailable();

  // role is "primary" or "secondary"; hostSync is upsmon's HOSTSYNC in seconds.
  bool Start(const QString& target, const QString& user, const QString& password,
             const QString& role, int hostSync);
  // SIGTERM to the upsmon started here, then SIGKILL if it lingers.
  void Stop();
  bool Running() const { return process_.state() != QProcess::NotRunning; }
  // The times (seconds since the epoch) the shutdown command ran, in order.
  QList<double> ShutdownTimes() const;
  QString Log() const;

 private:
  QTemporaryDir dir_;
  QProcess process_;
};

}  // namespace tesmo::test
