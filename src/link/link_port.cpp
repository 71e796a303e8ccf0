#include "link/link_port.h"

#include <algorithm>

#include "link/poll_cycle.h"
#include "state/bi_text.h"

namespace tesmo {

namespace {
constexpr BiText kPortNotOpened = {"通讯串口尚未被打开!", "Serial port is not opened!"};
constexpr std::uint32_t kStartWaitMs = 100;
constexpr std::uint32_t kCloseWaitMs = 10;
}  // namespace

LinkPort::LinkPort(UpsStateStore& store, const Settings& settings, const Clock& clock,
                   SerialLine& line, EventPump& pump, ResponseDispatcher& dispatcher,
                   TraceSink& trace, PollTicker& ticker, LinkPrompts& prompts)
    : store_(store),
      settings_(settings),
      clock_(clock),
      line_(line),
      pump_(pump),
      dispatcher_(dispatcher),
      trace_(trace),
      ticker_(ticker),
      prompts_(prompts) {}

bool LinkPort::OpenPortAtStart() {
  line_.SetPort(settings_.ComName, settings_.BaudRate);
  wasOpen_ = line_.Open();
  if (!wasOpen_ && !WaitIfBusy()) {
    // The reason goes on a line of its own under the usual message.
    QString message = kPortNotOpened.Pick(settings_.Language);
    const QString reason = LastOpenFailureText();
    if (!reason.isEmpty()) message += QLatin1Char('\n') + reason;
    prompts_.ShowOkMessage(message);
    prompts_.ShowSoftwareParameters();
  }
  Delay(clock_, pump_, kStartWaitMs);
  store_.LastReceiveStart = clock_.Now();
  store_.LastReceiveStartMs = clock_.MonotonicMilliseconds();
  if (!line_.IsOpen()) return false;
  StartPollingNow();
  return true;
}

void LinkPort::StartPollingNow() {
  store_.LastReceiveStart = clock_.Now();
  store_.LastReceiveStartMs = clock_.MonotonicMilliseconds();
  // The machine round starts at once instead of after the supervisor's silence rule has
  // found the new line silent (two ticks): the first values are on screen a second or two
  // sooner. Its answer keeps the cycle going as always.
  store_.TickCount = std::max(store_.TickCount, kMachineRoundTicks - 1);
  ticker_.PollTick();
}

bool LinkPort::WaitIfBusy() {
  if (!retryBusy_ || line_.LastOpenFailure().Reason != PortOpenFailure::Kind::Busy) {
    StopWaiting();
    return false;
  }
  nextBusyTryMs_ = clock_.MonotonicMilliseconds() + kBusyRetryMs;
  if (busyListener_) busyListener_();
  return true;
}

void LinkPort::StopWaiting() {
  if (!nextBusyTryMs_) return;
  nextBusyTryMs_.reset();
  if (busyListener_) busyListener_();
}

bool LinkPort::WaitForBusyPort() {
  if (!nextBusyTryMs_) return false;
  if (line_.IsOpen()) {
    StopWaiting();
    return false;
  }
  const std::int64_t now = clock_.MonotonicMilliseconds();
  if (now < *nextBusyTryMs_) return true;
  line_.SetPort(settings_.ComName, settings_.BaudRate);
  if (!line_.Open()) {
    // Whatever keeps it closed now, it is tried again; the listener shows the new reason.
    nextBusyTryMs_ = now + kBusyRetryMs;
    if (busyListener_) busyListener_();
    return true;
  }
  wasOpen_ = true;
  StopWaiting();
  StartPollingNow();
  return true;
}

bool LinkPort::RestartPort() {
  do {
    line_.Close();
    Delay(clock_, pump_, kCloseWaitMs);
  } while (line_.IsOpen());
  // A lost port stays lost until it opens again, so the next tick tries again; one taken
  // by another program meanwhile is waited for.
  const bool opened = line_.Open();
  if (opened) wasOpen_ = true;
  if (!opened) WaitIfBusy();
  return opened;
}

bool LinkPort::ApplyPortSettings() {
  line_.Close();
  line_.SetPort(settings_.ComName, settings_.BaudRate);
  wasOpen_ = line_.Open();
  if (wasOpen_)
    StopWaiting();
  else
    WaitIfBusy();
  return wasOpen_;
}

void LinkPort::ClosePort() {
  line_.Close();
  wasOpen_ = false;
  StopWaiting();
}

bool LinkPort::PortLost() const { return wasOpen_ && !line_.IsOpen(); }

QString LinkPort::LastOpenFailureText() const {
  return PortOpenFailureText(line_.LastOpenFailure(), settings_.Language);
}

void LinkPort::Comm1ReceiveData(const QByteArray& chunk) {
  UpsStateStore& s = store_;
  s.LastReceiveStart = clock_.Now();
  s.LastReceiveStartMs = clock_.MonotonicMilliseconds();

  // The length travels as 16 bits; a chunk is never longer than 2048 bytes anyway.
  const QByteArray text = chunk.left(chunk.size() & 0xFFFF);
  const qsizetype length = text.size();
  trace_.TraceReceivedChunk(text);

  qsizetype p7E = text.indexOf(kSoi) + 1;  // 1-based, 0 = none
  qsizetype p0D = text.indexOf(kEoi) + 1;
  trace_.TraceChunkPositions(text, static_cast<int>(p7E), static_cast<int>(p0D));
  // Without "~" the span starts at the first byte; without CR it runs to the last.
  if (p7E == 0) p7E = 1;
  if (p0D == 0) p0D = length;

  if (p7E < p0D) {
    const QByteArray span = text.mid(p7E - 1, p0D - p7E + 1);
    if (s.RxFrame.Assign(std::string_view(span.constData(), static_cast<std::size_t>(span.size()))))
      dispatcher_.HandleResponseFrame(s.RxFrame.Text());
    else
      trace_.ShowTraceStatus(QString::fromUtf8("长度校验不正确!"));  // longer than any frame
  } else {
    trace_.ShowTraceStatus(QString::fromUtf8("接收的协议无7E或0D!"));
  }

  s.LastReceiveEnd = clock_.Now();
  ticker_.PollTick();
}

}  // namespace tesmo
