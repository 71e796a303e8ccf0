#pragma once
// What the link logic needs from the screen and from its own neighbours, one narrow
// interface per concern. The main window and the scan window implement the views; the
// tests use recording fakes.

#include <QString>

#include "state/ups_state_store.h"

namespace tesmo {

// Runs one poll tick. Lets the receive handler and the scan supervisor drive the poll
// cycle without owning it.
class PollTicker {
 public:
  virtual ~PollTicker() = default;
  virtual void PollTick() = 0;
};

// Closes and reopens the serial port after a long silence; false when the reopening failed.
class PortRestarter {
 public:
  virtual ~PortRestarter() = default;
  virtual bool RestartPort() = 0;
  // The port was open and has closed without being asked (a read error, the device gone).
  virtual bool PortLost() const = 0;
  // Every supervisor tick first: true while the port is held by another program and is only
  // tried again now and then; nobody is polled meanwhile, so no unit counts as lost.
  virtual bool WaitingForPort() { return false; }
};

// The scan progress window (ScanProgressWindow). It has no caption buttons: only the scan closes
// it, and the scan then ends itself, so closing the window must not call back into it.
class ScanView {
 public:
  virtual ~ScanView() = default;
  // Show without blocking, with this caption, the progress bar at 0 of 4 and no text.
  virtual void ShowScanWindow(const QString& caption) = 0;
  // progressBar to position (1..4) and progressLabel to text ("1 / 2").
  virtual void SetScanProgress(int position, const QString& text) = 0;
  virtual void CloseScanWindow() = 0;
};

// The main UPS block of the main window: selector, scan result label and the tab title.
class MainUpsView {
 public:
  virtual ~MainUpsView() = default;
  // MainUpsBox: replace its items and select the text (empty text = no selection).
  virtual void ShowSelector(const MainUpsSelector& selector) = 0;
  // ScanResult.
  virtual void ShowScanResult(const QString& text, LabelColour colour) = 0;
  // Tab text of UnitPage.
  virtual void SetMainUpsTitle(const QString& text) = 0;
  // The main UPS changed: apply the display layout of its machine type.
  virtual void ApplyMainUpsLayout() = 0;
};

// Modal conversations the link starts with the user.
class LinkPrompts {
 public:
  virtual ~LinkPrompts() = default;
  // The OK message box; returns once the user closed it.
  virtual void ShowOkMessage(const QString& text) = 0;
  // The software parameters dialog, modal, so the user can pick another port.
  virtual void ShowSoftwareParameters() = 0;
};

}  // namespace tesmo
