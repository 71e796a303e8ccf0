#pragma once
// A step before the computer hibernates for a UPS: the network server uses it to tell the
// other computers on that UPS to shut down first and to wait for them a while.

#include <functional>

namespace tesmo {

class HibernationGate {
 public:
  virtual ~HibernationGate() = default;
  // The countdown of UPS `address` has run out. The gate must not block: it calls
  // proceed exactly once, now or later from the event loop, when the computer may
  // hibernate. Calls after the supervisor is gone, and further calls, do nothing.
  virtual void BeforeHibernate(int address, std::function<void()> proceed) = 0;
};

}  // namespace tesmo
