/*
 * Builds the event-list line, in Chinese or English, that tells how the command run before a
 * shutdown action ended. Each outcome has its own two-language template, filled with the action's
 * noun, the program and the outcome's own number or detail.
 */
#include "power/before_action_command.h"

#include "power/notice_texts.h"
#include "power/power_control.h"

namespace tesmo {

namespace {

// %1: the action's noun, %2: the program.
constexpr BiText kExited{"%1前的命令 %2 以状态 %3 结束",
                         "The command before the %1, %2, exited with status %3"};
constexpr BiText kSignalled{"%1前的命令 %2 被信号终止",
                            "The command before the %1, %2, was ended by a signal"};
constexpr BiText kTimedOut{"%1前的命令 %2 运行超过 %3 秒, 已终止",
                           "The command before the %1, %2, ran longer than %3 s and was killed"};
constexpr BiText kNotStarted{"%1前的命令 %2 无法启动: %3",
                             "The command before the %1, %2, could not be started: %3"};
constexpr BiText kRefused{
    "%1前的命令未运行: 设置文件 %2 可被其所有者以外的人修改",
    "The command before the %1 was not run: the settings file %2 can be written by others "
    "than its owner"};

}  // namespace

QString BeforeCommandText(const BeforeCommandOutcome& outcome, PowerAction action, bool chinese) {
  const QString noun = kActionNouns[static_cast<int>(action)].Pick(chinese);
  QString text;
  switch (outcome.How) {
    case BeforeCommandOutcome::End::Exited:
      text = kExited.Pick(chinese).arg(noun, outcome.Program).arg(outcome.ExitCode);
      break;
    case BeforeCommandOutcome::End::Signalled:
      text = kSignalled.Pick(chinese).arg(noun, outcome.Program);
      break;
    case BeforeCommandOutcome::End::TimedOut:
      // TimedOut, NotStarted and Refused return at once, so no detail is appended to them;
      // NotStarted and Refused already carry Detail inside their template.
      return kTimedOut.Pick(chinese).arg(noun, outcome.Program).arg(outcome.LimitSeconds);
    case BeforeCommandOutcome::End::NotStarted:
      return kNotStarted.Pick(chinese).arg(noun, outcome.Program, outcome.Detail);
    case BeforeCommandOutcome::End::Refused:
      return kRefused.Pick(chinese).arg(noun, outcome.Detail);
  }
  // Only Exited and Signalled reach here, and they get Detail, the first line of the command's
  // error output, after ": ", e.g. "…exited with status 2: missing file".
  if (!outcome.Detail.isEmpty()) text += QStringLiteral(": ") + outcome.Detail;
  return text;
}

}  // namespace tesmo
