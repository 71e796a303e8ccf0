/*
 * Carries out and checks power actions through logind on the system bus, and passes its sleep and
 * wake-up signal on to the resume listener. Each Act or CanAct first asks logind's matching Can
 * method, and only an allowed answer goes on to the action itself, which Act alone calls. Replies
 * come back later from the event loop through watchers owned by this object. In the shown code,
 * every path of a request calls its completion exactly once with Failed, Refused or Started.
 */
#include "power/logind_power_control.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>

namespace tesmo {

namespace {

Q_LOGGING_CATEGORY(lcPower, "tesmo.power", QtWarningMsg)

QDBusMessage ManagerCall(const QString& method) {
  return QDBusMessage::createMethodCall(QLatin1String(LogindPowerControl::kService),
                                        QLatin1String(LogindPowerControl::kPath),
                                        QLatin1String(LogindPowerControl::kInterface), method);
}

// Hibernate, and any value not listed, falls through to "Hibernate".
QString Method(PowerAction action) {
  switch (action) {
    case PowerAction::PowerOff:
      return QStringLiteral("PowerOff");
    case PowerAction::SuspendThenHibernate:
      return QStringLiteral("SuspendThenHibernate");
    case PowerAction::Hibernate:
      break;
  }
  return QStringLiteral("Hibernate");
}

// Gives "name: message", or the error's name alone when logind sent no message.
QString ErrorDetail(const QDBusError& error) {
  return error.message().isEmpty() ? error.name()
                                   : error.name() + QStringLiteral(": ") + error.message();
}

}  // namespace

LogindPowerControl::LogindPowerControl(const QDBusConnection& bus, ResumeListener& resume,
                                       QObject* parent)
    : QObject(parent), bus_(bus), resume_(resume) {
  // Without a bus, or when the subscription fails, watchingSleep_ stays false and sleep and
  // wake-up are never passed on.
  if (bus_.isConnected()) {
    watchingSleep_ =
        bus_.connect(QLatin1String(kService), QLatin1String(kPath), QLatin1String(kInterface),
                     QStringLiteral("PrepareForSleep"), this, SLOT(PrepareForSleep(bool)));
  }
  if (!watchingSleep_) qCWarning(lcPower) << "cannot watch logind's PrepareForSleep signal";
}

void LogindPowerControl::Act(PowerAction action, Completion done) {
  Ask(action, std::move(done), true);
}

void LogindPowerControl::CanAct(PowerAction action, Completion done) {
  Ask(action, std::move(done), false);
}

// thenAct is false for CanAct: the request stops after the question and reports Started when the
// action is allowed.
void LogindPowerControl::Ask(PowerAction action, Completion done, bool thenAct) {
  // Only this path calls done before Ask returns; the others call it later from the event loop.
  if (!bus_.isConnected()) {
    done({HibernateResult::Failed,
          QStringLiteral("no connection to the system bus: ") + ErrorDetail(bus_.lastError())});
    return;
  }
  // Asked first so a machine or user without the right gets a clear "refused", in place of
  // an error from the action itself.
  auto* watcher = new QDBusPendingCallWatcher(
      bus_.asyncCall(ManagerCall(QStringLiteral("Can") + Method(action))), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, action, done = std::move(done), thenAct](QDBusPendingCallWatcher* w) {
            CanAnswered(w, action, done, thenAct);
          });
}

void LogindPowerControl::CanAnswered(QDBusPendingCallWatcher* watcher, PowerAction action,
                                     const Completion& done, bool thenAct) {
  // deleteLater, because the watcher is still emitting the signal that led here.
  watcher->deleteLater();
  const QString question = QStringLiteral("Can") + Method(action) + QStringLiteral(": ");
  const QDBusPendingReply<QString> reply = *watcher;
  if (reply.isError()) {
    done({HibernateResult::Failed, question + ErrorDetail(reply.error())});
    return;
  }
  const QString answer = reply.value();
  // "challenge": allowed after an authorisation; logind decides when the action is called.
  if (answer != QLatin1String("yes") && answer != QLatin1String("challenge")) {
    done({HibernateResult::Refused, question + answer});
    return;
  }
  if (!thenAct) {
    done({HibernateResult::Started, QString()});
    return;
  }
  QDBusMessage call = ManagerCall(Method(action));
  call << false;  // not interactive: nobody may be at the screen to answer a prompt
  auto* next = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
  connect(next, &QDBusPendingCallWatcher::finished, this,
          [this, action, done](QDBusPendingCallWatcher* w) { ActAnswered(w, action, done); });
}

void LogindPowerControl::ActAnswered(QDBusPendingCallWatcher* watcher, PowerAction action,
                                     const Completion& done) {
  watcher->deleteLater();
  // The action's reply has no value to read. Started only means logind took the call, not that the
  // computer has gone down yet.
  if (watcher->isError()) {
    done({HibernateResult::Failed,
          Method(action) + QStringLiteral(": ") + ErrorDetail(watcher->error())});
    return;
  }
  done({HibernateResult::Started, QString()});
}

// start is true just before the sleep and false after the wake-up.
void LogindPowerControl::PrepareForSleep(bool start) {
  if (start)
    resume_.GoingToSleep();
  else
    resume_.ResumedFromSleep();
}

}  // namespace tesmo
