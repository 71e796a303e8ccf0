#pragma once
// The serial line on a QSerialPort: 8 data bits, no parity, 1 stop bit, XON/XOFF, DTR and
// RTS on. Received bytes are gathered into chunks the way the UPS protocol expects them:
// a chunk ends after 300 ms without a byte, or at once when it reaches 2048 bytes. Each
// chunk goes to the receive handler on the thread that owns the link (the GUI thread).

#include <QSerialPort>
#include <QTimer>

#include "link/serial_line.h"

namespace tesmo {

inline constexpr int kReadPauseMs = 300;
inline constexpr qsizetype kMaxChunkBytes = 2048;

// COM1..COM4 name the first four serial ports (/dev/ttyS0..3 on Linux); any other name is a
// device path, and a bare name such as ttyUSB0 lies under /dev.
QString DevicePathOf(const QString& portName);

// What the port list of the software parameters offers: COM1..COM4, then the serial
// devices the system reports (USB adapters and the like). A typed path is accepted too.
QStringList AvailablePortNames();

// The program that holds a lock on the device, as "name (pid n)"; empty when none is found.
QString PortHolder(const QString& device);

// Why an open failed, from Qt's error and what the file system says about the device.
PortOpenFailure::Kind ClassifyOpenFailure(QSerialPort::SerialPortError error, bool deviceExists,
                                          bool deviceAccessible);

class SerialLink final : public SerialLine {
 public:
  SerialLink();
  ~SerialLink() override;
  SerialLink(const SerialLink&) = delete;
  SerialLink& operator=(const SerialLink&) = delete;

  void SetReceiveHandler(ChunkHandler handler) override;
  void SetPort(const QString& name, std::int32_t baudRate) override;
  bool Open() override;
  void Close() override;
  bool IsOpen() const override;
  PortOpenFailure LastOpenFailure() const override { return failure_; }

  // Queues the frame and returns; the port writes it when the line can take it. A closed
  // port drops it.
  void SendRequestFrame(std::string_view frame) override;

 private:
  void OnReadyRead();
  void OnReadPause();
  void OnError(QSerialPort::SerialPortError error);
  void Deliver(const QByteArray& chunk);

  QSerialPort port_;
  QTimer readPause_;
  QByteArray pending_;
  ChunkHandler handler_;
  QString name_ = QStringLiteral("COM1");
  std::int32_t baudRate_ = 2400;
  PortOpenFailure failure_;
};

}  // namespace tesmo
