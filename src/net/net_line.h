#pragma once
// The line layer of the network UPS protocol: cutting the byte stream into lines, splitting
// a line into words (blank-separated, "quoted" with backslash escapes) and quoting a value
// for a reply.

#include <optional>
#include <vector>

#include <QByteArray>
#include <QByteArrayView>

namespace tesmo {

// A request line longer than this (without its LF) closes the connection.
inline constexpr qsizetype kMaxNetLine = 512;

// Collects received bytes and hands out whole lines (LF-terminated, a CR before the LF
// dropped). Holds at most one partial line plus what was appended but not yet taken.
class NetLineReader {
 public:
  enum class Result { Line, NeedMore, TooLong };

  void Append(QByteArrayView data) { buffer_.append(data.data(), data.size()); }
  // The next line into *line, or NeedMore, or TooLong once a line exceeds kMaxNetLine.
  Result Next(QByteArray* line);
  qsizetype Buffered() const { return buffer_.size(); }

 private:
  QByteArray buffer_;
  qsizetype scanned_ = 0;  // bytes of buffer_ already known to hold no LF
};

// The words of one line. Nothing for a line whose quote or escape is left open.
std::optional<std::vector<QByteArray>> SplitNetLine(QByteArrayView line);

// text in double quotes, with " and \ escaped; control characters become blanks, so a reply
// can never be split into two lines.
QByteArray QuoteNetText(QByteArrayView text);

}  // namespace tesmo
