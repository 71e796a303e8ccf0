/*
 * Sends each DesktopNotification as an asynchronous Notify call to the session bus's notification
 * service, and hands it to the fallback when the bus is not connected or the call returns an
 * error. The id in each reply is kept per unit and slot, so the next notification in that slot
 * replaces it and CloseCountdown can withdraw a countdown. Per-unit counters of countdowns sent
 * and closed let a late reply find out that its countdown was already closed.
 */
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

// The levels of the notification specification's "urgency" hint.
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
  const bool countdown = n.Kind == AlertKind::CountdownStarted ||
                         n.Kind == AlertKind::HibernationFailed || n.Kind == AlertKind::PoweringOff;
  // Countdown kinds use slot 1 and all others slot 0, and an address outside the UPS range is
  // filed under 0. Each countdown call takes the next sent number, so a unit's third countdown
  // carries 3.
  const int slot = countdown ? 1 : 0;
  const int address = IsUpsAddress(n.Address) ? n.Address : 0;
  const std::uint64_t sent = countdown ? ++countdownSent_[address] : 0;
  QDBusMessage call =
      QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
  QVariantMap hints;
  hints.insert(QStringLiteral("urgency"),
               QVariant::fromValue<uchar>(n.Critical ? kUrgencyCritical : kUrgencyNormal));
  hints.insert(QStringLiteral("category"), QStringLiteral("device"));
  // A word about the window replaces no warning, and no warning replaces it.
  const bool ownSlot = n.Kind != AlertKind::HiddenToTray;
  // The second argument is the replaces id: HiddenToTray always sends 0, a new notification, while
  // other kinds replace their slot's last one. The final -1 leaves the timeout to the service.
  call << QStringLiteral("ZOV Izideve") << (ownSlot ? shown_[address][slot] : 0u)
       << (n.Critical ? QStringLiteral("dialog-warning") : QStringLiteral("dialog-information"))
       << n.Summary << n.Body << QStringList() << hints << -1;
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
  ++pending_;
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, n, address, slot, sent, ownSlot](QDBusPendingCallWatcher* w) {
            --pending_;
            const QDBusPendingReply<uint> reply = *w;
            if (reply.isError()) {
              // No notification service on this desktop (or it failed): the tray says it.
              if (fallback_) fallback_(n);
            } else {
              // Its countdown ended while the service was still answering.
              if (slot == 1 && countdownClosed_[address] >= sent)
                CloseId(reply.value());
              else if (ownSlot)
                shown_[address][slot] = reply.value();
            }
            w->deleteLater();
          });
}

void FreedesktopNotifier::CloseCountdown(int address) {
  if (!IsUpsAddress(address)) return;
  // Marks every countdown sent so far as closed. With 3 sent, closed becomes 3, so a reply still
  // pending for sent 3 is closed on arrival, while a later countdown with sent 4 is stored as
  // usual.
  countdownClosed_[address] = countdownSent_[address];
  const uint id = shown_[address][1];
  shown_[address][1] = 0;
  CloseId(id);
}

void FreedesktopNotifier::CloseId(uint id) {
  if (id == 0 || !bus_.isConnected()) return;
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService,
                                                     QStringLiteral("CloseNotification"));
  call << id;
  // Nothing to do with the answer: a notification the user closed already is no error worth
  // telling.
  bus_.asyncCall(call);
}

}  // namespace tesmo
