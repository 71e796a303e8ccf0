/*
 * Runs the address scan over the shared UpsStateStore. StartScan clears the selector and the
 * result text and opens the scan window. From then on, each poll tick calls ScanStep, which moves
 * DiscoveryIndex to the next address and sends the probe there. An answer lands in
 * RecordScanAnswer, and SuperviseScan handles silence once a second. An answer at the last
 * address, or silence there, leads to EndScan, which fills the selector and lets a new scan start.
 */
#include "link/ups_scan.h"

#include "state/bi_text.h"

namespace tesmo {

namespace {
constexpr BiText kScanCaption = {"设备查询", "UPS Search"};
constexpr BiText kNoUpsOnline = {"没有UPS被联机!", "Not UPS is online !"};
}  // namespace

UpsScan::UpsScan(UpsStateStore& store, RequestSender& requests, const Clock& clock,
                 const Settings& settings, ScanView& scanView, MainUpsView& mainView,
                 MainUpsSelection& selection, PollTicker& ticker)
    : store_(store),
      requests_(requests),
      clock_(clock),
      settings_(settings),
      scanView_(scanView),
      mainView_(mainView),
      selection_(selection),
      ticker_(ticker) {}

void UpsScan::StartScan() {
  UpsStateStore& s = store_;
  // ScanAllowed is zero while a scan runs, so a second press does nothing; EndScan sets it to -1,
  // which is nonzero and lets the next press through.
  if (!s.ScanAllowed) return;
  scanView_.ShowScanWindow(kScanCaption.Pick(settings_.Language));
  s.DiscoveryActive = true;
  s.DiscoveryIndex = 0;
  s.ScanAllowed = 0;
  s.Selector.Items.clear();
  s.Selector.Text.clear();
  s.ScanResultText.clear();
  mainView_.ShowSelector(s.Selector);
  mainView_.ShowScanResult(s.ScanResultText, s.ScanResultColour);
}

void UpsScan::ScanStep() {
  UpsStateStore& s = store_;
  // Once the last address has been probed, further ticks send nothing until the scan ends.
  if (s.DiscoveryIndex >= kMaxUps) return;
  ++s.DiscoveryIndex;
  // The probe flag stays raised for the whole scan, so every probe is this request.
  if (s.DiscoveryIndex == 1) s.Raise(RequestKind::ManufacturerInfo);
  s.AwaitingResponse = true;
  // The index doubles as the address, so the probes go to 1, 2 and on up to kMaxUps.
  s.TargetAddress = static_cast<std::uint8_t>(s.DiscoveryIndex);
  requests_.SendPendingRequest();
  // Progress reads found over probed: after three probes with one answer it shows "1 / 3".
  scanView_.SetScanProgress(
      s.DiscoveryIndex,
      QStringLiteral("%1 / %2").arg(s.Selector.Items.size()).arg(s.DiscoveryIndex));
}

void UpsScan::RecordScanAnswer() {
  UpsStateStore& s = store_;
  s.AwaitingResponse = false;
  const QString address = QString::number(s.ResponseAddress);
  s.Selector.Items.append(address);
  // Addresses are joined by two spaces, so units 1 and 3 answering gives "1  3".
  if (s.ScanResultText.isEmpty())
    s.ScanResultText = address;
  else
    s.ScanResultText += QStringLiteral("  ") + address;
  mainView_.ShowSelector(s.Selector);
  mainView_.ShowScanResult(s.ScanResultText, s.ScanResultColour);
  // An answer at the last address ends the scan at once; after an earlier answer the next tick
  // sends the next probe.
  if (s.DiscoveryIndex == kMaxUps) CloseAndEnd();
}

void UpsScan::SuperviseScan() {
  UpsStateStore& s = store_;
  if (!s.DiscoveryActive) return;
  const QDateTime now = clock_.Now();
  // Nothing happens until a full kScanCheckMs has passed since the last received chunk or the last
  // time-out handled here.
  if (ElapsedMilliseconds(s.LastReceiveEnd, now) < kScanCheckMs) return;

  if (!s.AwaitingResponse) {
    ticker_.PollTick();
    return;
  }
  ++s.ScanRetryCount;
  // On the first silence the probe is sent again and the clock restarted, so the next verdict
  // comes a second later; a second silence either ends the scan or skips the address.
  if (s.ScanRetryCount == 1) {
    s.LastReceiveEnd = now;
    requests_.SendPendingRequest();  // the probe once more
  } else if (s.DiscoveryIndex == kMaxUps) {
    CloseAndEnd();
    s.ScanRetryCount = 0;
    s.LastReceiveEnd = now;
    ticker_.PollTick();
  } else {
    // A silent address is skipped; the tick probes the next one.
    s.ScanRetryCount = 0;
    s.AwaitingResponse = false;
    s.LastReceiveEnd = now;
    ticker_.PollTick();
  }
}

void UpsScan::CloseAndEnd() {
  scanView_.CloseScanWindow();
  EndScan();
}

void UpsScan::EndScan() {
  UpsStateStore& s = store_;
  s.AwaitingResponse = false;
  s.Lower(RequestKind::ManufacturerInfo);
  s.DiscoveryActive = false;
  s.DiscoveryIndex = 0;
  if (!s.Selector.Items.isEmpty()) {
    // Selecting the first item is not a user's pick: no change handler, no message.
    s.Selector.Text = s.Selector.Items.first();
    s.ScanResultColour = LabelColour::Blue;
  } else {
    s.ScanResultText = kNoUpsOnline.Pick(settings_.Language);
    s.ScanResultColour = LabelColour::Red;
    s.Selector.Text.clear();
  }
  mainView_.ShowSelector(s.Selector);
  mainView_.ShowScanResult(s.ScanResultText, s.ScanResultColour);
  selection_.UpdateMainUpsTitle();
  s.ScanAllowed = -1;
}

}  // namespace tesmo
