/*
 * Builds and checks frames of the UPS line from small hex helpers. HexDigits and HexValue convert
 * between numbers and fixed-width hex text, LengthText and ChecksumText compute the two check
 * fields, and EncodeFrame joins them around the INFO. ParseFrame recomputes the same check fields
 * from a received text and rejects it at the first disagreement.
 */
#include "sim/sim_frame.h"

namespace tesmo::sim {

namespace {

constexpr std::string_view kUpperDigits = "0123456789ABCDEF";

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

// Fills from the right, so bits above 4 * digits are dropped: HexDigits(0x1234, 2) gives "34", and
// zero digits give an empty string.
std::string HexDigits(std::uint32_t value, int digits) {
  std::string text(static_cast<std::size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i) {
    text[static_cast<std::size_t>(i)] = kUpperDigits[value % 16];
    value /= 16;
  }
  return text;
}

std::optional<std::uint32_t> HexValue(std::string_view text) {
  if (text.empty() || text.size() > 8) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : text) {
    const int d = DigitValue(c);
    if (d < 0) return std::nullopt;
    value = value * 16 + static_cast<std::uint32_t>(d);
  }
  return value;
}

// Lowercase letters fail here although HexValue accepts them; an empty text passes.
bool IsUpperHex(std::string_view text) {
  for (char c : text)
    if (kUpperDigits.find(c) == std::string_view::npos) return false;
  return true;
}

std::string LengthText(int lenid) {
  const auto id = static_cast<std::uint32_t>(lenid) % 4096;
  // The check digit makes the four nibbles sum to a multiple of 16. For lenid 28 = 0x01C the
  // nibbles add to 0+1+12 = 13, so the check is 3 and the text is "301C"; lenid 0 gives "0000".
  const std::uint32_t nibbles = id / 256 + (id / 16) % 16 + id % 16;
  const std::uint32_t check = (16 - nibbles % 16) % 16;
  return HexDigits(check, 1) + HexDigits(id, 3);
}

std::string ChecksumText(std::string_view body) {
  std::uint32_t sum = 0;
  for (char c : body) sum += static_cast<unsigned char>(c);
  // The body plus its checksum sums to a multiple of 65536. For a body summing to 609 = 0x261 the
  // checksum is FD9F.
  return HexDigits((65536 - sum % 65536) % 65536, 4);
}

std::string EncodeFrame(int address, int code, int lenid, std::string_view info) {
  std::string body = "21" + HexDigits(static_cast<std::uint32_t>(address), 2) +
                     HexDigits(kDeviceClass, 2) + HexDigits(static_cast<std::uint32_t>(code), 2) +
                     LengthText(lenid) + std::string(info);
  return kFrameStart + body + ChecksumText(body) + kFrameEnd;
}

std::string AnswerFrame(int address, int rtn, std::string_view info) {
  return EncodeFrame(address, rtn, static_cast<int>(info.size()), info);
}

FrameCheck ParseFrame(std::string_view frame) {
  const std::size_t n = frame.size();
  // The size is tested first, so front() and back() are never called on an empty text.
  if (n < kFrameOverhead || frame.front() != kFrameStart || frame.back() != kFrameEnd)
    return {std::nullopt, "shorter than a frame"};
  const std::string_view header = frame.substr(1, kFrameInfoAt - 1);
  // With the whole header proven uppercase hex, the dereferences of HexValue below cannot meet an
  // empty optional.
  if (!IsUpperHex(header)) return {std::nullopt, "header is not uppercase hex digits"};
  if (*HexValue(header.substr(4, 2)) != kDeviceClass) return {std::nullopt, "CID1 is not 2A"};
  const int lenid = static_cast<int>(*HexValue(header.substr(9, 3)));
  if (header.substr(8, 4) != LengthText(lenid)) return {std::nullopt, "length checksum wrong"};
  // The checksum covers n - 6 characters, leaving out SOI, the four checksum digits and EOI.
  const std::string expected = ChecksumText(frame.substr(1, n - 6));
  if (frame.substr(n - 5, 4) != expected)
    return {std::nullopt, "checksum wrong (expected " + expected + ")"};
  FrameFields f;
  f.Address = static_cast<int>(*HexValue(header.substr(2, 2)));
  f.Code = static_cast<int>(*HexValue(header.substr(6, 2)));
  f.Lenid = lenid;
  // The INFO length comes from the frame size, not from LENID; the view stays valid only while the
  // caller keeps the frame text alive.
  f.Info = frame.substr(kFrameInfoAt, n - kFrameOverhead);
  return {f, {}};
}

}  // namespace tesmo::sim
