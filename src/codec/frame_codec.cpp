/*
 * Builds and reads the ASCII-hex frames of the UPS line. Fixed-width hex helpers feed LengthField
 * and FrameChecksum, and BuildRequestFrameText joins the header, INFO and both checksums;
 * FrameBuffer holds a frame in a fixed array. On receipt, FrameInfo cuts out the INFO, and
 * InfoField, InfoHex and InfoChar read inside it, giving nothing, 0 or NUL rather than reading
 * beyond it.
 */
#include "codec/frame_codec.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace tesmo {

namespace {
constexpr char kHexDigits[] = "0123456789ABCDEF";

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}
}  // namespace

bool FrameBuffer::Assign(std::string_view text) {
  // 255 characters still leave index 255 for the NUL. A longer text empties the buffer instead of
  // being cut.
  if (text.size() > kMaxFrameLength) {
    Clear();
    return false;
  }
  std::memcpy(data_.data(), text.data(), text.size());
  data_[text.size()] = '\0';
  return true;
}

std::string_view FrameBuffer::Text() const {
  // strnlen is bounded by Capacity so the read stays inside the array.
  return std::string_view(data_.data(), ::strnlen(data_.data(), Capacity));
}

std::string FormatHex4(std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value) & 0xFFFFu;
  std::string s(4, '0');
  // Digits are filled from the right: 0x1A2 gives "01A2". Only the low 16 bits are kept, so -1
  // gives "FFFF".
  for (int i = 3, shift = 0; i >= 0; --i, shift += 4) s[i] = kHexDigits[(v >> shift) & 0xF];
  return s;
}

std::string FormatHex2(std::int32_t value) { return FormatHex4(value).substr(2); }

char FormatHex1(std::int32_t value) { return FormatHex4(value)[3]; }

std::int32_t ParseHexField(std::string_view text, int width) {
  if (width <= 0) return 0;
  const auto w = static_cast<std::size_t>(width);
  std::string padded;
  // Short text is padded on the left so it reads as low digits: "A" at width 2 reads as "0A",
  // which is 10. Longer text is read only up to width.
  if (text.size() < w) {
    padded.assign(w - text.size(), '0');
    padded.append(text);
    text = padded;
  }
  std::uint32_t result = 0;
  for (std::size_t i = 0; i < w; ++i) {
    const int d = HexDigitValue(text[i]);
    // The digits read so far are kept: "1G" at width 2 gives 1.
    if (d < 0) break;
    result = result * 16u + static_cast<std::uint32_t>(d);
  }
  return static_cast<std::int32_t>(result);
}

std::string LengthField(int lenid) {
  std::string field = FormatHex4(lenid);
  const auto v = static_cast<std::uint32_t>(lenid);
  // The length checksum is the sum of the three length digits, negated mod 16. For lenid 0x012 the
  // sum is 3, -3 & 0xF is D, and the field is "D012".
  const std::uint32_t sum = (v & 0xF) + ((v >> 4) & 0xF) + ((v >> 8) & 0xF);
  field[0] = kHexDigits[(~sum + 1u) & 0xF];
  return field;
}

std::string FrameChecksum(std::string_view frame, std::size_t count) {
  std::uint32_t sum = 0;
  // The loop starts at index 1 so the SOI is skipped, and it stops at the frame's end even when
  // count is larger.
  for (std::size_t i = 1; i <= count && i < frame.size(); ++i)
    sum += static_cast<unsigned char>(frame[i]);
  return FormatHex4(static_cast<std::int32_t>((~sum + 1u) & 0xFFFFu));
}

std::string BuildRequestFrameText(std::uint8_t address, std::uint8_t cid2, int lenid,
                                  std::string_view info) {
  std::string frame;
  frame.reserve(kMinFrameLength + info.size());
  frame += kSoi;
  frame += "21";
  frame += FormatHex2(address);
  frame += "2A";
  frame += FormatHex2(cid2);
  frame += LengthField(lenid);
  frame += info;
  // 12 covers positions 1 through 12, VER through LENID, so the checksum takes in exactly the
  // header and INFO written.
  frame += FrameChecksum(frame, 12 + info.size());
  frame += kEoi;
  return frame;
}

bool BuildRequestFrame(FrameBuffer& tx, std::uint8_t address, std::uint8_t cid2, int lenid,
                       std::string_view info) {
  return tx.Assign(BuildRequestFrameText(address, cid2, lenid, info));
}

QString FormatScaled(std::int32_t raw, double scale) {
  // The shortest text of the scale decides the decimals: "0.001" three, "0.01" two.
  const QString scaleText = QString::number(scale, 'g', 15);
  // Examples: 0.001 prints as "0.001", five characters, so three decimals, and 0.01 gives two. Raw
  // 1234 at scale 0.01 gives "12.34". Scales such as 0.1 or 10 give one decimal.
  int decimals = 1;
  if (scaleText.size() == 5)
    decimals = 3;
  else if (scaleText.size() == 4)
    decimals = 2;
  return QString::number(static_cast<double>(raw) * scale, 'f', decimals);
}

std::optional<std::int32_t> ParseScaled(const QString& text, double factor) {
  std::string kept;
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    // Letters, blanks and units are dropped, so "230 V" reads as 230.
    if ((u >= u'0' && u <= u'9') || u == u'.') kept += static_cast<char>(u);
  }
  if (kept.empty()) return 0;  // an empty number counts as 0
  // A lone point holds no digit at all.
  if (kept == ".") return std::nullopt;
  bool seenPoint = false;
  for (char c : kept) {
    if (c != '.') continue;
    if (seenPoint) return std::nullopt;
    seenPoint = true;
  }
  // Extended precision keeps 2.675 * 100 at 267.5 before the rounding.
  const long double value = std::strtold(kept.c_str(), nullptr) * static_cast<long double>(factor);
  // nearbyint rounds half to even in the default rounding mode.
  const long double rounded = std::nearbyint(value);
  // The range is checked before the cast, since turning an out-of-range long double into int32 is
  // undefined.
  if (!std::isfinite(rounded) || rounded > 2147483647.0 || rounded < -2147483648.0)
    return std::nullopt;
  return static_cast<std::int32_t>(rounded);
}

bool IsBitSet(std::int64_t value, int bit) {
  // Bits above 62 are refused, which keeps the shift inside the 64-bit value and away from the
  // sign bit.
  if (bit < 0 || bit > 62) return false;
  return ((value >> bit) & 1) != 0;
}

int WordBit(std::int64_t value, int index, int width) {
  return IsBitSet(value, width - index) ? 1 : 0;
}

std::string_view FrameInfo(std::string_view frame) {
  if (frame.size() < kMinFrameLength) return {};
  // The INFO length is size minus 18: the 13 header characters are skipped, and so are the four
  // checksum characters and the CR. A 30-character frame has a 12-character INFO.
  return frame.substr(kInfoOffset, frame.size() - kMinFrameLength);
}

std::optional<std::string_view> InfoField(std::string_view info, std::size_t offset,
                                          std::size_t width) {
  // The check is written as width > size - offset so that offset + width can never overflow.
  if (offset > info.size() || width > info.size() - offset) return std::nullopt;
  return info.substr(offset, width);
}

std::int32_t InfoHex(std::string_view info, std::size_t offset, std::size_t width) {
  const auto field = InfoField(info, offset, width);
  return field ? ParseHexField(*field, static_cast<int>(width)) : 0;
}

char InfoChar(std::string_view info, std::size_t offset) {
  return offset < info.size() ? info[offset] : '\0';
}

}  // namespace tesmo
