#pragma once
// The serial line as the link logic sees it: a port that opens and closes, takes request
// frames without blocking, and hands over each received chunk on the GUI thread. SerialLink
// is the real one; tests drive the poll cycle through a fake line.

#include <cstdint>
#include <functional>

#include <QByteArray>
#include <QString>

#include "protocol/frame_sender.h"

namespace tesmo {

// Why a port did not open, in terms a person can act on.
struct PortOpenFailure {
  enum class Kind { None, NoSuchDevice, PermissionDenied, Busy, Other };
  Kind Reason = Kind::None;
  QString Device;  // the device path that was tried
  QString Detail;  // the system's own words, for Other
  QString Holder;  // Busy: the program holding the port ("tesmod (pid 812)"), when known
};

// One or two sentences for the user, in the chosen language (true = Chinese).
QString PortOpenFailureText(const PortOpenFailure& failure, bool chinese);

class SerialLine : public FrameSender {
 public:
  using ChunkHandler = std::function<void(const QByteArray& chunk)>;

  // Receives every completed read (a chunk); replaces any earlier handler.
  virtual void SetReceiveHandler(ChunkHandler handler) = 0;
  // Port name (COM1..COM4 or a device path) and baud rate for the next Open.
  virtual void SetPort(const QString& name, std::int32_t baudRate) = 0;
  // Opens with the line settings; an open port stays open. On false, LastOpenFailure says why.
  virtual bool Open() = 0;
  // Closes if open; nothing otherwise.
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  virtual PortOpenFailure LastOpenFailure() const = 0;
};

}  // namespace tesmo
