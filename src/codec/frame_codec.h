#pragma once
// Frame codec: the ASCII-hex frame of the UPS line and the small number helpers shared by
// the whole program.
//
//   position  0    1-2  3-4  5-6   7-8       9-12            13..   n-5..n-2  n-1
//             ~    VER  ADR  CID1  CID2/RTN  LCHKSUM+LENID   INFO   CHKSUM    CR
//
// A frame without INFO is 18 characters long; no frame exceeds 255 characters.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <QString>

namespace tesmo {

inline constexpr char kSoi = '~';
inline constexpr char kEoi = '\r';
inline constexpr std::size_t kMinFrameLength = 18;
inline constexpr std::size_t kMaxFrameLength = 255;
inline constexpr std::size_t kInfoOffset = 13;

// A NUL-terminated 256-character frame buffer (TxFrame, RxFrame). Whatever is assigned,
// the text never exceeds 255 characters and reading stops at the first NUL.
class FrameBuffer {
 public:
  static constexpr std::size_t Capacity = kMaxFrameLength + 1;

  // Replaces the content. Text longer than 255 characters is refused (content cleared).
  bool Assign(std::string_view text);
  void Clear() { data_[0] = '\0'; }
  // The characters up to the first NUL.
  std::string_view Text() const;

 private:
  std::array<char, Capacity> data_{};
};

// Low 16 bits of value as four uppercase hex digits.
std::string FormatHex4(std::int32_t value);
// Trailing digits of FormatHex4 for one- and two-digit fields.
std::string FormatHex2(std::int32_t value);
char FormatHex1(std::int32_t value);

// Reads the first `width` characters (left-padded with '0' when the text is shorter) as
// hex; the first non-hex character ends the reading. Never fails: empty or non-hex is 0.
std::int32_t ParseHexField(std::string_view text, int width);

// LCHKSUM digit followed by the three hex digits of lenid (0..4095).
std::string LengthField(int lenid);

// (-sum) mod 65536 over the byte values of frame[1 .. count], as four hex digits.
std::string FrameChecksum(std::string_view frame, std::size_t count);

// "~21" ADR "2A" CID2 LENGTH INFO CHKSUM CR. The checksum covers the INFO actually written.
// Returns false (and leaves the buffer empty) for a frame that would exceed 255 characters.
bool BuildRequestFrame(FrameBuffer& tx, std::uint8_t address, std::uint8_t cid2, int lenid,
                       std::string_view info);
std::string BuildRequestFrameText(std::uint8_t address, std::uint8_t cid2, int lenid,
                                  std::string_view info);

// raw * scale with as many decimals as the scale's shortest text suggests
// (0.001 -> 3, 0.01 -> 2, otherwise 1).
QString FormatScaled(std::int32_t raw, double scale);

// Keeps digits and points, reads the rest as a decimal number (empty counts as 0), multiplies
// by factor and rounds half to even. Text that is still no number (1.2.3) gives no value.
std::optional<std::int32_t> ParseScaled(const QString& text, double factor);

bool IsBitSet(std::int64_t value, int bit);
// Bit (width - index) of value: index 1..16 with width 16 walks bit 15 down to bit 0.
int WordBit(std::int64_t value, int index, int width);

// The INFO of a received frame: positions 13 up to (not including) the four checksum
// characters before the EOI. Empty when the frame is too short to hold one.
std::string_view FrameInfo(std::string_view frame);

// A field of an INFO: the characters [offset, offset + width) when they all lie inside it,
// otherwise nothing. Data is never read from the checksum, the EOI or past the frame.
std::optional<std::string_view> InfoField(std::string_view info, std::size_t offset,
                                          std::size_t width);
// Hex value of an INFO field, 0 when the field does not lie wholly inside the INFO.
std::int32_t InfoHex(std::string_view info, std::size_t offset, std::size_t width);
// One raw character of an INFO, NUL when outside.
char InfoChar(std::string_view info, std::size_t offset);

}  // namespace tesmo
