/*
 * Keeps failure counts for address keys ("a ") and account keys ("u ") in one hash. Hold turns the
 * counts into the delay the next refusal would get. Failure takes that delay, at least the first
 * step, and then raises both counts. Counts read as zero once expired, but only Failure prunes and
 * caps the table.
 */
#include "net/login_throttle.h"

#include <algorithm>

namespace tesmo {

namespace {

bool Expired(qint64 last, qint64 now) {
  const qint64 age = now - last;
  // A negative age, left by a clock set back, also counts as expired, so no count stays stuck in
  // the future.
  return age >= LoginThrottle::kForgetAfterMs || age < 0;
}

// The hold after count failures.
std::int64_t DelayAfter(int count) {
  if (count <= 0) return 0;
  std::int64_t delay = LoginThrottle::kFirstDelayMs;
  // Doubling stops at the cap, so a large count cannot overflow: 1 gives 1000 ms, 2 gives 2000 ms,
  // and 3 or more give 4000 ms.
  for (int i = 1; i < count && delay < LoginThrottle::kMaxDelayMs; ++i) delay *= 2;
  return std::min(delay, LoginThrottle::kMaxDelayMs);
}

}  // namespace

int LoginThrottle::Count(const QString& key, qint64 now) const {
  const auto it = entries_.constFind(key);
  if (it == entries_.cend() || Expired(it->Last, now)) return 0;
  return it->Count;
}

void LoginThrottle::Forget(qint64 now) {
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (Expired(it->Last, now)) {
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
  // Eviction stops one below the limit, which leaves room for the entry Failure adds next; each
  // pass scans the whole hash for the smallest Last.
  while (entries_.size() >= kMaxEntries) {
    auto oldest = entries_.begin();
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
      if (it->Last < oldest->Last) oldest = it;
    entries_.erase(oldest);
  }
}

std::int64_t LoginThrottle::Hold(const QString& peer, const QByteArray& account,
                                 const QDateTime& now) const {
  const qint64 ms = now.toMSecsSinceEpoch();
  // One step beyond the failures so far: a refusal now would be held exactly as long.
  const int byAddress = Count(AddressKey(peer), ms);
  // Example: two recent failures from the address give DelayAfter(3), 4000 ms.
  std::int64_t hold = byAddress > 0 ? DelayAfter(byAddress + 1) : 0;
  const int byAccount = account.isEmpty() ? 0 : Count(AccountKey(account), ms);
  if (byAccount > 0) hold = std::max(hold, DelayAfter(byAccount + 1));
  return hold;
}

std::int64_t LoginThrottle::Failure(const QString& peer, const QByteArray& account,
                                    const QDateTime& now) {
  const std::int64_t hold = std::max(Hold(peer, account, now), kFirstDelayMs);
  const qint64 ms = now.toMSecsSinceEpoch();
  auto count = [&](const QString& key) {
    // The count is read before Forget, so evicting this very key as the oldest does not lose it.
    // An expired key reads 0 either way.
    const int before = Count(key, ms);
    Forget(ms);
    Entry& e = entries_[key];
    // Capped at 30, well past where DelayAfter already gives the maximum.
    e.Count = std::min(before + 1, 30);
    e.Last = ms;
  };
  count(AddressKey(peer));
  if (!account.isEmpty()) count(AccountKey(account));
  return hold;
}

int LoginThrottle::AddressFailures(const QString& peer, const QDateTime& now) const {
  return Count(AddressKey(peer), now.toMSecsSinceEpoch());
}

int LoginThrottle::AccountFailures(const QByteArray& account, const QDateTime& now) const {
  return Count(AccountKey(account), now.toMSecsSinceEpoch());
}

}  // namespace tesmo
