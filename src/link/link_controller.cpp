/*
 * Builds every link component on one store and wires them together, passing itself as PollTicker
 * and PortRestarter so that the scan, poll cycle and port reach each other through its forwarding
 * overrides. Members are built in declaration order, so each receives parts already constructed.
 */
#include "link/link_controller.h"

namespace tesmo {

LinkController::LinkController(UpsStateStore& store, const Settings& settings, const Clock& clock,
                               const LinkPorts& ports)
    : clock_(clock),
      line_(ports.Line),
      pump_(ports.Pump),
      requests_(store, ports.Line, ports.Trace),
      status_(store, clock, ports.Trace, ports.Events, ports.View, ports.Dormancy),
      selection_(store, settings, ports.MainUps, ports.Prompts),
      scan_(store, requests_, clock, settings, ports.Scan, ports.MainUps, selection_, *this),
      dispatcher_(store, status_, scan_, ports.Display, ports.Trace),
      poll_(store, requests_, scan_, clock, ports.View, ports.Events, ports.Trace, *this),
      port_(store, settings, clock, ports.Line, ports.Pump, dispatcher_, ports.Trace, *this,
            ports.Prompts) {
  // The scan supervisor measures from the last receive; until the first one, from now.
  store.LastReceiveEnd = clock.Now();
  line_.SetReceiveHandler([this](const QByteArray& chunk) { port_.Comm1ReceiveData(chunk); });
}

// The receive handler captures this, so it is cleared before the members are destroyed.
LinkController::~LinkController() { line_.SetReceiveHandler(nullptr); }

}  // namespace tesmo
