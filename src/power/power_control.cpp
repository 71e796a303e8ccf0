/*
 * Turns PowerAction values into their settings words and back, turns a refused or failed outcome
 * into an event-list sentence, and picks the platform's PowerControl at build time. The two text
 * tables are indexed by static_cast<int>(Action), so their rows must follow the enum's order:
 * Hibernate, PowerOff, SuspendThenHibernate.
 */
#include "power/power_control.h"

#include "state/bi_text.h"

#ifdef Q_OS_WIN
#include "power/win32_power_control.h"
#elif defined(Q_OS_LINUX)
#include <QDBusConnection>

#include "power/logind_power_control.h"
#endif

namespace tesmo {
namespace {

// By PowerAction.
constexpr BiText kRefusedText[] = {
    {"系统不允许休眠, 电脑没有进入休眠状态",
     "The system does not allow dormancy, the computer was not entered dormancy"},
    {"系统不允许关机, 电脑没有关机",
     "The system does not allow power-off, the computer was not powered off"},
    {"系统不允许先睡眠后休眠, 电脑没有进入睡眠状态",
     "The system does not allow suspend-then-hibernate, the computer was not suspended"},
};
constexpr BiText kFailedText[] = {
    {"休眠失败, 电脑没有进入休眠状态", "Dormancy failed, the computer was not entered dormancy"},
    {"关机失败, 电脑没有关机", "Power-off failed, the computer was not powered off"},
    {"先睡眠后休眠失败, 电脑没有进入睡眠状态",
     "Suspend-then-hibernate failed, the computer was not suspended"},
};

#if !defined(Q_OS_WIN) && !defined(Q_OS_LINUX)
// Act always reports Failed, but CanAct is inherited, so asking first answers yes and only the
// attempt itself fails.
class UnsupportedPowerControl final : public PowerControl {
 public:
  void Act(PowerAction, Completion done) override {
    done({HibernateResult::Failed,
          QStringLiteral("power actions are not supported on this system")});
  }
};
#endif

}  // namespace

// Hibernate breaks out to the shared return, so it and any value outside the enum map to
// "hibernate".
QString PowerActionWord(PowerAction action) {
  switch (action) {
    case PowerAction::PowerOff:
      return QStringLiteral("poweroff");
    case PowerAction::SuspendThenHibernate:
      return QStringLiteral("suspend-then-hibernate");
    case PowerAction::Hibernate:
      break;
  }
  return QStringLiteral("hibernate");
}

// Tries each action's word in turn; the comparison is exact and case-sensitive, so "Hibernate"
// gives nullopt.
std::optional<PowerAction> PowerActionFromWord(const QString& word) {
  for (PowerAction a :
       {PowerAction::Hibernate, PowerAction::PowerOff, PowerAction::SuspendThenHibernate}) {
    if (word == PowerActionWord(a)) return a;
  }
  return std::nullopt;
}

// Started gives an empty string; otherwise the detail is appended in brackets. For example,
// Refused PowerOff with detail "denied" gives "The system does not allow power-off, the computer
// was not powered off (denied)".
QString HibernationNotDoneText(const HibernateOutcome& outcome, bool chinese) {
  QString text;
  switch (outcome.Result) {
    case HibernateResult::Started:
      return QString();
    case HibernateResult::Refused:
      text = kRefusedText[static_cast<int>(outcome.Action)].Pick(chinese);
      break;
    case HibernateResult::Failed:
      text = kFailedText[static_cast<int>(outcome.Action)].Pick(chinese);
      break;
  }
  if (!outcome.Detail.isEmpty()) text += QStringLiteral(" (") + outcome.Detail + QLatin1Char(')');
  return text;
}

std::unique_ptr<PowerControl> CreateSystemPowerControl(ResumeListener& resume) {
#ifdef Q_OS_WIN
  return std::make_unique<Win32PowerControl>(resume);
#elif defined(Q_OS_LINUX)
  return std::make_unique<LogindPowerControl>(QDBusConnection::systemBus(), resume);
#else
  (void)resume;
  return std::make_unique<UnsupportedPowerControl>();
#endif
}

}  // namespace tesmo
