#pragma once
// The frame of the UPS line as the simulator reads and writes it. Written from the frame
// layout alone and sharing nothing with the monitor, so that a fault in the monitor's own
// frame code shows up as a disagreement on the line instead of being mirrored here.
//
//   position  0  1-2  3-4  5-6   7-8       9-12            13 ..  n-5 .. n-2  n-1
//             ~  VER  ADR  CID1  CID2/RTN  LCHKSUM LENID   INFO   CHKSUM      CR
//             ~  21   03   2A    80        0   000                FD9F        CR
//
// LCHKSUM: the three LENID digits added, negated, modulo 16.
// CHKSUM: the byte values from VER to the last INFO character added, negated, modulo 65536.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tesmo::sim {

inline constexpr char kFrameStart = '~';
inline constexpr char kFrameEnd = '\r';
inline constexpr std::size_t kFrameInfoAt = 13;
inline constexpr std::size_t kFrameOverhead = 18;  // a frame without INFO
inline constexpr std::size_t kFrameLimit = 255;
inline constexpr int kDeviceClass = 0x2A;  // CID1

// The low 4 * digits bits of value as uppercase hex digits, most significant first.
std::string HexDigits(std::uint32_t value, int digits);
// The value of a field of hex digits (either case), or nothing when a character is not one
// or the field is empty or longer than eight digits.
std::optional<std::uint32_t> HexValue(std::string_view text);
bool IsUpperHex(std::string_view text);

// LCHKSUM followed by the three hex digits of lenid (0..4095).
std::string LengthText(int lenid);
// CHKSUM over the characters from VER to the last INFO character (the frame without SOI,
// checksum and EOI).
std::string ChecksumText(std::string_view body);

// "~21" ADR "2A" CODE LENGTH INFO CHKSUM CR; CODE is the command of a request or the
// return code of an answer.
std::string EncodeFrame(int address, int code, int lenid, std::string_view info);
// An answer carries LENID = length of its INFO.
std::string AnswerFrame(int address, int rtn, std::string_view info);

// A frame that passed the checks of ParseFrame.
struct FrameFields {
  int Address = 0;
  int Code = 0;  // CID2 of a request, RTN of an answer
  int Lenid = 0;
  std::string_view Info;  // points into the parsed text
};
struct FrameCheck {
  std::optional<FrameFields> Fields;
  std::string Problem;  // why not, when Fields is empty
};
// Checks a text from "~" to CR as a UPS does: framing, an uppercase hex header, CID1,
// the length checksum and the checksum (uppercase, as they are written). LENID is not
// compared with the INFO present; what fits depends on the command.
FrameCheck ParseFrame(std::string_view frame);

}  // namespace tesmo::sim
