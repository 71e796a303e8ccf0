// A unit below freezing (the temperature word FE0C, -5.00 degC) as every reader shows it:
// the Digit page, the Meter page's dial, the three-phase panel, Record.dat itself, the
// log window's details and the network server. Pictures of the pages are written when
// TESMO_SHOTS_DIR names a directory.

#include <gtest/gtest.h>

#include <cstring>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTabWidget>
#include <QTableWidget>

#include "events/event_log.h"
#include "events/event_record.h"
#include "monitor_fixture.h"
#include "net/monitor_net_backend.h"
#include "net/net_protocol.h"
#include "ui/live_display.h"
#include "ui/widgets/dial_gauge.h"
#include "ui/widgets/thermometer.h"

namespace tesmo {
namespace {

constexpr int kTemperatureOnWire = 16;  // the 17th measurement of the status answer

std::array<int, 24> Freezing() {
  std::array<int, 24> m{};
  m[0] = 23000;
  m[kTemperatureOnWire] = 0xFE0C;
  m[17] = 100;
  return m;
}

QString Cell(QTableWidget* grid, int row) {
  const QTableWidgetItem* item = grid->item(row, 1);
  return item ? item->text() : QString();
}

// The temperature slot of each record as the file holds it, before any reading converts it.
std::vector<std::int32_t> StoredTemperatures(const QString& path) {
  std::size_t index = 0;
  while (kMeasurementFields[index] != &TStatusRecord::Temperature) ++index;
  constexpr std::size_t kMeasurementsAt = 56;
  std::vector<std::int32_t> stored;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return stored;
  const QByteArray bytes = file.readAll();
  for (qsizetype at = 0; at + static_cast<qsizetype>(kEventRecordSize) <= bytes.size();
       at += static_cast<qsizetype>(kEventRecordSize)) {
    const EventRecord r = DecodeEventRecord(bytes.constData() + at);
    if (r.Kind != kRecordKindStatus) continue;
    std::int32_t value = 0;
    std::memcpy(&value, bytes.constData() + at + kMeasurementsAt + 4 * index, 4);
    stored.push_back(value);
  }
  return stored;
}

void SaveShot(test::MonitorFixture& monitor, QWidget* page, const char* name) {
  const QByteArray dir = qgetenv("TESMO_SHOTS_DIR");
  if (dir.isEmpty()) return;
  QDir().mkpath(QString::fromLocal8Bit(dir));
  monitor.Main().resize(885, 642);
  monitor.Ui().PageTabs->setCurrentWidget(page);
  monitor.Main().grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + QLatin1String(name) +
                             QStringLiteral(".png"));
}

TEST(NegativeTemperature, EveryReaderShowsMinusFiveDegrees) {
  test::MonitorFixture monitor;
  MainWindowLayout& ui = monitor.Ui();
  monitor.SelectMain(1);
  monitor.Status(1, 3, 0x0048, 0x6028, {}, Freezing());

  EXPECT_EQ(monitor.App->Core().units[1].Status.Temperature, -500);
  EXPECT_EQ(Cell(ui.AnalogGrid, 17), QStringLiteral("-5.0"));  // the Digit page
  EXPECT_DOUBLE_EQ(ui.TemperatureDial->Value(), -5.0);         // the Meter page's dial
  SaveShot(monitor, ui.DigitPage, "temperature-digit");
  SaveShot(monitor, ui.MeterPage, "temperature-meter");

  // The record holds the signed value itself, and reading it back changes nothing.
  const QString recordPath =
      QDir(monitor.App->settings.LogDirectory).filePath(QStringLiteral("Record.dat"));
  EXPECT_EQ(StoredTemperatures(recordPath), std::vector<std::int32_t>{-500});
  RecordFileReader reader(recordPath);
  ASSERT_TRUE(reader.Open());
  EventRecord record;
  while (reader.Next(record) && record.Kind != kRecordKindStatus) {
  }
  EXPECT_EQ(record.Measurement(&TStatusRecord::Temperature), -500);
  bool detailShown = false;
  for (const auto& [row, text] : LogDetailValues(record)) {
    if (row != 17) continue;
    EXPECT_EQ(text, QStringLiteral("-5.00"));
    detailShown = true;
  }
  EXPECT_TRUE(detailShown);

  MonitorNetBackend backend(monitor.App->Core());
  NetProtocol protocol(backend);
  const int client = protocol.OpenClient(QStringLiteral("127.0.0.1"));
  EXPECT_EQ(protocol.HandleLine(client, "GET VAR ups ups.temperature").Text,
            "VAR ups ups.temperature \"-5.00\"\n");
}

TEST(NegativeTemperature, TheThreePhasePanelShowsItToo) {
  test::MonitorFixture monitor;
  MainWindowLayout& ui = monitor.Ui();
  monitor.SelectMain(1);
  monitor.Answer(RequestKind::MachineInfo, 1, FormatHex4(200) + "3100");
  monitor.Status(1, 3, 0x0048, 0x6028, {}, Freezing());
  EXPECT_EQ(ui.strTemp->text(), QStringLiteral("-5.0℃"));
  EXPECT_DOUBLE_EQ(ui.Temp->Value(), -5.0);
  SaveShot(monitor, ui.MeterPage, "temperature-three-phase");
}

}  // namespace
}  // namespace tesmo
