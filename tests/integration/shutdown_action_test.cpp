// The shutdown action and its power-off fallback through the whole chain: tesmod polls the
// simulator on a pseudo-terminal and calls the stand-in logind on a private system bus,
// which answers the Can... questions as each case says and records every call. The cases
// run side by side, one tesmod and one simulator each.

#include <gtest/gtest.h>

#include <optional>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include "integration/monitor_process.h"
#include "integration/private_system_bus.h"
#include "integration/sim_line.h"

namespace tesmo {
namespace {

using test::EnsureCoreApplication;
using test::FakeLogind;
using test::MonitorProcess;
using test::PrivateSystemBus;
using test::SimProcess;
using test::WaitUntil;

constexpr char kCommonScenario[] = R"(
unit 1 power 75 model 1100
unit 1 runstate 3 switch1 0x005C switch2 0x6018 InputVoltage 230 BatteryCapacity 100
)";
constexpr char kBatteryLow[] =
    "at 10s unit 1 runstate 4 switch1 0x0040 alarm2 0x0400 InputVoltage 0\n";

struct ActionCase {
  const char* Tag;
  const char* Settings;       // [AboutDormancy] lines besides the delays
  const char* Refused;        // a Can... question answered "na", or nullptr
  bool BatteryLow;            // else on mains all along
  QStringList Actions;        // the action calls expected, in order
  int CanRefusedAtLeast = 0;  // times the refused question must have been asked
  QStringList MustSay;        // lines of tesmod's output
};

const QStringList kActionMembers = {QStringLiteral("Hibernate"),
                                    QStringLiteral("PowerOff"),
                                    QStringLiteral("SuspendThenHibernate"),
                                    QStringLiteral("Suspend"),
                                    QStringLiteral("Reboot"),
                                    QStringLiteral("Halt"),
                                    QStringLiteral("HybridSleep")};

// The deadline is 15 s after battery low (at 10 s); the retry case needs a second one.
constexpr int kRunMs = 52000;

TEST(ShutdownAction, EachActionAsChosenTheFallbackOnlyWhenRefusedNothingWithoutTheCondition) {
  EnsureCoreApplication();
  const ActionCase cases[] = {
      {"power off",
       "Action=poweroff\n",
       nullptr,
       true,
       {QStringLiteral("PowerOff")},
       0,
       {QStringLiteral("UPS 1   Countdown over: asking the system to power off the computer")}},
      {"suspend-then-hibernate",
       "Action=suspend-then-hibernate\n",
       nullptr,
       true,
       {QStringLiteral("SuspendThenHibernate")},
       0,
       {QStringLiteral(
           "UPS 1   Countdown over: asking the system to suspend then hibernate the computer")}},
      {"hibernate refused: power off",
       "Action=hibernate\nFallback=poweroff\n",
       "CanHibernate",
       true,
       {QStringLiteral("PowerOff")},
       2,
       {QStringLiteral("UPS 1   Countdown over: asking the system to hibernate the computer"),
        QStringLiteral("UPS 1   The system does not allow dormancy, the computer was not entered "
                       "dormancy (CanHibernate: na)"),
        QStringLiteral("UPS 1   The hibernation did not happen: asking the system to power the "
                       "computer off cleanly instead")}},
      {"hibernate refused, no fallback: retried",
       "Action=hibernate\nFallback=none\n",
       "CanHibernate",
       true,
       {},
       3,
       {QStringLiteral("UPS 1   The system does not allow dormancy, the computer was not entered "
                       "dormancy (CanHibernate: na)")}},
      {"power off, on mains", "Action=poweroff\n", nullptr, false, {}, 0, {}},
  };
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  PrivateSystemBus bus;
  std::string error;
  ASSERT_TRUE(bus.Start(dir, &error)) << error;

  std::vector<std::unique_ptr<QTemporaryDir>> simDirs;
  std::vector<std::unique_ptr<SimProcess>> sims;
  std::vector<std::unique_ptr<MonitorProcess>> programs;
  int n = 0;
  for (const ActionCase& c : cases) {
    simDirs.push_back(std::make_unique<QTemporaryDir>());
    const QString scenario = simDirs.back()->filePath(QStringLiteral("case.scenario"));
    QFile file(scenario);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kCommonScenario);
    if (c.BatteryLow) file.write(kBatteryLow);
    file.close();
    sims.push_back(std::make_unique<SimProcess>(*simDirs.back(), scenario.toStdString()));
    ASSERT_TRUE(sims.back()->Start()) << c.Tag << sims.back()->Error();
    programs.push_back(std::make_unique<MonitorProcess>(
        MonitorProcess::Program::Service, dir.filePath(QStringLiteral("program%1").arg(++n)),
        sims.back()->Link()));
    programs.back()->AddSettings(QStringLiteral("[AboutDormancy]\nbNeedDormancy=1\n"
                                                "TimeAfterBattMode=5\nTimeAfterBattVLow=0.25\n") +
                                 QString::fromLatin1(c.Settings));
    QProcessEnvironment& env = programs.back()->Environment();
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), bus.Address);
    ASSERT_TRUE(bus.IsPrivate(env.value(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS")))) << c.Tag;
  }
  for (std::size_t i = 0; i < programs.size(); ++i) {
    ASSERT_TRUE(programs[i]->Start()) << cases[i].Tag;
    if (cases[i].Refused) {
      bus.Logind
          .Answers[programs[i]->Process().processId()][QString::fromLatin1(cases[i].Refused)] =
          QStringLiteral("na");
    }
  }
  WaitUntil([] { return false; }, kRunMs);

  for (std::size_t i = 0; i < programs.size(); ++i) {
    const ActionCase& c = cases[i];
    SCOPED_TRACE(c.Tag);
    const QString out = programs[i]->Output();
    QStringList actions;
    int refusedAsked = 0;
    for (const FakeLogind::Call& call : bus.Logind.CallsFrom(programs[i]->Process().processId())) {
      if (kActionMembers.contains(call.Member)) actions << call.Member;
      if (c.Refused && call.Member == QLatin1String(c.Refused)) ++refusedAsked;
    }
    // The logind stand-in never powers off, so a unit still on battery arms again: only the
    // first countdown's calls are compared, and the retry case must show none at all.
    EXPECT_EQ(actions.mid(0, c.Actions.size()), c.Actions) << out.toStdString();
    if (c.Actions.isEmpty()) {
      EXPECT_TRUE(actions.isEmpty()) << actions.join(u',').toStdString();
    }
    for (const QString& call : actions)
      EXPECT_TRUE(c.Actions.contains(call)) << "called " << call.toStdString();
    EXPECT_GE(refusedAsked, c.CanRefusedAtLeast);
    for (const QString& line : c.MustSay) EXPECT_TRUE(out.contains(line)) << out.toStdString();
    // The fallback is told before it is called: its line precedes nothing but itself.
    if (c.Refused && !c.Actions.isEmpty()) {
      const int told = out.indexOf(QStringLiteral("power the computer off cleanly instead"));
      EXPECT_GT(told, out.indexOf(QStringLiteral("not entered dormancy")));
    }
  }
  for (auto& p : programs) EXPECT_TRUE(p->Terminate());
}

}  // namespace
}  // namespace tesmo
