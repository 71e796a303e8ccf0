#pragma once
// The monitor's side of the serial line: opening it at start, reopening it after a long
// silence or a change of settings, closing it, and turning each received chunk into at most
// one candidate frame for the dispatcher. Frames are not assembled across chunks: a read
// ends after a pause on the line, so one answer arrives as one chunk.

#include <QByteArray>

#include "codec/trace_sink.h"
#include "config/settings.h"
#include "link/delay.h"
#include "link/link_ports.h"
#include "link/serial_line.h"
#include "protocol/response_dispatch.h"
#include "state/clock.h"
#include "state/ups_state_store.h"

namespace tesmo {

class LinkPort final : public PortRestarter {
 public:
  LinkPort(UpsStateStore& store, const Settings& settings, const Clock& clock, SerialLine& line,
           EventPump& pump, ResponseDispatcher& dispatcher, TraceSink& trace, PollTicker& ticker,
           LinkPrompts& prompts);

  // When the main window is first shown: open the port named in the settings. On failure
  // tell the user why and offer the software parameters dialog; start-up goes on either
  // way. Then wait 100 ms, start counting the silence and, with the port open, send the
  // first request (the machine query to address 1) at once. True when the port is open.
  // The caller starts the link supervisor timer afterwards.
  bool OpenPortAtStart();
  // After a long silence: close, wait until closed, open again. False when it stays closed.
  bool RestartPort() override;
  // The port was opened in this run and is closed now, though nobody but the line closed it.
  bool PortLost() const override;
  // New port or baud rate saved in the settings: close and open with them. On false,
  // LastOpenFailureText says why.
  bool ApplyPortSettings();
  // On exit.
  void ClosePort();
  // Why the last open failed, for the user (empty when it did not fail).
  QString LastOpenFailureText() const;

  // The receive handler: one chunk, as the line delivered it.
  void Comm1ReceiveData(const QByteArray& chunk);

 private:
  UpsStateStore& store_;
  const Settings& settings_;
  const Clock& clock_;
  SerialLine& line_;
  EventPump& pump_;
  ResponseDispatcher& dispatcher_;
  TraceSink& trace_;
  PollTicker& ticker_;
  LinkPrompts& prompts_;
  // The port stood open since it was last opened or closed on purpose.
  bool wasOpen_ = false;
};

}  // namespace tesmo
