#pragma once
// A serial line in memory: it records every frame written and hands the test's chunks to
// the receive handler, as the serial layer does after a read.

#include <functional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QString>

#include "link/serial_line.h"

namespace tesmo::test {

class FakeLine final : public SerialLine {
 public:
  void SetReceiveHandler(ChunkHandler handler) override { handler_ = std::move(handler); }
  void SetPort(const QString& name, std::int32_t baudRate) override;
  bool Open() override;
  void Close() override;
  bool IsOpen() const override { return open_; }
  PortOpenFailure LastOpenFailure() const override { return failure_; }
  void SendRequestFrame(std::string_view frame) override;

  // Hands a chunk to the receive handler, as the serial layer does after a read.
  void Deliver(const QByteArray& chunk);
  // A read error: the serial layer closes the port by itself.
  void LoseDevice() { open_ = false; }

  bool OpenSucceeds = true;
  PortOpenFailure::Kind FailWith = PortOpenFailure::Kind::NoSuchDevice;
  int CloseFailures = 0;  // closes that leave the port open
  int OpenCalls = 0;
  int CloseCalls = 0;
  int Dropped = 0;  // frames written while closed
  QString Name;
  std::int32_t BaudRate = 0;
  std::vector<std::string> Frames;
  std::function<void(std::string_view)> OnSend;
  std::function<void(bool)> OnOpen;

 private:
  ChunkHandler handler_;
  bool open_ = false;
  PortOpenFailure failure_;
};

}  // namespace tesmo::test
