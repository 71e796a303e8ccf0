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

constexpr BiText kRefusedText{
    "系统不允许休眠, 电脑没有进入休眠状态",
    "The system does not allow dormancy, the computer was not entered dormancy"};
constexpr BiText kFailedText{"休眠失败, 电脑没有进入休眠状态",
                             "Dormancy failed, the computer was not entered dormancy"};

#if !defined(Q_OS_WIN) && !defined(Q_OS_LINUX)
class UnsupportedPowerControl final : public PowerControl {
 public:
  void Hibernate(Completion done) override {
    done({HibernateResult::Failed, QStringLiteral("hibernation is not supported on this system")});
  }
};
#endif

}  // namespace

QString HibernationNotDoneText(const HibernateOutcome& outcome, bool chinese) {
  QString text;
  switch (outcome.Result) {
    case HibernateResult::Started:
      return QString();
    case HibernateResult::Refused:
      text = kRefusedText.Pick(chinese);
      break;
    case HibernateResult::Failed:
      text = kFailedText.Pick(chinese);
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
