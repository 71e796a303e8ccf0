// Pictures of the main window's pages as the live display fills them, for each machine type
// and run state in both languages. Written only when TESMO_SHOTS_DIR names a directory; they
// are for looking at, not for comparing.

#include <gtest/gtest.h>

#include <QDir>
#include <QTabWidget>

#include "monitor_fixture.h"
#include "ui/live_display.h"

namespace tesmo {
namespace {

// Renders the main window's pages to PNG files after feeding simulated answers through the monitor
// fixture. SetUp skips every test unless TESMO_SHOTS_DIR is set, and creates that directory. Each
// picture gets a fresh fixture per language, and per machine type where types vary, with unit 1 as
// main UPS. Answers come in a fixed order: machine info, then any parallel info, then timed rounds
// of phase and status answers. Save then switches the tab and writes the image.
struct Language {
  bool Chinese;
  const char* Tag;
};
constexpr Language kLanguages[] = {{true, "zh"}, {false, "en"}};

class LiveDisplayShots : public ::testing::Test {
 protected:
  void SetUp() override {
    const QByteArray dir = qgetenv("TESMO_SHOTS_DIR");
    // GTEST_SKIP here ends SetUp and skips the test body, so Save never runs with an empty Dir.
    if (dir.isEmpty()) GTEST_SKIP() << "set TESMO_SHOTS_DIR to write the screenshots";
    Dir = QString::fromLocal8Bit(dir);
    // mkpath creates any missing parent directories and also succeeds when the directory already
    // exists.
    ASSERT_TRUE(QDir().mkpath(Dir));
  }

  static std::unique_ptr<test::MonitorFixture> Monitor(const Language& language) {
    // The fixture reads these settings, which name a port path that does not exist and pick the
    // language with 1 or 0.
    auto monitor = std::make_unique<test::MonitorFixture>(
        QStringLiteral("[COM]\nComName=/nonexistent/tesmo-test-port\n[Language]\nSelectLan=") +
        QLatin1Char(language.Chinese ? '1' : '0') + QLatin1Char('\n'));
    // A fixed size makes every picture the same size, whatever the language or page.
    monitor->Main().resize(885, 642);
    monitor->SelectMain(1);
    return monitor;
  }

  // A running unit: measurements in the order of the status answer, swinging a little.
  static std::array<int, 24> Running(int i) {
    // For i of 0 or more, s runs from -5 to 5; for example i = 2 gives 14 % 11 - 5 = -2, so the
    // first value becomes 23010 - 40 = 22970.
    const int s = (i * 7) % 11 - 5;
    return {23010 + s * 20,
            1040 + s * 3,
            99,
            5000 + s,
            22000 + s * 2,
            980 + s * 4,
            29 + s % 3,
            90,
            140,
            5000,
            36000,
            35980,
            22000 + s * 2,
            5000,
            1940 + s * 5,
            2156 + s * 5,
            3150 + s * 4,
            100,
            42,
            0,
            27200,
            27180,
            50,
            50};
  }

  void Save(test::MonitorFixture& monitor, QWidget* page, const QString& name) {
    // The tab is switched before the grab so that the requested page is the one drawn.
    monitor.Ui().PageTabs->setCurrentWidget(page);
    const QString path = Dir + QLatin1Char('/') + name + QStringLiteral(".png");
    EXPECT_TRUE(monitor.Main().grab().save(path)) << path.toStdString();
  }

  QString Dir;
};

TEST_F(LiveDisplayShots, EveryPageInEveryMachineType) {
  struct Type {
    int Number;
    const char* MachineInfo;
    std::array<int, 4> Alarms;
  };
  const Type types[] = {
      {0, "004B1100", {}},
      {1, "00641100", {0x0040, 0x0100, 0x0010, 0x1080}},
      {2, "00C83100", {}},
  };
  for (const Language& language : kLanguages) {
    for (const Type& type : types) {
      auto monitor = Monitor(language);
      monitor->Answer(RequestKind::MachineInfo, 1, type.MachineInfo);
      // The layout as a pick of the main UPS applies it.
      monitor->Main().Display().ApplyMachineTypeLayout();
      monitor->Answer(RequestKind::ParallelInfo, 1, "59E11388086A0794010101");
      // The answers come 5 s apart, well under the one-minute gap, so all 75 points stay on the
      // charts and fill past the first page of 60.
      for (int i = 0; i < 75; ++i) {
        monitor->Clock.Advance(5000);
        // Here s runs from -4 to 4, so each phase voltage swings a little from round to round.
        const int s = (i * 5) % 9 - 4;
        monitor->Answer(RequestKind::InputPhaseInfo, 1,
                        FormatHex4(23050 + s * 30) + FormatHex4(22980 - s * 20) +
                            FormatHex4(23120 + s * 10) + "04BA049C04D8" + "000000000000" +
                            "006200610063" + "1388");
        monitor->Status(1, 3, 0x005E, 0x6018, type.Alarms, Running(i));
      }
      const MainWindowLayout& ui = monitor->Ui();
      const QString prefix =
          QStringLiteral("type%1-%2-").arg(type.Number).arg(QLatin1String(language.Tag));
      Save(*monitor, ui.ModulePage, prefix + QStringLiteral("module"));
      Save(*monitor, ui.AlarmStatusPage, prefix + QStringLiteral("alarm"));
      Save(*monitor, ui.DigitPage, prefix + QStringLiteral("digit"));
      Save(*monitor, ui.MeterPage, prefix + QStringLiteral("meter"));
      Save(*monitor, ui.ChartPage, prefix + QStringLiteral("chart"));
    }
  }
}

TEST_F(LiveDisplayShots, ModuleDiagramInEveryRunState) {
  for (const Language& language : kLanguages) {
    auto monitor = Monitor(language);
    monitor->Answer(RequestKind::MachineInfo, 1, "004B1100");
    // Each run state gets its own picture, 5 s after the previous one.
    for (int state = 1; state <= 11; ++state) {
      monitor->Clock.Advance(5000);
      // Running(state) gives each picture slightly different measurements.
      monitor->Status(1, state, 0x005E, 0x6018, {}, Running(state));
      Save(*monitor, monitor->Ui().ModulePage,
           QStringLiteral("mode%1-%2").arg(state).arg(QLatin1String(language.Tag)));
    }
  }
}

}  // namespace
}  // namespace tesmo
