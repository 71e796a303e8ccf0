#include "net/login_throttle.h"

#include <algorithm>

namespace tesmo {

namespace {
bool Expired(qint64 last, qint64 now) {
  const qint64 age = now - last;
  return age >= LoginThrottle::kForgetAfterMs || age < 0;
}
}  // namespace

void LoginThrottle::Forget(qint64 now) {
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (Expired(it->Last, now)) {
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
  while (entries_.size() >= kMaxAddresses) {
    auto oldest = entries_.begin();
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
      if (it->Last < oldest->Last) oldest = it;
    entries_.erase(oldest);
  }
}

std::int64_t LoginThrottle::Failure(const QString& peer, const QDateTime& now) {
  const qint64 ms = now.toMSecsSinceEpoch();
  Forget(ms);
  Entry& e = entries_[peer];
  e.Count = std::min(e.Count + 1, 30);
  e.Last = ms;
  std::int64_t delay = kFirstDelayMs;
  for (int i = 1; i < e.Count && delay < kMaxDelayMs; ++i) delay *= 2;
  return std::min(delay, kMaxDelayMs);
}

void LoginThrottle::Success(const QString& peer) { entries_.remove(peer); }

int LoginThrottle::Failures(const QString& peer, const QDateTime& now) const {
  const auto it = entries_.constFind(peer);
  if (it == entries_.cend()) return 0;
  return Expired(it->Last, now.toMSecsSinceEpoch()) ? 0 : it->Count;
}

}  // namespace tesmo
