/*
 * Splits a received byte stream into request lines, splits each line into words, and quotes reply
 * values. NetLineReader keeps the unread bytes in buffer_, and scanned_ marks how far they have
 * already been searched for an LF. The next search starts there, so a long partial line is never
 * scanned twice.
 */
#include "net/net_line.h"

namespace tesmo {

NetLineReader::Result NetLineReader::Next(QByteArray* line) {
  const qsizetype lf = buffer_.indexOf('\n', scanned_);
  if (lf < 0) {
    scanned_ = buffer_.size();
    // The partial line may end in the CR of its CR LF.
    const qsizetype size = buffer_.size();
    // One byte over the limit is tolerated when it is a CR, because its LF may still arrive. For
    // example, 512 bytes plus a CR gives NeedMore, while 513 bytes ending in anything else give
    // TooLong.
    const bool tooLong =
        size > kMaxNetLine + 1 || (size == kMaxNetLine + 1 && !buffer_.endsWith('\r'));
    return tooLong ? Result::TooLong : Result::NeedMore;
  }
  qsizetype end = lf;
  if (end > 0 && buffer_.at(end - 1) == '\r') --end;
  // On TooLong nothing is removed from the buffer.
  if (end > kMaxNetLine) return Result::TooLong;
  *line = buffer_.left(end);
  buffer_.remove(0, lf + 1);
  scanned_ = 0;
  return Result::Line;
}

std::optional<std::vector<QByteArray>> SplitNetLine(QByteArrayView line) {
  std::vector<QByteArray> words;
  QByteArray word;
  bool inWord = false;
  bool quoted = false;
  for (qsizetype i = 0; i < line.size(); ++i) {
    const char c = line[i];
    // A backslash takes the next byte as it stands, even a blank or a quote. A trailing backslash
    // makes the whole line invalid.
    if (c == '\\') {
      if (i + 1 >= line.size()) return std::nullopt;
      word.append(line[++i]);
      inWord = true;
    } else if (c == '"') {
      // A quote opens or closes a run that keeps its blanks; "" is an empty word.
      quoted = !quoted;
      inWord = true;
    } else if (!quoted && (c == ' ' || c == '\t' || c == '\r')) {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word.append(c);
      inWord = true;
    }
  }
  if (quoted) return std::nullopt;
  if (inWord) words.push_back(word);
  return words;
}

QByteArray QuoteNetText(QByteArrayView text) {
  QByteArray out;
  // Only the minimum is reserved; each escaped byte adds one more.
  out.reserve(text.size() + 2);
  out.append('"');
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out.append('\\');
      out.append(c);
    } else if (u < 0x20 || u == 0x7F) {
      out.append(' ');
    } else {
      out.append(c);
    }
  }
  out.append('"');
  return out;
}

}  // namespace tesmo
