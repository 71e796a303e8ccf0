/*
 * Implements the in-memory serial line. Open counts each call and either fails with the configured
 * kind, telling OnOpen false, or opens, tells OnOpen true and clears the failure. Close can be
 * made to leave the port open a set number of times. Frames sent while closed are counted in
 * Dropped instead of being recorded.
 */
#include "support/fake_line.h"

namespace tesmo::test {

void FakeLine::SetPort(const QString& name, std::int32_t baudRate) {
  Name = name;
  BaudRate = baudRate;
}

bool FakeLine::Open() {
  ++OpenCalls;
  if (open_) return true;
  if (!OpenSucceeds) {
    failure_ = {FailWith, QStringLiteral("/dev/ttyS0"), {}, {}};
    if (OnOpen) OnOpen(false);
    return false;
  }
  open_ = true;
  failure_ = {};
  if (OnOpen) OnOpen(true);
  return true;
}

void FakeLine::Close() {
  ++CloseCalls;
  if (CloseFailures > 0) {
    --CloseFailures;
    return;
  }
  open_ = false;
}

void FakeLine::SendRequestFrame(std::string_view frame) {
  if (!open_) {
    ++Dropped;
    return;
  }
  Frames.emplace_back(frame);
  if (OnSend) OnSend(frame);
}

void FakeLine::Deliver(const QByteArray& chunk) {
  if (handler_) handler_(chunk);
}

}  // namespace tesmo::test
