/*
 * Records what the serial link sends and receives, for the trace window. A report is dropped
 * unless the store's TraceEnabled is set. Otherwise it becomes a printable line in a memo capped
 * near kMemoLimit, and, while counting is on, store counters are bumped for frames addressed to
 * unit 1. An accepted report ends by calling the changed handler so the window can redraw.
 */
#include "link/communication_trace.h"

namespace tesmo {

CommunicationTrace::CommunicationTrace(UpsStateStore& store) : store_(store) {}

void CommunicationTrace::AddLine(QStringList& memo, const QString& line) {
  // A memo is emptied before a line is added once it holds more than the limit.
  if (memo.size() > kMemoLimit) memo.clear();
  memo << line;
}

// CR becomes <CR>, and other control or non-ASCII bytes become two uppercase hex digits in angle
// brackets. For example, the bytes 0x7E 0x0D 0x0A give "~<CR><0A>".
QString CommunicationTrace::Printable(QByteArrayView bytes) {
  QString text;
  text.reserve(bytes.size());
  for (char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    if (u == '\r')
      text += QStringLiteral("<CR>");
    else if (u < 0x20 || u >= 0x7F)
      text += QStringLiteral("<%1>").arg(u, 2, 16, QLatin1Char('0')).toUpper();
    else
      text += QLatin1Char(c);
  }
  return text;
}

bool CommunicationTrace::CountsForUnitOne(QByteArrayView text) const {
  // Characters 4 and 5 (the ADR of a frame starting with "~").
  return counting_ && text.size() >= 5 && text.sliced(3, 2) == "01";
}

void CommunicationTrace::Changed() {
  if (changed_) changed_();
}

void CommunicationTrace::ShowTraceStatus(const QString& text) {
  if (!Enabled()) return;
  status_ = text;
  Changed();
}

void CommunicationTrace::TraceSentFrame(std::string_view frame) {
  if (!Enabled()) return;
  const QByteArrayView bytes(frame.data(), static_cast<qsizetype>(frame.size()));
  AddLine(sentLines_, Printable(bytes));
  if (CountsForUnitOne(bytes)) {
    ++store_.SentCount;
    countersShown_[0] = true;
  }
  Changed();
}

void CommunicationTrace::TraceReceivedChunk(const QByteArray& chunk) {
  if (!Enabled()) return;
  AddLine(receivedLines_, Printable(chunk));
  if (CountsForUnitOne(chunk)) {
    ++store_.ReceivedCount;
    countersShown_[1] = true;
  }
  Changed();
}

// Only chunks arriving while a status request is pending are logged, but the latest positions are
// kept for every chunk.
void CommunicationTrace::TraceChunkPositions(const QByteArray& chunk, int p7E, int p0D) {
  if (!Enabled()) return;
  if (positionLines_.size() > kMemoLimit) positionLines_.clear();
  if (store_.IsPending(RequestKind::Status)) {
    positionLines_ << QStringLiteral("bufferLength: %1   7E: %2   0D: %3   (%4)")
                          .arg(chunk.size())
                          .arg(p7E)
                          .arg(p0D)
                          .arg(Printable(chunk));
  }
  p7E_ = p7E;
  p0D_ = p0D;
  Changed();
}

// Unlike the other reports, this one notifies only when a counter moved.
void CommunicationTrace::TraceValidFrame(std::string_view frame) {
  if (!Enabled()) return;
  if (CountsForUnitOne(QByteArrayView(frame.data(), static_cast<qsizetype>(frame.size())))) {
    ++store_.ValidCount;
    countersShown_[2] = true;
    Changed();
  }
}

void CommunicationTrace::SetEnabled(bool on) {
  store_.TraceEnabled = on;
  Changed();
}

void CommunicationTrace::ResetCounters() {
  store_.SentCount = store_.ReceivedCount = store_.ValidCount = 0;
  countersShown_.fill(false);
  Changed();
}

}  // namespace tesmo
