// The whole program: build/tesmo, copied into a temporary directory with its UpsIni.ini,
// polls two simulated units on a pseudo-terminal and records their coming online.

#include <gtest/gtest.h>

#include <fstream>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include "events/event_record.h"
#include "integration/sim_line.h"

namespace tesmo {
namespace {

using test::SimProcess;
using test::SimRequest;
using test::WaitUntil;

// Reads the whole file and decodes one record for each full kEventRecordSize bytes, so a trailing
// partial record is ignored. `*size` is -1 when the file cannot be opened, and its byte count
// otherwise.
std::vector<EventRecord> ReadRecords(const QString& path, qint64* size) {
  std::vector<EventRecord> records;
  QFile file(path);
  *size = -1;
  if (!file.open(QIODevice::ReadOnly)) return records;
  const QByteArray bytes = file.readAll();
  *size = bytes.size();
  // With bytes equal to two and a half records, the loop decodes two records and stops.
  for (qsizetype at = 0; at + static_cast<qsizetype>(kEventRecordSize) <= bytes.size();
       at += static_cast<qsizetype>(kEventRecordSize))
    records.push_back(DecodeEventRecord(bytes.constData() + at));
  return records;
}

// Counts the communication-established records for one address.
int Established(const std::vector<EventRecord>& records, int address) {
  int n = 0;
  for (const EventRecord& r : records)
    n += r.Kind == kRecordKindCommEstablished && r.Address == address ? 1 : 0;
  return n;
}

// Without the executable the test is skipped before anything is started.
TEST(MonitorEndToEnd, PollsTwoSimulatedUnitsAndRecordsThemComingOnline) {
#ifndef TESMO_WITH_MONITOR
  GTEST_SKIP() << "built without the monitor executable";
#endif
  test::EnsureCoreApplication();

  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  SimProcess sim(dir, test::ScenarioPath("two-units.scenario"));
  ASSERT_TRUE(sim.Start()) << sim.Error();

  // The program reads UpsIni.ini and writes Record/ beside its executable.
  const QString program = dir.filePath(QStringLiteral("tesmo"));
  // TESMO_BINARY_DIR is fixed at compile time. The copy goes into a fresh directory, so no earlier
  // file is in the way.
  ASSERT_TRUE(QFile::copy(QStringLiteral(TESMO_BINARY_DIR "/tesmo"), program));
  // The settings name the simulator's pseudo-terminal as the port.
  std::ofstream(dir.filePath(QStringLiteral("UpsIni.ini")).toStdString())
      << "[COM]\nComName=" << sim.Link().toStdString() << "\nBaudRate=115200\n";

  // Its own home, runtime and temporary directories keep it apart from a monitor the user
  // may be running (the single-instance socket lives in the temporary directory).
  for (const char* sub : {"home", "runtime", "tmp"})
    ASSERT_TRUE(QDir(dir.path()).mkpath(QLatin1String(sub)));
  // The runtime directory is made owner-only, as the XDG base directory rules require of it.
  QFile::setPermissions(dir.filePath(QStringLiteral("runtime")),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // The offscreen platform lets the program run without a display.
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("home/.config")));
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("runtime")));
  env.insert(QStringLiteral("TMPDIR"), dir.filePath(QStringLiteral("tmp")));
  QProcess monitor;
  monitor.setProcessEnvironment(env);
  monitor.setWorkingDirectory(dir.path());
  // Output goes to files, so stderr can be shown if the program exits early.
  monitor.setStandardOutputFile(dir.filePath(QStringLiteral("tesmo.out")));
  monitor.setStandardErrorFile(dir.filePath(QStringLiteral("tesmo.err")));
  QElapsedTimer since;
  since.start();
  monitor.start(program, {});
  ASSERT_TRUE(monitor.waitForStarted(10000)) << monitor.errorString().toStdString();
  // This is the lower bound for every recorded event time.
  const QDateTime started = QDateTime::currentDateTime();

  // Within 15 s both units answer status requests and their coming online is on record.
  const QString recordPath = dir.filePath(QStringLiteral("Record/Record.dat"));
  // Searches the simulator's notes for an answered status request from that unit.
  auto answered = [&](int address) {
    const std::string note = "unit " + std::to_string(address) + " status: answered";
    for (const SimRequest& r : sim.Requests())
      if (r.Note.find(note) != std::string::npos) return true;
    return false;
  };
  qint64 size = -1;
  std::vector<EventRecord> records;
  // The wait also ends when the monitor exits, so an early exit fails at once instead of after 15
  // s.
  const bool polled = WaitUntil(
      [&] {
        records = ReadRecords(recordPath, &size);
        return monitor.state() != QProcess::Running ||
               (answered(1) && answered(3) && Established(records, 1) && Established(records, 3));
      },
      15000);
  // The state is read before terminate() changes it.
  const bool stillRunning = monitor.state() == QProcess::Running;
  monitor.terminate();  // no window to answer: SIGTERM ends it
  EXPECT_TRUE(monitor.waitForFinished(10000));
  if (!stillRunning) {
    QFile err(dir.filePath(QStringLiteral("tesmo.err")));
    (void)err.open(QIODevice::ReadOnly);
    FAIL() << "the monitor ended by itself:\n" << err.readAll().toStdString();
  }
  ASSERT_TRUE(polled) << "after " << since.elapsed() << " ms: unit 1 answered " << answered(1)
                      << ", unit 3 answered " << answered(3) << ", Record.dat " << size << " bytes";

  // Re-read after shutdown, so records written while the program ended are counted; the file must
  // hold only whole records.
  records = ReadRecords(recordPath, &size);
  EXPECT_EQ(size % static_cast<qint64>(kEventRecordSize), 0);
  // Each unit comes online exactly once.
  EXPECT_EQ(Established(records, 1), 1);
  EXPECT_EQ(Established(records, 3), 1);
  for (std::size_t i = 0; i < records.size(); ++i) {
    const EventRecord& r = records[i];
    // Record numbers start at 1 and follow file order.
    EXPECT_EQ(r.RecordNumber, static_cast<std::int32_t>(i + 1));
    EXPECT_TRUE(r.Address == 1 || r.Address == 3) << int{r.Address};
    // Event times may be up to 1 s before the start and at most 60 s before now.
    const QDateTime at = FromOleDate(r.EventTime);
    EXPECT_GE(started.msecsTo(at), -1000) << at.toString().toStdString();
    EXPECT_LE(at.msecsTo(QDateTime::currentDateTime()), 60000) << at.toString().toStdString();
  }

  // It ran from the settings it was given and kept them.
  QFile ini(dir.filePath(QStringLiteral("UpsIni.ini")));
  ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
  // The baud rate written before the run must still be in the file.
  EXPECT_TRUE(ini.readAll().contains("BaudRate=115200"));
}

}  // namespace
}  // namespace tesmo
