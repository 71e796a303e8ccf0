#include "power/logind_power_control.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>

namespace tesmo {

namespace {

Q_LOGGING_CATEGORY(lcPower, "tesmo.power", QtWarningMsg)

QDBusMessage ManagerCall(const char* method) {
  return QDBusMessage::createMethodCall(
      QLatin1String(LogindPowerControl::kService), QLatin1String(LogindPowerControl::kPath),
      QLatin1String(LogindPowerControl::kInterface), QLatin1String(method));
}

QString ErrorDetail(const QDBusError& error) {
  return error.message().isEmpty() ? error.name()
                                   : error.name() + QStringLiteral(": ") + error.message();
}

}  // namespace

LogindPowerControl::LogindPowerControl(const QDBusConnection& bus, ResumeListener& resume,
                                       QObject* parent)
    : QObject(parent), bus_(bus), resume_(resume) {
  if (bus_.isConnected()) {
    watchingSleep_ =
        bus_.connect(QLatin1String(kService), QLatin1String(kPath), QLatin1String(kInterface),
                     QStringLiteral("PrepareForSleep"), this, SLOT(PrepareForSleep(bool)));
  }
  if (!watchingSleep_) qCWarning(lcPower) << "cannot watch logind's PrepareForSleep signal";
}

void LogindPowerControl::Hibernate(Completion done) { Ask(std::move(done), true); }

void LogindPowerControl::CanHibernate(Completion done) { Ask(std::move(done), false); }

void LogindPowerControl::Ask(Completion done, bool thenHibernate) {
  if (!bus_.isConnected()) {
    done({HibernateResult::Failed,
          QStringLiteral("no connection to the system bus: ") + ErrorDetail(bus_.lastError())});
    return;
  }
  // Asked first so a machine or user without the right gets a clear "refused", in place of
  // an error from Hibernate itself.
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(ManagerCall("CanHibernate")), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, done = std::move(done), thenHibernate](QDBusPendingCallWatcher* w) {
            CanHibernateAnswered(w, done, thenHibernate);
          });
}

void LogindPowerControl::CanHibernateAnswered(QDBusPendingCallWatcher* watcher,
                                              const Completion& done, bool thenHibernate) {
  watcher->deleteLater();
  const QDBusPendingReply<QString> reply = *watcher;
  if (reply.isError()) {
    done({HibernateResult::Failed, QStringLiteral("CanHibernate: ") + ErrorDetail(reply.error())});
    return;
  }
  const QString answer = reply.value();
  // "challenge": allowed after an authorisation; logind decides when Hibernate is called.
  if (answer != QLatin1String("yes") && answer != QLatin1String("challenge")) {
    done({HibernateResult::Refused, QStringLiteral("CanHibernate: ") + answer});
    return;
  }
  if (!thenHibernate) {
    done({HibernateResult::Started, QString()});
    return;
  }
  QDBusMessage call = ManagerCall("Hibernate");
  call << false;  // not interactive: nobody may be at the screen to answer a prompt
  auto* next = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
  connect(next, &QDBusPendingCallWatcher::finished, this,
          [this, done](QDBusPendingCallWatcher* w) { HibernateAnswered(w, done); });
}

void LogindPowerControl::HibernateAnswered(QDBusPendingCallWatcher* watcher,
                                           const Completion& done) {
  watcher->deleteLater();
  if (watcher->isError()) {
    done({HibernateResult::Failed, QStringLiteral("Hibernate: ") + ErrorDetail(watcher->error())});
    return;
  }
  done({HibernateResult::Started, QString()});
}

void LogindPowerControl::PrepareForSleep(bool start) {
  if (start)
    resume_.GoingToSleep();
  else
    resume_.ResumedFromSleep();
}

}  // namespace tesmo
