#pragma once
// The communication trace: received chunks, sent frames, SOI/EOI positions, the outcome of
// the last exchange and counters for the UPS at address 1. Reports are dropped while the
// trace window is closed (TraceEnabled clear).

#include <array>
#include <functional>
#include <string_view>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "codec/request_kind.h"
#include "codec/trace_sink.h"
#include "state/ups_state_store.h"

namespace tesmo {

class CommunicationTrace final : public TraceSink {
 public:
  static constexpr int kMemoLimit = 100;
  static inline const QString kOkStatus = QString::fromUtf8("数据接收正常!");

  explicit CommunicationTrace(UpsStateStore& store);

  // TraceSink
  void ShowTraceStatus(const QString& text) override;
  void TraceSentFrame(std::string_view frame) override;
  void TraceReceivedChunk(const QByteArray& chunk) override;
  void TraceChunkPositions(const QByteArray& chunk, int p7E, int p0D) override;
  void TraceValidFrame(std::string_view frame) override;

  // Window open/closed; the trace button toggles tracing while it is open.
  void SetEnabled(bool on);
  bool Enabled() const { return store_.TraceEnabled; }
  void SetCounting(bool on) { counting_ = on; }
  bool Counting() const { return counting_; }
  void ResetCounters();

  const QStringList& ReceivedLines() const { return receivedLines_; }  // received chunks
  const QStringList& SentLines() const { return sentLines_; }          // sent frames
  const QStringList& PositionLines() const { return positionLines_; }  // status-request positions
  QString Status() const { return status_; }
  bool StatusIsOk() const { return status_ == kOkStatus; }
  int Position7E() const { return p7E_; }
  int Position0D() const { return p0D_; }
  // Whether a counter's edit shows it: each is empty after a reset until it counts again.
  // 0 sent, 1 received, 2 valid.
  bool CounterShown(int which) const { return countersShown_[which]; }
  int SentCountValue() const { return store_.SentCount; }
  int ReceivedCountValue() const { return store_.ReceivedCount; }
  int ValidCountValue() const { return store_.ValidCount; }

  // Called after every change, so the window can redraw.
  void SetChangedHandler(std::function<void()> handler) { changed_ = std::move(handler); }

 private:
  static void AddLine(QStringList& memo, const QString& line);
  static QString Printable(QByteArrayView bytes);
  bool CountsForUnitOne(QByteArrayView text) const;
  void Changed();

  UpsStateStore& store_;
  bool counting_ = false;
  std::array<bool, 3> countersShown_{true, true, true};
  QStringList receivedLines_, sentLines_, positionLines_;
  QString status_;
  int p7E_ = 0;
  int p0D_ = 0;
  std::function<void()> changed_;
};

}  // namespace tesmo
