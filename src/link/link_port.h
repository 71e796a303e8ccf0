#pragma once
// The monitor's side of the serial line: opening it at start, reopening it after a long
// silence or a change of settings, closing it, and turning each received chunk into at most
// one candidate frame for the dispatcher. Frames are not assembled across chunks: a read
// ends after a pause on the line, so one answer arrives as one chunk.

#include <cstdint>
#include <functional>
#include <optional>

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

  // The desktop program: a port held by another program (the service, a terminal) is not
  // a question for the user. It is tried again every 10 s, as the service does, and until it
  // opens nobody is polled, so the line is not shown as lost. Off: the user is asked.
  void SetRetryBusyPort(bool on) { retryBusy_ = on; }
  // The last try found the port held by another program; it is being tried again.
  bool WaitingForBusyPort() const { return nextBusyTryMs_.has_value(); }
  // From the link supervisor, every tick: tries the port when its time has come. True
  // while waiting, and on the tick the port opened (that tick sent the first request).
  bool WaitForBusyPort();
  // Told when the waiting begins, after each try that failed, and when the port opened.
  void SetBusyPortListener(std::function<void()> listener) { busyListener_ = std::move(listener); }
  static constexpr std::int64_t kBusyRetryMs = 10000;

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

  // After a failed open: waits for a busy port when that is wanted; true when it does.
  bool WaitIfBusy();
  void StopWaiting();
  // The port has just opened: the silence is counted anew and the machine round starts.
  void StartPollingNow();
  bool retryBusy_ = false;
  std::optional<std::int64_t> nextBusyTryMs_;
  std::function<void()> busyListener_;
};

}  // namespace tesmo
