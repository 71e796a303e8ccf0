#include "ui/desktop_notifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace tesmo {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

constexpr uchar kUrgencyNormal = 1;
constexpr uchar kUrgencyCritical = 2;

}  // namespace

FreedesktopNotifier::FreedesktopNotifier(Fallback fallback, QDBusConnection bus, QObject* parent)
    : QObject(parent), fallback_(std::move(fallback)), bus_(std::move(bus)) {}

void FreedesktopNotifier::Notify(const DesktopNotification& n) {
  if (!bus_.isConnected()) {
    if (fallback_) fallback_(n);
    return;
  }
  const int slot = n.Kind == AlertKind::CountdownStarted ? 1 : 0;
  const int address = IsUpsAddress(n.Address) ? n.Address : 0;
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
  QVariantMap hints;
  hints.insert(QStringLiteral("urgency"),
               QVariant::fromValue<uchar>(n.Critical ? kUrgencyCritical : kUrgencyNormal));
  hints.insert(QStringLiteral("category"), QStringLiteral("device"));
  call << QStringLiteral("ZOV Izideve") << shown_[address][slot]
       << (n.Critical ? QStringLiteral("dialog-warning") : QStringLiteral("dialog-information"))
       << n.Summary << n.Body << QStringList() << hints << -1;
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
  ++pending_;
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, n, address, slot](QDBusPendingCallWatcher* w) {
            --pending_;
            const QDBusPendingReply<uint> reply = *w;
            if (reply.isError()) {
              // No notification service on this desktop (or it failed): the tray says it.
              if (fallback_) fallback_(n);
            } else {
              shown_[address][slot] = reply.value();
            }
            w->deleteLater();
          });
}

}  // namespace tesmo
