/*
 * Carries out power actions on Windows. Act refuses suspend-then-hibernate, then enables the
 * shutdown privilege except on Windows 95/98/Me, then powers off through ExitWindowsEx or
 * hibernates through SetSystemPowerState. GetVersionText and EnableShutdownPrivilege are the
 * helpers it calls, in that order. Every outcome is reported through done synchronously, inside
 * Act.
 */
#include <QtGlobal>

#ifdef Q_OS_WIN

#include "power/win32_power_control.h"

#include <windows.h>

namespace tesmo {

QString GetWindowsVersionText() {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof(info);  // the basic structure, 148 bytes
#if defined(_MSC_VER)
#pragma warning(push)
#pragma warning(disable : 4996)
#elif defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif
  // GetVersionExA is deprecated, so its warnings are switched off around the call; if the call
  // fails, the text is empty.
  const BOOL ok = GetVersionExA(&info);
#if defined(_MSC_VER)
#pragma warning(pop)
#elif defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
  if (!ok) return QString();
  switch (info.dwPlatformId) {
    case VER_PLATFORM_WIN32_WINDOWS:
      return QStringLiteral("Windows 95/98/98SE/Me");
    case VER_PLATFORM_WIN32_NT:
      return QStringLiteral("Windows NT/2000/XP");
    default:
      return QString();
  }
}

bool EnableShutdownPrivilege() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
    return false;
  TOKEN_PRIVILEGES wanted{};
  // Every exit after OpenProcessToken closes the token.
  if (!LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &wanted.Privileges[0].Luid)) {
    CloseHandle(token);
    return false;
  }
  wanted.PrivilegeCount = 1;
  wanted.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  TOKEN_PRIVILEGES previous{};
  DWORD previousSize = sizeof(previous);
  const BOOL adjusted =
      AdjustTokenPrivileges(token, FALSE, &wanted, sizeof(previous), &previous, &previousSize);
  CloseHandle(token);
  // Without the privilege the call may still succeed; SetSystemPowerState then fails and
  // that failure is reported.
  return adjusted != 0;
}

void Win32PowerControl::Act(PowerAction action, Completion done) {
  if (action == PowerAction::SuspendThenHibernate) {
    done({HibernateResult::Refused,
          QStringLiteral("suspend-then-hibernate is not available on Windows")});
    return;
  }
  const QString version = GetWindowsVersionText();
  // An empty version text, as when GetVersionExA failed, is treated like the NT family and goes
  // through the privilege step.
  if (version != QLatin1String("Windows 95/98/98SE/Me") && !EnableShutdownPrivilege()) {
    done({HibernateResult::Refused, QStringLiteral("SeShutdownPrivilege not held")});
    return;
  }
  if (action == PowerAction::PowerOff) {
    // EWX_FORCEIFHUNG ends applications that do not answer; power-off reports Started and makes no
    // resume call.
    if (!ExitWindowsEx(EWX_POWEROFF | EWX_FORCEIFHUNG, SHTDN_REASON_MAJOR_POWER)) {
      done({HibernateResult::Failed,
            QStringLiteral("ExitWindowsEx error %1").arg(static_cast<qulonglong>(GetLastError()))});
      return;
    }
    done({HibernateResult::Started, QString()});
    return;
  }
  // fSuspend FALSE: hibernate, not suspend; fForce TRUE: do not ask the applications.
  if (!SetSystemPowerState(FALSE, TRUE)) {
    done({HibernateResult::Failed, QStringLiteral("SetSystemPowerState error %1")
                                       .arg(static_cast<qulonglong>(GetLastError()))});
    return;
  }
  // done runs before the resume listener, so the outcome is recorded before the link reacts to the
  // wake-up.
  done({HibernateResult::Started, QString()});
  resume_.ResumedFromSleep();
}

}  // namespace tesmo

#endif
