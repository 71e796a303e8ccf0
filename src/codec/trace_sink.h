#pragma once
// Reports to the communication trace window. Every report is dropped while that window is
// closed; the implementation decides, the callers always report.

#include <string_view>

#include <QByteArray>
#include <QString>

namespace tesmo {

class TraceSink {
 public:
  virtual ~TraceSink() = default;
  // The status line: outcome of the last exchange.
  virtual void ShowTraceStatus(const QString& text) = 0;
  // A request frame that has just gone out.
  virtual void TraceSentFrame(std::string_view frame) = 0;
  // A received chunk, before it is cut into a frame.
  virtual void TraceReceivedChunk(const QByteArray& chunk) = 0;
  // Positions (1-based, 0 = not found) of "~" and CR in the last chunk.
  virtual void TraceChunkPositions(const QByteArray& chunk, int p7E, int p0D) = 0;
  // A frame that passed validation.
  virtual void TraceValidFrame(std::string_view frame) = 0;
};

class NullTraceSink final : public TraceSink {
 public:
  void ShowTraceStatus(const QString&) override {}
  void TraceSentFrame(std::string_view) override {}
  void TraceReceivedChunk(const QByteArray&) override {}
  void TraceChunkPositions(const QByteArray&, int, int) override {}
  void TraceValidFrame(std::string_view) override {}
};

}  // namespace tesmo
