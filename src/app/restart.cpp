/*
 * Prepares and launches the replacement copy when the UPS source changes. RestartArguments filters
 * this run's arguments, and StartDetached launches the copy with them and the session password.
 * RestartFailedText words the failure when the copy did not start.
 */
#include "app/restart.h"

#include <QProcess>
#include <QProcessEnvironment>

#include "config/secret_store.h"
#include "state/bi_text.h"

namespace tesmo {

QStringList RestartArguments(const QStringList& arguments) {
  QStringList kept;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& a = arguments[i];
    // Both the separate form and the value-attached form are dropped: ["--connect", "ups:3494",
    // "--user", "ops"] keeps ["--user", "ops"].
    if (a == QLatin1String("--connect") || a == QLatin1String("-connect")) {
      ++i;  // and its value
      continue;
    }
    if (a.startsWith(QLatin1String("--connect=")) || a.startsWith(QLatin1String("-connect=")))
      continue;
    kept << a;
  }
  return kept;
}

bool StartDetached(const QString& program, const QStringList& arguments,
                   const QString& sessionPassword, QString* error) {
  QProcess process;
  process.setProgram(program);
  process.setArguments(arguments);
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // Removed first so a password this process inherited never passes on; the variable is set again
  // only for a non-empty sessionPassword.
  environment.remove(QString::fromLatin1(kSessionPasswordVariable));
  if (!sessionPassword.isEmpty())
    environment.insert(QString::fromLatin1(kSessionPasswordVariable), sessionPassword);
  process.setProcessEnvironment(environment);
  if (process.startDetached()) return true;
  if (error) *error = process.errorString();
  return false;
}

QString RestartFailedText(const QString& error, bool chinese) {
  return BiText{"无法重新启动程序 (%1); 新的设置将在下次启动时生效。",
                "The program could not be started again (%1); the new setting takes effect "
                "at the next start."}
      .Pick(chinese)
      .arg(error);
}

}  // namespace tesmo
