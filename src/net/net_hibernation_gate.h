#pragma once
// Before this computer hibernates for a UPS, the other machines on that UPS are told to
// shut down (FSD) and given until they have logged out, or HostSync has run out.

#include "net/net_ups_server.h"
#include "power/hibernation_gate.h"

namespace tesmo {

class NetHibernationGate final : public HibernationGate {
 public:
  explicit NetHibernationGate(NetUpsServer& server) : server_(server) {}
  void BeforeHibernate(int address, std::function<void()> proceed) override {
    server_.BeginShutdownSync(address, std::move(proceed));
  }

 private:
  NetUpsServer& server_;
};

}  // namespace tesmo
